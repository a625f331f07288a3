// The command line's words for the loop entry an export carries.
#include "interop/MainEntry.h"

#include "interop/EntryChoice.h"

namespace {

std::string FaultPhrase(TEntryFault Fault, const TLoopEntry& Entry, int64_t Frames) {
  switch (Fault) {
    case TEntryFault::None: return "";
    case TEntryFault::CountNeverJumps: return "its count " + std::to_string(Entry.LoopCount) + " never jumps";
    case TEntryFault::NotNumbers: return "its times are not numbers";
    case TEntryFault::BeforeStream: return "it begins before the stream";
    case TEntryFault::Backwards: return "it begins at or after its end";
    case TEntryFault::PastStreamEnd: return "it ends past the stream's end (frame " + std::to_string(Frames) + ")";
  }
  return "";
}

}  // namespace

TOrWhyNot<TLoopSpan> EntryJumps(const TLoopEntry& Entry, int64_t Rate, int64_t Frames) {
  const TEntryFault fault = EntryFault(Entry, Rate, Frames);
  if (fault != TEntryFault::None) return TWhyNot{FaultPhrase(fault, Entry, Frames)};
  return SpanOf(Entry, Rate);
}

TOrWhyNot<int> ChooseMainEntry(const TLoopTable& Table, std::optional<int> Requested, int64_t Rate, int64_t Frames) {
  const TEntryChoice choice = ChooseEntry(Table, Requested, Rate, Frames);
  if (choice.Entry) return *choice.Entry;
  const std::string entry = "entry " + std::to_string(choice.Culprit);
  if (choice.Requested) {
    if (choice.Fault == TEntryFault::None) return TWhyNot{"there is no " + entry};
    return TWhyNot{entry + " can never jump: " + FaultPhrase(choice.Fault, Table[choice.Culprit], Frames)};
  }
  return TWhyNot{"no loop entry can jump" +
                 (choice.Culprit >= 0 ? " (" + entry + ": " + FaultPhrase(choice.Fault, Table[choice.Culprit], Frames) + ")"
                                      : std::string())};
}

EError NoMainEntry(const TLoopTable& Table, std::optional<int> Requested, int64_t Rate, int64_t Frames) {
  const TEntryChoice choice = ChooseEntry(Table, Requested, Rate, Frames);
  return Failure(TErrorKind::Refused, choice.Requested ? TErrorReason::EntryCannotJump : TErrorReason::NoEntryJumps,
                 ChooseMainEntry(Table, Requested, Rate, Frames).Why(), {.Entry = choice.Culprit});
}

TLoopTable WithGivenLoop(TLoopTable Table, TLoopSpan Loop, int64_t Rate, int64_t Frames, const std::string& Path) {
  const auto fail = [&](const std::string& Why, TErrorReason Reason, TErrorValues Values) {
    EError error = Failure(TErrorKind::BadValue, Reason, Path.empty() ? Why : Path + ": " + Why, std::move(Values), Path);
    error.Detail = Why;
    return error;
  };
  const std::string frames = std::to_string(Loop.Landing) + ":" + std::to_string(Loop.Jump);
  if (Loop.Landing < 0 || Loop.Jump > Frames || Loop.Jump <= Loop.Landing)
    throw fail("the loop " + frames + " is not a loop inside the stream (frames 0 to " + std::to_string(Frames) + ")",
               TErrorReason::LoopOutsideStream, {.Value = Frames});
  TLoopEntry& entry = Table[0];
  entry = WithLoop(entry, LoopBeginTimeFor(Loop.Landing, Rate), LoopEndTimeFor(Loop.Jump, Rate));
  if (entry.LoopCount <= 0) entry.LoopCount = -1;
  if (SpanOf(entry, Rate) != Loop)
    throw fail("a loop table's times cannot name frames " + frames + " this far into the stream",
               TErrorReason::LoopTimesInexact, {});
  return Table;
}
