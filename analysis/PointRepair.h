// Loop points written coarser than a frame (a time to the whole second, to 10 ms …) repaired: the
// seam within their precision that reads clean where the written one does not.
#pragma once

#include "analysis/SeamScore.h"
#include "engine/FrameReader.h"
#include "engine/LoopFrames.h"
#include "engine/PointPrecision.h"

#include <cstdint>
#include <optional>

// Searched beyond a point's precision: points written as frames may still be a few frames off.
inline constexpr double kRepairMarginMs = 1;

// What a seam that reads clean must gain over a rounded one that reads clean too.
inline constexpr double kRepairGainDb = 6;

struct TPointRepair {
  TLoopSpan Written;
  TLoopSpan Repaired;
  // The written seam's score; nothing where its end lies past the stream (it never jumps).
  std::optional<TSeamScore> Before;
  TSeamScore After;  // clean
  bool AtStreamEnd = false;  // the repaired end is the stream's end
};

// Within each point's precision plus kRepairMarginMs (Begin's only ever later, out of an intro
// a rounded-down begin fell into): the stream's end where it is that near the written end, else
// the end whose continuation matches the audio after the begin (MatchJumpFrame), kept only when
// its seam reads clean. Nothing where the written seam reads clean already (for rounded points:
// unless the repair's margin is kRepairGainDb lower, or the repair ends a whole-file loop at the
// stream's end), where nothing within reach reads clean, or where Written is no loop (0 ≤ B < E). Throws EError when the decoder fails.
// Moves Reader; call on the thread that owns it.
std::optional<TPointRepair> RepairPoints(TFrameReader& Reader, TLoopSpan Written, TPointPrecision Begin,
                                         TPointPrecision End);
