// Tests of TFFT: tables and transforms to the bit, against a direct DFT, windowing and the clamp.
#include "dsp/FFTLib.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// The tests write the table's rounded square root of one half as this literal and then compare bit
// patterns. If a compiler read it as a neighbouring float, the build stops here instead of the
// exact tests failing with puzzling messages.
static_assert(std::bit_cast<uint32_t>(0.70710677f) == 0x3F3504F3u);

// Bit patterns tell 0 from -0 and make "exact" mean exact.
uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

// As Bits, but every NaN alike. When both operands of an add are NaN, the one passed on depends
// on the operand order the compiler picks, which even the plain form changes with the
// optimisation level; the payload carries no meaning here.
uint32_t BitsAnyNaN(float v) { return std::isnan(v) ? 0x7FC00000u : Bits(v); }

// The generator starts afresh from the seed on each call, so equal arguments give equal data.
// Callers pass different seeds for Re and Im, as one shared seed would make both parts the same
// and hide mix-ups between them.
std::vector<float> RandomFloats(std::size_t n, float scale, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-scale, scale);
  std::vector<float> v(n);
  for (float& x : v) x = dist(gen);
  return v;
}

// One size with its expected tables. Sin lists chosen indices only, BitRevHead is matched from
// index 0, and BitRevTail is matched against the last entries, so long tables need not be written
// out.
struct TableCase {
  int32_t N;
  // Expected as 3N/4: 3 for 4, 6 for 8, 192 for 256. Cosines are read from the same table a
  // quarter turn further on, so half a turn of angles needs three quarters of a turn of sines.
  std::size_t SinSize;
  std::vector<std::pair<std::size_t, float>> Sin;  // entries listed to the bit
  std::vector<int32_t> BitRevHead, BitRevTail;
};

TEST(TFFTTables, ListedValuesHoldToTheBit) {
  const std::vector<TableCase> cases = {
      {4, 3, {{0, 0.0f}, {1, 1.0f}, {2, -0.0f}}, {0, 2, 1, 3}, {}},
      {8, 6,
       {{0, 0.0f}, {1, 0.70710677f}, {2, 1.0f}, {3, 0.70710677f}, {4, -0.0f}, {5, -0.70710677f}},
       {0, 4, 2, 6, 1, 5, 3, 7}, {}},
      {256, 192, {{32, 0.70710677f}, {64, 1.0f}, {128, -0.0f}}, {0, 128, 64, 192, 32, 160},
       {63, 191, 127, 255}},
  };
  for (const TableCase& tc : cases) {
    SCOPED_TRACE("N = " + std::to_string(tc.N));
    TFFT fft(tc.N);
    EXPECT_EQ(fft.Size, tc.N);
    ASSERT_EQ(fft.SinTable.size(), tc.SinSize);
    // Comparing bits matters for entry N/2, which is listed as -0.0f. A plain float comparison
    // would accept +0.0f there, yet the sign can reach the transform's output.
    for (const auto& [i, want] : tc.Sin)
      EXPECT_EQ(Bits(fft.SinTable[i]), Bits(want)) << "SinTable[" << i << "]";

    const std::size_t n = static_cast<std::size_t>(tc.N);
    ASSERT_EQ(fft.BitRev.size(), n);
    for (std::size_t i = 0; i < tc.BitRevHead.size(); ++i)
      EXPECT_EQ(fft.BitRev[i], tc.BitRevHead[i]) << "BitRev[" << i << "]";
    for (std::size_t i = 0; i < tc.BitRevTail.size(); ++i) {
      // Lines the tail up with the end of the table: for N = 256 and four entries it covers 252 to
      // 255. Index 252 is 11111100 in binary, which reversed is 00111111, the listed 63.
      const std::size_t at = n - tc.BitRevTail.size() + i;
      EXPECT_EQ(fft.BitRev[at], tc.BitRevTail[i]) << "BitRev[" << at << "]";
    }
  }
}

TEST(TFFTTables, BitRevReversesEveryIndex) {
  for (int32_t N : {4, 16, 1024}) {
    TFFT fft(N);
    // N is a power of two, so its trailing zero count is the number of index bits. Bit b of i
    // moves to bits - 1 - b: with N = 16, i = 3 (0011) must give 12 (1100).
    const int bits = std::countr_zero(static_cast<uint32_t>(N));
    for (int32_t i = 0; i < N; ++i) {
      int32_t r = 0;
      for (int b = 0; b < bits; ++b)
        if (i & (1 << b)) r |= 1 << (bits - 1 - b);
      ASSERT_EQ(fft.BitRev[static_cast<std::size_t>(i)], r) << "N = " << N << ", i = " << i;
    }
  }
}

// The recurrence and the short pi keep every entry within a few float steps of the true sine.
TEST(TFFTTables, SinTableTracksSine) {
  for (int32_t N : {16, 256, 4096}) {
    TFFT fft(N);
    for (std::size_t k = 0; k < fft.SinTable.size(); ++k)
      ASSERT_NEAR(fft.SinTable[k], std::sin(2.0 * std::numbers::pi * double(k) / N), 5e-7)
          << "N = " << N << ", k = " << k;
  }
}

TEST(TFFTTables, WindowValuesHoldToTheBit) {
  // The listed windows follow 0.5 + 0.5 · sin(pi · I / 256), which gives 0.5 at the edge and 1 in
  // the middle. An empty Inv means the inverse at that index is not compared.
  struct Row {
    std::size_t I;
    float Window;
    std::optional<float> Inv;
  };
  const Row rows[] = {
      {0, 0.5f, 2.0f},
      {1, 0.50613576f, 1.9757545f},
      {255, 0.50613576f, 1.9757545f},
      {64, 0.85355341f, 1.1715728f},
      {192, 0.85355341f, 1.1715728f},
      {127, 0.99996233f, std::nullopt},
      {129, 0.99996233f, std::nullopt},
      {128, 1.0f, 1.0f},
  };
  TFFT fft(256);
  ASSERT_EQ(fft.Window.size(), 256u);
  ASSERT_EQ(fft.InvWindow.size(), 256u);
  for (const Row& r : rows) {
    EXPECT_EQ(Bits(fft.Window[r.I]), Bits(r.Window)) << "Window[" << r.I << "]";
    if (r.Inv) {
      EXPECT_EQ(Bits(fft.InvWindow[r.I]), Bits(*r.Inv)) << "InvWindow[" << r.I << "]";
    }
  }
  // Starts at 1 because the mirror of index 0 would be 256, one past the end. Index 128 is its own
  // mirror.
  for (std::size_t i = 1; i < 256; ++i)
    EXPECT_EQ(Bits(fft.Window[i]), Bits(fft.Window[256 - i])) << "Window[" << i << "]";
}

// An impulse at 0 stays exact through every stage: the forward transform spreads 1/N, the
// inverse spreads 1 with no scaling.
TEST(TFFTTransform, ImpulseAtZeroIsFlat) {
  for (int32_t N : {4, 256}) {
    for (bool forward : {true, false}) {
      TFFT fft(N);
      // Only this element is set, so the test also relies on a new object holding zeros everywhere
      // else.
      fft.Re[0] = 1.0f;
      forward ? fft.FFT() : fft.IFFT();
      // N is a power of two, so 1/N is an exact float and the results can be compared with
      // equality rather than a tolerance. ASSERT_EQ on floats lets the zeros in Im carry either
      // sign.
      const float want = forward ? 1.0f / float(N) : 1.0f;
      for (std::size_t m = 0; m < fft.Re.size(); ++m) {
        ASSERT_EQ(fft.Re[m], want) << "N = " << N << ", forward = " << forward << ", m = " << m;
        ASSERT_EQ(fft.Im[m], 0.0f) << "N = " << N << ", forward = " << forward << ", m = " << m;
      }
    }
  }
}

// Sign convention: forward uses e^(+2 pi i mn/N) and 1/N, inverse e^(-2 pi i mn/N) unscaled.
TEST(TFFTTransform, UnitAtIndexOneGivesCosAndSin) {
  const int32_t N = 256;
  for (bool forward : {true, false}) {
    TFFT fft(N);
    fft.Re[1] = 1.0f;
    forward ? fft.FFT() : fft.IFFT();
    // The tolerance below is multiplied by the same scale, so the forward results, 256 times
    // smaller, are held to the same relative accuracy as the inverse ones.
    const double scale = forward ? 1.0 / N : 1.0;
    const double imSign = forward ? 1.0 : -1.0;
    for (std::size_t m = 0; m < fft.Re.size(); ++m) {
      const double a = 2.0 * std::numbers::pi * double(m) / N;
      ASSERT_NEAR(fft.Re[m], scale * std::cos(a), scale * 1e-6) << "forward = " << forward << ", m = " << m;
      ASSERT_NEAR(fft.Im[m], imSign * scale * std::sin(a), scale * 1e-6)
          << "forward = " << forward << ", m = " << m;
    }
  }
}

// Each sum of products is rounded once: 4 + 3i turned by 45 degrees lands on 7r and r (r the
// table's 0.70710677), where rounding each product separately misses by one float step.
TEST(TFFTTransform, SumOfProductsRoundsOnce) {
  const float r = 0.70710677f;
  struct Row {
    bool Forward;
    float Re1, Im1;
  };
  // With only input 1 set, output 1 is that input times one twiddle. Forward, (4 + 3i)(r + ri) = r
  // + 7ri, then divided by 8; inverse, (4 + 3i)(r - ri) = 7r - ri. Dividing by 8 is exact, so it
  // adds no rounding of its own.
  for (const Row& row : {Row{true, r / 8, 7 * r / 8}, Row{false, 7 * r, -r}}) {
    TFFT fft(8);
    fft.Re[1] = 4.0f;
    fft.Im[1] = 3.0f;
    row.Forward ? fft.FFT() : fft.IFFT();
    EXPECT_EQ(Bits(fft.Re[1]), Bits(row.Re1)) << "forward = " << row.Forward;
    EXPECT_EQ(Bits(fft.Im[1]), Bits(row.Im1)) << "forward = " << row.Forward;
  }
}

// Against a direct DFT in double on random complex data: catches any wrong twiddle, stage or
// permutation, in either direction.
TEST(TFFTTransform, MatchesDirectDft) {
  for (int32_t N : {4, 8, 256}) {
    for (bool forward : {true, false}) {
      const std::size_t n = static_cast<std::size_t>(N);
      TFFT fft(N);
      fft.Re = RandomFloats(n, 1.0f, 1u + n);
      fft.Im = RandomFloats(n, 1.0f, 2u + n);
      // The transforms work in place, so the input has to be copied before the call for the direct
      // sum to use.
      const std::vector<float> re = fft.Re, im = fft.Im;
      forward ? fft.FFT() : fft.IFFT();

      const double sign = forward ? 1.0 : -1.0;
      const double scale = forward ? 1.0 / N : 1.0;
      // Output magnitude grows like sqrt(N) unscaled; float error like log2(N) steps of that.
      const double tol = 4e-7 * std::sqrt(double(N)) * std::log2(double(N)) * scale;
      for (std::size_t m = 0; m < n; ++m) {
        double sr = 0, si = 0;
        for (std::size_t k = 0; k < n; ++k) {
          // Taking m · k modulo n first keeps the angle below one turn, where the double sine and
          // cosine lose nothing to a large argument. For n = 256 and m = k = 255 the product 65025
          // reduces to 1.
          const double a = sign * 2.0 * std::numbers::pi * double((m * k) % n) / N;
          sr += re[k] * std::cos(a) - im[k] * std::sin(a);
          si += re[k] * std::sin(a) + im[k] * std::cos(a);
        }
        ASSERT_NEAR(fft.Re[m], scale * sr, tol) << "N = " << N << ", forward = " << forward << ", m = " << m;
        ASSERT_NEAR(fft.Im[m], scale * si, tol) << "N = " << N << ", forward = " << forward << ", m = " << m;
      }
    }
  }
}

// The straightforward form of the transform, one butterfly at a time in table order, from the
// object's own tables. FFT and IFFT must match it to the bit for every input.
void ReferenceTransform(const TFFT& fft, std::vector<float>& Re, std::vector<float>& Im, bool Forward) {
  const std::size_t n = static_cast<std::size_t>(fft.Size);
  const std::size_t quarter = n / 4;
  float* const re = Re.data();
  float* const im = Im.data();
  const float* const sinTab = fft.SinTable.data();
  const int32_t* const bitRev = fft.BitRev.data();

  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = static_cast<std::size_t>(bitRev[i]);
    // Bit reversal is its own inverse, so each pair turns up twice in this loop. Swapping only
    // when i < j exchanges it once; without the test the second visit would undo the first.
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }

  // Each pass joins blocks of k values into blocks of 2k, and d is the table step that spreads k
  // angles over half a turn. With n = 8 and k = 2, d is 2, h takes 0 and 2, and each j visits i =
  // j and j + 4.
  for (std::size_t k = 1; k < n; k *= 2) {
    const std::size_t k2 = 2 * k;
    const std::size_t d = n / k2;
    std::size_t h = 0;
    for (std::size_t j = 0; j < k; ++j, h += d) {
      // Cosine is sine a quarter turn later. As h stays below n/2, the highest index read is 3n/4
      // - 1, the last entry of SinTable.
      const double c = sinTab[h + quarter];
      const double s = Forward ? -double(sinTab[h]) : double(sinTab[h]);
      for (std::size_t i = j; i < n; i += k2) {
        const std::size_t ik = i + k;
        // c and s are doubles, so each product of two float values is exact, and the result is
        // narrowed to float only after the sum. Working in float throughout would change the low
        // bits that the comparison checks.
        const float dx = float(s * im[ik] + c * re[ik]);
        const float dy = float(c * im[ik] - s * re[ik]);
        // The lower element must be written first, since it needs the old re[i] that the next line
        // overwrites. The same holds for the im pair.
        re[ik] = re[i] - dx;
        re[i] = re[i] + dx;
        im[ik] = im[i] - dy;
        im[i] = im[i] + dy;
      }
    }
  }

  if (Forward) {
    const float f = float(1.0 / double(fft.Size));
    for (std::size_t i = 0; i < n; ++i) {
      re[i] *= f;
      im[i] *= f;
    }
  }
}

// Input families for the bit-exact comparison: ordinary data, and the values where rounding,
// signed zeros, overflow, gradual underflow and NaN propagation show up. Zeros stay zeros
// through every stage, so the sign rules of each butterfly reach the output.
enum class Mix { Samples, WideRange, Huge, Denormal, RawBits, SignedZeros, OneInZeros, OneSpecial };

// Takes the generator by reference, so successive calls continue one sequence and every trial gets
// new data. The two One... mixes first fill the whole vector and then replace a single element at
// a random place.
std::vector<float> MixedFloats(Mix mix, std::size_t n, std::mt19937& gen) {
  const float inf = std::numeric_limits<float>::infinity();
  const float specials[] = {inf, -inf, std::bit_cast<float>(0x7FC01234u), std::bit_cast<float>(0xFFA00001u),
                            std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()};
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const auto draw = [&](uint32_t m) { return gen() % m; };
  std::vector<float> v(n);
  for (float& x : v) {
    switch (mix) {
      case Mix::Samples:
      case Mix::OneSpecial: x = 32768.0f * unit(gen); break;
      // The exponent runs from -40 to 39, so one vector holds magnitudes far enough apart for
      // small terms to vanish in a sum.
      case Mix::WideRange: x = std::ldexp(unit(gen), int(draw(80)) - 40); break;
      case Mix::Huge: x = std::numeric_limits<float>::max() * unit(gen); break;
      // The cast to int comes before the subtraction because the draw is unsigned and would wrap
      // below zero. The factors run from -1000 to 1000.
      case Mix::Denormal: x = std::numeric_limits<float>::denorm_min() * float(int(draw(2001)) - 1000); break;
      case Mix::RawBits: x = std::bit_cast<float>(static_cast<uint32_t>(gen())); break;
      case Mix::SignedZeros:
      case Mix::OneInZeros: x = draw(2) ? -0.0f : 0.0f; break;
    }
  }
  // Draws a whole number from -4 to 4. Zero is possible too, which leaves a vector of zeros only.
  if (mix == Mix::OneInZeros) v[draw(uint32_t(n))] = float(int(draw(9)) - 4);
  if (mix == Mix::OneSpecial) v[draw(uint32_t(n))] = specials[draw(std::size(specials))];
  return v;
}

TEST(TFFTTransform, MatchesReferenceToTheBit) {
  const Mix mixes[] = {Mix::Samples, Mix::WideRange,   Mix::Huge,       Mix::Denormal,
                       Mix::RawBits, Mix::SignedZeros, Mix::OneInZeros, Mix::OneSpecial};
  // One generator serves all sizes, mixes and trials, so adding or reordering cases changes the
  // inputs of every case after them.
  std::mt19937 gen(20240611);
  for (int32_t N : {4, 8, 16, 32, 256, 1024}) {
    TFFT fft(N);
    const std::size_t n = static_cast<std::size_t>(N);
    for (Mix mix : mixes) {
      for (bool forward : {true, false}) {
        for (int trial = 0; trial < 8; ++trial) {
          fft.Re = MixedFloats(mix, n, gen);
          fft.Im = MixedFloats(mix, n, gen);
          std::vector<float> re = fft.Re, im = fft.Im;
          // Runs on the copies and reads only the tables from fft, so it leaves the samples that
          // the real transform is about to use untouched.
          ReferenceTransform(fft, re, im, forward);
          forward ? fft.FFT() : fft.IFFT();
          for (std::size_t m = 0; m < n; ++m) {
            ASSERT_EQ(BitsAnyNaN(fft.Re[m]), BitsAnyNaN(re[m]))
                << "N = " << N << ", mix " << int(mix) << ", forward = " << forward << ", Re[" << m << "]";
            ASSERT_EQ(BitsAnyNaN(fft.Im[m]), BitsAnyNaN(im[m]))
                << "N = " << N << ", mix " << int(mix) << ", forward = " << forward << ", Im[" << m << "]";
          }
        }
      }
    }
  }
}

// Sample-sized values, as the equalizer feeds them.
TEST(TFFTTransform, RoundTripsInBothOrders) {
  // Only the forward direction carries the factor 1/N, so either order returns the input at its
  // original size. The allowance of 0.05 is about 25 float steps for values just below 32768.
  for (bool forwardFirst : {true, false}) {
    TFFT fft(256);
    fft.Re = RandomFloats(256, 32768.0f, 7);
    fft.Im = RandomFloats(256, 32768.0f, 8);
    const std::vector<float> re = fft.Re, im = fft.Im;
    if (forwardFirst) {
      fft.FFT();
      fft.IFFT();
    } else {
      fft.IFFT();
      fft.FFT();
    }
    for (std::size_t i = 0; i < 256; ++i) {
      ASSERT_NEAR(fft.Re[i], re[i], 0.05) << "forwardFirst = " << forwardFirst << ", i = " << i;
      ASSERT_NEAR(fft.Im[i], im[i], 0.05) << "forwardFirst = " << forwardFirst << ", i = " << i;
    }
  }
}

TEST(TFFTWindow, ApplyMultipliesByWindowBothChannels) {
  TFFT fft(256);
  // With ones as input each product is the window value itself, with no rounding, so whole vectors
  // can be compared for equality.
  fft.Re.assign(256, 1.0f);
  fft.Im.assign(256, 1.0f);
  fft.ApplyWindow();
  EXPECT_EQ(fft.Re, fft.Window);
  EXPECT_EQ(fft.Im, fft.Window);
}

TEST(TFFTWindow, RemoveUndoesApply) {
  TFFT fft(256);
  fft.Re = RandomFloats(256, 32768.0f, 11);
  fft.Im = RandomFloats(256, 32768.0f, 12);
  const std::vector<float> re = fft.Re, im = fft.Im;
  fft.ApplyWindow();
  fft.RemoveWindow();
  const float eps = std::numeric_limits<float>::epsilon();
  for (std::size_t i = 0; i < 256; ++i) {
    // The allowance is relative to each sample, to cover the rounding of the two multiplications
    // and of the stored inverse. For a sample near 32768 it is about 0.0078.
    ASSERT_NEAR(fft.Re[i], re[i], 2 * eps * std::fabs(re[i])) << "i = " << i;
    ASSERT_NEAR(fft.Im[i], im[i], 2 * eps * std::fabs(im[i])) << "i = " << i;
  }
}

TEST(TFFTClip, ClampsToSymmetric16BitRange) {
  const float inf = std::numeric_limits<float>::infinity();
  // The lower limit is -32767, so -32768 is changed as well, and NaN is expected at the lower
  // limit. Values in range must pass through unrounded, with the sign of -0 kept.
  const std::pair<float, float> rows[] = {
      {40000.0f, 32767.0f},  {-40000.0f, -32767.0f}, {32767.0f, 32767.0f},
      {-32767.0f, -32767.0f}, {-32768.0f, -32767.0f}, {32767.5f, 32767.0f},
      {inf, 32767.0f},        {-inf, -32767.0f},      {std::nanf(""), -32767.0f},
      {0.25f, 0.25f},         {-0.0f, -0.0f},
  };
  for (const auto& [in, want] : rows) {
    TFFT fft(4);
    // Different indices in the two arrays show that each is clamped on its own.
    fft.Re[1] = in;
    fft.Im[2] = in;
    fft.ClipSamples();
    EXPECT_EQ(Bits(fft.Re[1]), Bits(want)) << "Re, input " << in;
    EXPECT_EQ(Bits(fft.Im[2]), Bits(want)) << "Im, input " << in;
  }
}

TEST(TFFTSize, RejectsSizesOutsidePowersOfTwoFrom4ToMax) {
  for (int32_t N : {0, 1, 2, 3, 6, 100, -8, std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max(), 2 * TFFT::MaxSize}) {
    // A plain EXPECT_THROW would not show the message, which must name the size. The search text
    // ends in a space, so "size 1 " cannot be satisfied by a message about size 100.
    try {
      TFFT fft(N);
      ADD_FAILURE() << "size " << N << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("size " + std::to_string(N) + " "), std::string::npos)
          << e.what();
    }
  }
  TFFT largest(TFFT::MaxSize);
  EXPECT_EQ(largest.Re.size(), static_cast<std::size_t>(TFFT::MaxSize));
}

TEST(TFFTSize, SetSizeKeepsSamplesAndRebuildsTables) {
  TFFT fft(4);
  fft.Re = {1, 2, 3, 4};
  fft.Im = {5, 6, 7, 8};
  // 12 is a multiple of 4 but not a power of two. The checks after it require a rejected size to
  // leave the size, samples and sine table as they were.
  EXPECT_THROW(fft.SetSize(12), std::invalid_argument);
  EXPECT_EQ(fft.Size, 4);
  EXPECT_EQ(fft.Re, (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(fft.SinTable.size(), 3u);

  // Growing keeps the old samples in front and fills the new places with zeros, while all four
  // tables must take the new size.
  fft.SetSize(8);
  EXPECT_EQ(fft.Size, 8);
  EXPECT_EQ(fft.Re, (std::vector<float>{1, 2, 3, 4, 0, 0, 0, 0}));
  EXPECT_EQ(fft.Im, (std::vector<float>{5, 6, 7, 8, 0, 0, 0, 0}));
  EXPECT_EQ(fft.SinTable.size(), 6u);
  EXPECT_EQ(fft.BitRev, (std::vector<int32_t>{0, 4, 2, 6, 1, 5, 3, 7}));
  EXPECT_EQ(fft.Window.size(), 8u);
  EXPECT_EQ(fft.InvWindow.size(), 8u);
}

}  // namespace
