// zantrope-cli export: a plain Ogg Vorbis file whose loop tags carry one loop entry, written
// without re-encoding: only the comment header changes.
#include "cli/Commands.h"

#include "document/LoopDocument.h"
#include "interop/AudioFileWriter.h"
#include "interop/LoopedWav.h"
#include "interop/TagExport.h"
#include "platform/Errors.h"
#include "platform/OutputFiles.h"
#include "platform/ReplaceFile.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <stdexcept>

namespace {

// One export; nothing when cancelled. Throws std::runtime_error with the reason.
TJobFinished ExportOne(const std::string& Input, const std::string& Output, std::optional<int> Entry,
                       TTagTarget Target) {
  CheckOutput(Output, {Input});
  TLoopDocument document;
  if (!document.Open(Input)) throw EError(TErrorKind::NoFile, Input, "no such file", Input + ": no such file");
  const TSong& song = *document.Song();
  if (AudioFormatForPath(Output) == TAudioFormat::Wav) {
    TConsoleJob job("writing " + Output);
    if (!ExportLoopedWav(song, document.Table(), Entry, Output, job.Control())) return std::nullopt;
    return TJobDone{};
  }
  // Tags go in without re-encoding: only an Ogg Vorbis stream takes them so.
  if (song.Format != TSongFormat::Vorbis) {
    const std::string why = std::string("it is ") + SongFormatName(song.Format) +
                            "; loop tags are written into Ogg Vorbis only (OUT.wav writes WAV loop points)";
    throw EError(TErrorKind::Refused, Input, why, Input + ": " + why);
  }
  const TTaggedStream tagged = TagStream(song.Ogg(), document.Table(), song.Info.Rate, song.Info.Frames, Entry, Target);
  ReplaceFile(Output, {{tagged.Ogg.data(), tagged.Ogg.size()}});
  return TJobDone{};
}

}  // namespace

int RunExport(const ExportOptions& Options) {
  if (!LoadDecoder()) return 1;
  const std::optional<TTagTarget> target = TagTargetByName(Options.Target);
  if (!target) {
    std::cerr << "zantrope-cli: --target " << Options.Target << ": not one of " << kTagTargetNames << "\n";
    return 2;
  }
  return RunWritingBatch(Options.Jobs, [&](const std::string& input, const std::string& output) {
    try {
      return ExportOne(input, output, Options.Entry, *target) ? TJobOutcome::Done : TJobOutcome::Cancelled;
    } catch (const std::exception& e) {
      ReportError(input, e);
      return TJobOutcome::Failed;
    }
  });
}

TCommand AddExportCommand(CLI::App& App) {
  struct TOptions {
    ExportOptions Export;
    std::vector<std::string> Args;
    std::string OutDir, Format = "ogg";
    int Entry = 0;
    CLI::Option* EntryOpt = nullptr;
  };
  auto o = std::make_shared<TOptions>();
  CLI::App* cmd = App.add_subcommand("export", "Write a plain Ogg Vorbis file whose loop tags carry one loop entry (no re-encoding)");
  cmd->add_option("FILES", o->Args, "IN.qv OUT.ogg (or OUT.wav: WAV with loop points), or inputs with --out-dir")->required();
  cmd->add_option("--out-dir", o->OutDir, "Write NAME.ogg (or NAME.wav) here for each input");
  cmd->add_option("--format", o->Format, "With --out-dir: ogg (default) or wav")->check(CLI::IsMember({"ogg", "wav"}));
  o->EntryOpt = cmd->add_option("--entry", o->Entry,
                                "Loop entry to export (0-15; default: the first endless one, else the first that can jump)")
                    ->check(CLI::Range(0, 15));
  cmd->add_option("--target", o->Export.Target, "Whose tags to write: generic, rpgmaker, vgmstream, zmusic or all");
  return {cmd, [o] {
            if (*o->EntryOpt) o->Export.Entry = o->Entry;
            if (!PairInputsWithOutputs("export", o->Args, o->OutDir, "." + o->Format, o->Export.Jobs)) return 2;
            return RunExport(o->Export);
          }};
}
