// The noise-to-mask ratio of an added error under the music.
#include "analysis/SeamMasking.h"

#include "dsp/FFTLib.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kLimitDb = 120;
constexpr double kLowestHz = 50;
constexpr double kHighestHz = 8000;
// Between the offsets for a tonal masker (about 14.5 dB + z) and a noise-like one (about 5.5 dB):
// music at a seam is mostly both.
constexpr double kMaskOffsetDb = 10;
constexpr double kFullScaleSpl = 96;
// Spectral flatness across a band (dB) of noise and of a tone, as a Hann-windowed spectrum of 23 ms
// shows them; between the two the band counts as partly tonal.
constexpr double kNoiseFlatnessDb = 5;
constexpr double kToneFlatnessDb = 20;
constexpr size_t kFlatnessBins = 4;
// Even in noise a waveform that jumps is heard a little: at least half its error counts.
constexpr double kNoiseWaveform = 0.5;

double Bark(double Hz) { return 13 * std::atan(0.00076 * Hz) + 3.5 * std::atan((Hz / 7500) * (Hz / 7500)); }

// The threshold of hearing in quiet, dB SPL, for a tone at Hz.
double QuietThresholdSpl(double Hz) {
  const double k = std::max(Hz, 20.0) / 1000;
  return 3.64 * std::pow(k, -0.8) - 6.5 * std::exp(-0.6 * (k - 3.3) * (k - 3.3)) + 1e-3 * std::pow(k, 4);
}

// Power of a masker at band j reaching band i, as a factor (a spreading function over Bark).
double Spread(double Dz) {
  const double x = Dz + 0.474;
  return std::pow(10.0, (15.81 + 7.5 * x - 17.5 * std::sqrt(1 + x * x)) / 10);
}

struct TBands {
  std::vector<size_t> First, Last;  // FFT bins of each band, inclusive
  std::vector<double> QuietPower;   // the threshold of hearing, in the units of BandPowers
  std::vector<double> Spreading;    // Bands × Bands, row i: what reaches band i from each band j
  size_t Count() const { return First.size(); }
};

TBands MakeBands(int Rate, int32_t Size) {
  TBands b;
  const double binHz = double(Rate) / Size;
  const double top = std::min(kHighestHz, Rate / 2.0);
  std::vector<double> centreBark;
  size_t bin = static_cast<size_t>(std::ceil(kLowestHz / binHz));
  const size_t lastBin = std::min(static_cast<size_t>(top / binHz), static_cast<size_t>(Size / 2 - 1));
  while (bin <= lastBin) {
    const double z = Bark(double(bin) * binHz);
    size_t end = bin;
    while (end + 1 <= lastBin && Bark(double(end + 1) * binHz) < std::floor(z) + 1) ++end;
    b.First.push_back(bin);
    b.Last.push_back(end);
    const double centreHz = (double(bin) + double(end)) / 2 * binHz;
    centreBark.push_back(Bark(centreHz));
    // A full-scale sine has a mean square of 0.5.
    b.QuietPower.push_back(0.5 * std::pow(10.0, (QuietThresholdSpl(centreHz) - kFullScaleSpl) / 10));
    bin = end + 1;
  }
  const size_t n = b.Count();
  b.Spreading.resize(n * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) b.Spreading[i * n + j] = Spread(centreBark[i] - centreBark[j]);
  return b;
}

// One window's bands, all channels summed, as mean squares (a sine of amplitude a gives a²/2 in
// its band): the masker's power, the error's, the power of masker plus error (what is heard), and
// the masker's tonality (0 noise-like … 1 tonal, from its spectral flatness across the band).
struct TWindowBands {
  std::vector<double> Masker, Error, Heard, Tonality;
};

void Spectrum(std::span<const float> Signal, int Channels, int Channel, int64_t From, int64_t Length,
              const std::vector<double>& Window, TFFT& Fft, std::vector<float>& Re, std::vector<float>& Im) {
  std::fill(Fft.Re.begin(), Fft.Re.end(), 0.0f);
  std::fill(Fft.Im.begin(), Fft.Im.end(), 0.0f);
  for (int64_t i = 0; i < Length; ++i)
    Fft.Re[static_cast<size_t>(i)] =
        static_cast<float>(Window[static_cast<size_t>(i)] * Signal[static_cast<size_t>((From + i) * Channels + Channel)]);
  Fft.FFT();
  Re = Fft.Re;
  Im = Fft.Im;
}

void AnalyseWindow(std::span<const float> Masker, std::span<const float> Error, int Channels, int64_t From,
                   int64_t Length, const std::vector<double>& Window, double WindowEnergy, const TBands& Bands,
                   TFFT& Fft, TWindowBands& Out) {
  const size_t n = Bands.Count();
  Out.Masker.assign(n, 0.0);
  Out.Error.assign(n, 0.0);
  Out.Heard.assign(n, 0.0);
  std::vector<double> logMean(n, 0.0);
  std::vector<float> mr, mi, er, ei;
  // The transform divides by its size (Parseval: Σ|x|² = size · Σ|X|²); both halves of the
  // spectrum count; the window's energy turns the sum into a mean square.
  const double scale = 2.0 * double(Fft.Size) / WindowEnergy;
  for (int c = 0; c < Channels; ++c) {
    Spectrum(Masker, Channels, c, From, Length, Window, Fft, mr, mi);
    Spectrum(Error, Channels, c, From, Length, Window, Fft, er, ei);
    for (size_t k = 0; k < n; ++k) {
      double m = 0, e = 0, h = 0, logs = 0;
      for (size_t b = Bands.First[k]; b <= Bands.Last[k]; ++b) {
        const double pm = double(mr[b]) * mr[b] + double(mi[b]) * mi[b];
        m += pm;
        e += double(er[b]) * er[b] + double(ei[b]) * ei[b];
        const double hr = double(mr[b]) + er[b], hi = double(mi[b]) + ei[b];
        h += hr * hr + hi * hi;
        logs += std::log(pm + 1e-30);
      }
      Out.Masker[k] += m * scale;
      Out.Error[k] += e * scale;
      Out.Heard[k] += h * scale;
      logMean[k] += logs / double(Bands.Last[k] - Bands.First[k] + 1) / Channels;
    }
  }
  Out.Tonality.assign(n, 1.0);
  for (size_t k = 0; k < n; ++k) {
    const size_t bins = Bands.Last[k] - Bands.First[k] + 1;
    if (bins < kFlatnessBins || Out.Masker[k] <= 0) continue;  // too few bins to tell: take it as tonal
    const double arithmetic = Out.Masker[k] / scale / Channels / double(bins);
    const double flatnessDb = 10 * (logMean[k] - std::log(arithmetic + 1e-30)) / std::log(10.0);
    Out.Tonality[k] = std::clamp((-flatnessDb - kNoiseFlatnessDb) / (kToneFlatnessDb - kNoiseFlatnessDb), 0.0, 1.0);
  }
}

double Db(double Ratio) { return std::clamp(10 * std::log10(std::max(Ratio, 1e-30)), -kLimitDb, kLimitDb); }

}  // namespace

int64_t MaskingWindowFrames(int Rate) { return std::max<int64_t>(64, std::llround(0.02322 * std::max(Rate, 1))); }

TNoiseToMask NoiseToMask(std::span<const float> Masker, std::span<const float> Error, int Channels, int Rate,
                         std::span<const double> Floor) {
  TNoiseToMask result;
  if (Channels <= 0 || Rate <= 0 || Masker.size() != Error.size()) return result;
  const int64_t frames = static_cast<int64_t>(Masker.size()) / Channels;
  const int64_t length = MaskingWindowFrames(Rate);
  if (frames < length) return result;
  int32_t size = 4;
  while (size < length) size *= 2;
  TFFT fft(size);
  const TBands bands = MakeBands(Rate, size);
  if (bands.Count() == 0) return result;
  std::vector<double> window(static_cast<size_t>(length));
  double windowEnergy = 0;
  for (int64_t i = 0; i < length; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (double(i) + 0.5) / double(length));
    window[static_cast<size_t>(i)] = w;
    windowEnergy += w * w;
  }
  const size_t n = bands.Count();
  const double offset = std::pow(10.0, -kMaskOffsetDb / 10);
  TWindowBands w;
  double total = 0;
  int windows = 0;
  std::vector<double> bandTotals(n, 0.0);
  for (int64_t from = 0; from + length <= frames; from += length / 2) {
    AnalyseWindow(Masker, Error, Channels, from, length, window, windowEnergy, bands, fft, w);
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
      double spread = 0;
      for (size_t j = 0; j < n; ++j) spread += bands.Spreading[i * n + j] * w.Masker[j];
      const double mask = std::max(spread * offset, bands.QuietPower[i] * Channels);
      // In a tonal band the ear follows the waveform; in a noise-like one mostly its level: noise
      // replaced by other noise of the same level is not heard.
      const double artifact = w.Tonality[i] * w.Error[i] +
                              (1 - w.Tonality[i]) * std::max(std::fabs(w.Heard[i] - w.Masker[i]), kNoiseWaveform * w.Error[i]);
      const double ratio = std::max(artifact / mask - (i < Floor.size() ? Floor[i] : 0.0), 0.0);
      sum += ratio;
      bandTotals[i] += ratio;
    }
    total += sum / double(n);
    ++windows;
  }
  result.TotalDb = Db(total / std::max(windows, 1));
  for (double& t : bandTotals) t /= std::max(windows, 1);
  result.BandRatios = bandTotals;
  result.WorstBandDb = Db(*std::max_element(bandTotals.begin(), bandTotals.end()));
  return result;
}
