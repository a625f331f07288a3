// The earlier-pass detector: where the audio before the seam recurs, and whether the audio after
// the seam fits what followed it there at the seam's own alignment.
#include "analysis/SeamRepeat.h"

#include "dsp/Correlation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kGapSeconds = 0.3;     // between a pass's end and the seam's own matched audio
constexpr double kShiftSeconds = 0.012;  // the largest shift fitted after the seam
constexpr double kNearSeconds = 0.002;   // shifts within this are not the typical shift
constexpr double kSearchRate = 5512.5;   // about the rate the passes are first looked for at
constexpr int kCandidates = 3;           // passes refined to the frame
constexpr double kApartSeconds = 0.05;   // between two candidates
constexpr double kLimitDb = 120;
constexpr double kTiny = 1e-30;

double Db10(double Ratio) { return std::clamp(10 * std::log10(std::max(Ratio, kTiny)), -kLimitDb, kLimitDb); }

// Σ (X[From + k] − Y[k])² over Y.
double Difference(const std::vector<float>& X, int64_t From, std::span<const float> Y) {
  double sum = 0;
  for (size_t k = 0; k < Y.size(); ++k) {
    const double e = double(X[static_cast<size_t>(From) + k]) - Y[k];
    sum += e * e;
  }
  return sum;
}

template <class T>
double Energy(std::span<const T> X) {
  double sum = 0;
  for (const T v : X) sum += double(v) * v;
  return sum;
}

}  // namespace

TRepeatScore ScoreRepeat(std::span<const float> Heard, int Channels, int Rate, int64_t Seam) {
  TRepeatScore s;
  if (Channels <= 0 || Rate <= 0) return s;
  const int64_t frames = static_cast<int64_t>(Heard.size()) / Channels;
  const int64_t match = std::max<int64_t>(std::llround(kRepeatMatchSeconds * Rate), 1);
  const int64_t gap = std::llround(kGapSeconds * Rate);
  const int64_t reach = std::llround(kShiftSeconds * Rate);
  const int64_t history = std::min<int64_t>(Seam, std::llround(kRepeatSearchSeconds * Rate));
  // A pass needs its own match, then room for the shifts and the fit after it, before the gap.
  // At a rate too low for a frame either way to lie within the shifts, there is nothing to fit.
  if (reach < 1 || Seam > frames || frames - Seam < match || history < 3 * match + gap + reach) return s;

  // The channels' mean: x the history (ending at the seam), after the frames after the seam.
  auto mean = [&](int64_t Frame) {
    double sum = 0;
    for (int c = 0; c < Channels; ++c) sum += Heard[static_cast<size_t>(Frame * Channels + c)];
    return sum / Channels;
  };
  std::vector<float> x(static_cast<size_t>(history)), after(static_cast<size_t>(match));
  for (int64_t i = 0; i < history; ++i) x[static_cast<size_t>(i)] = static_cast<float>(mean(Seam - history + i));
  for (int64_t i = 0; i < match; ++i) after[static_cast<size_t>(i)] = static_cast<float>(mean(Seam + i));
  const std::span<const float> before(x.data() + (history - match), static_cast<size_t>(match));
  const double beforeEnergy = Energy(before);
  if (!(beforeEnergy > 0)) return s;
  s.Found = true;

  // Passes start at p ∈ [0, last]: their match ends at p + match, at least the gap before the
  // seam's own.
  const int64_t last = history - 2 * match - gap;
  // First at about kSearchRate: frames averaged in groups of Factor.
  const int factor = std::max(1, static_cast<int>(std::lround(Rate / kSearchRate)));
  // The grid is counted back from the seam: offset frames of x come before its first.
  const int64_t coarseFrames = history / factor, offset = history - coarseFrames * factor;
  std::vector<double> coarse(static_cast<size_t>(coarseFrames));
  for (int64_t i = 0; i < coarseFrames; ++i) {
    double sum = 0;
    for (int j = 0; j < factor; ++j) sum += x[static_cast<size_t>(offset + i * factor + j)];
    coarse[static_cast<size_t>(i)] = sum / factor;
  }
  // The template: the seam's own match on that grid.
  const int64_t coarseMatch = std::max<int64_t>(match / factor, 1);
  const std::span<const double> coarseBefore(coarse.data() + (coarseFrames - coarseMatch), static_cast<size_t>(coarseMatch));
  const int64_t coarseLast = std::min<int64_t>((last - offset) / factor, coarseFrames - coarseMatch);
  if (coarseLast < 0) return s;
  const std::vector<double> correlation =
      SlidingCorrelation(std::span<const double>(coarse.data(), static_cast<size_t>(coarseLast + coarseMatch)), coarseBefore);
  std::vector<double> prefix(coarse.size() + 1, 0.0);
  for (size_t i = 0; i < coarse.size(); ++i) prefix[i + 1] = prefix[i] + coarse[i] * coarse[i];
  const double coarseEnergy = Energy(coarseBefore);
  std::vector<std::pair<double, int64_t>> ranked;  // (difference, coarse start)
  for (int64_t p = 0; p <= coarseLast; ++p) {
    const auto at = static_cast<size_t>(p);
    const double energy = prefix[at + static_cast<size_t>(coarseMatch)] - prefix[at];
    ranked.emplace_back(std::max(energy - 2 * correlation[at] + coarseEnergy, 0.0), p);
  }
  std::sort(ranked.begin(), ranked.end());
  std::vector<int64_t> candidates;
  const int64_t apart = std::llround(kApartSeconds * Rate) / factor;
  for (const auto& [difference, p] : ranked) {
    if (std::any_of(candidates.begin(), candidates.end(), [&](int64_t q) { return std::llabs(q - p) <= apart; })) continue;
    candidates.push_back(p);
    if (static_cast<int>(candidates.size()) == kCandidates) break;
  }

  // Each candidate to the frame, at the full rate; the best of them is the pass.
  double bestDifference = -1;
  int64_t pass = 0;
  for (const int64_t p : candidates) {
    const int64_t centre = offset + p * factor;
    for (int64_t q = std::max<int64_t>(0, centre - 2 * factor); q <= std::min(last, centre + 2 * factor); ++q) {
      const double d = Difference(x, q, before);
      if (bestDifference < 0 || d < bestDifference) bestDifference = d, pass = q;
    }
  }
  if (bestDifference < 0) return s;
  s.MatchDb = Db10(beforeEnergy / std::max(bestDifference, kTiny));
  const int64_t end = pass + match;  // the pass's seam
  s.BackFrames = history - end;

  // The frames after the seam against what followed the pass, at each shift.
  std::vector<double> fit(static_cast<size_t>(2 * reach + 1));
  const double afterEnergy = Energy(std::span<const float>(after));
  if (!(afterEnergy > 0)) return s;
  for (int64_t shift = -reach; shift <= reach; ++shift)
    fit[static_cast<size_t>(shift + reach)] = Difference(x, end + shift, after) / afterEnergy;
  const auto best = std::min_element(fit.begin(), fit.end());
  s.ShiftFrames = static_cast<int64_t>(best - fit.begin()) - reach;
  const double aligned = *std::min_element(fit.begin() + (reach - 1), fit.begin() + (reach + 2));
  s.OffStepDb = Db10((aligned + kTiny) / (*best + kTiny));
  const int64_t near = std::llround(kNearSeconds * Rate);
  std::vector<double> typical;
  for (int64_t shift = -reach; shift <= reach; ++shift)
    if (std::llabs(shift) > near) typical.push_back(fit[static_cast<size_t>(shift + reach)]);
  if (typical.empty()) return s;
  const auto middle = typical.begin() + static_cast<std::ptrdiff_t>(typical.size() / 2);
  std::nth_element(typical.begin(), middle, typical.end());
  s.InStepDb = Db10((*middle + kTiny) / (aligned + kTiny));
  return s;
}
