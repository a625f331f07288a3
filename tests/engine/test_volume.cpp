// Volume stage, fades, gains, and the play cursor, level and play time estimates.
#include "engine/OggDataLib.h"
#include "tests/support/EngineAccess.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

using Access = TOggDataTestAccess;

// The clock the engine sees, in milliseconds; it moves only when a test adds to it.
std::atomic<int64_t> FakeNow{1'000'000};
int64_t FakeTick() { return FakeNow.load(); }

std::unique_ptr<TMemoryStream> StreamOf(const Bytes& B) {
  auto s = std::make_unique<TMemoryStream>();
  s->Write(B.data(), static_cast<int64_t>(B.size()));
  s->SetPosition(0);
  return s;
}

// Works on its own copy of the samples and returns it scaled. The stage counts stereo frames, so
// four samples are passed as two.
std::vector<int16_t> Scaled(TOggData& D, std::vector<int16_t> Samples) {
  Access::ApplyVolume(D, reinterpret_cast<uint8_t*>(Samples.data()),
                      static_cast<int32_t>(Samples.size() / 2));
  return Samples;
}

TEST(EngineVolume, SettersLimitAndRound) {
  TOggData d(176400);
  EXPECT_EQ(d.GetVolume(), 1.0f);
  EXPECT_EQ(Access::Gain1(d), 255);
  struct Case {
    float set;
    float expected;
  } cases[] = {{1.5f, 1.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}, {0.25f, 0.25f}};
  for (const auto& c : cases) {
    d.SetVolume(c.set);
    EXPECT_EQ(d.GetVolume(), c.expected) << c.set;
    EXPECT_EQ(d.GetTargetVolume(), c.expected) << c.set;
  }
  d.SetVolume(1.0f);
  d.FadeVolume(0.5f, 0.005f);  // below 0.01 s: at once
  EXPECT_EQ(d.GetVolume(), 0.5f);
  EXPECT_EQ(Access::VolumeStep(d), 0);

  // Gains are stored in 255ths, rounded: 0.5 × 255 = 127.5 gives 128, and 0.502 × 255 = 128.01
  // gives 128 too. NaN becomes 0, and a value too large is held at INT32_MAX.
  struct GainCase {
    float set;
    int32_t stored;
  } gains[] = {{1.0f, 255}, {0.5f, 128}, {0.502f, 128}, {2.0f, 510}, {NAN, 0}, {1e30f, INT32_MAX}};
  for (const auto& g : gains) {
    d.SetGain1(g.set);
    EXPECT_EQ(Access::Gain1(d), g.stored) << g.set;
  }
}

TEST(EngineVolume, StageScalesByTheExactIntegerSteps) {
  TOggData d(176400);
  // Full volume still scales down a little: the two gains give 255 × 255 / 256 = 254, and 1000 ×
  // 254 / 256 = 992. The fraction is dropped towards zero, so -1000 gives -992 and not -993.
  EXPECT_EQ(Scaled(d, {1000, -1000, 32767, -32768}), (std::vector<int16_t>{992, -992, 32511, -32512}));
  d.SetGain1(2.0f);  // above unity: saturate rather than wrap
  d.SetGain2(2.0f);
  EXPECT_EQ(Scaled(d, {1000, -1000, 32767, -32768}), (std::vector<int16_t>{3968, -3968, 32767, -32768}));
  d.SetGain1(1.0f);
  d.SetGain2(1.0f);
  d.SetVolume(0.5f);  // v = 128 × 254 / 256 = 127
  EXPECT_EQ(Scaled(d, {1000, -1000}), (std::vector<int16_t>{496, -496}));
}

TEST(EngineVolume, FadeToZeroEndsExactlyAndTheNextFillPauses) {
  TOggData d(176400);
  ASSERT_TRUE(d.LoadFromStream(StreamOf(CachedOgg(Fixture(44100, 2, 5.0)))));
  d.Play(true);
  d.FadeVolume(0.0f, 2.0f);
  EXPECT_EQ(Access::VolumeStep(d), -16384);
  for (int i = 0; i < 4; ++i) EXPECT_GT(d.FillNextHalf(), 0);  // 4 × 22050 = 88200 frames
  EXPECT_EQ(Access::Volume(d), 0);
  // The fill that reaches zero volume still delivers audio; only the next one returns 0 and
  // pauses. The 5 s stream has not ended by then, so the fade alone is the cause.
  EXPECT_TRUE(Access::Playing(d));
  EXPECT_EQ(d.FillNextHalf(), 0);
  EXPECT_FALSE(Access::Playing(d));
}

TEST(EngineVolume, PlayOffsetLevelAndPlayTimeFollowTheClock) {
  TOggData d(176400);
  d.SetTickSource(FakeTick);
  EXPECT_EQ(d.GetPlayOffset(), -1) << "no fill has produced audio yet";
  EXPECT_EQ(d.GetLevel(0), 0.0f);
  ASSERT_TRUE(d.LoadFromStream(StreamOf(CachedOgg(Fixture(44100, 2, 12.0)))));
  d.Play(true);
  d.Seek(10.0f);
  d.FillNextHalf();  // second half, decoder now at 10.5 s
  // The ring holds 1 s, so right after a fill the estimate lies that far behind the decoder: 10.5
  // - 1.0 = 9.5.
  EXPECT_EQ(d.GetPlayTime(), 9.5f);
  FakeNow += 500;
  EXPECT_FLOAT_EQ(d.GetPlayTime(), 10.0f);
  FakeNow += 5000;
  EXPECT_FLOAT_EQ(d.GetPlayTime(), 10.5f) << "the estimate stops one ring duration on";
  EXPECT_EQ(d.GetPlayOffset(), -1);
  EXPECT_EQ(d.GetLevel(1), 0.0f);

  d.FillNextHalf();  // first half selected: the cursor was at the start of the second
  FakeNow += 100;
  // 100 ms at 176400 bytes a second is 17640 bytes past the second half's start at 88200.
  EXPECT_EQ(d.GetPlayOffset(), 88200 + 17640);

  // 256 frames of full negative scale at the cursor read as full level.
  uint8_t* ring = Access::Ring(d).Memory();
  const int16_t full[2] = {-32768, -32768};
  // 105840 is the cursor offset just checked, and the clock has not moved since.
  for (int i = 0; i < 256; ++i) std::memcpy(ring + 105840 + 4 * i, full, 4);
  EXPECT_EQ(d.GetLevel(0), 1.0f);
  EXPECT_EQ(d.GetLevel(1), 1.0f);
  EXPECT_EQ(d.GetLevel(7), 1.0f);

  // Early in the stream the estimate would be negative: it stays at 0.
  d.Seek(0.0f);
  d.FillNextHalf();  // decoder at 0.501 s
  FakeNow += 200;
  // 0.501 - 1.0 + 0.2 = -0.299, held at 0.
  EXPECT_EQ(d.GetPlayTime(), 0.0f);
}

}  // namespace
