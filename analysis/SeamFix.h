// Suggested seam points: "Snap" to zero crossings, "Match" the end to the audio after the begin.
// Results are frames; SeamTimesFor turns them into the times a loop entry stores.
#pragma once

#include "engine/FrameReader.h"
#include "engine/LoopFrames.h"
#include "platform/WhyNot.h"

#include <cstdint>
#include <optional>
#include <string>

struct TSeamSuggestion {
  TLoopSpan Span;
  // Match: the normalised cross-correlation of E's continuation with the audio after B
  // (1: identical up to level). Snap: 0.
  double Correlation = 0;
};

// Zero crossings are sign changes of the channels' mean: frame n crosses upwards when
// mean[n − 1] < 0 ≤ mean[n], downwards when mean[n − 1] > 0 ≥ mean[n]. A seam joining two crossings
// of the same direction continues the waveform through zero.
inline constexpr double kSnapSearchMs = 25;

// Why Snap or Match has no suggestion, as a value the window words; the English phrase beside it
// is the command line's.
enum class TSeamFixFault {
  None,
  NoCrossingNearBegin,  // no zero crossing within kSnapSearchMs of B
  NoCrossingNearEnd,    // likewise of E
  NoPairInOrder,        // no pair of crossings of one direction keeps B before E
  NoRoomToCompare,      // no end within the range leaves a full window after it
  SilentAfterBegin,     // nothing to match: the audio after B is silent
};
struct TSeamFixWhyNot {
  TSeamFixFault Fault = TSeamFixFault::None;
  double RangeMs = 0;         // NoRoomToCompare: the range searched
  int64_t WindowFrames = 0;   // NoRoomToCompare: the frames compared after an end
};
using TSeamFixAnswer = TOrWhyNot<TSeamSuggestion, TSeamFixWhyNot>;

// "Snap": among the nearest upward and downward crossings before and after B, and likewise around
// E (each within kSnapSearchMs), the pair of the same direction whose seam has the smallest step
// (the seam score's jump detector, largest over channels); ties go to the pair that moves least.
// B stays before E and E within the stream. Why not, where B or E has no crossing near it
// (silence, a constant offset); throws EError when the decoder fails.
// Moves Reader; call on the thread that owns it.
TSeamFixAnswer SnapToZeroCrossings(TFrameReader& Reader, TLoopSpan Span);

inline constexpr double kMatchRangeMs = 20;

// "Match": the jump frame within ±RangeMs of Span's E whose continuation (the seam score's window
// of frames from it) best matches the audio after B by normalised cross-correlation over all
// channels; ties go to the frame nearest E. B is kept. Candidates stay after B
// and leave a full window before the stream's end. Why not, where there is no candidate or the
// audio after B is silent; throws EError when the decoder fails.
// Moves Reader; call on the thread that owns it.
TSeamFixAnswer MatchJumpFrame(TFrameReader& Reader, TLoopSpan Span, double RangeMs);

// The times a loop entry stores for frames at Rate, and the frames playback really uses with them:
// a single-precision time cannot name every frame of a long stream, so these may differ from the
// frames asked for (Exact false); show and score the frames given here.
struct TSeamTimes {
  float BeginTime = 0;
  float EndTime = 0;
  TLoopSpan Span;
  bool Exact = true;
};
TSeamTimes SeamTimesFor(TLoopSpan Span, int64_t Rate);
