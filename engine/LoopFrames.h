// Which frames a loop entry's times mean at a sample rate: the one rule every part of the program
// that places a seam (the fill, exports, the seam tools) shares.
#pragma once

#include <cstdint>

// A frame no stream reaches: what an end time that is not a number means.
inline constexpr int64_t kNeverFrame = INT64_MAX / 4;

// The frame at which playback leaves for the begin time when it reaches end time E at rate R:
// floor(nearbyint(4·E·R) / 4), computed exactly (a float E times a 32-bit rate fits the extended
// mantissa). The first frame not played before the jump. Times beyond any stream saturate at
// ±kNeverFrame; NaN gives kNeverFrame.
int64_t LoopJumpFrame(float EndTime, int64_t Rate);

// The frame the decoder lands on for begin time B at rate R: the time seek's floor(B·R), with B
// widened to double as the seek receives it. Negative or NaN times give 0.
int64_t LoopLandingFrame(float BeginTime, int64_t Rate);

// Whether end time E lies in the stretch of a block that starts at frame Frame and is Quarters
// quarter-frames long, both ends included (the fill's test "E ≥ pos and pos + length ≥ E", made in
// exact frames rather than a rounded time). On true, JumpAt is the number of whole frames the block
// plays before the jump: LoopJumpFrame(E, R) − Frame, 0 … Quarters / 4.
bool LoopEndInBlock(float EndTime, int64_t Rate, int64_t Frame, int64_t Quarters, int64_t& JumpAt);

// Whether end time E lies before frame Frame (its entry's counter starts again).
bool LoopEndBefore(float EndTime, int64_t Rate, int64_t Frame);

// The single-precision times that mean a frame: the begin time whose landing frame is Frame, and
// the end time whose jump frame is Frame, at Rate. Far into a long stream a float cannot name
// every frame; then the time that comes nearest (ties: the earlier frame) is given, and the rule
// above tells which frame it means.
float LoopBeginTimeFor(int64_t Frame, int64_t Rate);
float LoopEndTimeFor(int64_t Frame, int64_t Rate);

#include "engine/LoopTable.h"

// A loop in frames: where playback lands (B) and where it jumps (E), as the rule above gives them.
struct TLoopSpan {
  int64_t Landing = 0;  // B: the first frame played after the jump
  int64_t Jump = 0;     // E: the first frame not played before the jump
  bool operator==(const TLoopSpan&) const = default;
};

inline TLoopSpan SpanOf(const TLoopEntry& Entry, int64_t Rate) {
  return {LoopLandingFrame(Entry.BeginTime, Rate), LoopJumpFrame(Entry.EndTime, Rate)};
}
