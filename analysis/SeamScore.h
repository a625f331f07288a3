// How audible a loop entry's seam is: one margin above audibility and the verdict from it, with a
// few figures of the audio across the jump beside them. One function, shared by the seam inspector,
// the loop finder and its dialog, and `zantrope-cli seam`, `find` and `check`, so all give the
// same numbers.
#pragma once

#include "analysis/SeamAudio.h"
#include "analysis/SeamPause.h"
#include "engine/FrameReader.h"

#include <cstdint>
#include <optional>

// Figures beside the verdict (none of them decides), on the audio as heard (h, with the seam between h[-1] = frame E − 1 and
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
// Verdict: one figure decides, the margin (MarginDb): how far the loop's artifact stands above
// what a listener can hear, in dB. It is judged against what the loop changes, never against what
// the music does by itself:
// - With the file's own continuation after E (at least kReferenceSeconds of it): the artifact is
//   the heard audio after the seam minus that continuation (time-aligned within ±1 frame, which no
//   one hears), judged against the continuation's masking in critical bands over 23 ms windows from
//   half a window before the seam to kReferenceSeconds after it (SeamMasking.h). A seam that lands
//   where the music was going is clean whatever the music does there. Where the two still play the
//   same music in step further on (0.1–0.35 s after the seam: no shift up to ±12 ms matches them
//   clearly better than the seam's alignment), their difference there (two passes' own coding
//   noise, a recording's hiss) is a floor in each band that only the seam's excess counts above.
// - With E at the stream's end (whole-file and tail loops): the same comparison from the other
//   side, the audio before the seam against what leads into B, where that exists and shows the
//   loop continues the music; otherwise the reference-free detectors: linear prediction across
//   the seam against the same detector over the second of music around it (SeamClick.h), plus
//   kPhaseWeight times how far the seam breaks the phase of the sustained partials beyond the
//   music's own (SeamPhase.h), and the level step across the seam against the music's own. At an
//   attack, where the music's own new notes break the phase too and the click counts against the
//   roughest moment around, the phase of the partials that keep their level counts on its own
//   (PhaseBreakDb − kPhaseAtAttackAudibleDb), and only where enough of the music sustains across
//   the seam (kSustainedAtAttack). Where the music before E recurs earlier in the stream and the
//   audio after the seam lands in step with what followed it there, the loop keeps the music's
//   time: that settles a seam the detectors above find not clean (basis "earlier pass",
//   kEarlierPassInStepDb).
// MarginDb at or below 0: clean; up to kBadMarginDb: audible; above: bad. Unless the comparison
// finds the seam clean, a seam with silence or a fade beside it (SeamPause.h) is a pause whatever
// the margin: the level step into or out of silence is the music stopping or starting, not a
// click, and how long the silence lasts is the question.
// Reference-free verdicts rest on detectors that disagree on real music more often than on the
// labelled set: where the margin lies within kUnsureMarginDb of 0, or the prediction error and the
// phase point to opposite verdicts by more than kDetectorsDisagreeDb each, the confidence is low
// (listen to the seam).
// The other figures describe the audio around the seam for the curious; none of them decides.
namespace seam_thresholds {
inline constexpr double kReferenceSeconds = 0.15;  // unspliced audio the comparison needs
inline constexpr double kNoiseToMaskAudibleDb = 4.5;  // NoiseToMaskDb above this: audible
inline constexpr double kWorstBandAudibleDb = 13;      // WorstBandDb above this: audible
inline constexpr double kClickAudibleDb = 1.5;        // ClickDb above this (no PhaseBreakDb): audible
inline constexpr double kPhaseWeight = 2.25;
inline constexpr double kClickWithPhaseAudibleDb = -6.4;  // ClickDb + kPhaseWeight · PhaseBreakDb above this: audible
inline constexpr double kSustainedAtAttack = 0.38;     // TPhaseScore::Sustained the phase needs at an attack
inline constexpr double kPhaseAtAttackAudibleDb = -0.8;  // PhaseBreakDb (steady partials) above this at an attack: audible
inline constexpr double kLevelStepAudibleDb = 6;      // LevelStepOverNaturalDb above this: audible
inline constexpr double kBadMarginDb = 0.5;           // MarginDb above this: bad
// An earlier pass settles a seam at the stream's end when it matches the audio before the seam by
// at least kEarlierPassMatchDb, no shift fits the audio after the seam more than
// kEarlierPassOffStepDb better than the seam's own alignment, and that alignment fits at least
// kEarlierPassInStepDb better than the typical shift (SeamRepeat.h); the margin is then
// kEarlierPassInStepDb − EarlierPassInStepDb.
inline constexpr double kEarlierPassMatchDb = 3;
inline constexpr double kEarlierPassOffStepDb = 0.5;
inline constexpr double kEarlierPassInStepDb = 3;
inline constexpr double kUnsureMarginDb = 1;
inline constexpr double kDetectorsDisagreeDb = 2;
}  // namespace seam_thresholds

// Pause sorts after clean and before audible: a deliberate gap may be kept, a click should not.
enum class TSeamVerdict { Clean, Pause, Audible, Bad };
// How sure a verdict is: low where it rests on the seam's own audio alone and its figures disagree.
enum class TSeamConfidence { High, Low };
// What the verdict compared the seam with: the file's own continuation after E, the audio leading
// into B, nothing (E at the stream's end and B at its start: the music's own roughness), or an
// earlier pass of the music before E, which the audio after the seam lands in step with.
enum class TSeamBasis { Continuation, LeadIn, ReferenceFree, EarlierPass };
// "clean", "pause", "audible", "bad".
const char* SeamVerdictName(TSeamVerdict Verdict);
// "high", "low".
const char* SeamConfidenceName(TSeamConfidence Confidence);

struct TSeamScore {
  TLoopSpan Span;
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
  // Against a reference (Continuation, LeadIn): the artifact's noise-to-mask ratio over the bands
  // and windows, and in its worst band (SeamMasking.h).
  std::optional<double> NoiseToMaskDb, WorstBandDb;
  // Reference-free: the seam's prediction error over the music's own, and the level step across
  // the seam beyond the music's own (both dB).
  std::optional<double> ClickDb, LevelStepOverNaturalDb;
  // Reference-free: how far the seam breaks the phase of the sustained partials beyond the music's
  // own (dB, SeamPhase.h).
  std::optional<double> PhaseBreakDb;
  // Reference-free and not clean by the seam's own audio: how well the earlier pass of the music
  // before E that matches it best does so (signal-to-difference, dB), how much better the audio
  // after the seam fits what followed it at the seam's own alignment than at the typical shift
  // (dB), and the shift that fits best (frames; a jump in time shows as its length). SeamRepeat.h.
  std::optional<double> EarlierPassMatchDb, EarlierPassInStepDb;
  std::optional<int64_t> EarlierPassShiftFrames;
  // The silence or fade at the seam, where there is one (whatever the verdict: a clean seam may
  // have a rest the file has too).
  std::optional<TSeamPause> Pause;
  TSeamConfidence Confidence = TSeamConfidence::High;
  int Rate = 0;  // of the stream, for the pause's seconds
  double PauseSeconds() const;  // the silence heard across the seam (0 without a pause)
};

// Words for the basis: "continuation", "lead-in", "reference-free", "earlier pass".
const char* SeamBasisName(TSeamBasis Basis);

// The window N, in frames, at Rate.
int64_t SeamWindowFrames(int Rate);

// Frames the score reads on each side of the seam at Rate (about 1.1 s).
int64_t SeamScoreReachFrames(int Rate);
// Scores a seam read with at least SeamScoreReachFrames(Rate) frames on each side (fewer only
// where the stream ends or starts); with fewer the numbers differ from the command line's. Audio
// read for a seam view (more either side) gives the same numbers, except where the seam's own audio
// finds a seam at the stream's end not clean: there the music's earlier passes are looked for in
// the kRepeatSearchSeconds (SeamRepeat.h) before the seam, and a view with less finds fewer. Pure
// computation; any thread.
TSeamScore ScoreSeam(const TSeamAudio& Audio);
// Reads the seam from Reader (and where the earlier passes are looked for, the
// kRepeatSearchSeconds before E) and scores it. Throws as ReadSeamAudio does. Moves Reader.
TSeamScore ScoreSeam(TFrameReader& Reader, TLoopSpan Span);
