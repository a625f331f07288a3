// What an open decoder state says of its stream, read the same way by the player and by a song.
#pragma once

#include "decoder/WuvorbisApi.h"
#include "engine/Song.h"

#include <span>

// Rate and channels of the current link, length, vendor and comments. The length is checked
// against Ogg, the data State was opened over (as the file holds it, or re-paged): it is where a
// straight decode ends (CheckStreamLength), whatever the last granule claims. The decoder module
// must be loaded and State open.
TSongInfo ReadSongInfo(OggVorbis_File* State, std::span<const uint8_t> Ogg);

// The same in two steps, so that State can be closed before the length is checked (the check
// opens a decoder of its own): what State says, its length the last granule's claim; then that
// length checked against Ogg.
TSongInfo ReadStatedInfo(OggVorbis_File* State);
void CheckSongLength(TSongInfo& Info, std::span<const uint8_t> Ogg);
