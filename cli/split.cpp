// zantrope-cli split: intro, loop and outro WAV files cut at a loop entry's exact frames.
#include "cli/Commands.h"

#include "interop/SplitLoop.h"

#include <iostream>

int RunSplit(const SplitOptions& Options) {
  if (!LoadDecoder()) return 1;
  CatchInterrupts();
  int status = 0;
  for (const auto& [input, prefix] : Options.Jobs) {
    if (Interrupted) break;
    TOggData data(kRingSize);
    if (!LoadInput(data, input)) {
      status = 1;
      continue;
    }
    try {
      TConsoleJob job("splitting " + input);
      SplitLoop(data.OggBytes(), data.LoopData, Options.Entry, prefix, job.Control());
    } catch (const std::exception& e) {
      std::cerr << "zantrope-cli: " << input << ": " << e.what() << "\n";
      status = 1;
    }
  }
  if (Interrupted) {
    std::cerr << "zantrope-cli: interrupted; nothing more written\n";
    return 1;
  }
  return status;
}
