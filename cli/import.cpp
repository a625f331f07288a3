// zantrope-cli import: the loop of a file's loop tags put into a loop table entry, written as a
// Quorvane file or into the file's own format, as the output's name says.
#include "cli/Commands.h"

#include "analysis/PointRepair.h"
#include "cli/Outputs.h"
#include "cli/RepairReport.h"
#include "engine/FrameReader.h"
#include "engine/LoopFrames.h"
#include "document/LoopDocument.h"
#include "interop/LoopTags.h"
#include "interop/MainEntry.h"
#include "platform/OutputFiles.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

namespace {

// The seam the tags' loop rounds, where they are written coarser than a sample (or Snap asks
// even of samples) and it reads other than clean.
std::optional<TPointRepair> RepairOf(const TSong& Song, const TTaggedLoop& Loop, bool Snap) {
  if (!Snap && Loop.StartPrecision.Exact() && Loop.EndPrecision.Exact()) return std::nullopt;
  TFrameReader reader(Song);
  return RepairPoints(reader, {Loop.Start, Loop.End}, Loop.StartPrecision, Loop.EndPrecision);
}

// One import; false with the reason on stderr.
bool ImportOne(const std::string& Input, const std::string& Output, const TImportArgs& Options) {
  if (!CheckOutputOf(Input, Output)) return false;
  TLoopDocument document;
  if (!LoadInput(document, Input)) return false;
  if (!CheckTableOutput(*document.Song(), Output)) return false;
  const TSongInfo& info = document.Song()->Info;
  TTaggedLoop loop = ReadLoopTags(info.Comments, info.Rate);
  if (!loop.Found) {
    std::cerr << "zantrope-cli: " << Input << ": no loop in its tags";
    for (const auto& p : loop.Problems) std::cerr << "; " << p;
    std::cerr << "\n";
    return false;
  }
  std::optional<TPointRepair> repair;
  try {
    repair = RepairOf(*document.Song(), loop, Options.Snap);
  } catch (const std::exception& e) {
    // Only --snap needs the audio; without it a search that cannot decode offers nothing.
    if (Options.Snap) {
      ReportError(Input, e);
      return false;
    }
  }
  if (repair && !Options.Snap)
    std::cerr << "zantrope-cli: " << Input << ": the tags' loop is "
              << RepairText(*repair, loop.StartPrecision, loop.EndPrecision, info.Rate) << "; import --snap takes it\n";
  if (Options.Snap && !Options.Quiet) {
    // What --snap changed, one line per entry written.
    if (repair)
      std::printf("%s: entry %d: %s\n", Input.c_str(), Options.Entry,
                  RepairText(*repair, loop.StartPrecision, loop.EndPrecision, info.Rate).c_str());
    else
      std::printf("%s: entry %d: kept as the tags give it (nothing within their precision reads cleaner)\n",
                  Input.c_str(), Options.Entry);
  }
  if (repair && Options.Snap) {
    loop.Start = repair->Repaired.Landing;
    loop.End = repair->Repaired.Jump;
  }
  // A loop that can never play is no import: its end past the stream, or a begin that the table's
  // single-precision seconds round onto or past its end.
  const int64_t frames = info.Frames;
  if (loop.End > frames) {
    std::cerr << "zantrope-cli: " << Input << ": the tags' loop ends at sample " << loop.End
              << ", past the stream's end (sample " << frames << "); nothing written\n";
    return false;
  }
  const float begin = LoopBeginTimeFor(loop.Start, info.Rate);
  const float end = LoopEndTimeFor(loop.End, info.Rate);
  if (const TOrWhyNot<TLoopSpan> jumps = EntryJumps({begin, end, -1}, info.Rate, frames); !jumps) {
    std::cerr << "zantrope-cli: " << Input << ": the tags' loop (samples " << loop.Start << " to " << loop.End
              << ") cannot play from a loop table: " << jumps.Why() << " once its samples become seconds; nothing written\n";
    return false;
  }
  // Only the entry asked for: a Quorvane input's own table goes, into a Quorvane file.
  if (document.Song()->StoredTable && TableOutputFor(*document.Song(), Output) == TTableOutput::Quorvane)
    std::cerr << "zantrope-cli: " << Input << ": its own loop table is replaced\n";
  TLoopTable table{};
  table[static_cast<size_t>(Options.Entry)] = {begin, end, Options.Count};
  document.EditTable(table);
  const auto [landing, jump] = document.Span(Options.Entry);
  if (landing != loop.Start || jump != loop.End)
    std::cerr << "zantrope-cli: " << Output << ": a single-precision time cannot name every frame "
              << "this far into the stream; the loop plays frames " << landing << " to " << jump
              << " instead of " << loop.Start << " to " << loop.End << "\n";
  TTableWrite request;
  request.Output = Output;
  request.Entry = Options.Entry;
  return WriteTableAndSay(*document.Song(), document.Table(), request, {Options.Entry}, Options.Quiet);
}

}  // namespace

int RunImport(const TImportArgs& Options) {
  if (!LoadDecoder()) return 1;
  return RunWritingBatch(Options.Jobs, [&](const std::string& input, const std::string& output) {
    return ImportOne(input, output, Options) ? TJobOutcome::Done : TJobOutcome::Failed;
  });
}

TCommand AddImportCommand(CLI::App& App) {
  struct TOptions {
    TImportArgs Import;
    std::vector<std::string> Args;
    std::string OutDir;
  };
  auto o = std::make_shared<TOptions>();
  CLI::App* cmd = App.add_subcommand("import", "Write a Quorvane file whose loop entry holds the loop of the input's loop tags");
  cmd->add_option("FILES", o->Args, "IN.ogg OUT.qv (or OUT in the input's own format: its loop tags rewritten), "
                                    "or inputs with --out-dir")->required();
  cmd->add_option("--out-dir", o->OutDir, "Write NAME.qv here for each input");
  cmd->add_option("--entry", o->Import.Entry, "Loop entry to fill (0-15)")->check(CLI::Range(0, 15));
  cmd->add_option("--count", o->Import.Count, "Its repeat count (-1: endless)");
  cmd->add_flag("--snap", o->Import.Snap, "Tags written as times (to the second, 10 ms, ...) or a few samples off: take the "
                                          "seam within their precision that reads clean, and say what changed");
  cmd->add_flag("--quiet", o->Import.Quiet, "No \"wrote\" line for each file written");
  return {cmd, [o] {
            if (!PairInputsWithOutputs("import", o->Args, o->OutDir, ".qv", o->Import.Jobs)) return 2;
            return RunImport(o->Import);
          }};
}
