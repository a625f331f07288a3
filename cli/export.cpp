// zantrope-cli export: a file whose metadata carries the loop, written without re-encoding: only
// the comment header (Ogg Vorbis, Ogg Opus), the comment block (FLAC) or the `smpl` chunk (WAV)
// changes.
#include "cli/Commands.h"

#include "cli/EngineReport.h"
#include "cli/Outputs.h"
#include "document/LoopDocument.h"
#include "engine/AudioSource.h"
#include "platform/Errors.h"
#include "platform/OutputFiles.h"
#include "session/Operations.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace {

// The format a file's bytes hold, told from its start (all of it behind an ID3v2 tag, whose length
// it is not worth parsing twice); nothing when it cannot be read.
std::optional<TFormat> SniffFile(const std::string& Path) {
  std::ifstream file(Path, std::ios::binary);
  std::vector<uint8_t> head(64 * 1024);
  file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  if (file.bad() || file.gcount() <= 0) return std::nullopt;
  head.resize(static_cast<size_t>(file.gcount()));
  if (head.size() >= 3 && std::equal(head.begin(), head.begin() + 3, "ID3") && !file.eof()) {
    const std::vector<uint8_t> rest{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    head.insert(head.end(), rest.begin(), rest.end());
  }
  return SniffSongFormat(head);
}

// The extension an input's output takes without --format: the input's own where it names the
// format the input's bytes hold, else that format's first (a Quorvane file gives .ogg). An input
// that cannot be read keeps its own (its job fails).
std::string OwnExtensionOf(const std::string& Input) {
  const std::optional<TFormat> format = SniffFile(Input);
  if (!format) return std::filesystem::path(Input).extension().string();
  return "." + (NamedBy(*format, Input) ? ExtensionOf(Input) : std::string(FormatInfo(*format).Extensions.front()));
}

// One export; nothing when cancelled. Throws EError with the reason.
std::optional<TLoopsWritten> ExportOne(const std::string& Input, const std::string& Output, const TExportArgs& Args) {
  CheckOutput(Output, Args.InPlace ? std::vector<std::string>{} : std::vector<std::string>{Input});
  TLoopDocument document;
  if (!document.Open(Input)) throw EError(TErrorKind::NoFile, Input, "no such file", Input + ": no such file");
  const TSong& song = *document.Song();
  if (Args.InPlace && song.StoredTable) {
    const std::string why = "it is a Quorvane file; --in-place rewrites loop tags only (export it to OUT.ogg)";
    throw EError(TErrorKind::Refused, Input, why, Input + ": " + why);
  }
  TLoopsExport request;
  request.Entry = Args.Entry;
  if (Args.Loop) request.Loop = ParseLoopFrames(*Args.Loop, song.Info.Rate);
  request.Target = ExportTargetByName(Args.Target)->Tags;
  request.Output = Output;
  request.MayReplaceInput = Args.InPlace;
  request.DecodedWavForOtherFormats = !Args.InPlace;
  TConsoleJob job("writing " + Output);
  return ExportLoops(song, document.Table(), request, job.Control());
}

// One export for an engine; nothing when cancelled. Throws EError with the reason.
std::optional<TEngineWritten> ExportEngineOne(const std::string& Input, const std::string& Output, TEngine Engine,
                                              const TExportArgs& Args) {
  TLoopDocument document;
  if (!document.Open(Input)) throw EError(TErrorKind::NoFile, Input, "no such file", Input + ": no such file");
  const TSong& song = *document.Song();
  TEngineExport request;
  request.Engine = Engine;
  request.Entry = Args.Entry;
  if (Args.Loop) request.Loop = ParseLoopFrames(*Args.Loop, song.Info.Rate);
  request.Output = EngineOutput(Engine, Output);
  TConsoleJob job("writing " + request.Output);
  return ExportForEngine(song, document.Table(), request, job.Control());
}

}  // namespace

int RunExport(const TExportArgs& Options) {
  if (!LoadDecoder()) return 1;
  const std::optional<TExportTarget> target = ExportTargetByName(Options.Target);
  if (!target) {
    std::cerr << "zantrope-cli: --target " << Options.Target << ": not one of " << ExportTargetNames() << "\n";
    return 2;
  }
  if (target->Engine && Options.InPlace) {
    std::cerr << "zantrope-cli: --target " << Options.Target << " writes new files: not with --in-place\n";
    return 2;
  }
  return RunWritingBatch(Options.Jobs, [&](const std::string& input, const std::string& output) {
    try {
      if (target->Engine) {
        const std::optional<TEngineWritten> written = ExportEngineOne(input, output, *target->Engine, Options);
        if (!written) return TJobOutcome::Cancelled;
        SayEngineWritten(Options.Quiet, output, *written);
        return TJobOutcome::Done;
      }
      const std::optional<TLoopsWritten> written = ExportOne(input, output, Options);
      if (!written) return TJobOutcome::Cancelled;
      SayWrote(Options.Quiet, output, LoopsWrittenText(*written));
      return TJobOutcome::Done;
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
    std::string OutDir, Format, Loop;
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
  CLI::Option* loopOpt =
      cmd->add_option("--loop", o->Loop, "Instead of an entry: the loop B:E in the input's frames (or seconds with a "
                                         "decimal point)")
          ->excludes(o->EntryOpt);
  cmd->add_option("--target", o->Export.Target,
                  "Whose tags to write, or an engine's files (OUT and the file beside it; for unity, love, defold, "
                  "bevy and monogame OUT is the prefix of split files and their code): generic, rpgmaker, vgmstream, "
                  "zmusic, all, godot, web, renpy, gamemaker, unity, love, defold, bevy, monogame, fmod, wwise or openal");
  cmd->add_flag("--quiet", o->Export.Quiet, "No \"wrote\" line for each file written");
  return {cmd, [o, loopOpt] {
            if (*o->EntryOpt) o->Export.Entry = o->Entry;
            if (*loopOpt) o->Export.Loop = o->Loop;
            if (o->Export.InPlace) {
              for (const auto& input : o->Args) o->Export.Jobs.emplace_back(input, input);
              return RunExport(o->Export);
            }
            TOutputNaming naming("." + (o->Format.empty() ? std::string("ogg") : o->Format));
            // Without --format each output is named for what its input's bytes hold.
            if (o->Format.empty()) naming.ExtensionFor = OwnExtensionOf;
            if (!PairInputsWithOutputs("export", o->Args, o->OutDir, naming, o->Export.Jobs)) return 2;
            return RunExport(o->Export);
          }};
}
