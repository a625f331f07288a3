// Which loop entry an export carries: the one asked for, else the first endless one, else the first
// that can jump at all.
#pragma once

#include "engine/LoopFrames.h"
#include "engine/OggDataLib.h"
#include "platform/Errors.h"
#include "platform/WhyNot.h"

#include <optional>
#include <string>

// The frames Entry jumps between in a stream of Frames frames at Rate; when it can never jump, why,
// as a phrase ("its count 0 never jumps").
TOrWhyNot<TLoopSpan> EntryJumps(const TLoopEntry& Entry, int64_t Rate, int64_t Frames);

// The entry to export from Table: Requested when given and able to jump, else the first with
// count -1 that can jump, else the first that can jump. When none can, why, naming the entry.
TOrWhyNot<int> ChooseMainEntry(const TLoopTable& Table, std::optional<int> Requested, int64_t Rate, int64_t Frames);

// Table with Loop, frames of a stream of Frames frames at Rate, in entry 0 (its count kept where it
// repeats, else -1: endless): a loop given as frames instead of an entry. Throws EError (BadValue,
// its what() naming Path): a loop outside the stream (LoopOutsideStream, Value the stream's frames),
// or frames the table's single-precision times cannot name that far in (LoopTimesInexact).
TLoopTable WithGivenLoop(TLoopTable Table, TLoopSpan Loop, int64_t Rate, int64_t Frames, const std::string& Path);

// Why ChooseMainEntry finds no entry, as the error an export raises: Refused, what() its why;
// Reason EntryCannotJump for an entry asked for, else NoEntryJumps, with the entry concerned.
EError NoMainEntry(const TLoopTable& Table, std::optional<int> Requested, int64_t Rate, int64_t Frames);
