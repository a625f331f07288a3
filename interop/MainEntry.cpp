// Choosing the loop entry an export carries.
#include "interop/MainEntry.h"

#include <cmath>

TOrWhyNot<TLoopSpan> EntryJumps(const TLoopEntry& Entry, int64_t Rate, int64_t Frames) {
  const float B = Entry.BeginTime, E = Entry.EndTime;
  if (Entry.LoopCount == 0 || Entry.LoopCount < -1)
    return TWhyNot{"its count " + std::to_string(Entry.LoopCount) + " never jumps"};
  if (!std::isfinite(B) || !std::isfinite(E)) return TWhyNot{"its times are not numbers"};
  if (B < 0) return TWhyNot{"it begins before the stream"};
  const TLoopSpan span = SpanOf(Entry, Rate);
  if (span.Landing >= span.Jump) return TWhyNot{"it begins at or after its end"};
  // The decoder reaches frame Frames at the stream's end at the latest.
  if (span.Jump > Frames) return TWhyNot{"it ends past the stream's end (frame " + std::to_string(Frames) + ")"};
  return span;
}

TOrWhyNot<int> ChooseMainEntry(const TLoopTable& Table, std::optional<int> Requested, int64_t Rate, int64_t Frames) {
  if (Requested) {
    const int i = *Requested;
    if (i < 0 || i >= kLoopEntryCount) return TWhyNot{"there is no entry " + std::to_string(i)};
    const TOrWhyNot<TLoopSpan> jumps = EntryJumps(Table[i], Rate, Frames);
    if (jumps) return i;
    return TWhyNot{"entry " + std::to_string(i) + " can never jump: " + jumps.Why()};
  }
  for (int i = 0; i < kLoopEntryCount; ++i)
    if (Table[i].LoopCount == -1 && EntryJumps(Table[i], Rate, Frames)) return i;
  for (int i = 0; i < kLoopEntryCount; ++i)
    if (EntryJumps(Table[i], Rate, Frames)) return i;
  std::string why = "no loop entry can jump";
  for (int i = 0; i < kLoopEntryCount; ++i)
    if (Table[i].LoopCount != 0 || Table[i].EndTime != 0) {
      why += " (entry " + std::to_string(i) + ": " + EntryJumps(Table[i], Rate, Frames).Why() + ")";
      break;
    }
  return TWhyNot{why};
}
