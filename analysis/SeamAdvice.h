// What to do about a seam that is not clean: the nearby end that joins best, with its own score.
#pragma once

#include "analysis/SeamFix.h"
#include "analysis/SeamScore.h"
#include "engine/FrameReader.h"

#include <cstdint>
#include <optional>

struct TSeamAdvice {
  TSeamTimes Times;          // the points to use (the frames single-precision times name)
  int64_t EndShiftFrames = 0; // Times.Span.Jump − the current E
  TSeamScore Score;           // the seam with those points
};

// Match (SeamFix.h, within ±kMatchRangeMs) from the current points; advice only where it moves E
// and its margin is lower than Current's. Nothing where the seam is clean already, no end nearby
// joins better, or none can be compared (E at the stream's end). Throws EError when the decoder
// fails. Moves Reader; call on the thread that owns it.
std::optional<TSeamAdvice> AdviseSeam(TFrameReader& Reader, const TSeamScore& Current);
