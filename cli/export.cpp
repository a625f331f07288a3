// zantrope-cli export: a file whose metadata carries the loop, written without re-encoding: only
// the comment header (Ogg Vorbis, Ogg Opus), the comment block (FLAC) or the `smpl` chunk (WAV)
// changes.
#include "cli/Commands.h"

#include "document/LoopDocument.h"
#include "platform/Errors.h"
#include "platform/OutputFiles.h"
#include "session/Operations.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>

namespace {

// One export; nothing when cancelled. Throws EError with the reason. With OwnExtension, Output
// takes the extension of the format the input's bytes hold: the input's own where it names that
// format, else the format's first.
TJobFinished ExportOne(const std::string& Input, std::string Output, const TExportArgs& Args) {
  if (!Args.OwnExtension) CheckOutput(Output, Args.InPlace ? std::vector<std::string>{} : std::vector<std::string>{Input});
  TLoopDocument document;
  if (!document.Open(Input)) throw EError(TErrorKind::NoFile, Input, "no such file", Input + ": no such file");
  const TSong& song = *document.Song();
  if (Args.OwnExtension) {
    const std::string ext = NamedBy(song.Format, Input) ? ExtensionOf(Input) : FormatInfo(song.Format).Extensions.front();
    Output = std::filesystem::path(Output).replace_extension(ext).string();
    CheckOutput(Output, {Input});
  }
  if (Args.InPlace && song.StoredTable) {
    const std::string why = "it is a Quorvane file; --in-place rewrites loop tags only (export it to OUT.ogg)";
    throw EError(TErrorKind::Refused, Input, why, Input + ": " + why);
  }
  TLoopsExport request;
  request.Entry = Args.Entry;
  request.Target = *TagTargetByName(Args.Target);
  request.Output = Output;
  request.MayReplaceInput = Args.InPlace;
  request.DecodedWavForOtherFormats = !Args.InPlace;
  TConsoleJob job("writing " + Output);
  return ExportLoops(song, document.Table(), request, job.Control());
}

}  // namespace

int RunExport(const TExportArgs& Options) {
  if (!LoadDecoder()) return 1;
  const std::optional<TTagTarget> target = TagTargetByName(Options.Target);
  if (!target) {
    std::cerr << "zantrope-cli: --target " << Options.Target << ": not one of " << kTagTargetNames << "\n";
    return 2;
  }
  return RunWritingBatch(Options.Jobs, [&](const std::string& input, const std::string& output) {
    try {
      return ExportOne(input, output, Options) ? TJobOutcome::Done : TJobOutcome::Cancelled;
    } catch (const std::exception& e) {
      ReportError(input, e);
      return TJobOutcome::Failed;
    }
  });
}

TCommand AddExportCommand(CLI::App& App) {
  struct TOptions {
    TExportArgs Export;
    std::vector<std::string> Args;
    std::string OutDir, Format;
    int Entry = 0;
    CLI::Option* EntryOpt = nullptr;
  };
  auto o = std::make_shared<TOptions>();
  CLI::App* cmd = App.add_subcommand("export", "Write a file whose metadata carries the loop, in the input's format "
                                               "(loop tags, WAV loop points; no re-encoding)");
  cmd->add_option("FILES", o->Args, "IN OUT (a Quorvane file gives OUT.ogg; OUT.wav from another format: WAV with "
                                    "loop points), or inputs with --out-dir or --in-place")->required();
  cmd->add_option("--out-dir", o->OutDir, "Write NAME.EXT here for each input (its own format; a Quorvane file gives NAME.ogg)");
  cmd->add_option("--format", o->Format, "With --out-dir: ogg or wav (default: each input's own format)")
      ->check(CLI::IsMember({"ogg", "wav"}));
  cmd->add_flag("--in-place", o->Export.InPlace, "Rewrite each input's own loop metadata (not for Quorvane files)")
      ->excludes("--out-dir");
  o->EntryOpt = cmd->add_option("--entry", o->Entry,
                                "Loop entry to export (0-15; default: the first endless one, else the first that can jump)")
                    ->check(CLI::Range(0, 15));
  cmd->add_option("--target", o->Export.Target, "Whose tags to write: generic, rpgmaker, vgmstream, zmusic or all");
  return {cmd, [o] {
            if (*o->EntryOpt) o->Export.Entry = o->Entry;
            if (o->Export.InPlace) {
              for (const auto& input : o->Args) o->Export.Jobs.emplace_back(input, input);
              return RunExport(o->Export);
            }
            if (!PairInputsWithOutputs("export", o->Args, o->OutDir, "." + (o->Format.empty() ? "ogg" : o->Format),
                                       o->Export.Jobs))
              return 2;
            // Without --format each output is named for what its input's bytes hold.
            o->Export.OwnExtension = !o->OutDir.empty() && o->Format.empty();
            return RunExport(o->Export);
          }};
}
