// Sliding cross-correlation by one transform of two real signals.
#include "dsp/Correlation.h"

#include "dsp/FFTLib.h"

#include <array>
#include <complex>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Transforms up to this size are kept, one per size and thread (callers use a few small sizes
// over and over); larger ones, which would hold megabytes per thread, are built for the call.
constexpr int kKeptLog2 = 15;

TFFT& Transform(int32_t Size, std::unique_ptr<TFFT>& Own) {
  int log2 = 0;
  while ((int32_t{1} << log2) < Size) ++log2;
  if (log2 > kKeptLog2) return *(Own = std::make_unique<TFFT>(Size));
  thread_local std::array<std::unique_ptr<TFFT>, kKeptLog2 + 1> byLog2;
  auto& slot = byLog2[static_cast<size_t>(log2)];
  if (!slot) slot = std::make_unique<TFFT>(Size);
  return *slot;
}

}  // namespace

std::vector<double> SlidingCorrelation(std::span<const double> X, std::span<const double> Y) {
  if (Y.empty() || Y.size() > X.size()) return {};
  if (X.size() + Y.size() > static_cast<size_t>(TFFT::MaxSize))
    throw std::invalid_argument("a correlation of more than " + std::to_string(TFFT::MaxSize) + " samples");
  // No lag of interest wraps around: X's last lag ends at X's end, and the size covers X and Y.
  int32_t size = 4;
  while (static_cast<size_t>(size) < X.size() + Y.size()) size *= 2;
  std::unique_ptr<TFFT> own;
  TFFT& f = Transform(size, own);
  std::fill(f.Re.begin(), f.Re.end(), 0.0f);
  std::fill(f.Im.begin(), f.Im.end(), 0.0f);
  for (size_t i = 0; i < X.size(); ++i) f.Re[i] = static_cast<float>(X[i]);
  for (size_t i = 0; i < Y.size(); ++i) f.Im[i] = static_cast<float>(Y[i]);
  f.FFT();
  // Each signal's spectrum from the bins m and N − m; conj(Y)·X, transformed back, is the
  // correlation at each circular lag.
  const auto n = static_cast<size_t>(size);
  for (size_t m = 0; m <= n / 2; ++m) {
    const size_t k = (n - m) % n;
    const std::complex<double> zm(f.Re[m], f.Im[m]), zk(f.Re[k], f.Im[k]);
    const std::complex<double> xm = (zm + std::conj(zk)) / 2.0, ym = (zm - std::conj(zk)) / std::complex<double>(0, 2);
    const std::complex<double> pm = std::conj(ym) * xm;
    f.Re[m] = static_cast<float>(pm.real());
    f.Im[m] = static_cast<float>(pm.imag());
    f.Re[k] = static_cast<float>(pm.real());
    f.Im[k] = static_cast<float>(-pm.imag());
  }
  f.IFFT();
  // The forward transform divides by its size and the inverse does not.
  std::vector<double> out(X.size() - Y.size() + 1);
  for (size_t l = 0; l < out.size(); ++l) out[l] = double(f.Re[l]) * size;
  return out;
}
