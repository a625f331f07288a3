// Loop features: one decode, split between threads, folded into chroma and band levels per hop.
#include "analysis/LoopFeatures.h"

#include "analysis/SeamScore.h"
#include "analysis/Workers.h"
#include "dsp/FFTLib.h"
#include "engine/FrameReader.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kQuietBelowLoudestDb = 50;
constexpr double kQuietFloorDb = -90;
constexpr double kChromaLowHz = 65, kChromaHighHz = 4200;
constexpr double kBandLowHz = 60, kBandHighHz = 14000;

// Which chroma (0 … 11, or −1) and which band (0 … kBands − 1, or −1) each FFT bin feeds.
struct TBinMap {
  std::vector<int8_t> Chroma, Band;
  // Size is the transform's length, so only its lower half is mapped. Bin 0, the constant offset,
  // keeps −1, and starting at 1 also keeps the logarithms away from zero.
  TBinMap(int Rate, int64_t Size) {
    const int64_t bins = Size / 2;
    Chroma.assign(static_cast<size_t>(bins), -1);
    Band.assign(static_cast<size_t>(bins), -1);
    const double binHz = double(Rate) / double(Size);
    const double top = std::min(kBandHighHz, Rate / 2.0);
    for (int64_t k = 1; k < bins; ++k) {
      const double f = double(k) * binHz;
      if (f >= kChromaLowHz && f < kChromaHighHz) {
        // Semitones are counted from A, so chroma 0 is A rather than C. Middle C, about 261.6 Hz,
        // gives −9; the remainder keeps that sign, and adding 12 before the second remainder makes
        // it 3.
        const long semitone = std::lround(12 * std::log2(f / 440.0));
        Chroma[static_cast<size_t>(k)] = static_cast<int8_t>(((semitone % 12) + 12) % 12);
      }
      if (f >= kBandLowHz && f < top) {
        // Equal ratios of frequency get equal shares of the bands: with top at 14000, 1000 Hz
        // gives 12 · 2.81 / 5.45 = 6.19, so band 6. The clamp holds rounding at the edges inside
        // the array.
        const int b = static_cast<int>(TLoopFeatures::kBands * std::log(f / kBandLowHz) / std::log(top / kBandLowHz));
        Band[static_cast<size_t>(k)] = static_cast<int8_t>(std::clamp(b, 0, TLoopFeatures::kBands - 1));
      }
    }
  }
};

// Describes hops [First, Last) from Reader; raw values into Out, levels (dB) into Levels.
// Counts finished hops into Done.
void Describe(TFrameReader& Reader, int64_t First, int64_t Last, TLoopFeatures& Out, std::vector<float>& Levels,
              std::atomic<int64_t>& Done, const std::atomic<bool>& Stop) {
  const int64_t hop = Out.Hop(), size = 2 * hop;
  const int channels = Reader.Channels();
  TFFT fft(static_cast<int32_t>(size));
  const TBinMap map(Reader.Rate(), size);
  std::vector<float> window(static_cast<size_t>(size));
  for (int64_t i = 0; i < size; ++i)
    window[static_cast<size_t>(i)] =
        static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (double(i) + 0.5) / double(size)));
  double windowEnergy = 0;
  for (const float w : window) windowEnergy += double(w) * w;

  // Mono frames [p·hop, p·hop + size) for the hop p at hand, refilled a block of hops at a time.
  constexpr int64_t kBlockHops = 32;
  std::vector<float> mono(static_cast<size_t>((kBlockHops + 1) * hop), 0.0f);
  std::vector<float> read(static_cast<size_t>(kBlockHops * hop * channels));
  int64_t monoFrom = First * hop;  // frame of mono[0]
  int64_t monoHave = 0;            // frames of mono filled (zeros past the stream's end)
  Reader.Seek(monoFrom);
  auto fill = [&](int64_t Count) {
    const int64_t got = Reader.Read(read.data(), Count);
    float* m = mono.data() + monoHave;
    for (int64_t f = 0; f < got; ++f) {
      double sum = 0;
      for (int c = 0; c < channels; ++c) sum += read[static_cast<size_t>(f * channels + c)];
      m[f] = static_cast<float>(sum / channels);
    }
    std::fill(m + got, m + Count, 0.0f);
    monoHave += Count;
  };
  fill(hop);

  // The transform divides by its size; undo that and the window so that levels are dBFS
  // (a full-scale sine reads about −3 dB).
  const double scale = 2.0 * double(size) / windowEnergy;
  // Hop p's values from the power of its bins, Power(k) for k in 1 … hop − 1.
  auto describe = [&](int64_t p, auto Power) {
    double power[TLoopFeatures::kDims] = {};
    int bins[TLoopFeatures::kBands] = {};
    double total = 0;
    for (size_t k = 1; k < static_cast<size_t>(hop); ++k) {
      const double v = Power(k);
      total += v;
      if (map.Chroma[k] >= 0) power[map.Chroma[k]] += v;
      if (map.Band[k] >= 0) {
        power[TLoopFeatures::kChroma + map.Band[k]] += v;
        ++bins[map.Band[k]];
      }
    }
    double chroma = 0;
    for (int c = 0; c < TLoopFeatures::kChroma; ++c) chroma += power[c];
    for (int c = 0; c < TLoopFeatures::kChroma; ++c)
      Out.Dim(c)[p] = chroma > 0 ? static_cast<float>(power[c] / chroma) : 0.0f;
    for (int b = 0; b < TLoopFeatures::kBands; ++b) {
      const double mean = bins[b] ? power[TLoopFeatures::kChroma + b] * scale / bins[b] : 0;
      Out.Dim(TLoopFeatures::kChroma + b)[p] = static_cast<float>(10 * std::log10(mean + 1e-14));
    }
    Levels[static_cast<size_t>(p)] = static_cast<float>(10 * std::log10(total * scale + 1e-14));
  };
  const auto n = static_cast<size_t>(size);
  for (int64_t p = First; p < Last;) {
    if (Stop.load(std::memory_order_relaxed)) return;
    const int64_t block = std::min(kBlockHops, Last - p);
    // Keep the last hop's frames (the first half of the next window), then read the block.
    std::copy(mono.begin() + (monoHave - hop), mono.begin() + monoHave, mono.begin());
    monoFrom += monoHave - hop;
    monoHave = hop;
    fill(block * hop);
    // Two hops per transform: one as the real part, the next as the imaginary part. The spectra
    // of real signals are symmetric, so each is told apart from Z[k] and Z[N − k].
    for (int64_t q = 0; q < block; q += 2, p += 2) {
      const bool pair = q + 1 < block;
      const float* x = mono.data() + (p * hop - monoFrom);
      const float* y = x + hop;
      for (size_t i = 0; i < n; ++i) {
        fft.Re[i] = x[i] * window[i];
        fft.Im[i] = pair ? y[i] * window[i] : 0.0f;
      }
      fft.FFT();
      const std::vector<float>& re = fft.Re;
      const std::vector<float>& im = fft.Im;
      describe(p, [&](size_t k) {
        const double r = double(re[k]) + re[n - k], i = double(im[k]) - im[n - k];
        return (r * r + i * i) / 4;
      });
      if (pair)
        describe(p + 1, [&](size_t k) {
          const double r = double(im[k]) + im[n - k], i = double(re[k]) - re[n - k];
          return (r * r + i * i) / 4;
        });
    }
    p -= (block & 1);  // an odd block's last transform held one hop
    Done.fetch_add(block, std::memory_order_relaxed);
  }
}

}  // namespace

int64_t LoopFeatureHop(int Rate) { return SeamWindowFrames(Rate); }

// The hop count rounds up, so a partial last hop is kept: 5000 frames at a hop of 2048 make 3
// hops. FValues is sized from FHops, which must therefore stay declared before it.
TLoopFeatures::TLoopFeatures(int Rate, int64_t Frames, int64_t Hop)
    : FRate(Rate), FFrames(Frames), FHop(Hop), FHops((Frames + Hop - 1) / Hop),
      FValues(static_cast<size_t>(kDims * FHops), 0.0f) {}

// A plain dot product, so it is a similarity only once Finish has scaled the vectors.
float TLoopFeatures::Similarity(int64_t P, int64_t Q) const {
  float sum = 0;
  for (int k = 0; k < kDims; ++k) sum += Dim(k)[P] * Dim(k)[Q];
  return sum;
}

// Works in place and expects one level per hop. Dimensions are standardised before vectors are
// scaled to length 1; otherwise the band levels in dB would swamp the chroma fractions.
void TLoopFeatures::Finish(std::span<const float> LevelsDb) {
  if (FHops == 0) return;
  const float loudest = *std::max_element(LevelsDb.begin(), LevelsDb.end());
  // The higher limit wins: a loudest hop at −10 dB puts it at −60, while one at −45 would give −95
  // and is held at −90.
  const float quietBelow = static_cast<float>(std::max(loudest - kQuietBelowLoudestDb, kQuietFloorDb));
  std::vector<uint8_t> audible(static_cast<size_t>(FHops));
  int64_t count = 0;
  for (int64_t p = 0; p < FHops; ++p) {
    audible[static_cast<size_t>(p)] = LevelsDb[static_cast<size_t>(p)] >= quietBelow;
    count += audible[static_cast<size_t>(p)];
  }
  for (int k = 0; k < kDims; ++k) {
    float* v = Dim(k);
    double sum = 0, squares = 0;
    for (int64_t p = 0; p < FHops; ++p)
      if (audible[static_cast<size_t>(p)]) sum += v[p];
    const double mean = count ? sum / double(count) : 0;
    for (int64_t p = 0; p < FHops; ++p)
      if (audible[static_cast<size_t>(p)]) squares += (v[p] - mean) * (v[p] - mean);
    // A dimension that never changes (a band above the music) says nothing: it stays 0.
    const double deviation = count ? std::sqrt(squares / double(count)) : 0;
    const double scale = deviation > 1e-6 ? 1 / deviation : 0;
    // Quiet hops are shifted here too, although they had no part in the mean; the next loop sets
    // them to zero.
    for (int64_t p = 0; p < FHops; ++p) v[p] = static_cast<float>((v[p] - mean) * scale);
  }
  for (int64_t p = 0; p < FHops; ++p) {
    double length = 0;
    for (int k = 0; k < kDims; ++k) length += double(Dim(k)[p]) * Dim(k)[p];
    // The length is 0 when every dimension was constant, and such a hop stays a zero vector like a
    // quiet one.
    const double scale = audible[static_cast<size_t>(p)] && length > 0 ? 1 / std::sqrt(length) : 0;
    for (int k = 0; k < kDims; ++k) Dim(k)[p] = static_cast<float>(Dim(k)[p] * scale);
  }
}

std::optional<TLoopFeatures> ComputeLoopFeatures(const TSong& Song, int Threads, const TJobControl& Control) {
  // The first reader checks the data on the caller's thread and tells the stream's shape.
  TFrameReader first(Song);
  TLoopFeatures features(first.Rate(), first.Frames(), LoopFeatureHop(first.Rate()));
  const int64_t hops = features.Hops();
  std::vector<float> levels(static_cast<size_t>(hops), -140.0f);
  const int workers = static_cast<int>(std::clamp<int64_t>(hops / 64, 1, std::max(Threads, 1)));
  std::atomic<int64_t> done{0};
  std::atomic<bool> stop{false};
  Control.Report(0);
  RunWorkers(
      workers,
      [&](int w) {
        const int64_t from = hops * w / workers, to = hops * (w + 1) / workers;
        if (w == 0) {
          Describe(first, from, to, features, levels, done, stop);
        } else {
          TFrameReader reader(Song);
          Describe(reader, from, to, features, levels, done, stop);
        }
      },
      [&] {
        Control.Report(hops ? double(done.load()) / double(hops) : 1.0);
        return !Control.Cancelled();
      },
      stop);
  if (Control.Cancelled()) return std::nullopt;
  features.Finish(levels);
  return features;
}
