// A seam scored twice, before and after the audio went through a lossy step (an encode), and
// whether the step made it worse.
#pragma once

#include "analysis/SeamScore.h"

#include <string>

struct TSeamChange {
  TSeamScore Before, After;
  std::string Worse;  // why the step made the seam worse; empty when it did not
};

// Worse means a worse verdict, or a margin up by more than kWorseMarginDb that ends less than
// kNearAudibleDb below audibility. A seam far below audibility stays unremarked however the margin
// moves: every lossy step raises it, and a warning for each would drown the ones that matter.
inline constexpr double kWorseMarginDb = 1;
inline constexpr double kNearAudibleDb = 3;

// Why After is worse than Before ("the seam was clean and is audible after encoding", "the
// seam's margin rose by 1.4 dB in encoding, to -2.1 dB"), or "".
std::string SeamGotWorse(const TSeamScore& Before, const TSeamScore& After);

// Both seams scored as ScoreSeam does. Throws as it does; moves both readers.
TSeamChange CompareSeams(TFrameReader& Before, TLoopSpan BeforeSpan, TFrameReader& After, TLoopSpan AfterSpan);
