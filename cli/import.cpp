// zantrope-cli import: the loop of a file's loop tags put into a Quorvane file's loop table.
#include "cli/Commands.h"

#include "engine/LoopFrames.h"
#include "document/LoopDocument.h"
#include "interop/LoopTags.h"
#include "interop/MainEntry.h"
#include "platform/OutputFiles.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

namespace {

// One import; false with the reason on stderr.
bool ImportOne(const std::string& Input, const std::string& Output, int Entry, int32_t Count) {
  if (!CheckOutputOf(Input, Output)) return false;
  TLoopDocument document;
  if (!LoadInput(document, Input)) return false;
  const TSongInfo& info = document.Song()->Info;
  const TTaggedLoop loop = ReadLoopTags(info.Comments, info.Rate);
  if (!loop.Found) {
    std::cerr << "zantrope-cli: " << Input << ": no loop in its tags";
    for (const auto& p : loop.Problems) std::cerr << "; " << p;
    std::cerr << "\n";
    return false;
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
  // Only the entry asked for: a Quorvane input's own table goes.
  if (document.Song()->StoredTable) std::cerr << "zantrope-cli: " << Input << ": its own loop table is replaced\n";
  TLoopTable table{};
  table[static_cast<size_t>(Entry)] = {begin, end, Count};
  document.EditTable(table);
  const auto [landing, jump] = document.Span(Entry);
  if (landing != loop.Start || jump != loop.End)
    std::cerr << "zantrope-cli: " << Output << ": a single-precision time cannot name every frame "
              << "this far into the stream; the loop plays frames " << landing << " to " << jump
              << " instead of " << loop.Start << " to " << loop.End << "\n";
  try {
    document.Save(Output);
  } catch (const std::exception& e) {
    ReportError(Output, e);
    return false;
  }
  return true;
}

}  // namespace

int RunImport(const TImportArgs& Options) {
  if (!LoadDecoder()) return 1;
  return RunWritingBatch(Options.Jobs, [&](const std::string& input, const std::string& output) {
    return ImportOne(input, output, Options.Entry, Options.Count) ? TJobOutcome::Done : TJobOutcome::Failed;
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
  cmd->add_option("FILES", o->Args, "IN.ogg OUT.qv, or inputs with --out-dir")->required();
  cmd->add_option("--out-dir", o->OutDir, "Write NAME.qv here for each input");
  cmd->add_option("--entry", o->Import.Entry, "Loop entry to fill (0-15)")->check(CLI::Range(0, 15));
  cmd->add_option("--count", o->Import.Count, "Its repeat count (-1: endless)");
  return {cmd, [o] {
            if (!PairInputsWithOutputs("import", o->Args, o->OutDir, ".qv", o->Import.Jobs)) return 2;
            return RunImport(o->Import);
          }};
}
