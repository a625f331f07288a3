// zantrope-cli render: the offline twin of the sound output, a set length or in loops, into an
// audio file.
#include "cli/Commands.h"

#include "interop/LoopRender.h"

#include <filesystem>
#include <iostream>

int RunRender(const RenderOptions& Options) {
  if (!LoadDecoder()) return 1;
  CatchInterrupts();
  int status = 0;
  for (const auto& [input, output] : Options.Jobs) {
    if (Interrupted) break;
    TOggData data(kRingSize);
    if (!LoadInput(data, input)) {
      status = 1;
      continue;
    }
    for (const auto& [index, entry] : Options.Entries) data.LoopData[index] = entry;
    try {
      std::error_code ec;
      if (std::filesystem::equivalent(input, output, ec))
        throw std::runtime_error(output + ": is the input itself; write the render elsewhere");
      std::string note;
      TConsoleJob job("rendering " + output);
      if (!RenderToFile(data.OggBytes(), data.LoopData, Options.Render, output, job.Control(), &note)) break;
      if (!note.empty()) std::cerr << "zantrope-cli: " << input << ": " << note << "\n";
    } catch (const std::exception& e) {
      // Messages about the output name it already; the rest are about playing the input.
      const std::string what = e.what();
      const bool aboutOutput = what.rfind("cannot ", 0) == 0 || what.rfind(output, 0) == 0;
      std::cerr << "zantrope-cli: " << (aboutOutput ? "" : "cannot play " + input + ": ") << what << "\n";
      status = 1;
    }
  }
  if (Interrupted) {
    std::cerr << "zantrope-cli: interrupted; nothing more written\n";
    return 1;
  }
  return status;
}
