// The phase-continuity detector: sustained partials carried across a seam, and the one shift of
// time that explains how they land, against the same detector elsewhere in the music.
#include "analysis/SeamPhase.h"

#include "dsp/FFTLib.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

constexpr double kWindowSeconds[] = {0.0232, 0.0464};
constexpr double kTopHz = 4000;          // partials above this are few and their phase is noisy
constexpr double kShiftSeconds = 0.012;  // the largest shift of time looked for
constexpr double kReachSeconds = 1.05;
constexpr double kStrideSeconds = 0.0116;  // between the music's own positions
constexpr double kQuantile = 0.9;
// Keep the ratio sane where the music's phases are as predictable as a pure tone's: there a seam
// as predictable as the music reads 3 dB below it (a seam that breaks nothing).
constexpr double kSeamFloor = 0.02;
constexpr double kMusicFloor = 0.04;
// Windows on each side of t that the detector pairs (each pair a prediction across t).
constexpr int kPairs = 2;
// Windows follow each other by a hop of a quarter window; the one four hops back, a whole window
// away, measures a partial's frequency finely.
constexpr int kHopsPerWindow = 4;
constexpr double kLimitDb = 120;
// With Steady, a partial whose level differs more than this between the two sides is left out.
constexpr double kSteadyRatio = 2.0;

using TComplex = std::complex<double>;

double PrincipalArgument(double Phase) {
  return Phase - 2 * std::numbers::pi * std::round(Phase / (2 * std::numbers::pi));
}

// A window's spectrum as magnitudes and phases, channels' bins one after the other.
struct TPolar {
  std::vector<double> Magnitude, Phase;
};

// Spectra of Hann windows of Window frames, zero-padded to a power of two.
class TSpectra {
public:
  TSpectra(std::span<const float> Heard, int Channels, int Window)
      : FHeard(Heard), FChannels(Channels), FWindow(Window), FFft(Size(Window)), FBins(FFft.Size / 2),
        FTaper(static_cast<size_t>(Window)) {
    for (int i = 0; i < Window; ++i)
      FTaper[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / Window);
  }
  int Bins() const { return FBins; }
  int FftSize() const { return FFft.Size; }

  // The spectrum of the window starting at heard frame Start, bins below Keep.
  TPolar At(int64_t Start, int Keep) {
    TPolar out;
    out.Magnitude.resize(static_cast<size_t>(FChannels * Keep));
    out.Phase.resize(out.Magnitude.size());
    for (int c = 0; c < FChannels; ++c) {
      std::fill(FFft.Re.begin(), FFft.Re.end(), 0.0f);
      std::fill(FFft.Im.begin(), FFft.Im.end(), 0.0f);
      for (int i = 0; i < FWindow; ++i)
        FFft.Re[static_cast<size_t>(i)] =
            static_cast<float>(FTaper[static_cast<size_t>(i)] * FHeard[static_cast<size_t>((Start + i) * FChannels + c)]);
      FFft.FFT();
      // The transform's exponent is positive: conjugate, so that phase grows with time.
      for (int k = 0; k < Keep; ++k) {
        const auto at = static_cast<size_t>(c * Keep + k);
        const TComplex x(FFft.Re[static_cast<size_t>(k)], -FFft.Im[static_cast<size_t>(k)]);
        out.Magnitude[at] = std::abs(x);
        out.Phase[at] = std::arg(x);
      }
    }
    return out;
  }

private:
  static int32_t Size(int Window) {
    int32_t n = 4;
    while (n < Window) n *= 2;
    return n;
  }
  std::span<const float> FHeard;
  int FChannels;
  int FWindow;
  TFFT FFft;
  int FBins;
  std::vector<double> FTaper;
};

// The partials' landings, bin by bin (channels and pairs of windows summed): Σ w·e^(i·deviation),
// Σ w and Σ w·frequency (radians per frame).
struct TLandings {
  std::vector<TComplex> Sum;
  std::vector<double> Weight, Frequency;
  double Offered = 0, Held = 0;  // Σ √(magnitude) of the peaks carried, Σ w
  void Clear(int Bins) {
    Offered = Held = 0;
    Sum.assign(static_cast<size_t>(Bins), TComplex{});
    Weight.assign(static_cast<size_t>(Bins), 0.0);
    Frequency.assign(static_cast<size_t>(Bins), 0.0);
  }
};

struct TGeometry {
  int Window = 0, Hop = 0, FftSize = 0, Keep = 0, Channels = 0;  // Keep: bins up to the top frequency
  bool Steady = false;  // only partials whose level is alike on both sides count
};

// Carries the peaks of Near across Gap frames to Target (Direction +1: Target later; −1: earlier).
// Far lies a window and Hop one hop from Near, on the side away from Target.
void Carry(const TGeometry& G, const TPolar& Far, const TPolar& Hop, const TPolar& Near, const TPolar& Target, int Gap,
           int Direction, TLandings& Out) {
  for (int c = 0; c < G.Channels; ++c) {
    const size_t base = static_cast<size_t>(c * G.Keep);
    for (int k = 2; k < G.Keep - 1; ++k) {
      const size_t i = base + static_cast<size_t>(k);
      const double near = Near.Magnitude[i];
      if (!(near >= Near.Magnitude[i - 1] && near >= Near.Magnitude[i + 1])) continue;  // peaks only
      const double hop = Hop.Magnitude[i], far = Far.Magnitude[i], target = Target.Magnitude[i];
      if (near <= 0) continue;
      Out.Offered += std::sqrt(near);
      if (hop <= 0 || far <= 0 || target <= 0) continue;
      if (G.Steady && std::max(near, target) > kSteadyRatio * std::min(near, target)) continue;
      const double bin = 2 * std::numbers::pi * k / G.FftSize;
      double w = bin + PrincipalArgument(Direction * (Near.Phase[i] - Hop.Phase[i]) - bin * G.Hop) / G.Hop;
      w += PrincipalArgument(Direction * (Near.Phase[i] - Far.Phase[i]) - w * G.Window) / G.Window;
      const double carried = Near.Phase[i] + Direction * w * Gap;
      // Sustained: alike where its frequency was measured, and shared by both sides.
      const double weight = std::sqrt(std::min(near, target)) * std::min(near, far) / std::max(near, far);
      const auto at = static_cast<size_t>(k);
      Out.Sum[at] += std::polar(weight, Direction * (Target.Phase[i] - carried));
      Out.Weight[at] += weight;
      Out.Held += weight;
      Out.Frequency[at] += weight * w;
    }
  }
}

// max over τ of C(τ) − C(0) (see the header), τ in whole steps of a fraction of the top
// frequency's period.
double ShiftGain(const TLandings& L, int Rate) {
  std::vector<TComplex> landed, turned, turn;
  std::vector<double> frequency;
  double total = 0, atZero = 0;
  for (size_t k = 0; k < L.Sum.size(); ++k) {
    if (!(L.Weight[k] > 0)) continue;
    total += L.Weight[k];
    atZero += L.Sum[k].real();
    landed.push_back(L.Sum[k]);
    frequency.push_back(L.Frequency[k] / L.Weight[k]);
  }
  if (!(total > 0)) return 0;
  // C(τ) at steps of an eighth of the top frequency's period: first every kCoarse-th of them,
  // then the steps around the best of those.
  const double step = Rate / (8 * kTopHz);  // frames
  const int steps = static_cast<int>(kShiftSeconds * Rate / step);
  constexpr int kCoarse = 4;
  auto at = [&](int N) {
    double c = 0;
    for (size_t i = 0; i < landed.size(); ++i) c += (landed[i] * std::polar(1.0, -frequency[i] * step * N)).real();
    return c;
  };
  double best = atZero;
  int bestAt = 0;
  turn.resize(landed.size());
  for (const int direction : {1, -1}) {
    turned = landed;
    for (size_t i = 0; i < turn.size(); ++i) turn[i] = std::polar(1.0, -direction * frequency[i] * step * kCoarse);
    for (int n = kCoarse; n <= steps; n += kCoarse) {
      double c = 0;
      for (size_t i = 0; i < turned.size(); ++i) {
        turned[i] *= turn[i];
        c += turned[i].real();
      }
      if (c > best) best = c, bestAt = direction * n;
    }
  }
  for (int n = bestAt - kCoarse + 1; n < bestAt + kCoarse; ++n)
    if (n != 0 && std::abs(n) <= steps) best = std::max(best, at(n));
  return (best - atZero) / total;
}

double Quantile(std::vector<double> Values, double Q) {
  if (Values.empty()) return 0;
  const auto at = static_cast<size_t>(std::min(double(Values.size() - 1), std::floor(Q * double(Values.size()))));
  std::nth_element(Values.begin(), Values.begin() + static_cast<std::ptrdiff_t>(at), Values.end());
  return Values[at];
}

struct TOneWindow {
  double BreakDb = 0;
  int Positions = 0;
  double Sustained = 0;
};

TOneWindow ScoreWindow(std::span<const float> Heard, int Channels, int Rate, int64_t Seam, double Seconds, bool Steady) {
  TGeometry g;
  g.Steady = Steady;
  g.Hop = std::max(1, static_cast<int>(std::lround(Seconds * Rate / kHopsPerWindow)));
  g.Window = g.Hop * kHopsPerWindow;
  g.Channels = Channels;
  TSpectra spectra(Heard, Channels, g.Window);
  g.FftSize = spectra.FftSize();
  g.Keep = std::min(spectra.Bins(), static_cast<int>(kTopHz * g.FftSize / Rate) + 1);
  const int64_t frames = static_cast<int64_t>(Heard.size()) / Channels;
  const auto reach = static_cast<int64_t>(kReachSeconds * Rate);
  // Windows in time order on each side, none across the seam: the last before ends at the seam,
  // the first after starts there.
  std::vector<TPolar> before, after;
  for (int64_t start = Seam - g.Window - (reach - g.Window) / g.Hop * g.Hop; start + g.Window <= Seam; start += g.Hop)
    if (start >= 0) before.push_back(spectra.At(start, g.Keep));
  for (int64_t start = Seam; start + g.Window <= frames && start + g.Window - Seam <= reach; start += g.Hop)
    after.push_back(spectra.At(start, g.Keep));

  // The detector at the point where Past's window PastEnd − 1 ends and Future's window FutureAt
  // starts (the two a window apart when on one side).
  TLandings landings;
  auto gain = [&](const std::vector<TPolar>& Past, size_t PastEnd,
                  const std::vector<TPolar>& Future, size_t FutureAt) {
    landings.Clear(g.Keep);
    for (int i = 0; i < kPairs; ++i)
      for (int j = 0; j < kPairs; ++j) {
        const size_t near = PastEnd - 1 - static_cast<size_t>(i), target = FutureAt + static_cast<size_t>(j);
        const int gap = g.Window + (i + j) * g.Hop;
        Carry(g, Past[near - kHopsPerWindow], Past[near - 1], Past[near], Future[target], gap, 1, landings);
        Carry(g, Future[target + kHopsPerWindow], Future[target + 1], Future[target], Past[near], gap, -1, landings);
      }
    return ShiftGain(landings, Rate);
  };
  // Past windows a point needs: kPairs to pair, the far window behind the last of them.
  const size_t pastNeed = kPairs + kHopsPerWindow, futureNeed = kPairs + kHopsPerWindow;
  TOneWindow out;
  if (before.size() < pastNeed || after.size() < futureNeed) return out;
  const double atSeam = gain(before, before.size(), after, 0);
  const double held = landings.Offered > 0 ? landings.Held / landings.Offered : 0;
  std::vector<double> natural;
  const size_t stride = std::max<size_t>(1, static_cast<size_t>(std::lround(kStrideSeconds * Rate / g.Hop)));
  // On one side, window n starts where window n − kHopsPerWindow ends.
  for (const auto* side : {&before, &after})
    for (size_t n = pastNeed + kHopsPerWindow - 1; n + futureNeed <= side->size(); n += stride)
      natural.push_back(gain(*side, n - kHopsPerWindow + 1, *side, n));
  out.Positions = static_cast<int>(natural.size());
  out.Sustained = held;
  if (natural.empty()) return out;
  const double typical = Quantile(natural, kQuantile);
  out.BreakDb = std::clamp(10 * std::log10((atSeam + kSeamFloor) / (typical + kMusicFloor)), -kLimitDb, kLimitDb);
  return out;
}

}  // namespace

TPhaseScore ScorePhase(std::span<const float> Heard, int Channels, int Rate, int64_t Seam, bool Steady) {
  TPhaseScore s;
  if (Channels <= 0 || Rate <= 0) return s;
  bool first = true;
  for (const double seconds : kWindowSeconds) {
    const TOneWindow w = ScoreWindow(Heard, Channels, Rate, Seam, seconds, Steady);
    s.BreakDb += w.BreakDb;
    s.NaturalPositions = first ? w.Positions : std::min(s.NaturalPositions, w.Positions);
    s.Sustained = first ? w.Sustained : std::min(s.Sustained, w.Sustained);
    first = false;
  }
  return s;
}
