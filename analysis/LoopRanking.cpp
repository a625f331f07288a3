// The loop finder's ranking of candidates.
#include "analysis/LoopRanking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace {

namespace r = loop_ranking;

bool Chance(const TLoopCandidate& C, int Rate) {
  return C.Kind != TLoopKind::WholeFile && C.RepeatSeconds < r::kChanceRepeatSeconds &&
         C.RepeatSeconds < r::kChanceSpan * double(C.LengthFrames()) / Rate;
}

// How much the music itself vouches for a loop: a repeat heard in the music (0) before the whole
// file, whose seam alone speaks for it (1), before a tail found by continuity alone, whose B is
// only where the seam is smooth (2).
int Evidence(const TLoopCandidate& C) {
  if (C.Kind == TLoopKind::WholeFile) return 1;
  return C.Kind == TLoopKind::Tail && C.RepeatSeconds <= 0 ? 2 : 0;
}

auto RankKey(const TLoopCandidate& C, int Rate) {
  const auto step = static_cast<int>(std::floor(std::max(C.Seam.MarginDb, r::kEquallyCleanDb) / r::kMarginStepDb));
  const double length = double(C.LengthFrames()) / Rate;
  return std::make_tuple(static_cast<int>(C.Seam.Verdict), Chance(C, Rate), Evidence(C), step,
                         -std::min(C.RepeatSeconds, length) * C.Similarity, -C.RepeatSeconds * C.Similarity,
                         -C.Correlation);
}

}  // namespace

bool AcceptableLoop(const TLoopCandidate& C) {
  const bool compared = C.Kind == TLoopKind::Repeat || (C.Kind == TLoopKind::Tail && C.RepeatSeconds > 0);
  if (!compared) return C.Seam.Verdict == TSeamVerdict::Clean;
  return C.Seam.Verdict != TSeamVerdict::Bad && C.Correlation >= loop_thresholds::kMinCorrelation;
}

bool BetterLoop(const TLoopCandidate& A, const TLoopCandidate& B, int Rate) { return RankKey(A, Rate) < RankKey(B, Rate); }

void KeepBetterLoop(std::optional<TLoopCandidate>& Best, std::optional<TLoopCandidate> C, int Rate) {
  if (!C || !std::isfinite(C->Correlation)) return;
  if (!Best || (AcceptableLoop(*C) && !AcceptableLoop(*Best)) ||
      (AcceptableLoop(*C) == AcceptableLoop(*Best) && BetterLoop(*C, *Best, Rate)))
    Best = std::move(C);
}

std::vector<TLoopCandidate> RankLoops(const std::vector<TLoopCandidate>& Candidates, int Rate, int64_t Hop,
                                      size_t Most) {
  std::vector<TLoopCandidate> all;
  for (const TLoopCandidate& c : Candidates)
    if (AcceptableLoop(c)) all.push_back(c);
  // A loop k times as long as one whose repeat spans it all is that loop played k times: it goes
  // after the loops of its verdict that are not so.
  std::vector<std::pair<bool, TLoopCandidate>> ranked;
  for (const TLoopCandidate& a : all) {
    const bool multiple = std::any_of(all.begin(), all.end(), [&](const TLoopCandidate& s) {
      if (s.LengthFrames() <= 0 || s.LengthFrames() >= a.LengthFrames() || s.Seam.Verdict > a.Seam.Verdict) return false;
      const int64_t k = std::llround(double(a.LengthFrames()) / double(s.LengthFrames()));
      return k >= 2 && std::llabs(a.LengthFrames() - k * s.LengthFrames()) <= k * Hop &&
             s.RepeatSeconds >= r::kMultipleSpan * double(a.LengthFrames()) / Rate;
    });
    ranked.emplace_back(multiple, a);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [&](const auto& a, const auto& b) {
    if (a.second.Seam.Verdict != b.second.Seam.Verdict) return a.second.Seam.Verdict < b.second.Seam.Verdict;
    if (a.first != b.first) return b.first;
    return BetterLoop(a.second, b.second, Rate);
  });
  // One loop per length and kind: the best of each.
  std::vector<TLoopCandidate> found;
  for (const auto& entry : ranked) {
    const TLoopCandidate& c = entry.second;
    const bool same = std::any_of(found.begin(), found.end(), [&](const TLoopCandidate& o) {
      return o.Kind == c.Kind && std::llabs(o.LengthFrames() - c.LengthFrames()) <= Hop / 2;
    });
    if (!same) found.push_back(c);
  }
  if (found.size() > Most) found.resize(Most);
  return found;
}
