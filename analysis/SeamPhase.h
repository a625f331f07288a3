// Whether the music after a seam carries on in time from the music before it, with nothing to
// compare it with: a jump in time shifts the phase of every sustained partial by its frequency times
// the jump, which no music does by itself.
#pragma once

#include <cstdint>
#include <span>

// The detector at a point t, over short-time spectra (Hann windows of a fixed duration, hops of a
// quarter window): each spectral peak below 4 kHz of the window that ends at t is carried across
// t to a window that starts at or just after t (its frequency measured from the phase advance over
// a hop, then over a whole window), and each peak of the window that starts at t is carried back
// the same way. Where a partial sustains (its level alike on both sides), the phase it lands with
// against the phase carried there is its deviation. The detector is how much better one shift of
// time, up to 12 ms either way, explains all those deviations together than no shift:
//   G(t) = max over τ of C(τ) − C(0),  C(τ) = Σ w·cos(deviation − frequency·τ) / Σ w,
// w the shared level (square root of the smaller magnitude, less where the partial's level moved
// while its frequency was measured). Continuous music gives about 0; a jump of τ gives a large G,
// since then all the partials agree on it. It is measured at the seam
// and every 11.6 ms within a second on either side (never across it); the seam's value counts
// against the music's own 90th percentile, in dB:
//   10·log10((G(seam) + 0.02) / (G90 + 0.04)),
// for windows of 23 ms and 46 ms, summed (the floors keep music as predictable as a pure tone
// sane: there a seam that breaks nothing reads 3 dB below the music per window).
struct TPhaseScore {
  double BreakDb = 0;        // the sum above: > 0 where the seam stands out from the music
  int NaturalPositions = 0;  // where the music was measured, fewest of the two windows (0: too little audio)
  // How much of the music sustains across the seam: the partials' shared level (w, summed) against
  // the level of all the peaks carried (Σ √magnitude), 0 … 1, the smaller of the two windows. Where
  // every note changes at the seam, little does, and the phase has little to tell.
  double Sustained = 0;
};

// Heard: the audio as heard, Channels interleaved, at Rate; the seam lies between frames Seam − 1
// and Seam. Uses up to a second (and a little) either side. Steady: only partials whose level
// differs by at most 2× between the two windows count (a note struck again at its own pitch lands
// with its partials in step, as a jump does; its level does not stay). Pure computation; any thread.
TPhaseScore ScorePhase(std::span<const float> Heard, int Channels, int Rate, int64_t Seam, bool Steady = false);
