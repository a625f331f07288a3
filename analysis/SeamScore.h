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
//   far as it stands out: StepOverNaturalDb = JumpDb − max(NaturalStepDb, kMaskedStepDb).
// - Signal-to-error ratio (SeamSnrDb): heard against unspliced, over the first N frames after the
//   seam: 10·log10(Σ c[n]² / Σ (h[n] − c[n])²). Where the stream goes on for less than N / 4
//   frames after E (an end at the stream's end), the N frames before the seam against those that
//   lead into B instead (the same splice seen from the other side). Nothing where neither exists.
// - Spectral distance (SpectralDistanceDb): the two sides of the seam, N frames each (h[-N … -1]
//   and h[0 … N−1]), Hann-windowed power spectra (dsp/FFTLib) summed into third-octave bands from
//   50 Hz to 16 kHz (or half the rate); band levels floored at 60 dB below the loudest band of
//   either side; the RMS of the band-by-band differences in dB.
// - Loudness difference (LoudnessDb): RMS level after the seam minus before (same frames), dB,
//   unweighted; positive when the loop lands louder than it left.
//
// Verdict: each measurement is judged clean, audible or bad by the thresholds below; then
// - the jump gives the step's grade;
// - with unspliced audio to compare, the signal-to-error ratio gives the match's grade, except that a bad
//   ratio with clean timbre (spectral distance and loudness both clean: noise-like or merely
//   phase-shifted music) counts as audible;
// - without one, the timbre gives it (the worse of spectral distance and loudness);
// - the verdict is the worse of the two grades.
// Thresholds were chosen on generated fixtures (tests/analysis/Phrase.h: plucked notes repeating
// every second) at 22050, 44100 and 48000 Hz, Vorbis qualities 0.1, 0.3 and 0.8:
// - loops of whole seconds (perfect but for the coding): ratio 19 … 42 dB, jump −49 … −14 dB (the
//   worst at a note's attack at quality 0.1: two decodes of the same audio differ by that much,
//   hence kMaskedStepDb); ends one frame off: 16 … 23 dB, inaudible, so clean starts at 12 dB;
// - ends 0.5 … 3 ms off: ratio −5 … −1 dB, jump −4 … +7 dB; into another note: ratio about −3 dB,
//   spectral distance 9 … 23 dB; so bad below 3 dB, and a step above 24 dB over the natural one
//   (−6 dB on smooth music: half the level) is bad, above 18 dB (a quarter) audible;
// - the two sides of a perfect seam inside a note differ by 1 … 7 dB spectrally and ±2 dB in
//   loudness (a decaying note), a note's attack after a fading tail by +9 dB: hence 5/10 and 3/6.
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
// What the verdict compared the seam with: the file's own continuation after E, the audio leading
// into B, or nothing (E at the stream's end and B at its start: the music's own roughness).
enum class TSeamBasis { Continuation, LeadIn, ReferenceFree };
// "clean", "audible", "bad".
const char* SeamVerdictName(TSeamVerdict Verdict);

struct TSeamScore {
  int64_t LandingFrame = 0;
  int64_t JumpFrame = 0;
  double JumpDb = -120;
  double NaturalStepDb = -120;
  double StepOverNaturalDb = -90;
  std::optional<double> SeamSnrDb;  // nothing without unspliced audio to compare
  double SpectralDistanceDb = 0;
  double LoudnessDb = 0;
  TSeamVerdict Verdict = TSeamVerdict::Clean;
  // The one figure that decides: how far the seam's artifact stands above audibility, in dB;
  // at or below 0 clean, the verdict grows with it.
  double MarginDb = -120;
  TSeamBasis Basis = TSeamBasis::Continuation;
};

// The window N, in frames, at Rate.
int64_t SeamWindowFrames(int Rate);

// Scores a seam read with at least SeamWindowFrames(Rate) + 2 frames on each side (fewer only
// where the stream ends); with fewer the numbers differ from the command line's. Audio read for a
// seam view (seconds either side) gives the same numbers. Pure computation; any thread.
TSeamScore ScoreSeam(const TSeamAudio& Audio);
// Reads the seam from Reader and scores it. Throws as ReadSeamAudio does. Moves Reader.
TSeamScore ScoreSeam(TFrameReader& Reader, int64_t LandingFrame, int64_t JumpFrame);
