// The operations both faces run: what they refuse, by reason and before anything is written, what
// a song with its table is written as by the output's name, and what taking a found loop does to
// an entry's count.
#include "session/Operations.h"

#include "engine/LoopFrames.h"
#include "platform/Errors.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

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
  // What an engine cannot take is refused before the encode reports any progress.
  const TJobControl noWork{[](double) { ADD_FAILURE() << "the encode started"; }, nullptr};
  const auto encodeFor = [&](TEngine Engine, const std::string& Name) {
    return [=, &dir, &noWork] { EncodeForEngine(*vorbis, OneLoop(44100), {}, Engine, dir / Name, noWork); };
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
      {"Godot from an encoded Opus", encodeFor(TEngine::Godot, "out.opus"), TErrorReason::GodotNeedsOggOrWav, "Ogg Opus",
       dir / "out.opus"},
      {"Godot from a Quorvane file", encodeFor(TEngine::Godot, "out.qv"), TErrorReason::GodotNeedsOggOrWav, "Quorvane",
       dir / "out.qv"},
      {"the web's tags under a Quorvane name", encodeFor(TEngine::Web, "out.qv"), TErrorReason::OtherFormatName,
       "Ogg Vorbis", dir / "out.qv"},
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

// A song with its table goes where the output's name says: a Quorvane file for Ogg Vorbis, or the
// song's own format by any of its extensions; every other name is refused with the song's format.
TEST(SessionOperations, TheOutputsNameSaysHowASongWithItsTableIsWritten) {
  TempDir dir;
  const auto vorbis = Written(dir, "in.ogg", CachedOgg(Fixture(44100, 2, 1.0)));
  const auto quorvane = Written(dir, "in.qv", MakeQuorvane(CachedOgg(Fixture(44100, 2, 1.0)), {{0.1f, 0.5f, -1}}));
  const auto flac = Written(dir, "in.flac", EncodeCodec(Codec(TCodec::Flac, 44100, 2, 44100)));
  const auto wav = Written(dir, "in.wav", EncodeCodec(Codec(TCodec::Wav16, 44100, 2, 44100)));
  const auto opus = Written(dir, "in.opus", EncodeCodec(Codec(TCodec::Opus, 48000, 2, 48000)));
  const auto mp3 = Written(dir, "in.mp3", EncodeCodec(Codec(TCodec::Mp3, 44100, 2, 44100)));
  const std::vector<std::string> names = {"x.qv", "x.ogg", "x.OGA", "x.opus", "x.flac", "x.fla", "x.wav", "x.wave", "x.mp3", "x", "x.txt"};
  using enum TTableOutput;
  struct TCase {
    std::shared_ptr<const TSong> Song;
    std::map<std::string, TTableOutput> Written;  // every other name is refused
  } cases[] = {
      {vorbis, {{"x.qv", Quorvane}, {"x.ogg", OwnFormat}, {"x.OGA", OwnFormat}}},
      {quorvane, {{"x.qv", Quorvane}, {"x.ogg", OwnFormat}, {"x.OGA", OwnFormat}}},
      {flac, {{"x.flac", OwnFormat}, {"x.fla", OwnFormat}}},
      {wav, {{"x.wav", OwnFormat}, {"x.wave", OwnFormat}}},
      {opus, {{"x.opus", OwnFormat}, {"x.ogg", OwnFormat}, {"x.OGA", OwnFormat}}},
      {mp3, {}},
  };
  for (const TCase& c : cases) {
    for (const std::string& name : names) {
      SCOPED_TRACE(c.Song->Path + " -> " + name);
      const auto written = c.Written.find(name);
      try {
        const TTableOutput kind = TableOutputFor(*c.Song, name);
        EXPECT_TRUE(written != c.Written.end() && written->second == kind);
      } catch (const EError& e) {
        EXPECT_TRUE(written == c.Written.end()) << e.what();
        EXPECT_EQ(e.Kind, TErrorKind::Refused);
        EXPECT_EQ(e.Reason, TErrorReason::NoSongOutputName);
        EXPECT_EQ(e.Format, FormatName(c.Song->Format));
        EXPECT_EQ(e.Path, name);
      }
    }
  }
  // Written: the loop's tags into the song's own format, never over its own file.
  const TLoopTable table = OneLoop(44100);
  const auto to = [&](const std::string& Name) {
    TTableWrite request;
    request.Output = dir / Name;
    return request;
  };
  const std::optional<TLoopsWritten> tags = WriteTable(*flac, table, to("out.flac"), {});
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->Tags, (std::vector<std::string>{"LOOPSTART=4410", "LOOPLENGTH=15590", "LOOPEND=20000"}));
  EXPECT_EQ(LoadSong(dir / "out.flac")->Format, TFormat::Flac);
  EXPECT_THROW(WriteTable(*flac, table, to("in.flac"), {}), EError);
  ASSERT_TRUE(WriteTable(*quorvane, table, to("out.qv"), {}));
  EXPECT_TRUE(LoadSong(dir / "out.qv")->StoredTable);
}

// A loop given as frames is entry 0 of the table written, refused outside the stream or where the
// table's single-precision times cannot name its frames.
TEST(SessionOperations, ALoopGivenAsFramesIsRefusedWhereNoEntryCanHoldIt) {
  TempDir dir;
  const auto wav = Written(dir, "in.wav", EncodeCodec(Codec(TCodec::Wav16, 44100, 2, 44100)));
  TLoopsExport request;
  request.Output = dir / "out.wav";
  request.Loop = TLoopSpan{100, 20100};
  const std::optional<TLoopsWritten> written = ExportLoops(*wav, {}, request, {});
  ASSERT_TRUE(written);
  ASSERT_EQ(written->Loops.size(), 1u);
  EXPECT_EQ(written->Loops[0].Start, 100);
  EXPECT_EQ(written->Loops[0].End, 20100);
  fs::remove(dir / "out.wav");

  // A stream long enough that some frames have no single-precision time of their own.
  auto longSong = std::make_shared<TSong>(*wav);
  longSong->Info.Frames = int64_t{1} << 26;
  int64_t unnamed = int64_t{1} << 25;
  while (LoopLandingFrame(LoopBeginTimeFor(unnamed, 44100), 44100) == unnamed) ++unnamed;
  const std::pair<TLoopSpan, TErrorReason> cases[] = {
      {{0, 44101}, TErrorReason::LoopOutsideStream},
      {{300, 200}, TErrorReason::LoopOutsideStream},
      {{unnamed, unnamed + 44100}, TErrorReason::LoopTimesInexact},
  };
  for (const auto& [loop, reason] : cases) {
    SCOPED_TRACE(std::to_string(loop.Landing) + ":" + std::to_string(loop.Jump));
    request.Loop = loop;
    try {
      ExportLoops(reason == TErrorReason::LoopTimesInexact ? *longSong : *wav, {}, request, {});
      ADD_FAILURE() << "not refused";
    } catch (const EError& e) {
      EXPECT_EQ(e.Reason, reason);
    }
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{"in.wav"}) << "nothing written";
}

namespace {

// An engine's files are one set: all written, or none when cancelled or refused, the song's own
// file never among them.
TEST(ExportForEngine, WritesItsFilesAsOneSetOrNone) {
  TempDir dir;
  const auto song = Written(dir, "in.ogg", CachedOgg(Fixture(44100, 2, 1.0)));
  const TLoopTable table = OneLoop(44100);
  const std::atomic<bool> cancelled{true};
  for (const TEngineInfo& engine : Engines()) {
    SCOPED_TRACE(engine.Name);
    const bool split = engine.Way == TEngineWay::Split;
    TEngineExport request;
    request.Engine = engine.Engine;
    request.Output = dir / (split ? "cut" : "out.ogg");
    TJobControl cancel;
    cancel.Cancel = &cancelled;
    EXPECT_FALSE(ExportForEngine(*song, table, request, cancel));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"in.ogg"});
    const std::optional<TEngineWritten> written = ExportForEngine(*song, table, request, {});
    ASSERT_TRUE(written);
    EXPECT_EQ(written->Span, (TLoopSpan{4410, 20000}));
    EXPECT_EQ(written->Files.back(), BesidePath(engine.Engine, request.Output));
    EXPECT_EQ(written->Files.size(), split ? 4u : 2u);
    for (const std::string& f : written->Files) EXPECT_TRUE(fs::exists(f)) << f;
    for (const std::string& f : written->Files) fs::remove(f);
  }
  TEngineExport over;
  over.Output = dir / "in.ogg";
  EXPECT_THROW(ExportForEngine(*song, table, over, {}), EError);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"in.ogg"});
}

}  // namespace
