// Autocorrelation of every feature dimension through the FFT, two dimensions per transform.
#include "analysis/LagScreen.h"

#include "analysis/LoopFeatures.h"
#include "dsp/FFTLib.h"

#include <algorithm>

std::vector<double> LagTotals(const TLoopFeatures& Features, int64_t MaxLag) {
  const int64_t hops = Features.Hops();
  MaxLag = std::min(MaxLag, hops - 1);
  if (MaxLag < 0) return {};
  // Zero padding to twice the hops: no lag wraps around onto another.
  int32_t size = 4;
  while (size < 2 * hops) size *= 2;
  TFFT f(size);
  const auto n = static_cast<size_t>(size);
  std::vector<double> power(n / 2 + 1, 0.0);
  constexpr int kDims = TLoopFeatures::kDims;
  for (int k = 0; k < kDims; k += 2) {
    std::fill(f.Re.begin(), f.Re.end(), 0.0f);
    std::fill(f.Im.begin(), f.Im.end(), 0.0f);
    const float* a = Features.Dim(k);
    const float* b = k + 1 < kDims ? Features.Dim(k + 1) : nullptr;
    std::copy(a, a + hops, f.Re.begin());
    if (b) std::copy(b, b + hops, f.Im.begin());
    f.FFT();
    // With z = A + iB of two real signals, |A_m|² + |B_m|² = (|z_m|² + |z_{n−m}|²) / 2.
    for (size_t m = 0; m <= n / 2; ++m) {
      const size_t r = (n - m) % n;
      const double zm = double(f.Re[m]) * f.Re[m] + double(f.Im[m]) * f.Im[m];
      const double zr = double(f.Re[r]) * f.Re[r] + double(f.Im[r]) * f.Im[r];
      power[m] += (zm + zr) / 2;
    }
  }
  // The summed power spectrum is real and even: its inverse is the summed autocorrelation.
  for (size_t m = 0; m <= n / 2; ++m) {
    f.Re[m] = static_cast<float>(power[m]);
    f.Im[m] = 0.0f;
    if (m > 0 && m < n / 2) {
      f.Re[n - m] = static_cast<float>(power[m]);
      f.Im[n - m] = 0.0f;
    }
  }
  f.IFFT();
  // The forward transform divides by its size, twice over in the power; the inverse does not.
  std::vector<double> totals(static_cast<size_t>(MaxLag + 1));
  for (size_t l = 0; l < totals.size(); ++l) totals[l] = double(f.Re[l]) * double(size);
  return totals;
}

std::vector<int64_t> PeakLags(const std::vector<double>& Totals, int64_t MinLag, int64_t MaxLag, int64_t Apart,
                              size_t Count) {
  const auto last = std::min<int64_t>(MaxLag, static_cast<int64_t>(Totals.size()) - 1);
  std::vector<int64_t> peaks;
  for (int64_t l = std::max<int64_t>(MinLag, 0); l <= last; ++l) {
    const double v = Totals[static_cast<size_t>(l)];
    bool peak = true;
    // Ties go to the lowest lag of a plateau, so that a flat run still gives one peak.
    for (int64_t d = 1; d <= Apart && peak; ++d) {
      if (l - d >= MinLag && Totals[static_cast<size_t>(l - d)] >= v) peak = false;
      if (l + d <= last && Totals[static_cast<size_t>(l + d)] > v) peak = false;
    }
    if (peak) peaks.push_back(l);
  }
  const size_t keep = std::min(Count, peaks.size());
  std::partial_sort(peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t>(keep), peaks.end(),
                    [&](int64_t x, int64_t y) {
                      const double a = Totals[static_cast<size_t>(x)], b = Totals[static_cast<size_t>(y)];
                      return a > b || (a == b && x < y);
                    });
  peaks.resize(keep);
  return peaks;
}
