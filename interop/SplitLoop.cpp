// Intro, loop and outro files cut at a loop entry's exact frames.
#include "interop/SplitLoop.h"

#include "engine/FrameReader.h"
#include "engine/LoopFrames.h"
#include "interop/AudioFileWriter.h"
#include "interop/MainEntry.h"
#include "platform/OutputFiles.h"
#include "platform/ReplaceFile.h"

#include <memory>

TSplitFiles SplitFileNames(const std::string& Prefix) {
  return {Prefix + "-intro.wav", Prefix + "-loop.wav", Prefix + "-outro.wav"};
}

std::optional<TSplit> SplitLoop(const TSong& Song, const TLoopTable& Table,
                                std::optional<int> Entry, const std::string& Prefix, const TJobControl& Control,
                                const std::vector<std::pair<std::string, std::string>>& Beside) {
  TFrameReader reader(Song);
  const TOrWhyNot<int> main = ChooseMainEntry(Table, Entry, reader.Rate(), reader.Frames());
  if (!main) throw NoMainEntry(Table, Entry, reader.Rate(), reader.Frames());
  TSplit split;
  split.Entry = *main;
  split.Span = SpanOf(Table[*main], reader.Rate());
  split.Frames = reader.Frames();

  const TSplitFiles names = SplitFileNames(Prefix);
  // All three checked before any audio is decoded, and moved together: all or none.
  std::vector<std::string> targets{names.Intro, names.Loop, names.Outro};
  for (const auto& [path, text] : Beside) targets.push_back(path);
  TOutputSet set(std::move(targets));
  TAudioFileSpec spec;
  spec.Rate = reader.Rate();
  spec.Channels = reader.Channels();
  spec.MayBeEmpty = true;  // a loop from the first frame has no intro, one to the last no outro
  const struct {
    int64_t From, To;
  } parts[] = {{0, split.Span.Landing}, {split.Span.Landing, split.Span.Jump}, {split.Span.Jump, split.Frames}};
  std::unique_ptr<TAudioFileWriter> files[3];
  for (int i = 0; i < 3; ++i) {
    spec.Frames = parts[i].To - parts[i].From;
    files[i] = std::make_unique<TAudioFileWriter>(set, static_cast<size_t>(i), spec);
  }
  for (int i = 0; i < 3; ++i) {
    if (!CopyDecoded(reader, parts[i].From, parts[i].To, *files[i], Control, parts[i].From, split.Frames))
      return std::nullopt;
    files[i]->Finish();
  }
  for (size_t i = 0; i < Beside.size(); ++i)
    WriteSetFile(set, 3 + i, {reinterpret_cast<const uint8_t*>(Beside[i].second.data()), Beside[i].second.size()});
  set.Commit();
  return split;
}
