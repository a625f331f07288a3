// Streams of other rates and channel counts: pitch, length, timing and seams of what the engine
// plays, against the fixture's own signal; loop jumps on the same frame on every pass.
#include "decoder/OggWuvorbisLib.h"
#include "engine/LoopFrames.h"
#include "engine/OggDataLib.h"
#include "tests/support/EngineAccess.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using Access = TOggDataTestAccess;
constexpr int kOversample = 8;  // lags are searched in eighths of an output frame

TOggData& Load(TOggData& D, const Bytes& Ogg) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(Ogg.data(), static_cast<int64_t>(Ogg.size()));
  stream->SetPosition(0);
  D.LoadFromStream(std::move(stream));
  return D;
}

// Renders halves until the engine pauses (or Halves were filled); Bytes sums the fill results.
std::vector<int16_t> Render(TOggData& D, int Halves, int64_t* Bytes = nullptr) {
  std::vector<int16_t> out;
  int64_t total = 0;
  for (int i = 0; i < Halves; ++i) {
    const int32_t r = D.FillNextHalf();
    if (r <= 0) break;
    total += r;
    const auto* h = reinterpret_cast<const int16_t*>(D.GetCurrentHalf());
    out.insert(out.end(), h, h + kRingSize / 4);
  }
  if (Bytes) *Bytes = total;
  return out;
}

// The stereo mix the ring should hold of the fixture's channels at stream time Frame / 44100 +
// Eighths / (8 · 44100): mono on both sides; 5.1 as FL + 0.7071·C + 0.7071·SL over their sum.
double Expected(int Channels, int Side, int64_t Frame, int Eighths) {
  const int64_t at = Frame * kOversample + Eighths;
  auto s = [&](int c) { return static_cast<double>(FixtureSample(at, c, 44100 * kOversample)); };
  const double h = std::sqrt(0.5);
  double v = 0;
  switch (Channels) {
    case 1: v = s(0); break;
    case 2: v = s(Side); break;
    case 6: v = Side == 0 ? (s(0) + h * s(1) + h * s(3)) / (1 + 2 * h) : (s(2) + h * s(1) + h * s(4)) / (1 + 2 * h); break;
    default: ADD_FAILURE() << "no mix for " << Channels << " channels";
  }
  return v * 32768 * 254 / 256;  // the volume stage at unity gains
}

struct Fit {
  double Lag;   // output frames by which the audio lags the signal's time
  double SnrDb;
};

// How well output frames [First, First + Count) match the signal at time Start + (n − First) /
// 44100, searched over lags of ±4 frames.
Fit Match(const std::vector<int16_t>& Out, int Channels, int64_t First, int64_t Count, double Start) {
  const auto base = static_cast<int64_t>(std::llround(Start * 44100 * kOversample));
  Fit best{0, -std::numeric_limits<double>::infinity()};
  for (int lag = -4 * kOversample; lag <= 4 * kOversample; ++lag) {
    double sig = 0, err = 0;
    for (int64_t n = First; n < First + Count; ++n)
      for (int side = 0; side < 2; ++side) {
        const int64_t eighths = base + (n - First) * kOversample - lag;
        const double want = Expected(Channels, side, eighths / kOversample, static_cast<int>(eighths % kOversample));
        const double got = Out[static_cast<size_t>(2 * n + side)];
        sig += want * want;
        err += (got - want) * (got - want);
      }
    const double snr = 10 * std::log10(sig / std::max(err, 1e-9));
    if (snr > best.SnrDb) best = {static_cast<double>(lag) / kOversample, snr};
  }
  return best;
}

struct Format {
  int Rate, Channels;
};
const Format kFormats[] = {{48000, 2}, {32000, 1}, {22050, 2}, {22050, 1}, {48000, 6}, {44100, 6}};

TEST(EngineConvert, EveryRateAndLayoutPlaysAtItsPitchAndLength) {
  for (const Format f : kFormats) {
    SCOPED_TRACE(std::to_string(f.Rate) + " Hz, " + std::to_string(f.Channels) + " channels");
    const OggFixture spec = Fixture(f.Rate, f.Channels, 3.0);
    TOggData d(kRingSize);
    Load(d, CachedOgg(spec));
    EXPECT_EQ(d.Rate, f.Rate);
    EXPECT_NEAR(d.TotalTime, 3.0, 1e-6) << "stream seconds";
    d.Play(false);
    int64_t bytes = 0;
    const auto out = Render(d, 20, &bytes);
    EXPECT_NEAR(static_cast<double>(bytes / 4), 3.0 * 44100, 2) << "the stream's length at 44100 Hz";
    EXPECT_FALSE(Access::Playing(d));
    EXPECT_NEAR(d.GetPosition(), 0.001, 1.0 / f.Rate) << "paused at the start after the end";
    for (double at : {0.2, 1.4, 2.7}) {
      SCOPED_TRACE(at);
      const int64_t first = std::llround(at * 44100);
      const Fit fit = Match(out, f.Channels, first, 2000, first / 44100.0);
      EXPECT_LE(std::fabs(fit.Lag), 1.0) << "output frame n is stream time n / 44100 s";
      EXPECT_GT(fit.SnrDb, 20.0);
    }
  }
}

// A seek, a stop and every seam restart or splice the resampled audio at the right output frame.
TEST(EngineConvert, SeamsAndSeeksLandOnTheirOutputFrame) {
  for (const Format f : {Format{48000, 2}, Format{22050, 1}, Format{44100, 6}}) {
    SCOPED_TRACE(std::to_string(f.Rate) + "/" + std::to_string(f.Channels));
    TOggData d(kRingSize);
    Load(d, CachedOgg(Fixture(f.Rate, f.Channels, 4.0)));
    const float B = 0.7f, E = 1.6f;
    d.LoopData[0] = {B, E, 1};
    d.Play(true);
    const auto out = Render(d, 6);
    // The jump leaves at stream frame J and lands on frame L; output frame s = J · 44100 / R.
    const double s = static_cast<double>(LoopJumpFrame(E, f.Rate)) * 44100 / f.Rate;
    const double landing = static_cast<double>(LoopLandingFrame(B, f.Rate)) / f.Rate;
    const auto seam = static_cast<int64_t>(std::floor(s));
    const Fit before = Match(out, f.Channels, seam - 4000, 3800, (seam - 4000) / 44100.0);
    const Fit after = Match(out, f.Channels, seam + 200, 3800, landing + (seam + 200 - s) / 44100.0);
    EXPECT_LE(std::fabs(before.Lag), 1.0);
    EXPECT_LE(std::fabs(after.Lag), 1.0) << "the seam is heard where the jump frame lies";
    EXPECT_GT(before.SnrDb, 20.0);
    EXPECT_GT(after.SnrDb, 20.0);

    d.Seek(2.5f);
    const auto sought = Render(d, 1);
    EXPECT_LE(std::fabs(Match(sought, f.Channels, 0, 3000, 2.5).Lag), 1.0) << "after a seek";
    d.Stop();
    d.Play(true);
    const auto stopped = Render(d, 1);
    EXPECT_LE(std::fabs(Match(stopped, f.Channels, 100, 3000, 0.001 + 100 / 44100.0).Lag), 1.0)
        << "after a stop";
  }
}

TEST(EngineConvert, OddBlockSizesGetExactlyTheirBytes) {
  TOggData d(kRingSize);
  Load(d, CachedOgg(Fixture(48000, 6, 3.0)));
  d.LoopData[0] = {0.5f, 1.2f, -1};
  d.Play(true);
  for (int32_t n : {88200, 88199, 200000, 1001, 3, 4, 7}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> buf(static_cast<size_t>(n) + 64, 0xA5);
    const int32_t r = d.FillBuffer(buf.data() + 32, n);
    EXPECT_GE(r, 0);
    EXPECT_LE(r, n);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.begin() + 32, [](uint8_t b) { return b == 0xA5; }));
    EXPECT_TRUE(std::all_of(buf.end() - 32, buf.end(), [](uint8_t b) { return b == 0xA5; }));
  }
}

// Past 256 s a single-precision time is coarser than a frame; the jump must not drift with it.
TEST(EngineConvert, EveryPassOfAnEndlessLoopOnALongStreamJumpsAtTheSameFrame) {
  for (const int rate : {44100, 48000}) {
    SCOPED_TRACE(rate);
    TOggData d(kRingSize);
    Load(d, CachedOgg(Fixture(rate, 1, 270.0)));
    const float B = 262.0f, E = 265.3f;
    d.LoopData[3] = {B, E, -1};
    d.Seek(261.9f);
    SeekRecorder seeks;
    d.Play(true);
    Render(d, 50);
    int jumps = 0;
    for (size_t i = 0; i < SeekRecorder::Calls.size(); ++i)
      if (SeekRecorder::Calls[i] == static_cast<double>(B)) {
        ++jumps;
        EXPECT_EQ(SeekRecorder::From[i], LoopJumpFrame(E, rate)) << "pass " << jumps;
      }
    EXPECT_GE(jumps, 6);
  }
}

TEST(EngineConvert, TheFrameRule) {
  // floor(nearbyint(4·E·R) / 4): the jump frame is the first frame not played before the jump.
  EXPECT_EQ(LoopJumpFrame(1.0f, 44100), 44100);
  EXPECT_EQ(LoopJumpFrame(265.3f, 44100), static_cast<int64_t>(std::floor(std::nearbyint(4.0L * 265.3f * 44100) / 4)));
  EXPECT_EQ(LoopJumpFrame(0.5f / 48000, 48000), 0) << "half a frame rounds down";
  EXPECT_EQ(LoopJumpFrame(0.75f / 48000, 48000), 0);
  EXPECT_EQ(LoopJumpFrame(std::numeric_limits<float>::quiet_NaN(), 48000), kNeverFrame);
  EXPECT_EQ(LoopJumpFrame(std::numeric_limits<float>::infinity(), 48000), kNeverFrame);
  EXPECT_EQ(LoopJumpFrame(-std::numeric_limits<float>::infinity(), 48000), -kNeverFrame);
  // The landing is where the decoder's time seek puts B.
  EXPECT_EQ(LoopLandingFrame(0.7f, 48000), static_cast<int64_t>(static_cast<double>(0.7f) * 48000));
  EXPECT_EQ(LoopLandingFrame(-1.0f, 48000), 0);
  EXPECT_EQ(LoopLandingFrame(std::numeric_limits<float>::quiet_NaN(), 48000), 0);
  int64_t at = -1;
  EXPECT_TRUE(LoopEndInBlock(1.0f, 44100, 44100 - 100, 400, at));
  EXPECT_EQ(at, 100);
  EXPECT_TRUE(LoopEndInBlock(1.0f, 44100, 44100 - 100, 4 * 100, at)) << "the block's last byte counts";
  EXPECT_FALSE(LoopEndInBlock(1.0f, 44100, 44100 - 100, 399, at));
  EXPECT_FALSE(LoopEndInBlock(1.0f, 44100, 44101, 4000, at));
  EXPECT_TRUE(LoopEndBefore(1.0f, 44100, 44101));
  EXPECT_FALSE(LoopEndBefore(1.0f, 44100, 44100));
}

}  // namespace
