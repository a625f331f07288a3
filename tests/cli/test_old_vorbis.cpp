// Ogg Vorbis as old encoders wrote it, end to end: audio packets beside the comment and setup
// headers, and last granule positions that trim the end. Loop tags go in, and every command that
// writes audio writes what libvorbisfile decodes of the stream, to the frame where its decode ends.
#include "engine/LoopFrames.h"
#include "interop/LoopTags.h"
#include "interop/VorbisComments.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct TOldFile {
  const char* Name;
  Bytes Ogg;
};

std::vector<TOldFile> OldFiles() {
  const OggFixture spec = Fixture(44100, 2, 4.0, {"TITLE=Harbour"});
  const Bytes& ogg = CachedOgg(spec);
  return {
      {"three audio packets on the header page", WithAudioOnHeaderPage(ogg, 3)},
      {"and a last granule 300 frames earlier", WithLastGranule(WithAudioOnHeaderPage(ogg, 3), spec.Frames - 300)},
      {"a last granule before the last packet", WithLastGranule(ogg, spec.Frames - 5000)},
      {"a last granule past the packets' end", WithLastGranule(ogg, spec.Frames + 5000)},
  };
}

// Stereo frames [Begin, End) of a straight decode, scaled as the engine's volume stage scales them
// when Scaled.
void Append(std::vector<int16_t>& Out, const std::vector<int16_t>& Src, int64_t Begin, int64_t End, bool Scaled) {
  for (size_t i = static_cast<size_t>(Begin) * 2; i < static_cast<size_t>(End) * 2; ++i)
    Out.push_back(Scaled ? static_cast<int16_t>(Src[i] * 254 / 256) : Src[i]);
}

TEST(OldVorbis, TagsGoInAndEveryCommandWritesWhatTheDecoderDecodes) {
  const RawLoop loop{1.0f, 3.0f, -1};
  const int64_t b = LoopLandingFrame(loop.Begin, 44100), e = LoopJumpFrame(loop.End, 44100);
  const auto run = [](const std::vector<std::string>& Args) { return RunProgram("zantrope-cli", Args); };
  for (const TOldFile& file : OldFiles()) {
    SCOPED_TRACE(file.Name);
    TempDir dir;
    // The file inside a Quorvane file, which holds the loop; and as it is.
    WriteBytes(dir / "in.qv", MakeQuorvane(file.Ogg, {loop}));
    WriteBytes(dir / "in.ogg", file.Ogg);
    const std::vector<int16_t> src = DecodeStraight(file.Ogg);
    const int64_t frames = static_cast<int64_t>(src.size() / 2);

    // Loop tags into the file itself: the same sound, read by any decoder.
    RunResult r = run({"export", dir / "in.qv", dir / "out.ogg", "--target", "all"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const Bytes out = ReadBytes(dir / "out.ogg");
    EXPECT_TRUE(DecodeStraight(out) == src) << "the samples are the input's";
    EXPECT_TRUE(DecodeFloats(out, true).Samples == DecodeFloats(file.Ogg).Samples) << "even where the decoder seeks";
    const TTaggedLoop tags = ReadLoopTags(ReadCommentHeader(out).Comments, 44100);
    EXPECT_TRUE(tags.Found);
    EXPECT_EQ(tags.Start, b);
    EXPECT_EQ(tags.End, e);

    // The straight decode as a WAV, and cut in three.
    r = run({"export", dir / "in.qv", dir / "all.wav"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const TAudioFile wav = ReadAudio(dir / "all.wav");
    EXPECT_EQ(wav.Info.frames, frames);
    EXPECT_TRUE(wav.Pcm == src);
    r = run({"split", dir / "in.qv", dir / "cut"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::vector<int16_t> joined;
    int64_t parts = 0;
    for (const char* part : {"cut-intro.wav", "cut-loop.wav", "cut-outro.wav"}) {
      const TAudioFile a = ReadAudio(dir / part);
      parts += a.Info.frames;
      joined.insert(joined.end(), a.Pcm.begin(), a.Pcm.end());
    }
    EXPECT_EQ(parts, frames) << "intro + loop + outro";
    EXPECT_EQ(ReadAudio(dir / "cut-intro.wav").Info.frames, b);
    EXPECT_TRUE(joined == src);

    // As the engine plays it: twice through the loop, then on to the end of the decode.
    r = run({"render", dir / "in.qv", dir / "r.wav", "--loops", "2", "--outro"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::vector<int16_t> played;
    Append(played, src, 0, e, true);
    Append(played, src, b, frames, true);
    const std::vector<int16_t> rendered = ReadAudio(dir / "r.wav").Pcm;
    EXPECT_EQ(rendered.size(), played.size());
    EXPECT_TRUE(std::equal(played.begin(), played.end(), rendered.begin(), rendered.end()));

    // Encoded anew, the whole of it.
    r = RunProgram("zantrope-cli", {"encode", dir / "in.ogg", dir / "enc.ogg", "--loop", std::to_string(b) + ":" + std::to_string(e)});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(static_cast<int64_t>(DecodeStraight(ReadBytes(dir / "enc.ogg")).size() / 2), frames);
  }
}

}  // namespace
