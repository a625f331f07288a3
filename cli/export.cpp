// zantrope-cli export: a plain Ogg Vorbis file whose loop tags carry one loop entry, written
// without re-encoding: only the comment header changes.
#include "cli/Commands.h"

#include "engine/OggDataLib.h"
#include "interop/AudioFileWriter.h"
#include "interop/LoopedWav.h"
#include "interop/TagExport.h"
#include "platform/ReplaceFile.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace {

// One export; throws std::runtime_error with the reason.
void ExportOne(const std::string& Input, const std::string& Output, std::optional<int> Entry,
               TTagTarget Target) {
  std::error_code ec;
  if (std::filesystem::equivalent(Input, Output, ec))
    throw std::runtime_error(Output + ": is the input itself; write the tagged file elsewhere");

  TOggData data(kRingSize);
  if (!data.LoadFromFile(Input)) throw std::runtime_error(Input + ": no such file");
  const std::span<const uint8_t> loaded = data.OggBytes();
  if (AudioFormatForPath(Output) == TAudioFormat::Wav) {
    TConsoleJob job("writing " + Output);
    ExportLoopedWav(loaded, data.LoopData, Entry, Output, job.Control());
    return;
  }
  const TTaggedStream tagged = TagStream(Bytes(loaded.begin(), loaded.end()), data.LoopData, data.Rate,
                                         data.TotalBytes / 4, Entry, Target);
  ReplaceFile(Output, {{tagged.Ogg.data(), tagged.Ogg.size()}});
}

}  // namespace

int RunExport(const ExportOptions& Options) {
  if (!LoadDecoder()) return 1;
  const std::optional<TTagTarget> target = TagTargetByName(Options.Target);
  if (!target) {
    std::cerr << "zantrope-cli: --target " << Options.Target << ": not one of " << kTagTargetNames << "\n";
    return 2;
  }
  CatchInterrupts();
  int status = 0;
  for (const auto& [input, output] : Options.Jobs) {
    if (Interrupted) break;
    try {
      ExportOne(input, output, Options.Entry, *target);
    } catch (const std::exception& e) {
      const std::string what = e.what();
      std::cerr << "zantrope-cli: " << (what.rfind(input, 0) == 0 || what.rfind(output, 0) == 0 ? "" : input + ": ")
                << what << "\n";
      status = 1;
    }
  }
  if (Interrupted) {
    std::cerr << "zantrope-cli: interrupted; nothing more written\n";
    return 1;
  }
  return status;
}
