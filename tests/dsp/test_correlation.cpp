// Tests of SlidingCorrelation against the sum it stands for.
#include "dsp/Correlation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(SlidingCorrelation, EqualsTheDirectSumAtEveryLag) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> sample(-1.0, 1.0);
  // Sizes either side of a power of two, so the transform is padded by different amounts; one the
  // same length as its template (a single lag).
  for (const auto& [xSize, ySize] : {std::pair<size_t, size_t>{1000, 37}, {1024, 1}, {1025, 512}, {300, 300}}) {
    SCOPED_TRACE(std::to_string(xSize) + " × " + std::to_string(ySize));
    std::vector<double> x(xSize), y(ySize);
    for (double& v : x) v = sample(random);
    for (double& v : y) v = sample(random);
    const std::vector<double> c = SlidingCorrelation(x, y);
    ASSERT_EQ(c.size(), xSize - ySize + 1);
    for (size_t lag = 0; lag < c.size(); ++lag) {
      double direct = 0;
      for (size_t k = 0; k < ySize; ++k) direct += y[k] * x[k + lag];
      // Float arithmetic: a few units in the last place of the terms' size.
      EXPECT_NEAR(c[lag], direct, 1e-4 * std::sqrt(double(ySize)) + 1e-5) << "lag " << lag;
    }
  }
}

TEST(SlidingCorrelation, IsEmptyWithoutALagToGive) {
  const std::vector<double> three{1, 2, 3}, four{1, 2, 3, 4};
  EXPECT_TRUE(SlidingCorrelation(three, four).empty());
  EXPECT_TRUE(SlidingCorrelation(three, {}).empty());
  EXPECT_THROW(SlidingCorrelation(std::vector<double>(size_t{1} << 20), three), std::invalid_argument);
}

}  // namespace
