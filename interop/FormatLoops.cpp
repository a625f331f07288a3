// Loop entries from WAV sampler loops and from the loop tags of FLAC, Opus and MP3.
#include "interop/FormatLoops.h"

#include "engine/LoopFrames.h"
#include "interop/LoopTags.h"
#include "interop/MainEntry.h"

#include <algorithm>
#include <climits>

namespace {

// The entry for frames [Start, End) with Count, or why none can hold them.
TOrWhyNot<TLoopEntry> EntryFor(int64_t Start, int64_t End, int32_t Count, const TSongInfo& Info) {
  if (End > Info.Frames) {
    return TWhyNot{"ends at sample " + std::to_string(End) + ", past the stream's end (sample " +
                   std::to_string(Info.Frames) + ")"};
  }
  const TLoopEntry entry{LoopBeginTimeFor(Start, Info.Rate), LoopEndTimeFor(End, Info.Rate), Count};
  if (const auto jumps = EntryJumps({entry.BeginTime, entry.EndTime, -1}, Info.Rate, Info.Frames); !jumps) {
    return TWhyNot{jumps.Why()};
  }
  return entry;
}

}  // namespace

TFormatLoops LoopsFromMetadata(const TSong& Song) {
  TFormatLoops out;
  const TSongInfo& info = Song.Info;
  if (Song.Format == TFormat::Vorbis || info.Rate <= 0) return out;
  TLoopTable table{};
  int used = 0;
  if (Song.Format == TFormat::Wav) {
    for (size_t i = 0; i < info.SampleLoops.size(); ++i) {
      const TSampleLoop& loop = info.SampleLoops[i];
      const std::string name = "smpl loop " + std::to_string(i + 1);
      if (used == kLoopEntryCount) {
        out.Problems.push_back(name + ": the table holds " + std::to_string(kLoopEntryCount) + " entries");
        continue;
      }
      const int32_t count = loop.Count == 0 ? -1 : static_cast<int32_t>(std::min<uint32_t>(loop.Count, INT32_MAX));
      if (const auto entry = EntryFor(loop.Start, loop.End, count, info)) {
        table[static_cast<size_t>(used++)] = *entry;
      } else {
        out.Problems.push_back(name + " (samples " + std::to_string(loop.Start) + " to " + std::to_string(loop.End) +
                               "): " + entry.Why());
      }
    }
  } else {
    const TTaggedLoop tagged = ReadLoopTags(info.Comments, info.Rate);
    out.Problems = tagged.Problems;
    if (tagged.Found) {
      if (const auto entry = EntryFor(tagged.Start, tagged.End, -1, info)) {
        table[0] = *entry;
        used = 1;
      } else {
        out.Problems.push_back("the loop tags' loop (samples " + std::to_string(tagged.Start) + " to " +
                               std::to_string(tagged.End) + "): " + entry.Why());
      }
    }
  }
  if (used > 0) out.Table = table;
  return out;
}
