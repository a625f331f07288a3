// Rendering through the engine into an audio file, as the sound output would hear it (44100 Hz
// 16-bit stereo, loops, equalizer and volume stage): a set length, or a number of passes of the
// main loop entry followed by a fade or by the rest of the stream.
#pragma once

#include "engine/Song.h"

#include "engine/LoopFrames.h"
#include "engine/OggDataLib.h"
#include "platform/JobControl.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct TRenderOptions {
  // Without Loops: Seconds of output (default: the stream's length in whole half seconds), the
  // stream restarting at its end with Repeat, else the render stops when the engine pauses.
  std::optional<double> Seconds;
  bool Repeat = true;
  // With Loops: the music up to the main entry's end, passes of its loop until Loops passes have
  // been heard (a fraction plays part of one), FadeDelay more seconds of the loop, then a linear
  // fade to silence over Fade seconds; with Outro, after the passes the rest of the stream
  // plays, unfaded (Loops must then be whole).
  std::optional<double> Loops;
  std::optional<int> Entry;  // the main entry; default: ChooseMainEntry's
  double Fade = 10;
  double FadeDelay = 0;
  bool Outro = false;
  double Quality = 0.5;  // Ogg Vorbis output: 0 … 1
};

inline constexpr int64_t kRenderRate = 44100;
// The longest render: a day.
inline constexpr int64_t kMaxRenderFrames = 86400 * kRenderRate;

// How a render in loops runs, from the loop table alone.
struct TLoopPlan {
  int Entry = -1;              // the main entry; -1 when none can jump: the stream plays once
  TLoopSpan Span;              // its frames, at the stream's rate
  // Output frames. Played to the stream's end (outro, or no entry), the engine's end decides and
  // Frames is what the plan expects there.
  int64_t Frames = 0;
  int64_t FadeFrames = 0;      // the last FadeFrames of Frames fade out
  bool ToStreamEnd = false;
  int32_t MainCount = -1;      // the main entry's count during the render
  std::string Note;            // why the stream plays once, when it does
};

// The plan for Options.Loops over Table at Rate in a stream of Frames frames. Lengths are exact
// output frames: stream frame f ends output frame ceil(f · 44100 / Rate) (the same at 44100 Hz);
// the passes take round(Loops × loop length) stream frames; delay and fade round(S × 44100).
// Throws EError with its reason: a requested entry that cannot jump, a fraction with Outro, times
// that are not numbers, a render longer than a day.
TLoopPlan PlanLoopRender(const TLoopTable& Table, int64_t Rate, int64_t Frames,
                         const TRenderOptions& Options);

// Renders Song with Table into Output, whose extension picks the format (.wav, none = WAV, .flac,
// .ogg). Runs on the caller's thread with an engine of its own over the song's shared bytes; the
// decoder module must be loaded.
// What was written when the render ran to its end; nothing when cancelled, with nothing written.
// Throws EError (bad extension, unplayable stream, a write that failed); no file is left then
// either.
struct TRendered {
  int64_t Frames = 0;  // output frames written
  std::string Note;    // a remark worth showing (the stream played once, as no entry can jump)
};
std::optional<TRendered> RenderToFile(const TSong& Song, const TLoopTable& Table, const TRenderOptions& Options,
                                      const std::string& Output, const TJobControl& Control);
