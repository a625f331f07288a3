// Whether the music after a seam lands in step with an earlier pass of the music before it. Most
// music repeats (a beat, a bar, a phrase): the audio just before the seam recurs earlier in the
// stream, and what followed it there shows when the music goes on. Where the audio after the seam
// fits that best at the seam's own alignment, the loop keeps the music's time, even on an attack
// or in music too rough for the detectors that see only the seam.
#pragma once

#include <cstdint>
#include <span>

// On the channels' mean: the kMatchSeconds before the seam are looked for in the audio up to
// kSearchSeconds before it (a pass ending at least kMatchSeconds + 0.3 s before the seam; found at
// a fifth of the rate or so, then to the frame). The best pass's match is its signal-to-difference
// ratio. The kMatchSeconds after the seam are then fitted to what followed that pass, at every
// shift up to ±12 ms: OffStepDb is how much better the best shift fits than the seam's own
// alignment (a frame either way), InStepDb how much better that alignment fits than the median
// shift beyond 2 ms (fit: the squared difference). A loop that keeps time gives an OffStepDb of
// about 0 and a clear InStepDb; a jump of τ gives its best shift at τ.
struct TRepeatScore {
  bool Found = false;      // enough audio on both sides to look
  double MatchDb = -120;   // the best earlier pass against the audio before the seam
  int64_t BackFrames = 0;  // from that pass's end to the seam
  int64_t ShiftFrames = 0;  // the shift that fits best
  double OffStepDb = 0;
  double InStepDb = 0;
};

inline constexpr double kRepeatMatchSeconds = 0.15;
inline constexpr double kRepeatSearchSeconds = 8;

// Heard: the audio as heard, Channels interleaved, at Rate; the seam lies between frames Seam − 1
// and Seam. Reads up to kRepeatSearchSeconds before the seam and kRepeatMatchSeconds after it.
// Pure computation; any thread.
TRepeatScore ScoreRepeat(std::span<const float> Heard, int Channels, int Rate, int64_t Seam);
