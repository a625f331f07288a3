// The seam score.
#include "analysis/SeamScore.h"

#include "dsp/FFTLib.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kLimitDb = 120;
constexpr double kTiny = 1e-30;

double Db10(double Ratio) { return std::clamp(10 * std::log10(std::max(Ratio, kTiny)), -kLimitDb, kLimitDb); }
double Db20(double Ratio) { return std::clamp(20 * std::log10(std::max(Ratio, kTiny)), -kLimitDb, kLimitDb); }
// Num / Den, where Den may be zero (silence): then Same when Num is zero too, else the limit.
double Ratio(double Num, double Den, double Same) {
  if (Den <= 0) return Num <= 0 ? Same : 1e30;
  return Num / Den;
}

// The step detector at heard frame n (see the header); n − 2 … n + 1 must lie inside.
double Step(const TSeamAudio& A, int64_t n, int c) {
  return std::fabs(1.5 * A.HeardAt(n, c) - 1.5 * A.HeardAt(n - 1, c) + 0.5 * A.HeardAt(n - 2, c) -
                   0.5 * A.HeardAt(n + 1, c));
}

// Mean square of Heard's frames [From, To), all channels.
double MeanSquare(const TSeamAudio& A, int64_t From, int64_t To) {
  double sum = 0;
  for (int64_t n = From; n < To; ++n)
    for (int c = 0; c < A.Channels; ++c) sum += double(A.HeardAt(n, c)) * A.HeardAt(n, c);
  return To > From ? sum / double((To - From) * A.Channels) : 0;
}

enum Grade { Clean, Audible, Bad };
Grade Judge(double Value, double AudibleAbove, double BadAbove) {
  return Value > BadAbove ? Bad : Value > AudibleAbove ? Audible : Clean;
}

// Third-octave band levels (dB, unfloored) of Heard's frames [From, To), Hann-windowed, channels'
// power spectra averaged.
std::vector<double> BandLevels(const TSeamAudio& A, int64_t From, int64_t To, int64_t N) {
  TFFT fft(static_cast<int32_t>(N));
  const int64_t len = To - From;
  std::vector<double> power(static_cast<size_t>(N / 2), 0.0);
  double windowEnergy = 0;
  for (int64_t i = 0; i < len; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (double(i) + 0.5) / double(len));
    windowEnergy += w * w;
  }
  for (int c = 0; c < A.Channels; ++c) {
    std::fill(fft.Re.begin(), fft.Re.end(), 0.0f);
    std::fill(fft.Im.begin(), fft.Im.end(), 0.0f);
    for (int64_t i = 0; i < len; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (double(i) + 0.5) / double(len));
      fft.Re[static_cast<size_t>(i)] = static_cast<float>(w * A.HeardAt(From + i, c));
    }
    fft.FFT();
    for (size_t k = 0; k < power.size(); ++k)
      power[k] += double(fft.Re[k]) * fft.Re[k] + double(fft.Im[k]) * fft.Im[k];
  }
  // The transform divides by N; undo it and the window's energy so that lengths compare.
  const double scale = double(N) * double(N) / std::max(windowEnergy, 1.0) / A.Channels;
  std::vector<double> bands;
  const double binHz = double(A.Rate) / double(N);
  const double top = std::min(16000.0, A.Rate / 2.0);
  for (double lo = 50; lo < top; lo *= std::cbrt(2.0)) {
    const double hi = std::min(lo * std::cbrt(2.0), top);
    double sum = 0;
    int bins = 0;
    for (auto k = static_cast<size_t>(std::ceil(lo / binHz)); k < power.size() && double(k) * binHz < hi; ++k, ++bins)
      sum += power[k];
    if (bins > 0) bands.push_back(Db10(sum * scale / bins));
  }
  return bands;
}

double SpectralDistance(const TSeamAudio& A, int64_t N) {
  const int64_t before = std::min(N, A.Seam), after = std::min(N, A.HeardFrames() - A.Seam);
  if (before < 4 || after < 4) return 0;
  const std::vector<double> x = BandLevels(A, A.Seam - before, A.Seam, N);
  const std::vector<double> y = BandLevels(A, A.Seam, A.Seam + after, N);
  if (x.empty()) return 0;
  const double loudest = std::max(*std::max_element(x.begin(), x.end()), *std::max_element(y.begin(), y.end()));
  const double floor = loudest - 60;
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double d = std::max(x[i], floor) - std::max(y[i], floor);
    sum += d * d;
  }
  return std::sqrt(sum / double(x.size()));
}

}  // namespace

const char* SeamVerdictName(TSeamVerdict Verdict) {
  switch (Verdict) {
    case TSeamVerdict::Clean: return "clean";
    case TSeamVerdict::Audible: return "audible";
    case TSeamVerdict::Bad: return "bad";
  }
  return "?";
}

int64_t SeamWindowFrames(int Rate) {
  const double want = 0.046 * std::max(Rate, 1);
  int64_t n = 64;
  while (n < (int64_t{1} << 16) && std::fabs(double(2 * n) - want) < std::fabs(double(n) - want)) n *= 2;
  return n;
}

TSeamScore ScoreSeam(const TSeamAudio& A) {
  namespace t = seam_thresholds;
  TSeamScore s;
  s.LandingFrame = A.LandingFrame;
  s.JumpFrame = A.JumpFrame;
  const int64_t N = SeamWindowFrames(A.Rate);
  const int64_t seam = A.Seam, frames = A.HeardFrames();
  const int64_t from = std::max<int64_t>(0, seam - N), to = std::min(frames, seam + N);
  const double level = std::sqrt(MeanSquare(A, from, to));

  // The step needs two frames before the seam and one after.
  if (seam >= 2 && frames - seam >= 2) {
    double step = 0;
    for (int c = 0; c < A.Channels; ++c) step = std::max(step, Step(A, seam, c));
    double natural = 0;
    int64_t count = 0;
    for (int64_t n = from + 2; n + 1 < to; ++n) {
      if (n >= seam - 1 && n <= seam + 1) continue;  // these straddle the seam
      for (int c = 0; c < A.Channels; ++c) natural += Step(A, n, c) * Step(A, n, c);
      count += A.Channels;
    }
    s.JumpDb = Db20(Ratio(step, level, 0));
    s.NaturalStepDb = count ? Db20(Ratio(std::sqrt(natural / double(count)), level, 0)) : -kLimitDb;
  }
  s.StepOverNaturalDb = s.JumpDb - std::max(s.NaturalStepDb, seam_thresholds::kMaskedStepDb);

  // Heard against unspliced: after the seam against what follows E, or where the stream ends
  // too soon after E, before the seam against what leads into B.
  const int64_t after = std::min({N, A.ContinuationFrames(), frames - seam});
  const int64_t before = std::min({N, A.LeadInFrames(), seam});
  if (after >= N / 4 || before >= N / 4) {
    const bool useAfter = after >= N / 4;
    const int64_t count = useAfter ? after : before;
    const float* reference = useAfter ? A.Continuation.data() : A.LeadIn.data() + (A.LeadInFrames() - count) * A.Channels;
    const int64_t heardFrom = useAfter ? seam : seam - count;
    double signal = 0, error = 0;
    for (int64_t n = 0; n < count; ++n)
      for (int c = 0; c < A.Channels; ++c) {
        const double u = reference[n * A.Channels + c];
        const double e = A.HeardAt(heardFrom + n, c) - u;
        signal += u * u;
        error += e * e;
      }
    s.SeamSnrDb = Db10(Ratio(signal, error, 1e30));  // identical, silence included: the limit
  }

  s.SpectralDistanceDb = SpectralDistance(A, N);
  const int64_t side = std::min({N, seam, frames - seam});
  if (side > 0)
    s.LoudnessDb = Db10(Ratio(MeanSquare(A, seam, seam + side), MeanSquare(A, seam - side, seam), 1));

  const Grade step = Judge(s.StepOverNaturalDb, t::kStepAudibleDb, t::kStepBadDb);
  const Grade timbre = std::max(Judge(s.SpectralDistanceDb, t::kSpectralAudibleDb, t::kSpectralBadDb),
                                Judge(std::fabs(s.LoudnessDb), t::kLoudnessAudibleDb, t::kLoudnessBadDb));
  Grade match = timbre;
  if (s.SeamSnrDb) {
    match = *s.SeamSnrDb >= t::kSnrCleanDb ? Clean : *s.SeamSnrDb >= t::kSnrBadDb ? Audible : Bad;
    if (match == Bad && timbre == Clean) match = Audible;
  }
  s.Verdict = static_cast<TSeamVerdict>(std::max(step, match));
  return s;
}

TSeamScore ScoreSeam(TFrameReader& Reader, int64_t LandingFrame, int64_t JumpFrame) {
  const int64_t N = SeamWindowFrames(Reader.Rate());
  return ScoreSeam(ReadSeamAudio(Reader, LandingFrame, JumpFrame, N + 2, N + 2));
}
