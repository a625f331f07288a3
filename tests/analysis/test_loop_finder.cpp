// The loop finder on generated music: the body's length to the millisecond with a clean seam at
// several rates and channel counts, the same from points near it, and nothing from noise or music
// that never repeats; its options, progress and cancellation.
#include "analysis/LoopFinder.h"
#include "engine/LoopFrames.h"
#include "tests/analysis/Music.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <map>
#include <thread>
#include <tuple>

namespace {

std::vector<TLoopCandidate> Find(const Bytes& Ogg, const TLoopFinderOptions& Options = {}) {
  std::atomic<bool> cancel{false};
  auto found = FindLoops(Ogg, Options, {}, cancel);
  EXPECT_TRUE(found.has_value());
  return found ? *found : std::vector<TLoopCandidate>{};
}

std::string Describe(const std::vector<TLoopCandidate>& All, int Rate) {
  std::string text;
  for (const auto& c : All) {
    char line[256];
    std::snprintf(line, sizeof line, "  B %lld E %lld length %.4f s similarity %.3f repeat %.2f s corr %.3f snr %.1f %s\n",
                  static_cast<long long>(c.LandingFrame), static_cast<long long>(c.JumpFrame),
                  double(c.LengthFrames()) / Rate, c.Similarity, c.RepeatSeconds, c.Correlation,
                  c.Seam.SeamSnrDb.value_or(-999), SeamVerdictName(c.Seam.Verdict));
    text += line;
  }
  return text;
}

const Bytes& Cached(const MusicSpec& M) {
  static std::map<std::tuple<int, int, bool>, Bytes> cache;
  auto& b = cache[{M.Rate, M.Channels, M.Repeats}];
  if (b.empty()) b = MusicOgg(M);
  return b;
}

struct Layout {
  int Rate;
  int Channels;
};

class FindsTheBody : public testing::TestWithParam<Layout> {};

// The best candidate loops exactly one body: its length within 1 ms, its frames those its float
// times mean, its seam clean, its begin in the first body.
TEST_P(FindsTheBody, BestCandidateIsTheBodyWithACleanSeam) {
  MusicSpec m;
  m.Rate = GetParam().Rate;
  m.Channels = GetParam().Channels;
  const Bytes& ogg = Cached(m);
  const auto all = Find(ogg);
  ASSERT_FALSE(all.empty());
  const TLoopCandidate& best = all.front();
  EXPECT_LE(std::llabs(best.LengthFrames() - m.BodyFrames()), m.Rate / 1000) << Describe(all, m.Rate);
  EXPECT_EQ(best.Seam.Verdict, TSeamVerdict::Clean) << Describe(all, m.Rate);
  EXPECT_GE(best.LandingFrame, m.IntroFrames());
  EXPECT_LE(best.JumpFrame, m.IntroFrames() + 2 * m.BodyFrames());
  EXPECT_EQ(LoopLandingFrame(best.BeginTime, m.Rate), best.LandingFrame);
  EXPECT_EQ(LoopJumpFrame(best.EndTime, m.Rate), best.JumpFrame);
  EXPECT_TRUE(best.Exact);
  EXPECT_EQ(best.Seam.LandingFrame, best.LandingFrame);
  EXPECT_EQ(best.Seam.JumpFrame, best.JumpFrame);

  // From points a second off either way, within the default radius of 2 s.
  const double b = double(best.LandingFrame) / m.Rate, e = double(best.JumpFrame) / m.Rate;
  for (const auto& [db, de] : {std::pair{1.0, 1.0}, {-1.0, 1.0}, {1.0, -1.0}}) {
    TLoopFinderOptions near;
    near.NearBegin = b + db;
    near.NearEnd = e + de;
    const auto around = Find(ogg, near);
    ASSERT_FALSE(around.empty()) << db << " " << de;
    const TLoopCandidate& c = around.front();
    EXPECT_LE(std::llabs(c.LengthFrames() - m.BodyFrames()), m.Rate / 1000) << db << " " << de << Describe(around, m.Rate);
    EXPECT_EQ(c.Seam.Verdict, TSeamVerdict::Clean);
    EXPECT_LE(std::fabs(double(c.LandingFrame) / m.Rate - *near.NearBegin), 2.0);
    EXPECT_LE(std::fabs(double(c.JumpFrame) / m.Rate - *near.NearEnd), 2.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FindsTheBody,
                         testing::Values(Layout{44100, 2}, Layout{48000, 1}, Layout{22050, 2}, Layout{32000, 6}),
                         [](const auto& Info) {
                           return std::to_string(Info.param.Rate) + "_" + std::to_string(Info.param.Channels) + "ch";
                         });

// Silence resembles itself everywhere but is no loop; nor are a second of music, noise, or music
// that goes on without repeating.
TEST(LoopFinder, NothingRepeatsInNoiseOrInMusicThatGoesOn) {
  const auto silence = Find(EncodeOggSignal(Fixture(44100, 2, 10), [](int64_t, int) { return 0.0f; }));
  EXPECT_TRUE(silence.empty()) << Describe(silence, 44100);
  MusicSpec tiny;
  tiny.IntroSeconds = tiny.EndingSeconds = 0;
  tiny.BodySeconds = 0.5;
  EXPECT_TRUE(Find(MusicOgg(tiny)).empty());
  MusicSpec once;
  once.Repeats = false;
  const auto music = Find(Cached(once));
  EXPECT_TRUE(music.empty()) << Describe(music, once.Rate);
  const auto noise = Find(NoiseOgg(44100, 2, 20));
  EXPECT_TRUE(noise.empty()) << Describe(noise, 44100);
}

// Progress rises to 1 on the calling thread only; a cancel from it ends the search with nothing.
TEST(LoopFinder, ProgressStaysOnTheCallersThreadAndCancelStops) {
  const Bytes& ogg = Cached(MusicSpec{});
  std::atomic<bool> cancel{false};
  const auto caller = std::this_thread::get_id();
  std::vector<double> seen;
  bool elsewhere = false;
  auto record = [&](double Fraction) {
    elsewhere |= std::this_thread::get_id() != caller;
    seen.push_back(Fraction);
  };
  ASSERT_TRUE(FindLoops(ogg, {}, record, cancel).has_value());
  EXPECT_FALSE(elsewhere);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 1);

  seen.clear();
  const auto cancelled = FindLoops(ogg, {}, [&](double Fraction) {
    seen.push_back(Fraction);
    if (Fraction > 0) cancel = true;
  }, cancel);
  EXPECT_FALSE(cancelled.has_value());
  EXPECT_LT(seen.back(), 1);
}

// Lengths bound the search: the body is not offered when it is too long or too short, and what
// is offered keeps to the bounds. Options that leave nothing to search are refused.
TEST(LoopFinder, LengthBoundsAndBadOptions) {
  const MusicSpec m;
  const Bytes& ogg = Cached(m);
  TLoopFinderOptions shorter;
  shorter.MaxLengthSeconds = 6;
  for (const auto& c : Find(ogg, shorter)) EXPECT_LE(c.LengthFrames(), 6 * m.Rate);
  TLoopFinderOptions longer;
  longer.MinLengthSeconds = 9;
  for (const auto& c : Find(ogg, longer)) EXPECT_GE(c.LengthFrames(), 9 * m.Rate);

  std::atomic<bool> cancel{false};
  TLoopFinderOptions reversed;
  reversed.MinLengthSeconds = 5;
  reversed.MaxLengthSeconds = 3;
  TLoopFinderOptions halfNear;
  halfNear.NearBegin = 3;
  TLoopFinderOptions pastTheEnd;
  pastTheEnd.NearBegin = 3;
  pastTheEnd.NearEnd = 60;
  for (const auto& bad : {reversed, halfNear, pastTheEnd})
    EXPECT_THROW(FindLoops(ogg, bad, {}, cancel), std::invalid_argument);
  EXPECT_THROW(FindLoops(Bytes(1000, 7), {}, {}, cancel), std::runtime_error);
}

}  // namespace
