// A WAV file with loop points: the straight decode at the stream's own rate and channel count and
// a `smpl` chunk holding the loop entries, for engines and samplers.
#pragma once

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
// endless. Throws std::runtime_error when there is none (or Entry cannot jump), saying why.
std::vector<TWavLoop> WavLoopsFor(const TLoopTable& Table, int64_t Rate, int64_t Frames,
                                  std::optional<int> Entry);

// Writes Ogg (plain Ogg Vorbis data) decoded into Output with the loops of WavLoopsFor. Runs on the
// caller's thread over a copy of Ogg (which need only stay valid during the call); the decoder
// module must be loaded. True when written, false when cancelled. Throws std::runtime_error with
// a message for the user. On cancel or error nothing is left at Output.
bool ExportLoopedWav(std::span<const uint8_t> Ogg, const TLoopTable& Table,
                     std::optional<int> Entry, const std::string& Output, const TJobControl& Control);
