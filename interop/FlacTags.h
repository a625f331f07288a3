// Loop tags written into a FLAC file held in memory: only its Vorbis comment block changes.
#pragma once

#include "interop/VorbisComments.h"

#include <span>
#include <string>
#include <vector>

// Where the audio frames of a FLAC file begin: just past its last metadata block. Throws EError
// (Damaged, DamagedHeaders) when the blocks do not lead to the end of the metadata inside the data,
// or a comment block's lengths run past it; NotAudio for no FLAC.
size_t FlacAudioOffset(std::span<const uint8_t> Flac);

// Flac with Tags in front of its comments, every loop tag that was there removed, the rest and the
// vendor kept; a comment block is added after the stream info when there is none. Padding takes
// the change in size where it can (the file then keeps its size); every byte from the first audio
// frame on is kept. Throws EError with its reason ("not a FLAC stream", "the FLAC metadata is
// damaged …", a comment FLAC cannot hold).
Bytes PutFlacLoopTags(std::span<const uint8_t> Flac, const std::vector<std::string>& Tags);
