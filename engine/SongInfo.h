// What an open decoder state says of its stream, read the same way by the player and by a song.
#pragma once

#include "decoder/WuvorbisApi.h"
#include "engine/Song.h"

// Rate and channels of the current link, length, vendor and comments. The decoder module must be
// loaded and State open.
TSongInfo ReadSongInfo(OggVorbis_File* State);
