// Loop points written coarser than a frame: how fine each way of writing them is, and the repair
// that finds the seam they round, in generated music whose exact loop is known.
#include "analysis/PointRepair.h"
#include "engine/LoopFrames.h"
#include "engine/PointPrecision.h"
#include "tests/analysis/Music.h"
#include "tests/analysis/Phrase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PointPrecision, IsTheDecimalsAsWritten) {
  struct Case {
    const char* Text;
    int Decimals;
  };
  const Case cases[] = {{"96", 0}, {"96.0", 1}, {"95,99", 2}, {"1:36.250", 3}, {"00:01:36", 0}, {"0.", 0}};
  for (const Case& c : cases) EXPECT_EQ(PrecisionOfTimeText(c.Text).Decimals, c.Decimals) << c.Text;

  EXPECT_EQ(PrecisionOfSeconds(96.0f).Decimals, 0);
  EXPECT_EQ(PrecisionOfSeconds(95.5f).Decimals, 1);
  EXPECT_EQ(PrecisionOfSeconds(10.27f).Decimals, 2);
  EXPECT_EQ(PrecisionOfSeconds(2.503f).Decimals, 3);
  // A time made from a frame shows no round figure; nor does a value that is no time.
  EXPECT_TRUE(PrecisionOfSeconds(LoopEndTimeFor(453071, 44100)).Exact());
  EXPECT_TRUE(PrecisionOfSeconds(NAN).Exact());
  EXPECT_TRUE(PrecisionOfSeconds(1e30f).Exact());

  // Reach in frames: a unit of the last decimal, nothing below a frame.
  EXPECT_EQ(TPointPrecision{0}.Frames(44100), 44100);
  EXPECT_EQ(TPointPrecision{3}.Frames(44100), 45);
  EXPECT_EQ(TPointPrecision{5}.Frames(44100), 0);
  EXPECT_EQ(TPointPrecision{}.Frames(44100), 0);
  EXPECT_EQ(TPointPrecision{0}.Coarser(TPointPrecision{3}).Decimals, 0);
  EXPECT_EQ(TPointPrecision{}.Coarser(TPointPrecision{2}).Decimals, 2);
}

// Intro, then a body of 7.7731 s twice: any B in the first body with E = B + L loops perfectly.
const MusicSpec& Piece() {
  static const MusicSpec spec = [] {
    MusicSpec m;
    m.IntroSeconds = 2.5037;
    m.BodySeconds = 7.7731;
    return m;
  }();
  return spec;
}
const Bytes& PieceOgg() {
  static const Bytes ogg = MusicOgg(Piece());
  return ogg;
}

int64_t Rounded(int64_t Frame, int Decimals, bool Down, int64_t Rate) {
  const double unit = std::pow(10.0, Decimals);
  const double s = static_cast<double>(Frame) / static_cast<double>(Rate) * unit;
  return std::llround((Down ? std::floor(s) : std::nearbyint(s)) / unit * static_cast<double>(Rate));
}

TEST(PointRepair, FindsTheSeamThatRoundedPointsRound) {
  const MusicSpec& m = Piece();
  TFrameReader reader(PieceOgg());
  const int64_t intro = m.IntroFrames(), L = m.BodyFrames();
  struct Case {
    int64_t B;  // the exact loop's begin
    int Decimals;
    bool Down;
  };
  // Landings at the body's start (rounding down falls into the intro) and inside it.
  const Case cases[] = {{intro, 0, true}, {intro, 1, false}, {intro, 2, true},
                        {intro + L / 3, 0, false}, {intro + L / 3, 1, true}, {intro + L / 3, 2, false}};
  for (const Case& c : cases) {
    const TLoopSpan written{Rounded(c.B, c.Decimals, c.Down, m.Rate), Rounded(c.B + L, c.Decimals, c.Down, m.Rate)};
    SCOPED_TRACE(std::to_string(c.Decimals) + " decimals, written " + std::to_string(written.Landing) + " to " +
                 std::to_string(written.Jump));
    const std::optional<TPointRepair> r = RepairPoints(reader, written, {c.Decimals}, {c.Decimals});
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->Before);
    EXPECT_EQ(r->After.Verdict, TSeamVerdict::Clean);
    if (r->Before->Verdict == TSeamVerdict::Clean) {
      EXPECT_LE(r->After.MarginDb, r->Before->MarginDb - kRepairGainDb);
    }
    // The same seam: a body's length from a landing that the body holds.
    EXPECT_NEAR(r->Repaired.Jump - r->Repaired.Landing, L, 1);
    // Rounded down half a second into the intro, the landing moves out of it.
    if (written.Landing < intro - m.Rate / 10) {
      EXPECT_GE(r->Repaired.Landing, intro);
    }
    EXPECT_LE(std::llabs(r->Repaired.Jump - written.Jump), TPointPrecision{c.Decimals}.Frames(m.Rate) * 2 + m.Rate / 500);
  }
}

TEST(PointRepair, LeavesWhatReadsCleanOrLiesOutOfReach) {
  const MusicSpec& m = Piece();
  TFrameReader reader(PieceOgg());
  const int64_t B = m.IntroFrames() + m.BodyFrames() / 3, E = B + m.BodyFrames();
  // Exact already.
  EXPECT_FALSE(RepairPoints(reader, {B, E}, {}, {}));
  EXPECT_FALSE(RepairPoints(reader, {B, E}, {0}, {0}));
  // Frames 30 ms off are no rounding of frame counts: the margin does not reach.
  EXPECT_FALSE(RepairPoints(reader, {B, E + m.Rate * 3 / 100}, {}, {}));
  // A few frames off is within it.
  const auto few = RepairPoints(reader, {B, E - 11}, {}, {});
  ASSERT_TRUE(few);
  EXPECT_NEAR(few->Repaired.Jump, E, 1);
  // No loop at all.
  for (const TLoopSpan bad : {TLoopSpan{E, B}, TLoopSpan{-5, E}, TLoopSpan{B, B}, TLoopSpan{reader.Frames(), reader.Frames() + 10}})
    EXPECT_FALSE(RepairPoints(reader, bad, {0}, {0}));
}

TEST(PointRepair, AnEndTypedPastAWholeFileIsItsLastFrame) {
  // Whole seconds of a phrase that repeats every second: the whole file loops perfectly.
  for (const int rate : {44100, 22050}) {
    SCOPED_TRACE(rate);
    TFrameReader reader(PhraseOgg(rate, 2, 4.0));
    const int64_t frames = reader.Frames();
    // "4.001": a millisecond past the end never jumps.
    const TLoopSpan written{0, frames + rate / 1000};
    const auto r = RepairPoints(reader, written, {3}, {3});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->Before);
    EXPECT_TRUE(r->AtStreamEnd);
    EXPECT_EQ(r->Repaired, (TLoopSpan{0, frames}));
    EXPECT_EQ(r->After.Verdict, TSeamVerdict::Clean);
    // Further past than its precision reaches: no repair.
    EXPECT_FALSE(RepairPoints(reader, {0, frames + rate / 10}, {3}, {3}));
  }
}

}  // namespace
