// zantrope-cli split: intro, loop and outro WAV files cut at a loop entry's exact frames.
#include "cli/Commands.h"

#include "cli/Outputs.h"
#include "interop/SplitLoop.h"
#include "platform/OutputFiles.h"
#include "session/Operations.h"

#include <CLI/CLI.hpp>
#include <iostream>

int RunSplit(const TSplitArgs& Options) {
  if (!LoadDecoder()) return 1;
  return RunWritingBatch(Options.Jobs, [&](const std::string& input, const std::string& prefix) {
    const TSplitFiles names = SplitFileNames(prefix);
    bool usable = true;
    for (const auto& name : {names.Intro, names.Loop, names.Outro}) usable = usable && CheckOutputOf(input, name);
    TLoopDocument document;
    if (!usable || !LoadInput(document, input)) return TJobOutcome::Failed;
    try {
      TConsoleJob job("splitting " + input);
      const std::optional<TSplit> split = Split(*document.Song(), document.Table(), Options.Entry, prefix, job.Control());
      if (!split) return TJobOutcome::Cancelled;
      SayWrote(Options.Quiet, names.Intro, std::to_string(split->Span.Landing) + " frames");
      SayWrote(Options.Quiet, names.Loop, std::to_string(split->Span.Jump - split->Span.Landing) + " frames");
      SayWrote(Options.Quiet, names.Outro, std::to_string(split->Frames - split->Span.Jump) + " frames");
      return TJobOutcome::Done;
    } catch (const std::exception& e) {
      ReportError(input, e);
      return TJobOutcome::Failed;
    }
  });
}

TCommand AddSplitCommand(CLI::App& App) {
  struct TOptions {
    TSplitArgs Split;
    std::vector<std::string> Args;
    std::string OutDir;
    int Entry = 0;
    CLI::Option* EntryOpt = nullptr;
  };
  auto o = std::make_shared<TOptions>();
  CLI::App* cmd = App.add_subcommand(
      "split", "Write PREFIX-intro.wav, PREFIX-loop.wav and PREFIX-outro.wav cut at a loop entry's frames");
  cmd->add_option("FILES", o->Args, "IN PREFIX, or inputs with --out-dir")->required();
  cmd->add_option("--out-dir", o->OutDir, "Write NAME-intro.wav, NAME-loop.wav, NAME-outro.wav here");
  o->EntryOpt = cmd->add_option("--entry", o->Entry,
                                "Loop entry to cut at (0-15; default: the first endless one, else the first that can jump)")
                    ->check(CLI::Range(0, 15));
  cmd->add_flag("--quiet", o->Split.Quiet, "No \"wrote\" line for each file written");
  return {cmd, [o] {
            if (*o->EntryOpt) o->Split.Entry = o->Entry;
            // A prefix stands for its three files: none may be another's, or an input.
            TOutputNaming naming("");
            naming.Files = [](const std::string& Prefix) {
              const TSplitFiles names = SplitFileNames(Prefix);
              return std::vector<std::string>{names.Intro, names.Loop, names.Outro};
            };
            if (!PairInputsWithOutputs("split", o->Args, o->OutDir, naming, o->Split.Jobs)) return 2;
            return RunSplit(o->Split);
          }};
}
