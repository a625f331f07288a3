// Cutting a stream at its main loop entry into intro, loop and outro WAV files: a straight decode
// at the stream's own rate and channel count, so that the intro followed by the loop repeated is
// the music as the engine plays it.
#pragma once

#include "engine/Song.h"

#include "engine/LoopFrames.h"
#include "engine/OggDataLib.h"
#include "platform/JobControl.h"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct TSplitFiles {
  std::string Intro, Loop, Outro;  // PREFIX-intro.wav, PREFIX-loop.wav, PREFIX-outro.wav
};
TSplitFiles SplitFileNames(const std::string& Prefix);

struct TSplit {
  int Entry = -1;    // the entry cut at
  TLoopSpan Span;    // its frames: the intro is [0, Landing), the loop [Landing, Jump),
  int64_t Frames = 0;  // the outro [Jump, Frames)
};

// Writes the three files of Prefix from Song at the entry of Table that ChooseMainEntry picks from
// Entry. Runs on the caller's thread over the song's shared bytes; the decoder module must be
// loaded. Nothing when cancelled.
// Throws EError with its reason (no entry can jump, a chain whose links
// differ in format, a failed write). On cancel or error none of the files is written; the three
// are checked before any decoding, complete before the first is moved into place, and moved
// together: a failed move undoes the others. Beside: text files (path, text) of the same set.
std::optional<TSplit> SplitLoop(const TSong& Song, const TLoopTable& Table,
                                std::optional<int> Entry, const std::string& Prefix, const TJobControl& Control,
                                const std::vector<std::pair<std::string, std::string>>& Beside = {});
