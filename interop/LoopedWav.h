// A WAV file with loop points: the straight decode at the stream's own rate and channel count and
// a `smpl` chunk holding the loop entries, for engines and samplers.
#pragma once

#include "engine/Song.h"

#include "engine/OggDataLib.h"
#include "interop/AudioFileWriter.h"
#include "platform/JobControl.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

// The loops of Table at Rate in a stream of Frames frames: every entry that can jump, in table
// order, or Entry alone. Start is the landing frame of the begin time, End the jump frame of the
// end time (the chunk stores End − 1, the last frame played), Count the entry's count with 0 for
// endless. Throws EError (NoMainEntry's) when there is none (or Entry cannot jump), saying why.
std::vector<TWavLoop> WavLoopsFor(const TLoopTable& Table, int64_t Rate, int64_t Frames,
                                  std::optional<int> Entry);

// Writes Song decoded into Output with the loops of WavLoopsFor. Runs on the caller's thread over
// the song's shared bytes; the decoder module must be loaded. The loops written; nothing when
// cancelled. Throws EError with its reason. On cancel or error nothing is
// left at Output.
std::optional<std::vector<TWavLoop>> ExportLoopedWav(const TSong& Song, const TLoopTable& Table,
                                                     std::optional<int> Entry, const std::string& Output,
                                                     const TJobControl& Control);
