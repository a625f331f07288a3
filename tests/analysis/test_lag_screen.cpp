// The lag screen against the sums it stands for, and the peaks it picks from them.
#include "analysis/LagScreen.h"

#include "analysis/LoopFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Random features with hops [From, From + Length) copied Lag hops later.
TLoopFeatures Features(int64_t Hops, int64_t From, int64_t Length, int64_t Lag, unsigned Seed) {
  TLoopFeatures f(44100, Hops * 2048, 2048);
  std::mt19937 random(Seed);
  std::normal_distribution<float> value(0, 0.2f);
  for (int k = 0; k < TLoopFeatures::kDims; ++k)
    for (int64_t p = 0; p < f.Hops(); ++p) f.Dim(k)[p] = value(random);
  for (int k = 0; k < TLoopFeatures::kDims; ++k)
    for (int64_t p = From; p < From + Length && p + Lag < f.Hops(); ++p) f.Dim(k)[p + Lag] = f.Dim(k)[p];
  return f;
}

TEST(LagScreen, TotalsAreTheDiagonalsSums) {
  // Sizes just under, at and over a power of two, and an odd number of dimensions' pairs.
  for (int64_t hops : {5, 64, 65, 1000}) {
    const TLoopFeatures f = Features(hops, 0, 0, 0, static_cast<unsigned>(hops));
    const std::vector<double> totals = LagTotals(f, hops + 10);
    ASSERT_EQ(totals.size(), static_cast<size_t>(hops)) << hops;
    for (int64_t l = 0; l < hops; ++l) {
      double sum = 0, scale = 0;
      for (int k = 0; k < TLoopFeatures::kDims; ++k)
        for (int64_t p = 0; p + l < hops; ++p) {
          sum += double(f.Dim(k)[p]) * f.Dim(k)[p + l];
          scale += std::fabs(double(f.Dim(k)[p]) * f.Dim(k)[p + l]);
        }
      EXPECT_NEAR(totals[static_cast<size_t>(l)], sum, 1e-4 * scale + 1e-6) << hops << " hops, lag " << l;
    }
  }
  EXPECT_TRUE(LagTotals(TLoopFeatures(44100, 0, 2048), 10).empty());
}

TEST(LagScreen, ARepeatPeaksAtItsLag) {
  // 300 hops copied 1234 hops later in 4000 hops of unrelated values: the first peak.
  const TLoopFeatures f = Features(4000, 500, 300, 1234, 7);
  const std::vector<int64_t> peaks = PeakLags(LagTotals(f, 3999), 1, 3999, 2, 5);
  ASSERT_FALSE(peaks.empty());
  EXPECT_EQ(peaks.front(), 1234);
}

TEST(LagScreen, PeaksAreApartHighestFirstAndBounded) {
  const std::vector<double> totals{9, 1, 5, 5, 2, 8, 3, 4, 4, 0, 7};
  struct Case {
    int64_t MinLag, MaxLag, Apart;
    size_t Count;
    std::vector<int64_t> Peaks;
  } cases[] = {
      {1, 10, 1, 10, {5, 10, 2, 7}},  // a plateau gives its first lag
      {1, 10, 2, 10, {5, 10, 2}},
      {1, 10, 1, 2, {5, 10}},
      {3, 4, 1, 10, {3}},             // the range's own edges count, nothing outside it
      {0, 99, 3, 10, {0, 5, 10}},     // past the totals: clamped
  };
  for (const Case& c : cases)
    EXPECT_EQ(PeakLags(totals, c.MinLag, c.MaxLag, c.Apart, c.Count), c.Peaks)
        << c.MinLag << "…" << c.MaxLag << " apart " << c.Apart;
}

}  // namespace
