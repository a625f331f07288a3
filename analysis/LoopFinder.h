// The loop finder: where a piece can loop, as loop points exact to the frame, best first.
//
// Method (LoopFinder.cpp, LoopFeatures.h and LoopRanking.h have the details):
// 1. Describe: one decode, split between threads, into 24 features (chroma and spectral envelope,
//    standardised) per hop of ~46 ms (LoopFeatures.h). Only these are kept, never the audio.
// 2. Search: for every lag L (a loop length, in hops, within the lengths allowed) the similarity
//    of hop p with hop p + L along the piece, smoothed over ~0.25 s; the longest stretch where it
//    stays high is where the music repeats after L. Lags are ranked by the similarity summed over
//    it (seconds repeated × mean similarity); a lag within two hops of a better one is the same loop.
//    Past 2048 lags not every lag is walked: the similarity summed over the whole piece at every
//    lag at once (LagScreen.h, through the FFT) picks the 1024 lags where it peaks, and the lags
//    beside the strongest stretches found are walked until none beside them is stronger. A repeat
//    shows as such a peak at its lag; a repeat of a few seconds among much unrelated music may not.
// 3. Refine each length at several B along its stretch (the most alike first, then spread over
//    the stretch and over any --near window): E is searched within ±1.5 hops of B + L·hop for the
//    frame whose surroundings (±2 hops, every channel) correlate best with B's (normalised
//    cross-correlation, through the FFT); B and E move together (up to 64 frames) to frames that
//    the float times a loop entry stores name exactly; the seam score (SeamScore.h) judges the
//    seam playback would really make, and the best B is kept. Repeats that drift by milliseconds
//    (played live, resampled) are clean at some B if not at all. A stretch that runs into the
//    stream's end also gives a tail loop: E the last frame, B matched by what leads into it.
// 4. Loops that end at the stream's end without a repeat there: the whole file (B = 0), and up to
//    its last sound where it ends in silence (a pause before the restart, left out), and B
//    where the features say the music runs on from the end best, placed to the frame by linear
//    prediction from the end; in anything that sounds (silence alone offers nothing).
// 5. Rank (LoopRanking.h): repeats whose waveforms correlate and whose seam is not bad, and always
//    the whole file (and up to its last sound) and the best tail whatever their verdict; by
//    standing (a clean loop the music vouches for, then clean loops that do not run on, then clean repeats that do not match over
//    their repeat, then audible, then bad), then by how much of the piece the loop keeps, then by
//    length. Each says why it stands where it does.
#pragma once

#include "analysis/SeamScore.h"
#include "engine/Song.h"
#include "platform/JobControl.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct TLoopFinderOptions {
  int Top = 5;                     // candidates wanted, at most
  double MinLengthSeconds = 2;     // loop lengths E − B searched
  double MaxLengthSeconds = 0;     // 0: up to the whole piece
  // Search only around a given begin and end (seconds): B within NearBegin ± Radius and E within
  // NearEnd ± Radius, the whole of both windows.
  std::optional<double> NearBegin, NearEnd;
  double RadiusSeconds = 2;
  int Threads = 0;                 // 0: AnalysisThreads()
};

// Thresholds, chosen on generated pieces (tests/analysis/Music.h) at 22050, 44100 and 48000 Hz:
// a repeated 7.8 s body gives a stretch of 7.8 s with a similarity of 0.94 … 0.99 and a
// correlation of 0.998. Music that never repeats still resembles itself by chance (the same chord
// and a few notes): similarities up to 0.87 and correlations up to 0.996, but for 1.1 s at most,
// hence the length a stretch must have. Noise: similarity 0.35 at most, for 0.3 s, correlation 0.05.
namespace loop_thresholds {
inline constexpr double kStretchSimilarity = 0.5;  // smoothed similarity a repeated stretch keeps
inline constexpr double kMinSimilarity = 0.6;      // mean similarity over it, at least
inline constexpr double kMinRepeatSeconds = 2.0;   // its length, at least
inline constexpr double kMinCorrelation = 0.7;     // waveforms around B and E, at least
inline constexpr double kMatchSeconds = 1.0;       // MatchDb is taken over this much, at most
inline constexpr double kMatchDb = 8;              // MatchDb of a repeat heard in the music, at least
inline constexpr double kContinuityErrorDb = 3;    // RunOnDb of music that runs on, at most
}  // namespace loop_thresholds

// What a candidate is: a repeat inside the piece, a loop whose end is the stream's end (the
// music after B repeats there, or runs on from it), the whole file, or the whole file with E moved
// back to where its sound ends (TrimmedWholeFile: ranked and shown as the whole file is; made
// where the file ends in a pause, SeamPause.h's LastSoundFrame).
enum class TLoopKind { Repeat, Tail, WholeFile, TrimmedWholeFile };
// "repeat", "tail", "whole_file", "trimmed_whole_file".
const char* LoopKindName(TLoopKind Kind);
// Whether the loop starts at the stream's start and ends where the piece does (the whole file, trimmed or not).
bool WholeFileKind(TLoopKind Kind);

// Which of a candidate's own figures say something for its kind: a repeat has all three; a tail
// found by continuity repeats nothing (RepeatSeconds 0); the whole file none (its similarity is 1
// and its repeat its length by construction, its correlation compares two unrelated ends).
struct TCandidateFigures {
  bool Similarity = true;
  bool RepeatSeconds = true;
  bool Correlation = true;
};
TCandidateFigures FiguresOf(TLoopKind Kind);

struct TLoopCandidate {
  TLoopKind Kind = TLoopKind::Repeat;
  // The frames playback uses with the times below (SpanOf): B, the first frame after the jump,
  // and E, the first frame not played before it.
  TLoopSpan Span;
  float BeginTime = 0;
  float EndTime = 0;
  // False where single-precision times cannot name the frames found; then the frames above are
  // those the times do name (and what the seam score judged).
  bool Exact = true;
  // Mean feature similarity over the repeated stretch, 0 … 1 (the whole file: 1; a tail found by
  // continuity: how the features run on across the seam).
  double Similarity = 0;
  // How long the music goes on repeating at this length around B (the whole file: its length;
  // a tail found by continuity: 0).
  double RepeatSeconds = 0;
  // Waveforms around B and E (a tail: before them), normalised, −1 … 1; for loops found by
  // continuity, the frames after B against those predicted from before E.
  double Correlation = 0;
  TSeamScore Seam;
  // Share of the piece a listener hears when it plays from the start with this loop: everything
  // before E, and what the music repeats after it (a body played twice keeps both), 0 … 1.
  double Kept = 0;
  // A repeat (and a tail found by one): how well the audio heard after the jump matches what
  // follows E in the file over the repeat it claims (a tail: before E against before B),
  // signal-to-difference in dB over up to kMatchSeconds, or over the seam's window where that
  // reads higher (a repeat played live drifts off within the second). Exact repeats read 15 dB
  // and more; music alike by chance, a few dB.
  std::optional<double> MatchDb;
  // The whole file and a tail found by continuity: how smoothly the music runs on across the seam,
  // as linear prediction from before E sees the audio after B, against the music's own roughness
  // (dB; at most kContinuityErrorDb runs on). Nothing where the end is too quiet to tell.
  std::optional<double> RunOnDb;
  // Why the candidate stands where it does in the list, in words with the deciding figures
  // (RankLoops fills it in).
  std::string Why;

  int64_t LengthFrames() const { return Span.Jump - Span.Landing; }
};

// Finds loops in a plain Ogg Vorbis stream (no Quorvane header): at most Options.Top candidates,
// best first; an empty list when nothing repeats well enough. Runs on any thread, and uses
// Options.Threads more of its own; the window runs it off its own thread. Control's progress is
// reported on the calling thread only, a few dozen times a second; it must not block on the
// window's thread. A cancel (from any thread) makes the result nothing, within tens of
// milliseconds. Every reader shares Song's bytes, so Song must live through the call. Throws
// EError (BadValue) for options that leave nothing to search (lengths, points to search near
// outside the stream), std::invalid_argument for a begin without an end or a negative radius,
// and EError when the decoder refuses or fails on the data.
std::optional<std::vector<TLoopCandidate>> FindLoops(const TSong& Song, const TLoopFinderOptions& Options,
                                                     const TJobControl& Control);
