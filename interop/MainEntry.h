// Which loop entry an export carries: the one asked for, else the first endless one, else the first
// that can jump at all.
#pragma once

#include "engine/OggDataLib.h"

#include <optional>
#include <string>

// Why Entry can never jump in a stream of Frames frames at Rate, as a phrase ("its count 0 never
// jumps"); empty when it can.
std::string WhyEntryNeverJumps(const TLoopEntry& Entry, int64_t Rate, int64_t Frames);

// The entry to export from Table: Requested when given and able to jump, else the first with
// count -1 that can jump, else the first that can jump. Nothing when none can; Why then says why,
// naming the entry.
std::optional<int> ChooseMainEntry(const TLoopTable& Table, std::optional<int> Requested,
                                   int64_t Rate, int64_t Frames, std::string& Why);
