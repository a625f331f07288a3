// Silence at a seam: a loop that jumps out of silence or a fade into sound, or from sound into
// silence, makes a pause, not a click; how long it is, and where the sound before and after it
// ends and starts, so that a pause can be kept or trimmed.
#pragma once

#include "engine/FrameReader.h"
#include "engine/LoopFrames.h"

#include <cstdint>
#include <optional>
#include <span>

// Levels are RMS over all channels in blocks of kBlockSeconds. The music's level is that of the
// louder side of the seam over the score's reach (about 1.1 s). A block is silent below
// min(kSilenceDbfs, the music's level − kSilenceBelowMusicDb), and always at or below
// kDigitalSilenceDbfs; within the last block of sound, the frames whose samples all lie below that
// level count as silence too, so that an end is trimmed to the frame. A pause is silence of at
// least kMinSilenceSeconds heard across the seam (before the jump, after it, or both together)
// with sound beside it, or a fade into at least a block of silence: going away from that silence, the
// level over 20 ms windows rises by at least kFadeFallDb within kFadeSeconds without falling back
// more than kFadeRiseDb below its highest so far, from within kFadeNearSilenceDb of silence.
namespace pause_thresholds {
inline constexpr double kBlockSeconds = 0.01;
inline constexpr double kSilenceDbfs = -60;
inline constexpr double kSilenceBelowMusicDb = 40;
inline constexpr double kDigitalSilenceDbfs = -100;
inline constexpr double kMinSilenceSeconds = 0.05;
inline constexpr double kFadeSeconds = 2;
inline constexpr double kFadeFallDb = 20;
inline constexpr double kFadeNearSilenceDb = 20;
inline constexpr double kFadeRiseDb = 6;
// How far from the seam the silence is followed (a reader reads this far; a seam view, what it holds).
inline constexpr double kSearchSeconds = 10;
}  // namespace pause_thresholds

struct TSeamPause {
  // Silence heard before the jump (ending at E) and after it (starting at B), in frames.
  int64_t SilenceBeforeFrames = 0, SilenceAfterFrames = 0;
  // The level falls into the seam (or its silence) before the jump, or rises out of it after.
  bool FadeBefore = false, FadeAfter = false;
  // E moved back to the last sound before the silence (E where there is none before the jump),
  // and B moved on to the first sound after it (B where there is none).
  int64_t TrimmedEnd = 0, TrimmedBegin = 0;
  // Whether the silence reaches as far as the audio searched: there may be more.
  bool SilenceBeforeOpen = false, SilenceAfterOpen = false;
};

// The pause at the seam of Heard (Channels interleaved, at Rate, the seam between frames Seam − 1
// and Seam, as TSeamAudio holds it) of Span's jump, or nothing where the seam is no pause. The
// music's level is measured within Reach frames of the seam; the silence is followed as far as
// Heard goes. Pure computation; any thread.
std::optional<TSeamPause> FindSeamPause(std::span<const float> Heard, int Channels, int Rate, int64_t Seam,
                                        TLoopSpan Span, int64_t Reach);

// Whether Audio (Channels interleaved, at Rate) starts with at least kMinSilenceSeconds of
// silence against the music in Music: a continuation that falls silent is no reference for what a
// loop should play after E. Pure computation.
bool StartsSilent(std::span<const float> Audio, std::span<const float> Music, int Channels, int Rate);

// The frame after the last sound before End: End less the silence that ends there (followed up to
// kSearchSeconds back), End itself where the audio before it is not silent. The level that counts
// as silent is measured against the music within the seam score's reach before End. For the
// finder and the advice: "the whole file trimmed to the last sound" is [0, LastSoundFrame(…,
// Frames)). Throws EError when the decoder fails; moves Reader; call on the thread that owns it.
int64_t LastSoundFrame(TFrameReader& Reader, int64_t End);
// The first frame of sound from Begin on: Begin plus the silence that starts there (followed up to
// kSearchSeconds on), against the music after it. Throws and moves Reader as LastSoundFrame does.
int64_t FirstSoundFrame(TFrameReader& Reader, int64_t Begin);
