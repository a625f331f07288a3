// zantrope-cli seam end to end: the same numbers as the score function, the entries it scores,
// the suggestions it writes, and its exit codes.
#include "analysis/SeamFix.h"
#include "analysis/SeamScore.h"
#include "engine/LoopFrames.h"
#include "engine/OggDataLib.h"
#include "tests/analysis/Phrase.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>

namespace {

// The same rate goes into the encoder, the frame-to-time conversions and the expected seconds, so
// the frame numbers written out in the checks, such as 101430, hold only at this value.
constexpr int kRate = 44100;

// Four seconds of the phrase (stereo 44100 Hz) with entries: 0 perfect (whole seconds), 1 never
// jumps, 2 ends 2 ms early, 3 ends past the stream.
const Bytes& Ogg() {
  // Encoded on the first call and then shared, so the container given to the program and the
  // reader behind the expected scores hold the same bytes.
  static const Bytes ogg = PhraseOgg(kRate, 2, 4.0);
  return ogg;
}
// Multiplying before dividing keeps this in whole frames: B = 44100 * 3 / 10 = 13230 and E = 13230
// + 88200 = 101430. The distance is two periods of the phrase, which is what makes this seam
// perfect.
const int64_t B = kRate * 3 / 10, E = B + 2 * kRate;
Bytes Quorvane() {
  // Each entry is begin time, end time, count. The times come from frames through the engine's own
  // conversions, so that they name exactly B and E when turned back; entry 2 ends 88 frames early,
  // at 101342, which is 88 / 44100 = 2.0 ms.
  return MakeQuorvane(Ogg(), {{LoopBeginTimeFor(B, kRate), LoopEndTimeFor(E, kRate), -1},
                              {0.5f, 1.5f, 0},
                              {LoopBeginTimeFor(B, kRate), LoopEndTimeFor(E - 88, kRate), 2},
                              {0.5f, 9.0f, -1}});
}

// A wrong exit code is recorded without stopping, as ASSERT cannot be used in a function that
// returns a value; parse then throws if the output is not JSON.
nlohmann::json RunJson(const std::vector<std::string>& Args, int Exit = 0) {
  const RunResult r = RunProgram("zantrope-cli", Args);
  EXPECT_EQ(r.ExitCode, Exit) << r.Err;
  return nlohmann::json::parse(r.Out);
}

void ExpectSameScore(const nlohmann::json& J, const TSeamScore& S) {
  EXPECT_EQ(J["begin_frame"], S.Span.Landing);
  EXPECT_EQ(J["end_frame"], S.Span.Jump);
  EXPECT_EQ(J["begin_seconds"], double(S.Span.Landing) / kRate);
  EXPECT_EQ(J["end_seconds"], double(S.Span.Jump) / kRate);
  EXPECT_EQ(J["jump_db"], S.JumpDb);
  EXPECT_EQ(J["natural_step_db"], S.NaturalStepDb);
  EXPECT_EQ(J["seam_snr_db"], *S.SeamSnrDb);
  EXPECT_EQ(J["spectral_distance"], S.SpectralDistanceDb);
  EXPECT_EQ(J["loudness_db"], S.LoudnessDb);
  EXPECT_EQ(J["verdict"], SeamVerdictName(S.Verdict));
  EXPECT_EQ(J["margin_db"], S.MarginDb);
  EXPECT_EQ(J["basis"], SeamBasisName(S.Basis));
  EXPECT_EQ(J["noise_to_mask_db"], *S.NoiseToMaskDb);
}

TEST(CliSeam, JsonGivesTheScoreFunctionsNumbersForEveryEntryThatCanJump) {
  TempDir dir;
  WriteBytes(dir / "in.qv", Quorvane());
  const nlohmann::json all = RunJson({"seam", dir / "in.qv", "--json"});
  ASSERT_EQ(all.size(), 2u) << all.dump();
  TFrameReader reader(Ogg());
  EXPECT_EQ(all[0]["entry"], 0);
  EXPECT_EQ(all[0]["count"], -1);
  ExpectSameScore(all[0], ScoreSeam(reader, {B, E}));
  EXPECT_EQ(all[0]["verdict"], "clean");
  EXPECT_EQ(all[1]["entry"], 2);
  ExpectSameScore(all[1], ScoreSeam(reader, {B, E - 88}));
  EXPECT_NE(all[1]["verdict"], "clean");
  // What to do about it: the end that Match finds, with its own verdict.
  EXPECT_EQ(all[0]["advice"], nullptr);
  EXPECT_EQ(all[1]["advice"]["end_shift_frames"], 88);
  EXPECT_EQ(all[1]["advice"]["end_frame"], E);
  EXPECT_EQ(all[1]["advice"]["verdict"], "clean");

  const nlohmann::json one = RunJson({"seam", dir / "in.qv", "--json", "--entry", "2", "--entry", "2"});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]["entry"], 2);

  const RunResult text = RunProgram("zantrope-cli", {"seam", dir / "in.qv"});
  EXPECT_EQ(text.ExitCode, 0) << text.Err;
  EXPECT_NE(text.Out.find("entry 0 (count -1): from frame 101430 (2.300000 s) back to 13230 (0.300000 s)"),
            std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("    clean: margin "), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("    advice: Match moves E by +88 frames: clean"), std::string::npos) << text.Out;
  // Entries that are set but never jump are named, not scored.
  EXPECT_NE(text.Out.find("entry 1: not scored: its count 0 never jumps"), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("entry 3: not scored: it ends past the stream's end"), std::string::npos) << text.Out;
}

// A whole-file loop has nothing after E to compare with: the figures that decide it instead are
// in the JSON too, as the score function gives them. A chord of whole periods in 4 s, sustained
// across the seam, so that its partials' phase is measured.
TEST(CliSeam, JsonGivesTheReferenceFreeFigures) {
  TempDir dir;
  const Bytes ogg = EncodeOggSignal(Fixture(kRate, 2, 4.0), [](int64_t Frame, int) {
    double s = 0;
    for (double hz : {110.25, 165.5, 220.5}) s += 0.2 * std::sin(2 * M_PI * hz * double(Frame) / kRate);
    return static_cast<float>(s);
  });
  TFrameReader reader(ogg);
  const int64_t end = reader.Frames();
  WriteBytes(dir / "whole.qv", MakeQuorvane(ogg, {{0.0f, LoopEndTimeFor(end, kRate), -1}}));
  const nlohmann::json all = RunJson({"seam", dir / "whole.qv", "--json"});
  ASSERT_EQ(all.size(), 1u) << all.dump();
  const TSeamScore s = ScoreSeam(reader, {0, end});
  ASSERT_TRUE(s.ClickDb && s.PhaseBreakDb && s.LevelStepOverNaturalDb) << all.dump();
  EXPECT_EQ(all[0]["basis"], SeamBasisName(s.Basis));
  EXPECT_EQ(all[0]["margin_db"], s.MarginDb);
  EXPECT_EQ(all[0]["click_db"], *s.ClickDb);
  EXPECT_EQ(all[0]["phase_break_db"], *s.PhaseBreakDb);
  EXPECT_EQ(all[0]["level_step_over_natural_db"], *s.LevelStepOverNaturalDb);
  EXPECT_EQ(all[0]["seam_snr_db"], nullptr);
  EXPECT_EQ(all[0]["noise_to_mask_db"], nullptr);
}

TEST(CliSeam, ExitCodes) {
  TempDir dir;
  WriteBytes(dir / "in.qv", Quorvane());
  WriteBytes(dir / "none.qv", MakeQuorvane(Ogg(), {{0.5f, 1.5f, 0}}));
  WriteBytes(dir / "bad.ogg", Bytes(3000, 1));
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    int Exit;
    const char* Says;  // on stderr
  };
  const Case cases[] = {
      {"an entry that never jumps", {"seam", dir / "in.qv", "--entry", "1"}, 1, "entry 1 can never jump: its count 0"},
      {"an entry past the end", {"seam", dir / "in.qv", "--entry", "3"}, 1, "entry 3 can never jump: it ends past"},
      {"no entry can jump", {"seam", dir / "none.qv"}, 1, "no loop entry can jump"},
      {"not Ogg", {"seam", dir / "bad.ogg"}, 1, "bad.ogg"},
      {"no such file", {"seam", dir / "missing.qv"}, 1, "no such file"},
      {"--write without --snap", {"seam", dir / "in.qv", "--write", dir / "out.qv"}, 2, "requires --snap"},
      {"an unknown method", {"seam", dir / "in.qv", "--snap", "nearest"}, 2, "nearest"},
      {"a bad seam with --fail-on audible", {"seam", dir / "in.qv", "--fail-on", "audible"}, 3, ""},
      {"a clean seam with --fail-on audible", {"seam", dir / "in.qv", "--entry", "0", "--fail-on", "audible"}, 0, ""},
      {"a write that fails", {"seam", dir / "in.qv", "--snap", "zero", "--write", dir / "no/such/dir/out.qv"}, 1, "out.qv"},
      {"a write after an entry that cannot jump",
       {"seam", dir / "in.qv", "--entry", "1", "--entry", "0", "--snap", "zero", "--write", dir / "half.qv"}, 1,
       "entry 1 can never jump"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const RunResult r = RunProgram("zantrope-cli", c.Args);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Out << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"bad.ogg", "in.qv", "none.qv"})) << "nothing written";
}

// The loop table of a Quorvane file.
std::vector<TLoopEntry> Table(const Bytes& File) {
  std::vector<TLoopEntry> table(kLoopEntryCount);
  // The table starts 8 bytes into the file. Copying it out avoids reading entries in place from a
  // byte buffer that may not be aligned for them; File must be long enough for the full table.
  std::memcpy(table.data(), File.data() + 8, sizeof(TLoopEntry) * kLoopEntryCount);
  return table;
}

TEST(CliSeam, WritesTheSuggestedPointsAndKeepsEverythingElse) {
  TempDir dir;
  const Bytes in = Quorvane();
  WriteBytes(dir / "in.qv", in);
  TFrameReader reader(Ogg());
  for (const std::string method : {"match", "zero"}) {
    SCOPED_TRACE(method);
    const nlohmann::json j = RunJson({"seam", dir / "in.qv", "--json", "--entry", "2", "--snap", method, "--write",
                                      dir / (method + ".qv")});
    const auto expected = method == "match" ? MatchJumpFrame(reader, {B, E - 88}, 20)
                                            : SnapToZeroCrossings(reader, {B, E - 88});
    ASSERT_TRUE(expected) << expected.Why();
    const nlohmann::json& s = j[0]["suggestion"];
    EXPECT_EQ(s["method"], method);
    EXPECT_EQ(s["begin_frame"], expected->Span.Landing);
    EXPECT_EQ(s["end_frame"], expected->Span.Jump);
    EXPECT_EQ(s["exact"], true);
    ExpectSameScore(s, ScoreSeam(reader, expected->Span));
    if (method == "match") {
      EXPECT_EQ(expected->Span.Jump, E) << "the ending 2 ms early is found";
      EXPECT_EQ(s["verdict"], "clean");
    }

    const Bytes out = ReadBytes(dir / (method + ".qv"));
    ASSERT_EQ(out.size(), in.size());
    EXPECT_TRUE(std::equal(in.begin() + kQuorvaneHeaderSize, in.end(), out.begin() + kQuorvaneHeaderSize));
    const auto before = Table(in), after = Table(out);
    for (int i = 0; i < kLoopEntryCount; ++i) {
      if (i == 2) continue;
      EXPECT_EQ(std::memcmp(&before[i], &after[i], sizeof(TLoopEntry)), 0) << "entry " << i;
    }
    EXPECT_EQ(LoopLandingFrame(after[2].BeginTime, kRate), expected->Span.Landing);
    EXPECT_EQ(LoopJumpFrame(after[2].EndTime, kRate), expected->Span.Jump);
    EXPECT_EQ(after[2].LoopCount, 2);
  }
}

}  // namespace
