// Choosing the loop entry an export carries.
#include "interop/EntryChoice.h"

#include "engine/LoopFrames.h"

#include <cmath>

TEntryFault EntryFault(const TLoopEntry& Entry, int64_t Rate, int64_t Frames) {
  const float B = Entry.BeginTime, E = Entry.EndTime;
  if (Entry.LoopCount == 0 || Entry.LoopCount < -1) return TEntryFault::CountNeverJumps;
  if (!std::isfinite(B) || !std::isfinite(E)) return TEntryFault::NotNumbers;
  if (B < 0) return TEntryFault::BeforeStream;
  const int64_t landing = LoopLandingFrame(B, Rate), jump = LoopJumpFrame(E, Rate);
  if (landing >= jump) return TEntryFault::Backwards;
  // The decoder reaches frame Frames at the stream's end at the latest.
  if (jump > Frames) return TEntryFault::PastStreamEnd;
  return TEntryFault::None;
}

TEntryChoice ChooseEntry(const TLoopTable& Table, std::optional<int> Requested, int64_t Rate, int64_t Frames) {
  TEntryChoice choice;
  if (Requested) {
    choice.Requested = true;
    choice.Culprit = *Requested;
    if (*Requested < 0 || *Requested >= kLoopEntryCount) return choice;
    choice.Fault = EntryFault(Table[*Requested], Rate, Frames);
    if (choice.Fault == TEntryFault::None) choice.Entry = *Requested;
    return choice;
  }
  for (int i = 0; i < kLoopEntryCount; ++i)
    if (Table[i].LoopCount == -1 && EntryFault(Table[i], Rate, Frames) == TEntryFault::None) {
      choice.Entry = i;
      return choice;
    }
  for (int i = 0; i < kLoopEntryCount; ++i)
    if (EntryFault(Table[i], Rate, Frames) == TEntryFault::None) {
      choice.Entry = i;
      return choice;
    }
  for (int i = 0; i < kLoopEntryCount; ++i)
    if (Table[i].LoopCount != 0 || Table[i].EndTime != 0) {
      choice.Culprit = i;
      choice.Fault = EntryFault(Table[i], Rate, Frames);
      break;
    }
  return choice;
}
