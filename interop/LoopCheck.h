// Checking loop tags the way each engine reads them: what would make one ignore or misplay the
// loop, and what to do about it.
#pragma once

#include "interop/LoopTags.h"
#include "interop/VorbisComments.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct TLoopProblem {
  std::string Engine;  // who is affected: "SDL_mixer", "RPG Maker", "vgmstream", "ZMusic", or "all"
  std::string What;
  std::string Fix;
};

// The problems of the loop tags in Header (a plain Ogg Vorbis stream of Frames frames at Rate) for
// Target's engines (All: every one). The loop meant is the one the tags give read leniently
// (ReadLoopTags); an engine that finds none, or another, is a problem.
std::vector<TLoopProblem> CheckLoopTags(const TCommentHeader& Header, int64_t Rate, int64_t Frames,
                                        TTagTarget Target);

// Where the audio packets of an Ogg Opus stream (its first link) end, in frames after the
// pre-skip as libopusfile counts them, rising; the last one clipped to the stream's end. A reader
// that decodes packet by packet gets its audio in these steps. Nothing when the bytes hold no Opus
// stream. Channels gets the stream's channel count where given.
std::optional<std::vector<int64_t>> OpusPacketEnds(std::span<const uint8_t> Ogg, int* Channels = nullptr);

// SDL_mixer 2 (the generic target) looks for an Opus loop's end only after each packet it decodes
// and then cuts the overshoot counted in bytes instead of frames: a loop that ends inside a packet
// stops early on every pass. The problem, with how many frames early, where End (frames after the
// pre-skip) is neither a packet's end nor the stream's (Frames).
std::optional<TLoopProblem> CheckOpusLoopEnd(std::span<const uint8_t> Ogg, int64_t End, int64_t Frames);
