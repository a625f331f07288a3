// The loop table: sixteen entries of begin time, end time and count, as a Quorvane header holds them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

// One loop entry, the same 12 bytes in memory and in a Quorvane header.
struct TLoopEntry {
  float BeginTime;   // seconds to jump back to
  float EndTime;     // seconds at which the jump happens
  int32_t LoopCount; // -1 endless; n > 0 jumps n times; anything else never jumps
};
static_assert(sizeof(TLoopEntry) == 12, "a loop entry is 12 bytes on disk");

inline constexpr int kLoopEntryCount = 16;

using TLoopTable = std::array<TLoopEntry, kLoopEntryCount>;

// Tables compare bit for bit: a NaN in an entry is still the same table.
inline bool SameTable(const TLoopTable& A, const TLoopTable& B) {
  return std::memcmp(A.data(), B.data(), sizeof A) == 0;
}

// Entry with the loop Begin … End taken into it: a count of 0, which would never jump, becomes
// endless; any other count the user chose stays.
inline TLoopEntry WithLoop(TLoopEntry Entry, float Begin, float End) {
  Entry.BeginTime = Begin;
  Entry.EndTime = End;
  if (Entry.LoopCount == 0) Entry.LoopCount = -1;
  return Entry;
}
