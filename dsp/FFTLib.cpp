// TFFT: table construction, the radix-2 transform, windowing and the 16-bit clamp.
#include "dsp/FFTLib.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

bool IsValidSize(int32_t N) {
  return N >= 4 && N <= TFFT::MaxSize && (N & (N - 1)) == 0;
}

// Sine table by a float recurrence from a slightly short pi, not one sine per entry: the
// equalizer's output depends on these exact values.
std::vector<float> BuildSinTable(int32_t N) {
  const std::size_t n = static_cast<std::size_t>(N);
  const std::size_t half = n / 2, quarter = n / 4, eighth = n / 8;
  std::vector<float> tab(quarter * 3);

  const float t = float(std::sin(3.141592 / double(N)));
  float dc = float(2.0 * double(t) * double(t));
  float ds = float(std::sqrt((2.0 - double(dc)) * double(dc)));
  const float t2 = float(2.0 * double(dc));

  tab[quarter] = 1.0f;
  tab[0] = 0.0f;
  float c = 1.0f, s = 0.0f;
  for (std::size_t i = 1; i < eighth; ++i) {
    c = float(double(c) - double(dc));
    dc = float(double(t2) * double(c) + double(dc));
    s = float(double(s) + double(ds));
    ds = float(double(ds) - double(t2) * double(s));
    tab[i] = s;
    tab[quarter - i] = c;
  }
  if (eighth != 0) tab[eighth] = 0.70710677f;  // sqrt(0.5), bits 0x3F3504F3

  // Mirror the first quarter; entry half is written twice and ends as -0.
  for (std::size_t i = 0; i < quarter; ++i) {
    tab[half - i] = tab[i];
    tab[half + i] = -tab[i];
  }
  return tab;
}

std::vector<int32_t> BuildBitRev(int32_t N) {
  std::vector<int32_t> tab(static_cast<std::size_t>(N));
  int32_t j = 0;
  for (int32_t i = 0;;) {
    tab[static_cast<std::size_t>(i)] = j;
    if (++i == N) break;
    int32_t k = N / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
  return tab;
}

}  // namespace

TFFT::TFFT(int32_t N) { SetSize(N); }

void TFFT::SetSize(int32_t N) {
  if (!IsValidSize(N))
    throw std::invalid_argument("TFFT: size " + std::to_string(N) +
                                " is not a power of two from 4 to " + std::to_string(MaxSize));

  // Build everything aside first so a failed allocation leaves the object as it was.
  const std::size_t n = static_cast<std::size_t>(N);
  std::vector<float> re = Re, im = Im;
  re.resize(n, 0.0f);
  im.resize(n, 0.0f);
  std::vector<float> sinTable = BuildSinTable(N);
  std::vector<int32_t> bitRev = BuildBitRev(N);
  std::vector<float> window(n), invWindow(n);
  // The angle spans only half a period, so the window bottoms out at 0.5 and its inverse is
  // finite everywhere.
  for (std::size_t i = 0; i < n; ++i) {
    const float x = float(int32_t(i) - N / 2);
    window[i] = float(0.5 + 0.5 * std::cos(3.14159265 * double(x) / double(N)));
    invWindow[i] = float(1.0 / double(window[i]));
  }

  Size = N;
  Re = std::move(re);
  Im = std::move(im);
  SinTable = std::move(sinTable);
  BitRev = std::move(bitRev);
  Window = std::move(window);
  InvWindow = std::move(invWindow);
}

void TFFT::FFT() { Transform(true); }

void TFFT::IFFT() { Transform(false); }

void TFFT::Transform(bool Forward) {
  const std::size_t n = static_cast<std::size_t>(Size);
  const std::size_t quarter = n / 4;
  float* const re = Re.data();
  float* const im = Im.data();
  const float* const sinTab = SinTable.data();
  const int32_t* const bitRev = BitRev.data();

  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = static_cast<std::size_t>(bitRev[i]);
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }

  // Products of two floats are exact in double, so each sum of products is rounded once to
  // double and once to float. The plain float add and subtract that follow give the same bits
  // as doing them in double and rounding.
  for (std::size_t k = 1; k < n; k *= 2) {
    const std::size_t k2 = 2 * k;
    const std::size_t d = n / k2;
    std::size_t h = 0;
    for (std::size_t j = 0; j < k; ++j, h += d) {
      const double c = sinTab[h + quarter];
      const double s = Forward ? -double(sinTab[h]) : double(sinTab[h]);
      for (std::size_t i = j; i < n; i += k2) {
        const std::size_t ik = i + k;
        const float dx = float(s * im[ik] + c * re[ik]);
        const float dy = float(c * im[ik] - s * re[ik]);
        re[ik] = re[i] - dx;
        re[i] = re[i] + dx;
        im[ik] = im[i] - dy;
        im[i] = im[i] + dy;
      }
    }
  }

  if (Forward) {
    const float f = float(1.0 / double(Size));
    for (std::size_t i = 0; i < n; ++i) {
      re[i] *= f;
      im[i] *= f;
    }
  }
}

// A single float product is already correctly rounded, so these need no wider arithmetic.
void TFFT::ApplyWindow() {
  for (std::size_t i = 0; i < Re.size(); ++i) {
    Re[i] *= Window[i];
    Im[i] *= Window[i];
  }
}

void TFFT::RemoveWindow() {
  for (std::size_t i = 0; i < Re.size(); ++i) {
    Re[i] *= InvWindow[i];
    Im[i] *= InvWindow[i];
  }
}

namespace {

// Written as "not at least -32767" so NaN lands on the bound too; the range is symmetric.
inline float Clip(float v) {
  if (v > 32767.0f) v = 32767.0f;
  if (!(v >= -32767.0f)) v = -32767.0f;
  return v;
}

}  // namespace

void TFFT::ClipSamples() {
  for (std::size_t i = 0; i < Re.size(); ++i) {
    Re[i] = Clip(Re[i]);
    Im[i] = Clip(Im[i]);
  }
}
