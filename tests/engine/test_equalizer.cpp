// The FFT equalizer: flat blocks untouched, gains applied per bin, passes and history.
#include "engine/OggDataLib.h"
#include "tests/support/EngineAccess.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using Access = TOggDataTestAccess;

// A block of frames from the fixture signal, at roughly half scale.
std::vector<int16_t> Block(int Frames, int64_t From = 0) {
  std::vector<int16_t> b;
  for (int i = 0; i < Frames; ++i)
    for (int c = 0; c < 2; ++c)
      b.push_back(static_cast<int16_t>(std::lround(FixtureSample(From + i, c, 44100) * 32767)));
  return b;
}

std::vector<int16_t> Equalized(TOggData& D, std::vector<int16_t> B) {
  D.ApplyEqualizer(reinterpret_cast<uint8_t*>(B.data()), static_cast<int32_t>(B.size() * 2));
  return B;
}

void SetAll(TOggData& D, float Gain) {
  for (int b = 0; b < kBandCount; ++b) D.SetBandGain(b, Gain);
}

TEST(Equalizer, FlatOrNearlyFlatLeavesTheBlockUntouched) {
  TOggData d(176400);
  const auto in = Block(1000);
  EXPECT_FALSE(d.EqualizerActive());
  EXPECT_EQ(Equalized(d, in), in);
  d.SetBandGain(17, 1.004f);  // 0.004 + 0.004 is not above 0.01
  EXPECT_FALSE(d.EqualizerActive());
  EXPECT_EQ(Equalized(d, in), in);
  d.SetBandGain(17, 1.006f);
  EXPECT_TRUE(d.EqualizerActive());
  // Out-of-range bands are ignored.
  d.SetBandGain(-1, 5.0f);
  d.SetBandGain(256, 5.0f);
  EXPECT_EQ(d.GetBandGain(256), 0.0f);
  EXPECT_EQ(d.GetBandGain(17), 1.006f);
}

// With every bin at unity but the equalizer running, each frame must come back where it was:
// this catches any misplaced load, history or write-back across passes and blocks.
TEST(Equalizer, ActiveAtUnityReproducesTheSignalAcrossPassesAndBlocks) {
  TOggData d(176400);
  SetAll(d, 1.0f);
  d.FadeBandGain(0, 1.5f, 1e9f);  // active, yet its steps are too small to move 1.0
  for (int frames : {22050, 100, 191, 192, 193, 1}) {
    SCOPED_TRACE(frames);
    const auto in = Block(frames, frames * 7);
    const auto out = Equalized(d, in);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 1) << "frame " << i / 2;
  }
}

TEST(Equalizer, UniformGainsScaleAndClamp) {
  TOggData d(176400);
  SetAll(d, 0.0f);
  const auto in = Block(22050);
  for (int16_t s : Equalized(d, in)) ASSERT_EQ(s, 0);

  SetAll(d, 2.0f);
  const auto out = Equalized(d, in);
  for (size_t i = 0; i < in.size(); ++i)
    ASSERT_NEAR(out[i], std::clamp(2 * in[i], -32767, 32767), 1) << "frame " << i / 2;
}

// Every band at 0.25 scales each sample by exactly a quarter, up to float noise far below 0.25.
// Samples of the form 4k ± 1 and 4k ± 3 then land a quarter away from an integer, where rounding
// to nearest differs from truncating (positive samples) and from flooring (negative ones).
TEST(Equalizer, WriteBackRoundsToNearest) {
  TOggData d(176400);
  SetAll(d, 0.25f);
  const int kOffsets[] = {1, 3, -1, -3};
  std::vector<int16_t> in;
  for (int i = 0; i < 300; ++i)  // a full pass, then a short one
    for (int c = 0; c < 2; ++c) {
      const int k = (c == 0 ? 1 : -1) * (i * 37 % 1000);
      in.push_back(static_cast<int16_t>(4 * k + kOffsets[(i + c) % 4]));
    }
  const auto out = Equalized(d, in);
  for (size_t i = 0; i < in.size(); ++i)
    ASSERT_EQ(out[i], std::lround(in[i] / 4.0)) << "sample " << i << " from " << in[i];
}

TEST(Equalizer, FadesAdvanceByTheFramesEachPassLoads) {
  struct Case {
    int frames;
    int loaded;  // 171 full passes of 192 and one of 162, or one short pass
  } cases[] = {{22050, 171 * 192 + 162}, {100, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    TOggData d(176400);
    d.FadeBandGain(3, 0.0f, 10.0f);
    const float step = -1.0f / (10.0f * 44100);
    const auto in = Block(c.frames);
    Equalized(d, in);
    EXPECT_NEAR(d.GetBandGain(3), 1.0f + c.loaded * step, 1e-4f);
    EXPECT_EQ(d.GetBandTarget(3), 0.0f);
    // The history is the last 64 frames the block loaded.
    for (int j = 0; j < 64; ++j) {
      const int frame = c.frames - 64 + j;
      ASSERT_EQ(Access::HistoryL(d)[j], frame >= 0 ? in[2 * frame] : 0.0f) << j;
      ASSERT_EQ(Access::HistoryR(d)[j], frame >= 0 ? in[2 * frame + 1] : 0.0f) << j;
    }
  }
  TOggData d(176400);
  d.FadeBandGain(3, 0.5f, 0.0005f);  // below 0.001 s: at once
  EXPECT_EQ(d.GetBandGain(3), 0.5f);
}

TEST(Equalizer, OneBandOfAMirrorPairMixesTheChannels) {
  TOggData d(176400);
  std::vector<int16_t> leftOnly = Block(2000);
  for (size_t i = 1; i < leftOnly.size(); i += 2) leftOnly[i] = 0;
  d.SetBandGain(1, 0.0f);
  const auto out = Equalized(d, leftOnly);
  int64_t right = 0;
  for (size_t i = 1; i < out.size(); i += 2) right += std::abs(out[i]);
  EXPECT_GT(right, 2000) << "the right channel picked up the left";

  TOggData pair(176400);
  pair.SetBandGain(1, 0.0f);
  pair.SetBandGain(2, 0.0f);  // both mirror bins: each channel stays its own
  const auto both = Equalized(pair, leftOnly);
  for (size_t i = 1; i < both.size(); i += 2) ASSERT_NEAR(both[i], 0, 1) << i / 2;
}

}  // namespace
