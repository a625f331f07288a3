// What the loop finder compares: a short description of the music every ~46 ms (its harmony and
// its spectral envelope), small enough to keep for a whole piece of any length.
#pragma once

#include "platform/JobControl.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

struct TSong;

// One feature vector per hop of Hop frames; hop p describes frames [p·Hop, p·Hop + 2·Hop) (a
// Hann window, the channels' mean):
// - 12 chroma values: the power of each pitch class (65 Hz … 4.2 kHz, by the nearest semitone of
//   A = 440 Hz) as a fraction of their sum: the harmony, whatever the loudness;
// - 12 band levels (dB), log-spaced from 60 Hz to 14 kHz (or half the rate): the spectral
//   envelope, which carries percussion and timbre.
// Each of the 24 values is standardised over the piece's audible hops (mean 0, deviation 1), so
// what counts is how a moment differs from the piece's average, and each vector is scaled to
// length 1: the dot product of two hops is their similarity, −1 … 1. Steady sound (noise, a drone)
// leaves only random deviations, whose similarity averages 0. Quiet hops (50 dB below the loudest,
// or below −90 dBFS) get the zero vector: silence resembles nothing, so it never makes a loop.
// A 10-minute piece at 44100 Hz takes about 1.2 MB.
class TLoopFeatures {
public:
  static constexpr int kChroma = 12;
  static constexpr int kBands = 12;
  static constexpr int kDims = kChroma + kBands;

  TLoopFeatures() = default;
  TLoopFeatures(int Rate, int64_t Frames, int64_t Hop);

  int Rate() const { return FRate; }
  int64_t Frames() const { return FFrames; }
  int64_t Hop() const { return FHop; }
  int64_t Hops() const { return FHops; }
  // The values of dimension Dim for every hop: stored dimension by dimension, so that comparing
  // the piece with itself at a lag runs along contiguous memory.
  const float* Dim(int Dim) const { return &FValues[static_cast<size_t>(Dim * FHops)]; }
  float* Dim(int Dim) { return &FValues[static_cast<size_t>(Dim * FHops)]; }
  // Similarity of hops P and Q, −1 … 1 (0 where either is quiet).
  float Similarity(int64_t P, int64_t Q) const;

  // Builder: standardises and normalises the raw values (chroma fractions, band levels in dB) and
  // the hops' levels (dB) stored by the extraction.
  void Finish(std::span<const float> LevelsDb);

private:
  int FRate = 0;
  int64_t FFrames = 0;
  int64_t FHop = 0;
  int64_t FHops = 0;
  std::vector<float> FValues;  // kDims × FHops
};

// The hop at Rate: the power of two nearest 46 ms (2048 frames at 44100 and 48000 Hz), the seam
// score's window.
int64_t LoopFeatureHop(int Rate);

// Decodes the whole stream once, split into Threads consecutive parts each decoded by a reader of
// its own over Song's shared bytes, and describes it. Control's progress is reported on the
// caller's thread only; its cancel is read between blocks, and once set the result is nothing.
// Throws EError when the decoder refuses or fails.
std::optional<TLoopFeatures> ComputeLoopFeatures(const TSong& Song, int Threads, const TJobControl& Control);
