// A song over Ogg bytes exactly as given, which the decoder has not yet been asked about: what
// the analysis functions take, for bytes the tests and benchmarks make (bad ones included).
#pragma once

#include "engine/Song.h"
#include "tests/support/Fixtures.h"

#include <memory>

inline TSong OggSong(const Bytes& Ogg) {
  TSong song;
  song.File = std::make_shared<const Bytes>(Ogg);
  return song;
}
