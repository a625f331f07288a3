// An Ogg Vorbis stream made to end at a frame without re-encoding: for engines that loop only at a
// file's end.
#pragma once

#include "interop/VorbisComments.h"

#include <cstdint>
#include <span>

// Ogg (a plain, unchained Ogg Vorbis stream) ending at frame End, counted as the decoder counts
// (from the first audio page's start: a stream cut from a longer one has granules from past 0):
// every page before the one whose packets reach End byte for byte; that page kept up to the first
// packet that reaches End, its granule set to End's and marked the stream's end, so that the decoder trims its last packet
// there; every later page dropped. Throws EError (DamagedHeaders, ChainedStream, or
// LoopOutsideStream with the stream's last granule when End is not inside 1 … that granule).
Bytes CutOggAt(std::span<const uint8_t> Ogg, int64_t End);
