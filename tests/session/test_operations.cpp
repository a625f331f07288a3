// The operations both faces run: what they refuse, by reason and before anything is written, and
// what taking a found loop does to an entry's count.
#include "session/Operations.h"

#include "platform/Errors.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

std::shared_ptr<const TSong> Written(const TempDir& Dir, const std::string& Name, const Bytes& File) {
  WriteBytes(Dir / Name, File);
  return LoadSong(Dir / Name);
}

TLoopTable OneLoop(int64_t Rate) {
  TLoopTable table{};
  table[0] = {0.1f, static_cast<float>(20000.0 / static_cast<double>(Rate)), -1};
  return table;
}

}  // namespace

TEST(TakeFoundLoop, KeepsTheEntrysOwnCountUnlessOneIsGiven) {
  struct TCase {
    int32_t Before;
    std::optional<int32_t> Given;
    int32_t After;
  } cases[] = {{3, std::nullopt, 3}, {0, std::nullopt, -1}, {3, -1, -1}, {-1, 2, 2}};
  for (const TCase& c : cases) {
    TLoopDocument document;
    document.EditEntry(4, {9, 10, c.Before});
    TLoopCandidate found;
    found.BeginTime = 1.5f;
    found.EndTime = 7.25f;
    TakeFoundLoop(document, 4, found, c.Given);
    const TLoopEntry& e = document.Entry(4);
    EXPECT_EQ(e.BeginTime, 1.5f);
    EXPECT_EQ(e.EndTime, 7.25f);
    EXPECT_EQ(e.LoopCount, c.After) << c.Before;
    document.Undo();
    EXPECT_EQ(document.Entry(4).LoopCount, c.Before) << "one edit";
  }
}

TEST(SessionOperations, RefusalsComeWithTheirReasonAndWriteNothing) {
  TempDir dir;
  CodecFixture flacSpec = Codec(TCodec::Flac, 44100, 2, 44100);
  const auto flac = Written(dir, "in.flac", EncodeCodec(flacSpec));
  const auto mp3 = Written(dir, "in.mp3", EncodeCodec(Codec(TCodec::Mp3, 44100, 2, 44100)));
  const auto vorbis = Written(dir, "in.ogg", CachedOgg(Fixture(44100, 2, 1.0)));
  const auto exportTo = [&](const std::shared_ptr<const TSong>& Song, const std::string& Name, bool DecodedWav) {
    return [=, &dir] {
      TLoopsExport request;
      request.Output = dir / Name;
      request.DecodedWavForOtherFormats = DecodedWav;
      ExportLoops(*Song, OneLoop(Song->Info.Rate), request, {});
    };
  };
  struct TCase {
    const char* What;
    std::function<void()> Run;
    TErrorReason Reason;
    std::string Format;
    std::string Path;  // the file the error names
  } cases[] = {
      {"an MP3 takes no loop in place", exportTo(mp3, "out.mp3", true), TErrorReason::ReadOnlyFormat, "MP3", dir / "in.mp3"},
      {"a FLAC under an Ogg name", exportTo(flac, "out.ogg", true), TErrorReason::OtherFormatName, "FLAC", dir / "out.ogg"},
      {"a WAV name for a FLAC, decoded WAV not asked for", exportTo(flac, "out.wav", false), TErrorReason::OtherFormatName,
       "FLAC", dir / "out.wav"},
      {"a FLAC in a Quorvane file", exportTo(flac, "out.qv", true), TErrorReason::QuorvaneNeedsVorbis, "FLAC", dir / "in.flac"},
      {"Ogg Vorbis under a Quorvane name", exportTo(vorbis, "out.qv", true), TErrorReason::OtherFormatName, "Ogg Vorbis",
       dir / "out.qv"},
      {"an encode to no encoded format",
       [&] { EncodeLoop(*vorbis, OneLoop(44100), {}, dir / "out.flac", {}); }, TErrorReason::NoEncodeName, "", dir / "out.flac"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    try {
      c.Run();
      ADD_FAILURE() << "not refused";
    } catch (const EError& e) {
      EXPECT_EQ(e.Kind, TErrorKind::Refused);
      EXPECT_EQ(e.Reason, c.Reason);
      EXPECT_EQ(e.Format, c.Format);
      EXPECT_EQ(e.Path, c.Path);
    }
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.flac", "in.mp3", "in.ogg"})) << "nothing written";
}

TEST(SessionOperations, TheSongsOwnFileIsWrittenOnlyWhenTheRequestAllowsIt) {
  TempDir dir;
  const Bytes original = EncodeCodec(Codec(TCodec::Flac, 44100, 2, 44100));
  const auto song = Written(dir, "in.flac", original);
  TLoopsExport request;
  request.Output = dir / "in.flac";
  EXPECT_THROW(ExportLoops(*song, OneLoop(44100), request, {}), EError);
  EXPECT_EQ(ReadBytes(dir / "in.flac"), original);
  request.MayReplaceInput = true;
  ASSERT_TRUE(ExportLoops(*song, OneLoop(44100), request, {}));
  EXPECT_EQ(LoadSong(dir / "in.flac")->Info.Comments.size(), 3u) << "generic loop tags";
}

TEST(SessionOperations, AWavNameForAnotherFormatWritesTheDecodedAudioWithLoopPoints) {
  TempDir dir;
  const auto song = Written(dir, "in.flac", EncodeCodec(Codec(TCodec::Flac, 44100, 2, 44100)));
  TLoopsExport request;
  request.Output = dir / "out.wav";
  ASSERT_TRUE(ExportLoops(*song, OneLoop(44100), request, {}));
  const auto wav = LoadSong(dir / "out.wav");
  EXPECT_EQ(wav->Format, TFormat::Wav);
  ASSERT_EQ(wav->Info.SampleLoops.size(), 1u);
  EXPECT_EQ(wav->Info.SampleLoops[0].Start, 4410);
}
