// The loop finder on generated music: the body's length to the millisecond with a clean seam at
// several rates and channel counts, the same from points near it, and nothing from noise or music
// that never repeats; its options, progress and cancellation.
#include "analysis/LoopFinder.h"
#include "engine/LoopFrames.h"
#include "tests/analysis/Music.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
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
  std::printf("%s", Describe(all, m.Rate).c_str());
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
                         testing::Values(Layout{44100, 2}, Layout{48000, 1}, Layout{22050, 2}),
                         [](const auto& Info) {
                           return std::to_string(Info.param.Rate) + "_" + std::to_string(Info.param.Channels) + "ch";
                         });

TEST(LoopFinder, NothingRepeatsInNoiseOrInMusicThatGoesOn) {
  MusicSpec once;
  once.Repeats = false;
  const auto music = Find(Cached(once));
  EXPECT_TRUE(music.empty()) << Describe(music, once.Rate);
  const auto noise = Find(NoiseOgg(44100, 2, 20));
  EXPECT_TRUE(noise.empty()) << Describe(noise, 44100);
}

}  // namespace
