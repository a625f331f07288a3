// zantrope-cli export: a plain Ogg Vorbis file whose loop tags carry one loop entry, written
// without re-encoding: only the comment header changes.
#include "cli/Commands.h"

#include "engine/OggDataLib.h"
#include "interop/AudioFileWriter.h"
#include "interop/LoopedWav.h"
#include "interop/TagExport.h"
#include "platform/OutputFiles.h"
#include "platform/ReplaceFile.h"

#include <iostream>
#include <stdexcept>

namespace {

// One export; false when cancelled. Throws std::runtime_error with the reason.
bool ExportOne(const std::string& Input, const std::string& Output, std::optional<int> Entry,
               TTagTarget Target) {
  CheckOutput(Output, {Input});
  TOggData data(kRingSize);
  if (!data.LoadFromFile(Input)) throw std::runtime_error(Input + ": no such file");
  const std::span<const uint8_t> loaded = data.OggBytes();
  if (AudioFormatForPath(Output) == TAudioFormat::Wav) {
    TConsoleJob job("writing " + Output);
    return ExportLoopedWav(loaded, data.LoopData, Entry, Output, job.Control());
  }
  const TTaggedStream tagged = TagStream(Bytes(loaded.begin(), loaded.end()), data.LoopData, data.Rate,
                                         data.TotalBytes / 4, Entry, Target);
  ReplaceFile(Output, {{tagged.Ogg.data(), tagged.Ogg.size()}});
  return true;
}

}  // namespace

int RunExport(const ExportOptions& Options) {
  if (!LoadDecoder()) return 1;
  const std::optional<TTagTarget> target = TagTargetByName(Options.Target);
  if (!target) {
    std::cerr << "zantrope-cli: --target " << Options.Target << ": not one of " << kTagTargetNames << "\n";
    return 2;
  }
  CatchInterruptsWhileWriting();
  int status = 0;
  size_t done = 0;
  for (const auto& [input, output] : Options.Jobs) {
    if (Interrupted) break;
    BeginOutputJob();
    try {
      if (!ExportOne(input, output, Options.Entry, *target)) break;
    } catch (const std::exception& e) {
      const std::string what = e.what();
      std::cerr << "zantrope-cli: " << (what.rfind(input, 0) == 0 || what.find(output) != std::string::npos ? "" : input + ": ")
                << what << "\n";
      status = 1;
    }
    ++done;
  }
  return BatchStatus(status, done < Options.Jobs.size());
}
