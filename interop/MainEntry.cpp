// Choosing the loop entry an export carries.
#include "interop/MainEntry.h"

#include "engine/LoopFrames.h"

#include <cmath>

// Decides whether a loop entry can jump and which one an export takes. WhyEntryNeverJumps is the
// single test, its empty string meaning yes, and ChooseMainEntry applies it to the requested entry
// or down the table. Why is written only when nothing is chosen.
std::string WhyEntryNeverJumps(const TLoopEntry& Entry, int64_t Rate, int64_t Frames) {
  const float B = Entry.BeginTime, E = Entry.EndTime;
  if (Entry.LoopCount == 0 || Entry.LoopCount < -1)
    return "its count " + std::to_string(Entry.LoopCount) + " never jumps";
  // Must precede the comparisons: B < 0 is false for NaN and would let it through.
  if (!std::isfinite(B) || !std::isfinite(E)) return "its times are not numbers";
  if (B < 0) return "it begins before the stream";
  const int64_t landing = LoopLandingFrame(B, Rate), jump = LoopJumpFrame(E, Rate);
  // Compared as frames, so differing times that fall on one frame are refused too.
  if (landing >= jump) return "it begins at or after its end";
  // The decoder reaches frame Frames at the stream's end at the latest.
  if (jump > Frames) return "it ends past the stream's end (frame " + std::to_string(Frames) + ")";
  return "";
}

std::optional<int> ChooseMainEntry(const TLoopTable& Table, std::optional<int> Requested,
                                   int64_t Rate, int64_t Frames, std::string& Why) {
  // A requested entry that fails is an error; no other entry takes its place.
  if (Requested) {
    const int i = *Requested;
    if (i < 0 || i >= kLoopEntryCount) {
      Why = "there is no entry " + std::to_string(i);
      return std::nullopt;
    }
    const std::string why = WhyEntryNeverJumps(Table[i], Rate, Frames);
    if (why.empty()) return i;
    Why = "entry " + std::to_string(i) + " can never jump: " + why;
    return std::nullopt;
  }
  // The separate pass lets a later endless entry win over an earlier counted one.
  for (int i = 0; i < kLoopEntryCount; ++i)
    if (Table[i].LoopCount == -1 && WhyEntryNeverJumps(Table[i], Rate, Frames).empty()) return i;
  for (int i = 0; i < kLoopEntryCount; ++i)
    if (WhyEntryNeverJumps(Table[i], Rate, Frames).empty()) return i;
  Why = "no loop entry can jump";
  for (int i = 0; i < kLoopEntryCount; ++i)
    if (Table[i].LoopCount != 0 || Table[i].EndTime != 0) {
      Why += " (entry " + std::to_string(i) + ": " + WhyEntryNeverJumps(Table[i], Rate, Frames) + ")";
      break;
    }
  return std::nullopt;
}
