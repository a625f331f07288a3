// Loop tags written into a FLAC file held in memory: only its Vorbis comment block changes.
#pragma once

#include "interop/VorbisComments.h"

#include <span>
#include <string>
#include <vector>

// Where the audio frames of a FLAC file begin: just past its last metadata block. Throws
// std::runtime_error when the blocks do not lead to the end of the metadata inside the data, or
// a comment block's lengths run past it.
size_t FlacAudioOffset(std::span<const uint8_t> Flac);

// Flac with Tags in front of its comments, every loop tag that was there removed, the rest and the
// vendor kept; a comment block is added after the stream info when there is none. Padding takes
// the change in size where it can (the file then keeps its size); every byte from the first audio
// frame on is kept. Throws std::runtime_error with a message for the user ("not a FLAC stream",
// "the FLAC metadata is damaged …").
Bytes PutFlacLoopTags(std::span<const uint8_t> Flac, const std::vector<std::string>& Tags);
