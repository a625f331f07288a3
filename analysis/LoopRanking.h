// The loop finder's ranking: which candidates may be offered, which of two is better, and the list
// offered, best first with one loop per length and kind. Pure functions of the candidates.
#pragma once

#include "analysis/LoopFinder.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Repeats shorter than kChanceRepeatSeconds that do not span kChanceSpan of their loop (the piece
// never plays the loop through twice) are taken for chance; margins at or below kEquallyCleanDb
// count as one, and above it in steps of kMarginStepDb; a loop k times as long as a shorter one
// whose repeat spans kMultipleSpan of it is that loop played k times. How much of the piece a loop
// keeps counts in steps of kKeptStep.
namespace loop_ranking {
inline constexpr double kChanceRepeatSeconds = 3.0;
inline constexpr double kChanceSpan = 0.9;
inline constexpr double kEquallyCleanDb = -12;
inline constexpr double kMarginStepDb = 3;
inline constexpr double kMultipleSpan = 0.9;
inline constexpr double kKeptStep = 0.2;
}  // namespace loop_ranking

// Where a candidate stands, best first: a clean loop the music vouches for (a repeat that matches
// over its repeat, the whole file or a tail that runs on across its seam); a clean whole file or
// tail whose end does not run on into B; a clean repeat that does not match what follows E
// (loop_thresholds::kMatchDb) or repeats by chance; then audible, then bad.
enum class TLoopStanding { Vouched, DoesNotRunOn, Unmatched, Audible, Bad };
TLoopStanding StandingOf(const TLoopCandidate& C, int Rate);

// Whether a candidate is a good loop. Where a repeat lets the waveforms be compared, they must be
// alike (loop_thresholds::kMinCorrelation) and the seam not bad; a loop nothing repeats for (the
// whole file, a tail found by continuity) has only its seam to show for it, which must be clean.
// Repeats that are not are never listed; the whole file and the best tail always are.
bool AcceptableLoop(const TLoopCandidate& C);

// Whether A goes before B: by standing; then by how much of the piece the loop keeps (in steps:
// a whole-file loop before an excerpt of it, an intro and body to the end before a phrase inside
// the body); then by the margin, in steps, since margins well inside the clean range all sound
// the same; then by length (more of the piece in the loop), then by how much of the piece the loop
// repeats, then by correlation. Rate is the stream's, in Hz.
bool BetterLoop(const TLoopCandidate& A, const TLoopCandidate& B, int Rate);

// Keeps the better of Best and C: an acceptable one before one that is not, else BetterLoop; on a
// tie Best stays. Nothing (C) and a correlation that is not finite leave Best as it is.
void KeepBetterLoop(std::optional<TLoopCandidate>& Best, std::optional<TLoopCandidate> C, int Rate);

// The acceptable candidates, best first, at most Most of them, and the whole file and the best
// tail wherever they stand (whatever their verdict, so that every kind is always shown with what
// it lacks: at most Most + 2 in all). The order is BetterLoop's, except that a loop which is a
// multiple of a shorter one of its standing or a better one (within Hop frames per repeat) goes
// after the loops of its standing that are not; candidates that rank the same keep their order.
// Of loops of one kind whose lengths lie within Hop / 2 frames of each other only the first is
// kept. Each candidate's Why says what placed it.
std::vector<TLoopCandidate> RankLoops(const std::vector<TLoopCandidate>& Candidates, int Rate, int64_t Hop,
                                      size_t Most);
