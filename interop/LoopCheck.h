// Checking loop tags the way each engine reads them: what would make one ignore or misplay the
// loop, and what to do about it.
#pragma once

#include "interop/LoopTags.h"
#include "interop/VorbisComments.h"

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
