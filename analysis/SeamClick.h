// How far a seam stands out from the music's own roughness, with nothing to compare it with: the
// error of linear prediction across the seam against the same error elsewhere in the same music.
#pragma once

#include <cstdint>
#include <span>

// The detector at frame t: the audio, band-limited to about 5.5 kHz and decimated to about 11 kHz
// (where lossy coding leaves little of its own noise), is predicted across t by an autoregressive
// model (order about 1.5 ms of frames) fitted on the 20 ms before t (forward) and by one fitted on
// the 20 ms after t (backward). Each prediction's error is taken where it is largest (the largest
// mean over 4 neighbouring frames of the stretch it predicts across t) against what its model expects (its error over the frames it was fitted on, and never
// less than 25 dB below the music: two copies of coded music differ by that much), summed over the
// channels; the detector is the smaller of the two, so that a sound that starts at t (which only
// the forward model misses) counts little and a discontinuity (which both miss) counts fully.
// The music's own roughness is the same detector every 5 ms within a second of the seam: its
// median, or where the sound grows at the seam (an attack, as at a bar line), its largest.
struct TClickScore {
  double SeamDb = 0;       // the detector at the seam, dB (0: as its models expect)
  double NaturalDb = 0;    // the music's own roughness (above), at least 0 dB
  double OutlierDb = 0;    // SeamDb − NaturalDb: how far the seam stands out
  double LevelStepDb = 0;  // the level 50 ms after the seam against 50 ms before, dB
  double NaturalLevelStepDb = 0;  // the 95th percentile of |that step| elsewhere
  int NaturalPositions = 0;       // where the music was measured (0: too little audio)
  bool Attack = false;            // the sound grows at the seam (NaturalDb is then the largest)
};

// Heard: the audio as heard, Channels interleaved, at Rate; the seam lies between frames Seam − 1
// and Seam. Uses up to a second (and a little) either side. Pure computation; any thread.
TClickScore ScoreClick(std::span<const float> Heard, int Channels, int Rate, int64_t Seam);
