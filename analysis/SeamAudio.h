// The audio as heard across a loop entry's jump, and what would have followed without it: what the
// seam view draws and what the seam score measures.
#pragma once

#include "engine/FrameReader.h"
#include "engine/LoopFrames.h"

#include <cstdint>
#include <vector>

// At the stream's own rate and channel count, samples interleaved.
struct TSeamAudio {
  int Rate = 0;
  int Channels = 0;
  TLoopSpan Span;  // the jump from E to B
  // What playback plays: frames [E − Seam, E) then [B, …).
  std::vector<float> Heard;
  // Frames of Heard before the jump; Heard's frame Seam is B.
  int64_t Seam = 0;
  // What would follow E without the jump: frames [E, …), as many as Heard has after the seam
  // unless the stream ends first (then fewer, down to none).
  std::vector<float> Continuation;
  // What would lead into B without the jump: frames [B − n, B),
  // n as many as Heard has before the seam unless the stream starts first. Where the stream ends
  // at E, this is the only unspliced audio to compare with.
  std::vector<float> LeadIn;

  int64_t HeardFrames() const { return Channels ? static_cast<int64_t>(Heard.size()) / Channels : 0; }
  int64_t ContinuationFrames() const { return Channels ? static_cast<int64_t>(Continuation.size()) / Channels : 0; }
  int64_t LeadInFrames() const { return Channels ? static_cast<int64_t>(LeadIn.size()) / Channels : 0; }
  // Heard's sample at frame Frame (0 … HeardFrames() − 1) of Channel.
  float HeardAt(int64_t Frame, int Channel) const { return Heard[static_cast<size_t>(Frame * Channels + Channel)]; }
};

// Reads the seam of Span's jump from E to B (frames as SpanOf gives them): up to Before frames
// before the jump (fewer near the stream's start) and up to After after it (fewer near its end).
// Throws std::invalid_argument unless 0 ≤ B < E ≤ Reader.Frames() (a jump playback can make),
// EError when the decoder fails or the stream ends early. Moves Reader; call on the thread that owns it.
TSeamAudio ReadSeamAudio(TFrameReader& Reader, TLoopSpan Span, int64_t Before, int64_t After);
