// TFFT: table construction, the radix-2 transform, windowing and the 16-bit clamp.
#include "dsp/FFTLib.h"

#include <cmath>
#include <cstddef>
#include <cstring>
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

// Stage k reads its twiddle j at h = j * N / (2k); these copies put them side by side.
std::vector<double> BuildStageTwiddles(const std::vector<float>& sinTab, int32_t N) {
  const std::size_t n = static_cast<std::size_t>(N), quarter = n / 4;
  std::vector<double> tab(2 * (n - 4));
  for (std::size_t k = 4; k < n; k *= 2) {
    double* const stage = tab.data() + 2 * (k - 4);
    for (std::size_t j = 0, h = 0; j < k; ++j, h += n / (2 * k)) {
      stage[j] = sinTab[h + quarter];
      stage[k + j] = sinTab[h];
    }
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
  std::vector<double> stageTwiddles = BuildStageTwiddles(sinTable, N);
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
  StageTwiddles = std::move(stageTwiddles);
}

namespace {

// Every butterfly below computes, with c and s the cosine and (negated when forward) sine of
// its twiddle: dx = s * Im[ik] + c * Re[ik] and dy = c * Im[ik] - s * Re[ik] in double, each
// rounded once to float, then Re[ik] = Re[i] - dx, Re[i] = Re[i] + dx and likewise Im with dy.
// Products of two floats are exact in double, so each sum of products is rounded once to
// double and once to float; the float add and subtract give the same bits as double would.
// Butterflies of one stage are independent, so their order does not change a bit.

// The plain form, one butterfly at a time; for sizes too small to fill the vector passes.
void TransformScalar(float* re, float* im, std::size_t n, const float* sinTab,
                     const int32_t* bitRev, bool Forward) {
  const std::size_t quarter = n / 4;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = static_cast<std::size_t>(bitRev[i]);
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (std::size_t k = 1; k < n; k *= 2) {
    const std::size_t k2 = 2 * k;
    const std::size_t d = n / k2;
    for (std::size_t j = 0, h = 0; j < k; ++j, h += d) {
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
    const float f = float(1.0 / double(n));
    for (std::size_t i = 0; i < n; ++i) {
      re[i] *= f;
      im[i] *= f;
    }
  }
}

// W lanes of floats and the same lanes widened. Each clone lowers them to its own registers:
// SSE2 pieces in the baseline, 256-bit operations with AVX2. Vectors are passed by reference
// only, which keeps the calling convention out of the way.
template <std::size_t W>
struct Lanes {
  typedef float F __attribute__((vector_size(4 * W)));
  typedef double D __attribute__((vector_size(8 * W)));
};
using V4f = Lanes<4>::F;
using V4d = Lanes<4>::D;

template <class V, class T>
inline void Load(V& v, const T* p) {
  std::memcpy(&v, p, sizeof v);
}

template <class V, class T>
inline void Store(T* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// Float lanes to double. GCC 12 splits a four-lane __builtin_convertvector into halves and
// shuffles; written lane by lane it becomes the one instruction.
template <class D, class F>
inline void Widen(D& d, const F& f) {
  if constexpr (sizeof f == 16) {
    for (std::size_t i = 0; i < 4; ++i) d[i] = f[i];
  } else {
    d = __builtin_convertvector(f, D);
  }
}

template <class F, class D>
[[gnu::always_inline]] inline void Butterfly(F& re0, F& im0, F& re1, F& im1, const D& c,
                                             const D& s) {
  D x, y;
  Widen(x, re1);
  Widen(y, im1);
  const F dx = __builtin_convertvector(s * y + c * x, F);
  const F dy = __builtin_convertvector(c * y - s * x, F);
  re1 = re0 - dx;
  re0 = re0 + dx;
  im1 = im0 - dy;
  im0 = im0 + dy;
}

inline void Transpose(V4f& a, V4f& b, V4f& c, V4f& d) {
  const V4f ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const V4f ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const V4f cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const V4f cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
  b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
  c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
  d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

// The first two stages work within groups of four entries. After the bit reversal, entry r of
// the group whose index reverses to m + t (m a multiple of 4, t < 4) is input entry
// R(r) * N/4 + m + t, with R = 0, 2, 1, 3 (r with its two bits swapped). So one vector per r
// holds entry r of four groups, loaded from contiguous input; transposed, vector t is group t,
// which belongs at BitRev[m] + R(t) * N/4. BitRev pairs m with BitRev[m], so each pair is
// exchanged in place, as the plain bit reversal does.
struct Quad {
  V4f Re0, Re1, Re2, Re3, Im0, Im1, Im2, Im3;
};

inline void LoadQuad(Quad& v, const float* re, const float* im, std::size_t quarter) {
  Load(v.Re0, re);
  Load(v.Re1, re + 2 * quarter);
  Load(v.Re2, re + quarter);
  Load(v.Re3, re + 3 * quarter);
  Load(v.Im0, im);
  Load(v.Im1, im + 2 * quarter);
  Load(v.Im2, im + quarter);
  Load(v.Im3, im + 3 * quarter);
}

// The twiddles of stage 1 (h = 0) and stage 2 (h = 0 and N/4) in every lane; the forward
// transform negates the sines, exactly.
struct FirstTwiddles {
  V4d C0, S0, C1, S1;
};

template <bool Forward>
inline void SetFirstTwiddles(FirstTwiddles& w, const float* sinTab, std::size_t quarter) {
  const double c0 = sinTab[quarter], c1 = sinTab[2 * quarter];
  const double s0 = Forward ? -double(sinTab[0]) : double(sinTab[0]);
  const double s1 = Forward ? -double(sinTab[quarter]) : double(sinTab[quarter]);
  w.C0 = V4d{c0, c0, c0, c0};
  w.S0 = V4d{s0, s0, s0, s0};
  w.C1 = V4d{c1, c1, c1, c1};
  w.S1 = V4d{s1, s1, s1, s1};
}

// Stage 1 pairs entries 0-1 and 2-3 of each group; stage 2 pairs 0-2, and 1-3 with the second
// twiddle. The groups are then transposed back into place.
[[gnu::always_inline]] inline void FirstStages(float* re, float* im, std::size_t quarter,
                                               Quad& v, const FirstTwiddles& w) {
  Butterfly(v.Re0, v.Im0, v.Re1, v.Im1, w.C0, w.S0);
  Butterfly(v.Re2, v.Im2, v.Re3, v.Im3, w.C0, w.S0);
  Butterfly(v.Re0, v.Im0, v.Re2, v.Im2, w.C0, w.S0);
  Butterfly(v.Re1, v.Im1, v.Re3, v.Im3, w.C1, w.S1);
  Transpose(v.Re0, v.Re1, v.Re2, v.Re3);
  Transpose(v.Im0, v.Im1, v.Im2, v.Im3);
  Store(re, v.Re0);
  Store(re + 2 * quarter, v.Re1);
  Store(re + quarter, v.Re2);
  Store(re + 3 * quarter, v.Re3);
  Store(im, v.Im0);
  Store(im + 2 * quarter, v.Im1);
  Store(im + quarter, v.Im2);
  Store(im + 3 * quarter, v.Im3);
}

// One stage k >= W: groups outer, W butterflies of consecutive j at a time inner. The forward
// transform's last stage also applies the 1/N factor, the same separate float product.
template <std::size_t W, bool Forward, bool Scale>
[[gnu::always_inline]] inline void Stage(float* re, float* im, std::size_t n, std::size_t k,
                                         const double* cosTab, const double* sinTab, float f) {
  typename Lanes<W>::F a, b, x, y;
  typename Lanes<W>::D c, s;
  for (std::size_t i = 0; i < n; i += 2 * k) {
    for (std::size_t j = 0; j < k; j += W) {
      float* const r0 = re + i + j;
      float* const i0 = im + i + j;
      Load(a, r0);
      Load(b, i0);
      Load(x, r0 + k);
      Load(y, i0 + k);
      Load(c, cosTab + j);
      Load(s, sinTab + j);
      if constexpr (Forward) s = -s;
      Butterfly(a, b, x, y, c, s);
      if constexpr (Scale) {
        a *= f;
        b *= f;
        x *= f;
        y *= f;
      }
      Store(r0, a);
      Store(i0, b);
      Store(r0 + k, x);
      Store(i0 + k, y);
    }
  }
}

template <bool Forward>
[[gnu::always_inline]] inline void VectorPasses(float* re, float* im, std::size_t n,
                                                const float* sinTab, const int32_t* bitRev,
                                                const double* twiddles) {
  const std::size_t quarter = n / 4;
  FirstTwiddles w;
  SetFirstTwiddles<Forward>(w, sinTab, quarter);
  Quad a, b;
  for (std::size_t m = 0; m < quarter; m += 4) {
    const std::size_t p = static_cast<std::size_t>(bitRev[m]);
    if (p < m) continue;  // exchanged together with its partner
    LoadQuad(a, re + m, im + m, quarter);
    LoadQuad(b, re + p, im + p, quarter);
    FirstStages(re + p, im + p, quarter, a, w);
    if (p != m) FirstStages(re + m, im + m, quarter, b, w);
  }
  // With N >= 16, stage 4 is never the last. Eight lanes suit AVX2 best from stage 8 on.
  const float f = float(1.0 / double(n));
  Stage<4, Forward, false>(re, im, n, 4, twiddles, twiddles + 4, f);
  for (std::size_t k = 8; k < n; k *= 2) {
    const double* const cosTab = twiddles + 2 * (k - 4);
    if (Forward && 2 * k == n)
      Stage<8, Forward, true>(re, im, n, k, cosTab, cosTab + k, f);
    else
      Stage<8, Forward, false>(re, im, n, k, cosTab, cosTab + k, f);
  }
}

// N >= 16. Cloned per instruction set and picked at load time; plain x86-64 gets SSE2. The pick
// runs before ThreadSanitizer's runtime is up and crashes it, so that build keeps the baseline.
#if defined(ZANTROPE_NO_CPU_DISPATCH)
#define ZANTROPE_CPU_CLONES
#else
#define ZANTROPE_CPU_CLONES __attribute__((target_clones("avx2", "default")))
#endif
ZANTROPE_CPU_CLONES void TransformVector(
    float* re, float* im, std::size_t n, const float* sinTab, const int32_t* bitRev,
    const double* twiddles, bool Forward) {
  if (Forward)
    VectorPasses<true>(re, im, n, sinTab, bitRev, twiddles);
  else
    VectorPasses<false>(re, im, n, sinTab, bitRev, twiddles);
}

}  // namespace

void TFFT::FFT() { Transform(true); }

void TFFT::IFFT() { Transform(false); }

void TFFT::Transform(bool Forward) {
  const std::size_t n = static_cast<std::size_t>(Size);
  if (n < 16)
    TransformScalar(Re.data(), Im.data(), n, SinTable.data(), BitRev.data(), Forward);
  else
    TransformVector(Re.data(), Im.data(), n, SinTable.data(), BitRev.data(),
                    StageTwiddles.data(), Forward);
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
