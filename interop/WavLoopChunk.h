// Loop points written into a WAV file held in memory: only its `smpl` chunk changes.
#pragma once

#include "interop/AudioFileWriter.h"
#include "interop/VorbisComments.h"

#include <span>
#include <vector>

// Wav with a `smpl` chunk holding Loops (each End − 1 stored, the last frame played; count 0
// endless) at Rate: in place of its first `smpl` chunk, whose manufacturer, product and pitch
// fields are kept (later ones are dropped, as they would contradict it), else after the last chunk.
// Every other chunk keeps its bytes and place; the RIFF size is set anew. Throws EError with its
// reason ("not a WAV file", "the chunk … runs past the end of the file" with its byte, a loop that
// does not fit the chunk's 32-bit frames, an RF64 file).
Bytes PutWavLoops(std::span<const uint8_t> Wav, const std::vector<TWavLoop>& Loops, int Rate);
