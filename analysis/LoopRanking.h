// The loop finder's ranking: which candidates may be offered, which of two is better, and the list
// offered, best first with one loop per length and kind. Pure functions of the candidates.
#pragma once

#include "analysis/LoopFinder.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Repeats shorter than kChanceRepeatSeconds that do not span kChanceSpan of their loop (the piece
// never plays the loop through twice) are taken for chance; margins at or below kEquallyCleanDb
// count as one, and above it in steps of kMarginStepDb; a loop k times as long as a shorter one
// whose repeat spans kMultipleSpan of it is that loop played k times.
namespace loop_ranking {
inline constexpr double kChanceRepeatSeconds = 3.0;
inline constexpr double kChanceSpan = 0.9;
inline constexpr double kEquallyCleanDb = -12;
inline constexpr double kMarginStepDb = 3;
inline constexpr double kMultipleSpan = 0.9;
}  // namespace loop_ranking

// Whether a candidate may be offered. Where a repeat lets the waveforms be compared, they must be
// alike (loop_thresholds::kMinCorrelation) and the seam not bad; a loop nothing repeats for (the
// whole file, a tail found by continuity) has only its seam to show for it, which must be clean.
bool AcceptableLoop(const TLoopCandidate& C);

// Whether A goes before B: by verdict; then loops of the piece before chance repeats (a few
// seconds alike by chance can make a clean seam, but are not where the piece loops); then by what
// vouches for the loop (a repeat heard in the music, then the whole file, whose seam alone speaks
// for it, then a tail found by continuity alone); then by the margin, in steps, since margins well
// inside the clean range all sound the same; then by how much of the piece the loop repeats (a
// short figure repeated for long is less of the piece than a long loop), then by how long the
// music repeats at all, then by correlation. Rate is the stream's, in Hz.
bool BetterLoop(const TLoopCandidate& A, const TLoopCandidate& B, int Rate);

// Keeps the better of Best and C: an acceptable one before one that is not, else BetterLoop; on a
// tie Best stays. Nothing (C) and a correlation that is not finite leave Best as it is.
void KeepBetterLoop(std::optional<TLoopCandidate>& Best, std::optional<TLoopCandidate> C, int Rate);

// The acceptable candidates, best first, at most Most of them. The order is BetterLoop's, except
// that a loop which is a multiple of a shorter one of its verdict or a better one (within Hop
// frames per repeat) goes after the loops of its verdict that are not; candidates that rank the
// same keep their order. Of loops of one kind whose lengths lie within Hop / 2 frames of each
// other only the first is kept.
std::vector<TLoopCandidate> RankLoops(const std::vector<TLoopCandidate>& Candidates, int Rate, int64_t Hop,
                                      size_t Most);
