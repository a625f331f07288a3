// zantrope-cli export: a file whose metadata carries the loop, written without re-encoding: only
// the comment header (Ogg Vorbis, Ogg Opus), the comment block (FLAC) or the `smpl` chunk (WAV)
// changes.
#include "cli/Commands.h"

#include "document/LoopDocument.h"
#include "interop/AudioFileWriter.h"
#include "interop/FormatTagExport.h"
#include "interop/LoopedWav.h"
#include "platform/Errors.h"
#include "platform/OutputFiles.h"
#include "platform/ReplaceFile.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace {

std::string LowerExtension(const std::string& Path) {
  std::string ext = std::filesystem::path(Path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Refuses, by name, an output whose extension names another format than the one written.
void CheckOutputName(const std::string& Input, const TSong& Song, const std::string& Output) {
  const std::string ext = LowerExtension(Output);
  static const std::vector<std::pair<TSongFormat, std::vector<std::string>>> kOwn = {
      {TSongFormat::Vorbis, {".ogg", ".oga"}}, {TSongFormat::Flac, {".flac"}},
      {TSongFormat::Opus, {".opus", ".ogg", ".oga"}}, {TSongFormat::Wav, {".wav"}}, {TSongFormat::Mp3, {".mp3"}}};
  bool known = ext == ".qv";
  for (const auto& [format, exts] : kOwn) {
    const bool own = std::find(exts.begin(), exts.end(), ext) != exts.end();
    if (own && format == Song.Format) return;
    known = known || own;
  }
  if (!known) return;
  const std::string why = std::string("it is ") + SongFormatName(Song.Format) + "; export writes " +
                          SongFormatName(Song.Format) + " for it, which " + Output + " does not name" +
                          (Song.Format == TSongFormat::Wav ? "" : " (OUT.wav writes WAV loop points)");
  throw EError(TErrorKind::Refused, Input, why, Input + ": " + why);
}

// One export; nothing when cancelled. Throws std::runtime_error with the reason.
TJobFinished ExportOne(const std::string& Input, const std::string& Output, std::optional<int> Entry,
                       TTagTarget Target, bool InPlace) {
  if (InPlace)
    CheckOutput(Output);
  else
    CheckOutput(Output, {Input});
  TLoopDocument document;
  if (!document.Open(Input)) throw EError(TErrorKind::NoFile, Input, "no such file", Input + ": no such file");
  const TSong& song = *document.Song();
  if (InPlace && song.StoredTable) {
    const std::string why = "it is a Quorvane file; --in-place rewrites loop tags only (export it to OUT.ogg)";
    throw EError(TErrorKind::Refused, Input, why, Input + ": " + why);
  }
  if (!InPlace && song.Format != TSongFormat::Wav && AudioFormatForPath(Output) == TAudioFormat::Wav) {
    TConsoleJob job("writing " + Output);
    if (!ExportLoopedWav(song, document.Table(), Entry, Output, job.Control())) return std::nullopt;
    return TJobDone{};
  }
  CheckOutputName(Input, song, Output);
  const TFormatExport out = WithFormatLoops(song, document.Table(), Entry, Target);
  ReplaceFile(Output, {{out.File.data(), out.File.size()}});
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
      return ExportOne(input, output, Options.Entry, *target, Options.InPlace) ? TJobOutcome::Done : TJobOutcome::Cancelled;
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
            // Without --format each input keeps its own kind of name; a Quorvane file gives .ogg.
            if (!o->OutDir.empty() && o->Format.empty())
              for (auto& [input, output] : o->Export.Jobs) {
                const std::string ext = LowerExtension(input);
                if (ext == ".flac" || ext == ".opus" || ext == ".wav")
                  output = std::filesystem::path(output).replace_extension(ext).string();
              }
            return RunExport(o->Export);
          }};
}
