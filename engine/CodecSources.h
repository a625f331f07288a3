// The codec implementations behind OpenAudioSource; only AudioSource.cpp calls these.
#pragma once

#include "engine/AudioSource.h"

using TSharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

std::unique_ptr<TAudioSource> OpenVorbisSource(TSharedBytes File, int64_t Offset, const std::string& Path);
// The Ogg Vorbis source of a song, which ends at the song's length as loading found it (a song
// not described yet, as tests make them, is checked as bytes are).
std::unique_ptr<TAudioSource> OpenVorbisSource(const TSong& Song);
std::unique_ptr<TAudioSource> OpenSndfileSource(TFormat Format, TSharedBytes File, int64_t Offset, const std::string& Path);
std::unique_ptr<TAudioSource> OpenOpusSource(TSharedBytes File, int64_t Offset, const std::string& Path);
std::unique_ptr<TAudioSource> OpenMp3Source(TSharedBytes File, int64_t Offset, const std::string& Path);

// A file the codec of Format refuses: NotAudio, its sentence naming that format ("x.flac" cannot
// be read as FLAC: …).
[[noreturn]] void RaiseNotAudio(TFormat Format, const std::string& Path, const std::string& Detail);

// The limits every source checks at open, raising EError (Unplayable) with Path and Format.
void CheckSourceFormat(TFormat Format, int64_t Rate, int64_t Channels, const std::string& Path);
// Frames beyond anything real saturate here, as the Vorbis length does.
inline constexpr int64_t kMaxSourceFrames = INT64_MAX / 4;

// Reads and drops frames until Source's next frame is Frame (the end of a seek that landed before
// it). Raises EError (Damaged) with Path and Format when the stream ends first.
void DecodeUpTo(TAudioSource& Source, int64_t Frame, TFormat Format, const std::string& Path);
