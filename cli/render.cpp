// zantrope-cli render: the offline twin of the sound output, a set length or in loops, into an
// audio file.
#include "cli/Commands.h"

#include "interop/LoopRender.h"
#include "platform/OutputFiles.h"

#include <iostream>

int RunRender(const RenderOptions& Options) {
  if (!LoadDecoder()) return 1;
  CatchInterruptsWhileWriting();
  int status = 0;
  size_t done = 0;
  for (const auto& [input, output] : Options.Jobs) {
    if (Interrupted) break;
    BeginOutputJob();
    if (!CheckOutputOf(input, output)) {
      status = 1;
      ++done;
      continue;
    }
    TOggData data(kRingSize);
    if (!LoadInput(data, input)) {
      status = 1;
      ++done;
      continue;
    }
    for (const auto& [index, entry] : Options.Entries) data.LoopData[index] = entry;
    try {
      std::string note;
      TConsoleJob job("rendering " + output);
      if (!RenderToFile(data.OggBytes(), data.LoopData, Options.Render, output, job.Control(), &note)) break;
      if (!note.empty()) std::cerr << "zantrope-cli: " << input << ": " << note << "\n";
    } catch (const std::exception& e) {
      // Messages about the output name it already; the rest are about playing the input.
      const std::string what = e.what();
      const bool aboutOutput = what.find("\"" + output + "\"") != std::string::npos || what.rfind(output, 0) == 0;
      std::cerr << "zantrope-cli: " << (aboutOutput ? "" : "cannot play " + input + ": ") << what << "\n";
      status = 1;
    }
    ++done;
  }
  return BatchStatus(status, done < Options.Jobs.size());
}
