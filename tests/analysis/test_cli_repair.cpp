// Rounded loop points end to end: seam offers the seam they round, import --snap takes it and
// says so, check reports it as a finding; an end typed past a whole file becomes its last frame.
#include "engine/LoopFrames.h"
#include "tests/analysis/Music.h"
#include "tests/analysis/Phrase.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

namespace {

// Intro, then the body twice; its exact loop lands a third into the first body.
const MusicSpec& Piece() {
  static const MusicSpec spec = [] {
    MusicSpec m;
    m.IntroSeconds = 2.5037;
    m.BodySeconds = 7.7731;
    return m;
  }();
  return spec;
}
const int64_t kL = Piece().BodyFrames();
const int64_t kB = Piece().IntroFrames() + kL / 3;  // 5.0947 s
// Typed to the whole second: 0:05 and 0:13, a loop 10006 frames too long.
const int64_t kWrittenB = 5 * 44100, kWrittenE = 13 * 44100;

Bytes PieceOgg(std::vector<std::string> Comments) {
  const MusicSpec& m = Piece();
  OggFixture spec = Fixture(m.Rate, m.Channels, double(m.Frames()) / m.Rate, std::move(Comments));
  spec.Frames = m.Frames();
  spec.Quality = m.Quality;
  return EncodeOggSignal(spec, [m](int64_t Frame, int Channel) { return MusicSample(m, Frame, Channel); });
}
const Bytes& Tagged() {
  static const Bytes ogg = PieceOgg({"LOOPSTART=0:05", "LOOPEND=0:13"});
  return ogg;
}

// The Quorvane entry's frames, as playback uses them.
TLoopSpan EntrySpan(const Bytes& Qv, int Index) {
  float begin = 0, end = 0;
  std::memcpy(&begin, Qv.data() + 8 + 12 * Index, 4);
  std::memcpy(&end, Qv.data() + 12 + 12 * Index, 4);
  return {LoopLandingFrame(begin, 44100), LoopJumpFrame(end, 44100)};
}

TEST(CliRepair, SeamOffersTheSeamWholeSecondsRound) {
  TempDir dir;
  WriteBytes(dir / "in.qv", MakeQuorvane(PieceOgg({}), {{5.0f, 13.0f, -1}, {LoopBeginTimeFor(kB, 44100), LoopEndTimeFor(kB + kL, 44100), -1}}));
  const RunResult r = RunProgram("zantrope-cli", {"seam", dir / "in.qv", "--json"});
  ASSERT_NE(r.ExitCode, 1) << r.Err;
  const auto all = nlohmann::json::parse(r.Out);
  ASSERT_EQ(all.size(), 2u);
  const auto& repair = all[0]["repair"];
  ASSERT_TRUE(repair.is_object()) << all[0].dump();
  EXPECT_EQ(repair["begin"], kWrittenB);
  EXPECT_NEAR(repair["end"].get<int64_t>(), kWrittenB + kL, 1);
  EXPECT_EQ(repair["precision"]["end"], "1 s");
  EXPECT_NE(repair["before"]["verdict"], "clean");
  EXPECT_EQ(repair["after"]["verdict"], "clean");
  EXPECT_EQ(LoopJumpFrame(repair["end_time"].get<float>(), 44100), repair["end"].get<int64_t>());
  // Exact frames that read clean: nothing to repair.
  EXPECT_TRUE(all[1]["repair"].is_null());

  const RunResult text = RunProgram("zantrope-cli", {"seam", dir / "in.qv", "--entry", "0"});
  EXPECT_NE(text.Out.find("    repair: written to 1 s; E 100"), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("frames earlier joins cleanly"), std::string::npos) << text.Out;
}

TEST(CliRepair, ImportSnapTakesTheSeamAndSaysWhatChanged) {
  TempDir dir;
  WriteBytes(dir / "in.ogg", Tagged());
  // Without --snap: the points as written, and the offer.
  const RunResult plain = RunProgram("zantrope-cli", {"import", dir / "in.ogg", dir / "plain.qv"});
  ASSERT_EQ(plain.ExitCode, 0) << plain.Err;
  EXPECT_NE(plain.Err.find("import --snap takes it"), std::string::npos) << plain.Err;
  EXPECT_EQ(EntrySpan(ReadBytes(dir / "plain.qv"), 0), (TLoopSpan{kWrittenB, kWrittenE}));

  const RunResult snap = RunProgram("zantrope-cli", {"import", "--snap", dir / "in.ogg", dir / "snap.qv"});
  ASSERT_EQ(snap.ExitCode, 0) << snap.Err;
  EXPECT_NE(snap.Out.find("in.ogg: entry 0: written to 1 s; E "), std::string::npos) << snap.Out;
  const TLoopSpan taken = EntrySpan(ReadBytes(dir / "snap.qv"), 0);
  EXPECT_EQ(taken.Landing, kWrittenB);
  EXPECT_NEAR(taken.Jump - taken.Landing, kL, 1);

  // Samples that read clean are kept, and --snap says so.
  WriteBytes(dir / "exact.ogg", PieceOgg({"LOOPSTART=" + std::to_string(kB), "LOOPLENGTH=" + std::to_string(kL)}));
  const RunResult exact = RunProgram("zantrope-cli", {"import", "--snap", dir / "exact.ogg", dir / "exact.qv"});
  ASSERT_EQ(exact.ExitCode, 0) << exact.Err;
  EXPECT_NE(exact.Out.find("exact.ogg: entry 0: kept as the tags give it"), std::string::npos) << exact.Out;
  EXPECT_EQ(EntrySpan(ReadBytes(dir / "exact.qv"), 0), (TLoopSpan{kB, kB + kL}));
}

TEST(CliRepair, CheckReportsRoundedTagsAsAFinding) {
  TempDir dir;
  WriteBytes(dir / "in.ogg", Tagged());
  const RunResult r = RunProgram("zantrope-cli", {"check", dir / "in.ogg", "--json"});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  const auto all = nlohmann::json::parse(r.Out);
  bool found = false;
  for (const auto& p : all[0]["problems"])
    found = found || p["problem"].get<std::string>().rfind("rounded; written to 1 s; E ", 0) == 0;
  EXPECT_TRUE(found) << all.dump(2);
}

TEST(CliRepair, AnEndTypedPastAWholeFileBecomesItsLastFrame) {
  TempDir dir;
  const Bytes ogg = PhraseOgg(44100, 2, 4.0);
  // "4.001": a millisecond past the end, which never jumps.
  WriteBytes(dir / "in.qv", MakeQuorvane(ogg, {{0.0f, 4.001f, -1}}));
  const RunResult text = RunProgram("zantrope-cli", {"seam", dir / "in.qv"});
  EXPECT_NE(text.Out.find("entry 0: not scored: it ends past the stream's end"), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("    repair: B written to 1 s, E to 1 ms; E = the stream's last frame joins cleanly"), std::string::npos)
      << text.Out;
  const RunResult json = RunProgram("zantrope-cli", {"seam", dir / "in.qv", "--json"});
  const auto all = nlohmann::json::parse(json.Out);
  ASSERT_EQ(all.size(), 1u) << json.Out;
  EXPECT_EQ(all[0]["scored"], false);
  EXPECT_EQ(all[0]["repair"]["end"], 4 * 44100);
  EXPECT_EQ(all[0]["repair"]["at_stream_end"], true);
  EXPECT_TRUE(all[0]["repair"]["before"].is_null());
}

}  // namespace
