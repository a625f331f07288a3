// zantrope-cli split end to end: intro, loop and outro at the stream's own rate and channels, cut
// at the engine's frames, and intro + loop × k equal to render's output of the same music.
#include "engine/LoopFrames.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>

namespace {

// Frames [Begin, End) of a straight decode (stereo, mono widened) in Channels channels.
std::vector<int16_t> Frames(const std::vector<int16_t>& Stereo, int64_t Begin, int64_t End, int Channels) {
  // The decode has two samples per frame even for a mono stream, hence the f * 2. With Channels 1
  // the left sample alone is taken, which equals the right one in widened mono. Channels must be 1
  // or 2, as a higher number would read into the next frame.
  std::vector<int16_t> out;
  for (int64_t f = Begin; f < End; ++f)
    for (int c = 0; c < Channels; ++c) out.push_back(Stereo[static_cast<size_t>(f * 2 + c)]);
  return out;
}

// Entry 0 is empty in each file, so split has to find the first entry that can jump. The second
// source puts its times between frames (0.3333 s is about frame 15998.4) and has a finite count,
// which split accepts too.
TEST(Split, CutsAtTheEntrysFramesAtTheStreamsOwnRateAndChannels) {
  struct Source {
    OggFixture Spec;
    RawLoop Loop;
  } sources[] = {
      {Fixture(44100, 2, 4.0), {1.0f, 2.75f, -1}},
      {Fixture(48000, 2, 2.0), {0.3333f, 1.7777f, 2}},
      {Fixture(22050, 1, 2.0), {0.1f, 1.3f, -1}},
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(FixtureName(s.Spec));
    TempDir dir;
    const Bytes& ogg = CachedOgg(s.Spec);
    WriteBytes(dir / "song.qv", MakeQuorvane(ogg, {{0, 0, 0}, s.Loop}));
    const RunResult r = RunProgram("zantrope-cli", {"split", dir / "song.qv", dir / "cut"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"cut-intro.wav", "cut-loop.wav", "cut-outro.wav", "song.qv"}));

    const std::vector<int16_t> src = DecodeStraight(ogg);
    // Two samples make a frame here whatever the stream's channel count, because the straight
    // decode is stereo.
    const int64_t total = static_cast<int64_t>(src.size() / 2);
    // The cuts are computed with the engine's own functions. A separate rounding rule in the test
    // could be one frame off for times that fall between frames.
    const int64_t b = LoopLandingFrame(s.Loop.Begin, s.Spec.Rate), e = LoopJumpFrame(s.Loop.End, s.Spec.Rate);
    // Each part begins where the one before ends, so no frame is lost or doubled. The first source
    // gives 44100 + 77175 + 55125 = 176400 frames, its full 4 s.
    const struct {
      const char* Name;
      int64_t From, To;
    } parts[] = {{"cut-intro.wav", 0, b}, {"cut-loop.wav", b, e}, {"cut-outro.wav", e, total}};
    for (const auto& part : parts) {
      SCOPED_TRACE(part.Name);
      const TAudioFile a = ReadAudio(dir / part.Name);
      EXPECT_EQ(a.Info.samplerate, s.Spec.Rate);
      EXPECT_EQ(a.Info.channels, s.Spec.Channels);
      EXPECT_EQ(a.Info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
      EXPECT_EQ(a.Info.frames, part.To - part.From);
      // Unlike render's output, the parts are not scaled by 254/256, so they must equal the decode
      // sample for sample.
      EXPECT_TRUE(a.Pcm == Frames(src, part.From, part.To, s.Spec.Channels)) << "the decoder's own samples";
    }
  }
}

// Ties the two commands together: the intro once and the loop three times must be what render
// plays for --loops 3 without a fade. Here that is 33075 + 3 × 77175 = 264600 frames.
TEST(Split, IntroAndLoopRepeatedAreWhatRenderPlays) {
  TempDir dir;
  WriteBytes(dir / "song.qv", MakeQuorvane(CachedOgg(Fixture(44100, 2, 4.0)), {{0.75f, 2.5f, -1}}));
  ASSERT_EQ(RunProgram("zantrope-cli", {"split", dir / "song.qv", dir / "cut"}).ExitCode, 0);
  const RunResult r = RunProgram("zantrope-cli", {"render", dir / "song.qv", dir / "r.wav", "--loops", "3", "--fade", "0"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;

  // The engine's volume stage at its defaults scales by 254/256.
  std::vector<int16_t> joined;
  // The split files hold unscaled samples, so the volume stage is applied while joining them. The
  // division truncates toward zero, as in the render tests, and has to stay that way for an exact
  // match.
  const auto append = [&](const std::vector<int16_t>& Part) {
    for (int16_t v : Part) joined.push_back(static_cast<int16_t>(v * 254 / 256));
  };
  const std::vector<int16_t> loop = ReadAudio(dir / "cut-loop.wav").Pcm;
  append(ReadAudio(dir / "cut-intro.wav").Pcm);
  for (int k = 0; k < 3; ++k) append(loop);
  const std::vector<int16_t> rendered = ReadAudio(dir / "r.wav").Pcm;
  // The sizes must agree before the mismatch below, which would otherwise read past the end of
  // joined.
  ASSERT_EQ(rendered.size(), joined.size());
  const auto [a, b] = std::mismatch(rendered.begin(), rendered.end(), joined.begin());
  EXPECT_TRUE(a == rendered.end()) << "first difference at frame " << (a - rendered.begin()) / 2;
}

TEST(Split, BadInputIsRefusedAndABatchGoesOn) {
  TempDir dir;
  const Bytes& song = CachedOgg(Fixture(44100, 2, 2.0));
  Bytes chained = song;
  OggFixture other = Fixture(22050, 2, 1.0);
  other.Serial = 0x12345678;
  chained.insert(chained.end(), CachedOgg(other).begin(), CachedOgg(other).end());
  WriteBytes(dir / "chained.qv", MakeQuorvane(chained, {{0.5f, 1.5f, -1}}));
  WriteBytes(dir / "never.qv", MakeQuorvane(song, {{0.5f, 1.5f, 0}}));
  WriteBytes(dir / "garbage.ogg", Bytes(3000, 7));
  WriteBytes(dir / "good.qv", MakeQuorvane(song, {{0.5f, 1.5f, -1}, {0.25f, 0.5f, 2}}));
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  } cases[] = {
      {{dir / "chained.qv", dir / "o"}, "chained.qv: the links of this chained stream differ in rate or channel count"},
      {{dir / "never.qv", dir / "o"}, "never.qv: no loop entry can jump (entry 0: its count 0 never jumps)"},
      {{dir / "good.qv", dir / "o", "--entry", "2"}, "good.qv: entry 2 can never jump"},
      {{dir / "garbage.ogg", dir / "o"}, "garbage.ogg\" is not a WAV, FLAC, Ogg or MP3 file"},
      {{dir / "good.qv", dir / "missing/o"}, "Cannot create file"},
      {{dir / "good.qv", dir / "o", dir / "p"}, "give IN OUT"},
  };
  const auto before = dir.List();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    std::vector<std::string> args = {"split"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const RunResult r = RunProgram("zantrope-cli", args);
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    EXPECT_EQ(dir.List(), before);
  }
  // --entry picks another entry; a full disk part-way leaves none of the three files.
  ASSERT_EQ(RunProgram("zantrope-cli", {"split", dir / "good.qv", dir / "o", "--entry", "1"}).ExitCode, 0);
  EXPECT_EQ(ReadAudio(dir / "o-loop.wav").Info.frames, 11025);
  TempDir full;
  const RunResult r = RunProgram("zantrope-cli", {"split", dir / "good.qv", full / "o"}, RunLimits{0, 100000});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(full.List().empty());

  TempDir out;
  const RunResult batch =
      RunProgram("zantrope-cli", {"split", dir / "never.qv", dir / "good.qv", "--out-dir", out.Path()});
  EXPECT_EQ(batch.ExitCode, 1);
  EXPECT_EQ(out.List(), (std::vector<std::string>{"good-intro.wav", "good-loop.wav", "good-outro.wav"}));
}

}  // namespace
