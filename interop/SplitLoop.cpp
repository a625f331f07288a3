// Intro, loop and outro files cut at a loop entry's exact frames.
#include "interop/SplitLoop.h"

#include "engine/FrameReader.h"
#include "engine/LoopFrames.h"
#include "interop/AudioFileWriter.h"
#include "interop/MainEntry.h"

#include <memory>
#include <stdexcept>

TSplitFiles SplitFileNames(const std::string& Prefix) {
  return {Prefix + "-intro.wav", Prefix + "-loop.wav", Prefix + "-outro.wav"};
}

std::optional<TSplit> SplitLoop(std::span<const uint8_t> Ogg, const TLoopEntry (&Table)[kLoopEntryCount],
                                std::optional<int> Entry, const std::string& Prefix, const TJobControl& Control) {
  TFrameReader reader(Ogg);
  std::string why;
  const std::optional<int> main = ChooseMainEntry(Table, Entry, reader.Rate(), reader.Frames(), why);
  if (!main) throw std::runtime_error(why);
  TSplit split;
  split.Entry = *main;
  split.Start = LoopLandingFrame(Table[*main].BeginTime, reader.Rate());
  split.End = LoopJumpFrame(Table[*main].EndTime, reader.Rate());
  split.Frames = reader.Frames();

  const TSplitFiles names = SplitFileNames(Prefix);
  TAudioFileSpec spec;
  spec.Rate = reader.Rate();
  spec.Channels = reader.Channels();
  const struct {
    const std::string& Name;
    int64_t From, To;
  } parts[] = {{names.Intro, 0, split.Start}, {names.Loop, split.Start, split.End}, {names.Outro, split.End, split.Frames}};
  std::unique_ptr<TAudioFileWriter> files[3];
  for (int i = 0; i < 3; ++i) files[i] = std::make_unique<TAudioFileWriter>(parts[i].Name, spec);
  for (int i = 0; i < 3; ++i) {
    if (!CopyDecoded(reader, parts[i].From, parts[i].To, *files[i], Control, parts[i].From, split.Frames))
      return std::nullopt;
    files[i]->Finish();
  }
  for (auto& file : files) file->Commit();
  return split;
}
