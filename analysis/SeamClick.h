// How far a seam stands out from the music's own roughness, with nothing to compare it with: the
// error of linear prediction across the seam against the same error elsewhere in the same music.
#pragma once

#include <cstdint>
#include <span>

// The detector at frame t of a signal: an autoregressive model (order about 0.7 ms of frames) is
// fitted on the 20 ms before t and predicts the frames t … t + order − 1 (forward); another fitted on
// the 20 ms from t predicts the frames before t (backward). Each prediction error's power is taken
// relative to what its model expects (its own error over the frames it was fitted on), summed over
// the channels; the detector is the smaller of the two, so that a note's attack (which only the
// forward model misses) counts little and a discontinuity (which both miss) counts fully.
struct TClickScore {
  double SeamDb = 0;       // the detector at the seam, dB
  double NaturalDb = 0;    // its 95th percentile over the music within about a second of the seam
  double OutlierDb = 0;    // SeamDb − NaturalDb: how far the seam stands out
  double LevelStepDb = 0;  // the level 50 ms after the seam against 50 ms before, dB
  double NaturalLevelStepDb = 0;  // the 95th percentile of |that step| elsewhere
  int NaturalPositions = 0;       // where the music was measured (0: too little audio)
};

// Heard: the audio as heard, Channels interleaved, at Rate; the seam lies between frames Seam − 1
// and Seam. Uses up to a second (and a little) either side. Pure computation; any thread.
TClickScore ScoreClick(std::span<const float> Heard, int Channels, int Rate, int64_t Seam);
