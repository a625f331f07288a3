// The loop finder's ranking of candidates.
#include "analysis/LoopRanking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace {

namespace r = loop_ranking;
namespace t = loop_thresholds;

bool Compared(const TLoopCandidate& C) {
  return C.Kind == TLoopKind::Repeat || (C.Kind == TLoopKind::Tail && C.RepeatSeconds > 0);
}

bool Chance(const TLoopCandidate& C, int Rate) {
  return Compared(C) && C.RepeatSeconds < r::kChanceRepeatSeconds &&
         C.RepeatSeconds < r::kChanceSpan * double(C.LengthFrames()) / Rate;
}

bool Unmatched(const TLoopCandidate& C) { return Compared(C) && C.MatchDb && *C.MatchDb < t::kMatchDb; }

bool RunsOn(const TLoopCandidate& C) { return !C.RunOnDb || *C.RunOnDb <= t::kContinuityErrorDb; }

// What vouches for a loop beside its seam: a repeat heard in the music or the whole file (0)
// before a tail found by continuity alone, whose B is only where the seam is smooth (1).
int Evidence(const TLoopCandidate& C) { return C.Kind == TLoopKind::Tail && C.RepeatSeconds <= 0 ? 1 : 0; }

// All of the piece is one step with the step below it: losing an ending keeps the piece.
int KeptStep(const TLoopCandidate& C) {
  const int top = static_cast<int>(std::ceil(1 / r::kKeptStep - 1e-9)) - 1;
  return std::min(top, static_cast<int>(std::floor(std::clamp(C.Kept, 0.0, 1.0) / r::kKeptStep + 1e-9)));
}

// Clean seams are alike, whatever their margins: none is heard. Others go by margin, in steps.
int MarginStep(const TLoopCandidate& C) {
  if (C.Seam.Verdict == TSeamVerdict::Clean) return 0;
  return static_cast<int>(std::floor(std::max(C.Seam.MarginDb, r::kEquallyCleanDb) / r::kMarginStepDb));
}

auto RankKey(const TLoopCandidate& C, int Rate) {
  const double length = double(C.LengthFrames()) / Rate;
  return std::make_tuple(static_cast<int>(StandingOf(C, Rate)), -KeptStep(C), Evidence(C), MarginStep(C),
                         -C.LengthFrames(), -std::min(C.RepeatSeconds, length) * C.Similarity,
                         -C.RepeatSeconds * C.Similarity, C.Seam.MarginDb, -C.Correlation);
}

std::string Format(const char* Pattern, double A, double B = 0) {
  char s[160];
  std::snprintf(s, sizeof s, Pattern, A, B);
  return s;
}

std::string StandingWords(const TLoopCandidate& C, int Rate) {
  switch (StandingOf(C, Rate)) {
    case TLoopStanding::Vouched:
      if (Compared(C)) return Format("clean, and heard in the music (matches what follows E by %.1f dB)", C.MatchDb.value_or(120));
      if (C.RunOnDb) return Format("clean, and runs on across the seam (%+.1f dB)", *C.RunOnDb);
      return "clean";
    case TLoopStanding::DoesNotRunOn:
      return Format("clean, but the end does not run on into B (%+.1f dB): a seam at a pause or a cut", *C.RunOnDb);
    case TLoopStanding::Unmatched:
      if (Chance(C, Rate)) return Format("clean, but a chance repeat (alike for %.1f s only)", C.RepeatSeconds);
      return Format("clean, but what plays after B does not match what follows E (%.1f dB)", *C.MatchDb);
    case TLoopStanding::Audible: return "audible seam";
    case TLoopStanding::Bad: return "bad seam";
  }
  return {};
}

// What to do about a whole file or tail that is listed though it is no good loop.
std::string Advice(const TLoopCandidate& C) {
  if (AcceptableLoop(C)) return {};
  if (WholeFileKind(C.Kind))
    return "; the end does not join the start: use a loop below, or move E (seam --snap match)";
  return "; the end does not join B: use a loop below, or move B";
}

}  // namespace

TLoopStanding StandingOf(const TLoopCandidate& C, int Rate) {
  if (C.Seam.Verdict == TSeamVerdict::Bad) return TLoopStanding::Bad;
  if (C.Seam.Verdict == TSeamVerdict::Audible) return TLoopStanding::Audible;
  if (Compared(C)) return Chance(C, Rate) || Unmatched(C) ? TLoopStanding::Unmatched : TLoopStanding::Vouched;
  return RunsOn(C) ? TLoopStanding::Vouched : TLoopStanding::DoesNotRunOn;
}

bool AcceptableLoop(const TLoopCandidate& C) {
  if (!Compared(C)) return C.Seam.Verdict == TSeamVerdict::Clean;
  return C.Seam.Verdict != TSeamVerdict::Bad && C.Correlation >= t::kMinCorrelation;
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
    if (std::isfinite(c.Correlation) && (AcceptableLoop(c) || !Compared(c) || c.Kind == TLoopKind::Tail)) all.push_back(c);
  // A loop k times as long as one whose repeat spans it all is that loop played k times: it goes
  // after the loops of its standing that are not so.
  struct TRanked {
    std::optional<int64_t> MultipleOf;  // the shorter loop's length, frames
    TLoopCandidate C;
  };
  std::vector<TRanked> ranked;
  for (const TLoopCandidate& a : all) {
    TRanked entry{std::nullopt, a};
    for (const TLoopCandidate& s : all) {
      if (s.LengthFrames() <= 0 || s.LengthFrames() >= a.LengthFrames() || StandingOf(s, Rate) > StandingOf(a, Rate) ||
          !AcceptableLoop(s))
        continue;
      const int64_t k = std::llround(double(a.LengthFrames()) / double(s.LengthFrames()));
      if (k >= 2 && std::llabs(a.LengthFrames() - k * s.LengthFrames()) <= k * Hop &&
          s.RepeatSeconds >= r::kMultipleSpan * double(a.LengthFrames()) / Rate) {
        entry.MultipleOf = s.LengthFrames();
        break;
      }
    }
    ranked.push_back(std::move(entry));
  }
  std::stable_sort(ranked.begin(), ranked.end(), [&](const TRanked& a, const TRanked& b) {
    const TLoopStanding sa = StandingOf(a.C, Rate), sb = StandingOf(b.C, Rate);
    if (sa != sb) return sa < sb;
    if (a.MultipleOf.has_value() != b.MultipleOf.has_value()) return !a.MultipleOf;
    return BetterLoop(a.C, b.C, Rate);
  });
  // One loop per length and kind: the best of each. The list: the good loops, at most Most, then
  // the whole file and the best tail where they are not among them.
  std::vector<TRanked> kept;
  for (TRanked& entry : ranked) {
    const TLoopCandidate& c = entry.C;
    const bool same = std::any_of(kept.begin(), kept.end(), [&](const TRanked& o) {
      return o.C.Kind == c.Kind && std::llabs(o.C.LengthFrames() - c.LengthFrames()) <= Hop / 2;
    });
    if (!same) kept.push_back(std::move(entry));
  }
  // The good loops up to Most, and the first whole file (as it is, and up to its last sound) and
  // tail wherever they stand.
  std::vector<TRanked> listed;
  bool wholeFile = false, trimmed = false, tail = false;
  size_t goodListed = 0;
  for (TRanked& entry : kept) {
    const TLoopKind kind = entry.C.Kind;
    const bool firstWhole = (kind == TLoopKind::WholeFile && !wholeFile) || (kind == TLoopKind::TrimmedWholeFile && !trimmed);
    const bool firstTail = kind == TLoopKind::Tail && !tail;
    wholeFile |= kind == TLoopKind::WholeFile;
    trimmed |= kind == TLoopKind::TrimmedWholeFile;
    tail |= kind == TLoopKind::Tail;
    const bool good = AcceptableLoop(entry.C) && goodListed < Most;
    goodListed += good ? 1 : 0;
    if (good || firstWhole || firstTail) listed.push_back(std::move(entry));
  }
  std::vector<TLoopCandidate> found;
  for (size_t i = 0; i < listed.size(); ++i) {
    TLoopCandidate c = std::move(listed[i].C);
    c.Why = StandingWords(c, Rate) + Format("; keeps %.0f %% of the piece", 100 * std::clamp(c.Kept, 0.0, 1.0)) +
            Format("; margin %+.1f dB; %.3f s long", c.Seam.MarginDb, double(c.LengthFrames()) / Rate);
    if (listed[i].MultipleOf) c.Why += Format("; the %.3f s loop played %.0f times", double(*listed[i].MultipleOf) / Rate,
                                               std::round(double(c.LengthFrames()) / double(*listed[i].MultipleOf)));
    if (Evidence(c)) c.Why += "; B found by continuity alone";
    c.Why += Advice(c);
    found.push_back(std::move(c));
  }
  return found;
}
