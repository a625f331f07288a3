// Checking a file the way an engine plays it: what it does with the file's loop, and with the file
// written beside it for the engine.
#pragma once

#include "engine/LoopFrames.h"
#include "engine/Song.h"
#include "interop/EngineTargets.h"
#include "interop/LoopCheck.h"

#include <optional>
#include <string>
#include <vector>

struct TEngineCheck {
  TFormat Format = TFormat::Vorbis;
  int Rate = 0;
  int64_t Frames = 0;
  std::optional<TLoopSpan> Loop;         // the loop the file's loop tags give, where they give one
  std::vector<TSampleLoop> SampleLoops;  // a WAV's `smpl` loops
  std::string BesideName;                // the engine's file beside it (BesidePath), as named to the user
  std::optional<std::string> Beside;     // its text, where there is one
};

// What Engine does with the file's loop that is not the loop meant, and what to do instead.
std::vector<TLoopProblem> CheckForEngine(TEngine Engine, const TEngineCheck& File);
