// Which loop entry an export carries and why an entry cannot jump, as values: the window and the
// command line each make their own words from them.
#pragma once

#include "engine/LoopTable.h"

#include <cstdint>
#include <optional>

enum class TEntryFault {
  None,            // it can jump
  CountNeverJumps, // a count of 0, or below -1
  NotNumbers,      // a time that is not finite
  BeforeStream,    // it begins before the stream
  Backwards,       // it begins at or after its end
  PastStreamEnd,   // it ends past the stream's end
};

// Why Entry can never jump in a stream of Frames frames at Rate.
TEntryFault EntryFault(const TLoopEntry& Entry, int64_t Rate, int64_t Frames);

struct TEntryChoice {
  std::optional<int> Entry;  // the entry to export
  // When there is none: the requested entry, else the first entry in use (-1 when none is), and
  // why it cannot jump. A requested entry outside the table has Fault None.
  int Culprit = -1;
  TEntryFault Fault = TEntryFault::None;
  bool Requested = false;
};

// Requested when given and able to jump, else the first entry with count -1 that can jump, else
// the first that can jump.
TEntryChoice ChooseEntry(const TLoopTable& Table, std::optional<int> Requested, int64_t Rate, int64_t Frames);
