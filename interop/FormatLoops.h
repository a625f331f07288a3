// The loops a file in another format than Ogg Vorbis carries in its own metadata, as loop table
// entries: a WAV's `smpl` loops with their play counts, in order; the loop tags of a FLAC, an Ogg
// Opus (48 kHz samples after the pre-skip) or an MP3 (ID3v2 TXXX frames).
#pragma once

#include "engine/LoopTable.h"
#include "engine/Song.h"

#include <optional>
#include <string>
#include <vector>

struct TFormatLoops {
  std::optional<TLoopTable> Table;    // nothing when the file holds no loop that can play
  std::vector<std::string> Problems;  // loops that are there but were passed over, and why
};

// Ogg Vorbis songs give nothing here: their tags are imported on request, their table is a
// Quorvane file's. A `smpl` play count of 0 (endless) becomes -1; a loop whose end is past the
// stream, at or before its start, or that a single-precision time cannot name is passed over.
TFormatLoops LoopsFromMetadata(const TSong& Song);
