// What export and encode say of the files written for a game engine.
#pragma once

#include "session/Operations.h"

#include <string>

// What file I of Written holds: the loop, a split's part, or the engine's numbers.
std::string EngineFileText(const TEngineWritten& Written, size_t I);
// A "wrote" line for each file of Written (nothing when Quiet), then its notes as warnings on
// stderr under Output.
void SayEngineWritten(bool Quiet, const std::string& Output, const TEngineWritten& Written);
