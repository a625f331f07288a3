// WAV export with a `smpl` chunk.
#include "interop/LoopedWav.h"

#include "engine/FrameReader.h"
#include "engine/LoopFrames.h"
#include "interop/MainEntry.h"


std::vector<TWavLoop> WavLoopsFor(const TLoopTable& Table, int64_t Rate, int64_t Frames,
                                  std::optional<int> Entry) {
  const TOrWhyNot<int> chosen = ChooseMainEntry(Table, Entry, Rate, Frames);
  if (!chosen) throw NoMainEntry(Table, Entry, Rate, Frames);
  std::vector<TWavLoop> loops;
  for (int i = 0; i < kLoopEntryCount; ++i) {
    if (Entry ? i != *Entry : !EntryJumps(Table[i], Rate, Frames)) continue;
    const TLoopEntry& e = Table[i];
    loops.push_back({LoopLandingFrame(e.BeginTime, Rate), LoopJumpFrame(e.EndTime, Rate),
                     e.LoopCount == -1 ? 0u : static_cast<uint32_t>(e.LoopCount)});
  }
  return loops;
}

std::optional<std::vector<TWavLoop>> ExportLoopedWav(const TSong& Song, const TLoopTable& Table,
                                                     std::optional<int> Entry, const std::string& Output,
                                                     const TJobControl& Control) {
  TFrameReader reader(Song);
  TAudioFileSpec spec;
  spec.Rate = reader.Rate();
  spec.Channels = reader.Channels();
  spec.Loops = WavLoopsFor(Table, reader.Rate(), reader.Frames(), Entry);
  spec.Frames = reader.Frames();
  TAudioFileWriter out(Output, spec);
  if (!CopyDecoded(reader, 0, reader.Frames(), out, Control, 0, reader.Frames())) return std::nullopt;
  out.Commit();
  return spec.Loops;
}
