// A song's loop written into the song's own format without touching its audio: loop tags in an
// Ogg Vorbis, FLAC or Ogg Opus file's comments, `smpl` loop points in a WAV file.
#pragma once

#include "engine/Song.h"
#include "interop/AudioFileWriter.h"
#include "interop/LoopTags.h"
#include "interop/VorbisComments.h"

#include <optional>

struct TFormatExport {
  Bytes File;      // the whole file to write
  int Entry = -1;  // the entry the tags carry; -1 for WAV, whose chunk holds every entry that can jump
  std::vector<std::string> Tags;  // the loop tags written, in order (Ogg Vorbis, FLAC, Ogg Opus)
  std::vector<TWavLoop> Loops;    // the `smpl` loops written (WAV)
};

// Song's file with the loops of Table: for tags the entry ChooseMainEntry picks from Entry, in
// the stream's frames (Opus: 48 kHz after the pre-skip), as Target reads them; for WAV every
// entry that can jump (or Entry alone). Throws EError with its reason: an entry that cannot jump,
// damaged metadata, a chained stream, an MP3 (ReadOnlyFormat).
TFormatExport WithFormatLoops(const TSong& Song, const TLoopTable& Table, std::optional<int> Entry,
                              TTagTarget Target);
