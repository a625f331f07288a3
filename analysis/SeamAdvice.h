// What to do about a seam that is not clean: the nearby end that joins best, with its own score.
#pragma once

#include "analysis/SeamFix.h"
#include "analysis/SeamScore.h"
#include "engine/FrameReader.h"

#include <cstdint>
#include <optional>

// Match: the nearby end that joins best. Trim: a pause's silence cut away, E back to the last
// sound before it and B on to the first sound after it.
enum class TSeamAdviceKind { Match, Trim };

struct TSeamAdvice {
  TSeamAdviceKind Kind = TSeamAdviceKind::Match;
  TSeamTimes Times;          // the points to use (the frames single-precision times name)
  int64_t EndShiftFrames = 0; // Times.Span.Jump − the current E
  TSeamScore Score;           // the seam with those points
};

// Match (SeamFix.h, within ±kMatchRangeMs) from the current points; advice only where it moves E
// and its margin is lower than Current's. Nothing where the seam is clean already, no end nearby
// joins better, or none can be compared (E at the stream's end). For a pause, the trimmed points
// (its silence cut away) with their own score, or nothing where there is no silence to cut (a
// fade that runs into the seam: keep it). Throws EError when the decoder
// fails. Moves Reader; call on the thread that owns it.
std::optional<TSeamAdvice> AdviseSeam(TFrameReader& Reader, const TSeamScore& Current);
