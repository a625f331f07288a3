// The player's loop table: each entry read and written atomically, so that the window may hand a
// document's table over while the fill reads it.
#include "engine/OggDataLib.h"

void TOggData::SetLoopEntry(int Index, const TLoopEntry& Entry) {
  if (Index < 0 || Index >= kLoopEntryCount) return;
  TLoopEntry& e = LoopData[Index];
  std::atomic_ref<float>(e.BeginTime).store(Entry.BeginTime, std::memory_order_relaxed);
  std::atomic_ref<float>(e.EndTime).store(Entry.EndTime, std::memory_order_relaxed);
  std::atomic_ref<int32_t>(e.LoopCount).store(Entry.LoopCount, std::memory_order_relaxed);
}

TLoopEntry TOggData::GetLoopEntry(int Index) {
  if (Index < 0 || Index >= kLoopEntryCount) return {};
  TLoopEntry& e = LoopData[Index];
  return {std::atomic_ref<float>(e.BeginTime).load(std::memory_order_relaxed),
          std::atomic_ref<float>(e.EndTime).load(std::memory_order_relaxed),
          std::atomic_ref<int32_t>(e.LoopCount).load(std::memory_order_relaxed)};
}

TLoopTable TOggData::LoopTable() {
  TLoopTable table{};
  for (int i = 0; i < kLoopEntryCount; ++i) table[i] = GetLoopEntry(i);
  return table;
}

void TOggData::TakeLoopTable(const TLoopTable& Table) {
  for (int i = 0; i < kLoopEntryCount; ++i) SetLoopEntry(i, Table[i]);
}
