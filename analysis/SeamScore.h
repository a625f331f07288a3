// How audible a loop entry's seam is: a few measurements of the audio across the jump and a verdict.
// One function, shared by the seam inspector and `zantrope-cli seam`, so both give the same numbers.
#pragma once

#include "analysis/SeamAudio.h"
#include "engine/FrameReader.h"

#include <cstdint>
#include <optional>

// The measurements, on the audio as heard (h, with the seam between h[-1] = frame E − 1 and
// h[0] = frame B) and the continuation without the jump (c[n] = frame E + n), over a window of
// N frames: the power of two nearest 46 ms at the stream's rate (2048 frames at 44100 and 48000 Hz,
// 1024 at 22050). Levels are taken over all channels together; dB values are limited to ±120.
//
// - Jump (JumpDb): the step across the seam beyond what the waveform's own slope predicts,
//     d = |1.5·h[0] − 1.5·h[-1] + 0.5·h[-2] − 0.5·h[1]|
//   (the step h[0] − h[-1] less the mean of the steps beside it; a smooth signal gives almost 0,
//   a step of size s gives s), the largest over the channels, relative to the RMS level of the N
//   frames on each side: JumpDb = 20·log10(d / level).
// - Natural step (NaturalStepDb): the same detector's RMS at every other frame of those 2N frames,
//   relative to the same level: how rough the music is by itself. A seam's step counts only as
//   far as it stands out: StepOverNaturalDb = JumpDb − max(NaturalStepDb, −60).
// - Signal-to-error ratio (SeamSnrDb): heard against unspliced, over the first N frames after the
//   seam: 10·log10(Σ c[n]² / Σ (h[n] − c[n])²). Only where the stream goes on for at least N / 4
//   frames after E (an end at the stream's end has no continuation).
// - Spectral distance (SpectralDistanceDb): the two sides of the seam, N frames each (h[-N … -1]
//   and h[0 … N−1]), Hann-windowed power spectra (dsp/FFTLib) summed into third-octave bands from
//   50 Hz to 16 kHz (or half the rate); band levels floored at 60 dB below the loudest band of
//   either side; the RMS of the band-by-band differences in dB.
// - Loudness difference (LoudnessDb): RMS level after the seam minus before (same frames), dB,
//   unweighted; positive when the loop lands louder than it left.
//
// Verdict: each measurement is judged clean, audible or bad by the thresholds below; then
// - the jump gives the step's grade;
// - with a continuation, the signal-to-error ratio gives the match's grade, except that a bad
//   ratio with clean timbre (spectral distance and loudness both clean: noise-like or merely
//   phase-shifted music) counts as audible;
// - without one, the timbre gives it (the worse of spectral distance and loudness);
// - the verdict is the worse of the two grades.
// Thresholds were chosen on generated fixtures (see tests/analysis): loops of exactly one period of
// a repeating phrase score clean with a wide margin (ratio above 20 dB, step below 6 dB over the
// natural one) at Vorbis qualities 0.1 … 0.8; ends a few milliseconds off fall below 6 dB; loops
// into another passage give a ratio near −3 dB and spectral distances above 10 dB.
namespace seam_thresholds {
inline constexpr double kMaskedStepDb = -30;     // NaturalStepDb counts as at least this
inline constexpr double kStepAudibleDb = 18;     // StepOverNaturalDb above this: audible
inline constexpr double kStepBadDb = 24;         // above this: bad (a click)
inline constexpr double kSnrCleanDb = 12;        // SeamSnrDb at or above this: clean
inline constexpr double kSnrBadDb = 3;           // below this: bad
inline constexpr double kSpectralAudibleDb = 5;  // SpectralDistanceDb above this: audible
inline constexpr double kSpectralBadDb = 10;     // above this: bad
inline constexpr double kLoudnessAudibleDb = 3;  // |LoudnessDb| above this: audible
inline constexpr double kLoudnessBadDb = 6;      // above this: bad
}  // namespace seam_thresholds

enum class TSeamVerdict { Clean, Audible, Bad };
// "clean", "audible", "bad".
const char* SeamVerdictName(TSeamVerdict Verdict);

struct TSeamScore {
  int64_t LandingFrame = 0;
  int64_t JumpFrame = 0;
  double JumpDb = -120;
  double NaturalStepDb = -120;
  double StepOverNaturalDb = -60;
  std::optional<double> SeamSnrDb;  // nothing without a continuation
  double SpectralDistanceDb = 0;
  double LoudnessDb = 0;
  TSeamVerdict Verdict = TSeamVerdict::Clean;
};

// The window N, in frames, at Rate.
int64_t SeamWindowFrames(int Rate);

// Scores a seam read with at least SeamWindowFrames(Rate) + 2 frames on each side (fewer only
// where the stream ends). Pure computation; any thread.
TSeamScore ScoreSeam(const TSeamAudio& Audio);
// Reads the seam from Reader and scores it. Throws as ReadSeamAudio does. Moves Reader.
TSeamScore ScoreSeam(TFrameReader& Reader, int64_t LandingFrame, int64_t JumpFrame);
