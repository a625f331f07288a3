// zantrope-cli split: intro, loop and outro WAV files cut at a loop entry's exact frames.
#include "cli/Commands.h"

#include "interop/SplitLoop.h"
#include "platform/OutputFiles.h"

#include <iostream>

int RunSplit(const SplitOptions& Options) {
  if (!LoadDecoder()) return 1;
  CatchInterruptsWhileWriting();
  int status = 0;
  size_t done = 0;
  for (const auto& [input, prefix] : Options.Jobs) {
    if (Interrupted) break;
    BeginOutputJob();
    const TSplitFiles names = SplitFileNames(prefix);
    bool usable = true;
    for (const auto& name : {names.Intro, names.Loop, names.Outro}) usable = usable && CheckOutputOf(input, name);
    TOggData data(kRingSize);
    if (!usable || !LoadInput(data, input)) {
      status = 1;
      ++done;
      continue;
    }
    try {
      TConsoleJob job("splitting " + input);
      if (!SplitLoop(data.OggBytes(), data.LoopData, Options.Entry, prefix, job.Control())) break;
    } catch (const std::exception& e) {
      std::cerr << "zantrope-cli: " << input << ": " << e.what() << "\n";
      status = 1;
    }
    ++done;
  }
  return BatchStatus(status, done < Options.Jobs.size());
}
