// The command line's words for the loop entry an export carries.
#include "interop/MainEntry.h"

#include "interop/EntryChoice.h"

std::string WhyEntryNeverJumps(const TLoopEntry& Entry, int64_t Rate, int64_t Frames) {
  switch (EntryFault(Entry, Rate, Frames)) {
    case TEntryFault::None: return "";
    case TEntryFault::CountNeverJumps: return "its count " + std::to_string(Entry.LoopCount) + " never jumps";
    case TEntryFault::NotNumbers: return "its times are not numbers";
    case TEntryFault::BeforeStream: return "it begins before the stream";
    case TEntryFault::Backwards: return "it begins at or after its end";
    case TEntryFault::PastStreamEnd: return "it ends past the stream's end (frame " + std::to_string(Frames) + ")";
  }
  return "";
}

std::optional<int> ChooseMainEntry(const TLoopTable& Table, std::optional<int> Requested,
                                   int64_t Rate, int64_t Frames, std::string& Why) {
  const TEntryChoice choice = ChooseEntry(Table, Requested, Rate, Frames);
  if (choice.Entry) return choice.Entry;
  const std::string entry = "entry " + std::to_string(choice.Culprit);
  if (choice.Requested)
    Why = choice.Fault == TEntryFault::None ? "there is no " + entry
                                            : entry + " can never jump: " + WhyEntryNeverJumps(Table[choice.Culprit], Rate, Frames);
  else
    Why = "no loop entry can jump" +
          (choice.Culprit >= 0 ? " (" + entry + ": " + WhyEntryNeverJumps(Table[choice.Culprit], Rate, Frames) + ")" : "");
  return std::nullopt;
}
