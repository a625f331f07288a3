// The reference-free seam detector: linear prediction across the seam against the music's own.
#include "analysis/SeamClick.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kFitSeconds = 0.020;
constexpr double kStrideSeconds = 0.005;
constexpr double kBandRate = 11025;
// Lossy coding leaves an error of its own, and two copies of the same music (a loop's two sides)
// carry different ones: a step smaller than 25 dB below the music is that, not the seam's doing.
constexpr double kCodingFloor = 0.00316;
constexpr double kReachSeconds = 1.0;
constexpr double kLevelSeconds = 0.050;
constexpr double kQuantile = 0.5;
// A seam where the sound grows (10 ms after against 10 ms before, by more than this) may be an
// attack, as a loop at a bar line is: it must stand out from the roughest moment around it
// instead, the music's own attacks among them.
constexpr double kOnsetSeconds = 0.010;
constexpr double kOnsetDb = 1;
constexpr double kLevelQuantile = 0.95;
// Residual power below about −100 dBFS is inaudible whatever the model expected.
constexpr double kFloor = 1e-10;
// White-noise correction of the fit: keeps the model sane on band-limited (lossy-coded) audio.
constexpr double kWhiteNoise = 1e-6;
constexpr double kLimitDb = 120;

double Db10(double Ratio) { return std::clamp(10 * std::log10(std::max(Ratio, 1e-30)), -kLimitDb, kLimitDb); }

// The audio band-limited to about 5.5 kHz and decimated to about 11 kHz: lossy coding leaves its
// noise mostly above that band (a splice of two copies of the same music joins two different
// noises there), while a seam that jumps in time breaks every component down to a few hundred Hz.
struct TBandLimited {
  std::vector<float> X;  // interleaved
  int Channels = 0;
  int Rate = 0;
  int Factor = 1;
  int64_t Guard = 0;  // output frames either side of a frame that the filter smears it into
  int64_t Frames() const { return Channels ? static_cast<int64_t>(X.size()) / Channels : 0; }
};

TBandLimited BandLimit(std::span<const float> Heard, int Channels, int Rate) {
  TBandLimited b;
  b.Channels = Channels;
  b.Factor = std::max(1, static_cast<int>(std::lround(Rate / kBandRate)));
  b.Rate = Rate / b.Factor;
  const int64_t frames = static_cast<int64_t>(Heard.size()) / Channels;
  if (b.Factor == 1) {
    b.X.assign(Heard.begin(), Heard.end());
    return b;
  }
  // Windowed sinc, cut off a little below the new Nyquist frequency.
  const int half = 8 * b.Factor;
  std::vector<double> h(static_cast<size_t>(2 * half + 1));
  const double cutoff = 0.45 / b.Factor;  // cycles per input frame
  double sum = 0;
  for (int j = -half; j <= half; ++j) {
    const double sinc = j == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * j) / (std::numbers::pi * j);
    const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * j / (half + 1));
    h[static_cast<size_t>(j + half)] = sinc * w;
    sum += sinc * w;
  }
  for (double& v : h) v /= sum;
  const int64_t out = frames / b.Factor;
  b.X.assign(static_cast<size_t>(out * Channels), 0.0f);
  for (int64_t m = 0; m < out; ++m)
    for (int c = 0; c < Channels; ++c) {
      double acc = 0;
      for (int j = -half; j <= half; ++j) {
        const int64_t n = std::clamp<int64_t>(m * b.Factor + j, 0, frames - 1);
        acc += h[static_cast<size_t>(j + half)] * Heard[static_cast<size_t>(n * Channels + c)];
      }
      b.X[static_cast<size_t>(m * Channels + c)] = static_cast<float>(acc);
    }
  b.Guard = (half + b.Factor - 1) / b.Factor;
  return b;
}

class TDetector {
public:
  explicit TDetector(const TBandLimited& B)
      : FX(B.X), FChannels(B.Channels), FOrder(std::clamp(static_cast<int>(std::lround(0.0015 * B.Rate)), 8, 32)),
        FGuard(B.Guard), FFit(std::max<int64_t>(std::llround(kFitSeconds * B.Rate), 4 * FOrder)), FFrames(B.Frames()),
        FWindow(static_cast<size_t>(FFit)), FR(static_cast<size_t>(FOrder + 1)), FA(static_cast<size_t>(FOrder + 1)),
        FTmp(FA.size()), FSeg(static_cast<size_t>(FFit)) {
    for (int64_t i = 0; i < FFit; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (double(i) + 0.5) / double(FFit));
      FWindow[static_cast<size_t>(i)] = w;
      FWindowEnergy += w * w;
    }
  }

  // Frames either side of t the detector reads.
  int64_t Reach() const { return FGuard + FFit + FOrder; }
  bool Fits(int64_t T) const { return T - Reach() >= 0 && T + Reach() <= FFrames; }

  // The detector at T (Fits(T) must hold). The frames within the guard of T may hold the seam
  // smeared by the band limit: no model is fitted on them, both predict them.
  double At(int64_t T) {
    double forwardError = 0, forwardExpected = 0, backwardError = 0, backwardExpected = 0;
    const int64_t predicted = 2 * FGuard + FOrder;
    FE.assign(static_cast<size_t>(predicted), 0.0);
    for (int c = 0; c < FChannels; ++c) {
      // Forward: fitted before the guard, predicting through it.
      forwardExpected += std::max(Fit(T - FGuard - FFit, c), FLastPower * kCodingFloor) + kFloor;
      for (int64_t n = T - FGuard; n < T - FGuard + predicted; ++n) {
        double e = X(n, c);
        for (int k = 1; k <= FOrder; ++k) e += FA[static_cast<size_t>(k)] * X(n - k, c);
        FE[static_cast<size_t>(n - (T - FGuard))] = e * e;
      }
      forwardError += Peak() + kFloor;
      // Backward: fitted after the guard (its autocorrelation serves both directions), predicting
      // back through it from the frames after each.
      backwardExpected += std::max(Fit(T + FGuard, c), FLastPower * kCodingFloor) + kFloor;
      for (int64_t n = T + FGuard - predicted; n < T + FGuard; ++n) {
        double e = X(n, c);
        for (int k = 1; k <= FOrder; ++k) e += FA[static_cast<size_t>(k)] * X(n + k, c);
        FE[static_cast<size_t>(n - (T + FGuard - predicted))] = e * e;
      }
      backwardError += Peak() + kFloor;
    }
    return std::min(forwardError / forwardExpected, backwardError / backwardExpected);
  }

private:
  // The largest mean of FE over kPeakFrames neighbouring frames: a discontinuity's error is a
  // burst a few frames long.
  double Peak() const {
    double best = 0;
    for (size_t i = 0; i + kPeakFrames <= FE.size(); ++i) {
      double sum = 0;
      for (size_t j = 0; j < kPeakFrames; ++j) sum += FE[i + j];
      best = std::max(best, sum / kPeakFrames);
    }
    return best;
  }
  static constexpr size_t kPeakFrames = 4;

  double X(int64_t N, int C) const { return FX[static_cast<size_t>(N * FChannels + C)]; }

  // Fits the model on frames [From, From + fit) of channel C into FA; returns the error power per
  // frame it expects.
  double Fit(int64_t From, int C) {
    FLastPower = 0;
    for (int64_t i = 0; i < FFit; ++i) {
      FSeg[static_cast<size_t>(i)] = FWindow[static_cast<size_t>(i)] * X(From + i, C);
      FLastPower += X(From + i, C) * X(From + i, C);
    }
    FLastPower /= double(FFit);
    for (int lag = 0; lag <= FOrder; ++lag) {
      double r = 0;
      for (int64_t i = lag; i < FFit; ++i) r += FSeg[static_cast<size_t>(i)] * FSeg[static_cast<size_t>(i - lag)];
      FR[static_cast<size_t>(lag)] = r;
    }
    FR[0] *= 1 + kWhiteNoise;
    std::fill(FA.begin(), FA.end(), 0.0);
    FA[0] = 1;
    double error = FR[0];
    if (error <= 0) return 0;
    // Levinson–Durbin.
    for (int i = 1; i <= FOrder; ++i) {
      double acc = FR[static_cast<size_t>(i)];
      for (int j = 1; j < i; ++j) acc += FA[static_cast<size_t>(j)] * FR[static_cast<size_t>(i - j)];
      const double k = -acc / error;
      FTmp = FA;
      for (int j = 1; j < i; ++j) FA[static_cast<size_t>(j)] = FTmp[static_cast<size_t>(j)] + k * FTmp[static_cast<size_t>(i - j)];
      FA[static_cast<size_t>(i)] = k;
      error *= 1 - k * k;
      if (error <= 0) {
        error = 0;
        break;
      }
    }
    return error / FWindowEnergy;
  }

  std::span<const float> FX;
  int FChannels;
  int FOrder;
  int64_t FGuard;
  int64_t FFit;
  int64_t FFrames;
  std::vector<double> FWindow;
  double FWindowEnergy = 0;
  std::vector<double> FR, FA, FTmp, FSeg, FE;
  double FLastPower = 0;  // mean square of the frames the last fit was made on
};

double MeanSquare(std::span<const float> X, int Channels, int64_t From, int64_t To) {
  double sum = 0;
  for (int64_t i = From * Channels; i < To * Channels; ++i) sum += double(X[static_cast<size_t>(i)]) * X[static_cast<size_t>(i)];
  return To > From ? sum / double((To - From) * Channels) : 0;
}

double Quantile(std::vector<double> Values, double Q) {
  if (Values.empty()) return 0;
  const auto at = static_cast<size_t>(std::min(double(Values.size() - 1), std::floor(Q * double(Values.size()))));
  std::nth_element(Values.begin(), Values.begin() + static_cast<std::ptrdiff_t>(at), Values.end());
  return Values[at];
}

}  // namespace

TClickScore ScoreClick(std::span<const float> Heard, int Channels, int Rate, int64_t Seam) {
  TClickScore s;
  if (Channels <= 0 || Rate <= 0) return s;
  const TBandLimited limited = BandLimit(Heard, Channels, Rate);
  TDetector detector(limited);
  const int64_t seam = Seam / limited.Factor;
  const int64_t frames = static_cast<int64_t>(Heard.size()) / Channels;
  const int64_t level = std::max<int64_t>(std::llround(kLevelSeconds * Rate), 1);
  auto levelStep = [&](int64_t T) {
    return Db10((MeanSquare(Heard, Channels, T, T + level) + kFloor) / (MeanSquare(Heard, Channels, T - level, T) + kFloor));
  };
  const bool levelFits = Seam - level >= 0 && Seam + level <= frames;
  if (levelFits) s.LevelStepDb = levelStep(Seam);
  if (!detector.Fits(seam)) return s;
  s.SeamDb = Db10(detector.At(seam));

  const int64_t stride = std::max<int64_t>(std::llround(kStrideSeconds * limited.Rate), 1);
  const int64_t reach = std::llround(kReachSeconds * limited.Rate);
  const int64_t keepOff = detector.Reach();  // positions whose frames would straddle the seam
  std::vector<double> natural, steps;
  for (int64_t d = keepOff; d <= reach; d += stride)
    for (const int64_t t : {seam - d, seam + d}) {
      if (detector.Fits(t)) natural.push_back(detector.At(t));
      const int64_t at = t * limited.Factor;  // the level step, at the full rate
      if (std::llabs(at - Seam) >= level && at - level >= 0 && at + level <= frames) steps.push_back(std::fabs(levelStep(at)));
    }
  s.NaturalPositions = static_cast<int>(natural.size());
  if (natural.empty()) return s;
  // The model's own expectation (or the coding floor) is the least the music is rough by.
  const int64_t onset = std::max<int64_t>(std::llround(kOnsetSeconds * Rate), 1);
  const bool attack = Seam - onset >= 0 && Seam + onset <= frames &&
                      Db10((MeanSquare(Heard, Channels, Seam, Seam + onset) + kFloor) /
                           (MeanSquare(Heard, Channels, Seam - onset, Seam) + kFloor)) > kOnsetDb;
  s.Attack = attack;
  s.NaturalDb = std::max(Db10(Quantile(natural, attack ? 1.0 : kQuantile)), 0.0);
  s.OutlierDb = s.SeamDb - s.NaturalDb;
  s.NaturalLevelStepDb = Quantile(steps, kLevelQuantile);
  return s;
}
