// zantrope-cli render: the offline twin of the sound output, a set length or in loops, into an
// audio file.
#include "cli/Commands.h"

#include "cli/Outputs.h"
#include "platform/OutputFiles.h"
#include "session/Operations.h"

#include <CLI/CLI.hpp>
#include <iostream>

int RunRender(const TRenderArgs& Options) {
  if (!LoadDecoder()) return 1;
  return RunWritingBatch(Options.Jobs, [&](const std::string& input, const std::string& output) {
    if (!CheckOutputOf(input, output)) return TJobOutcome::Failed;
    // The engine that renders is RenderToFile's own; here the file is only read.
    TLoopDocument document;
    if (!LoadInput(document, input)) return TJobOutcome::Failed;
    for (const auto& [index, entry] : Options.Entries) document.EditEntry(index, entry);
    try {
      TConsoleJob job("rendering " + output);
      const std::optional<TRenderResult> rendered =
          Render(*document.Song(), document.Table(), Options.Render, output, job.Control());
      if (!rendered) return TJobOutcome::Cancelled;
      if (!rendered->Rendered.Note.empty())
        std::cerr << "zantrope-cli: " << input << ": " << rendered->Rendered.Note << "\n";
      SayWrote(Options.Quiet, output, std::to_string(rendered->Rendered.Frames) + " frames");
      return TJobOutcome::Done;
    } catch (const std::exception& e) {
      // Errors about a file name it; the rest are about playing the input.
      ReportError("cannot play " + input, e);
      return TJobOutcome::Failed;
    }
  });
}

TCommand AddRenderCommand(CLI::App& App) {
  struct TOptions {
    TRenderArgs Render;
    std::vector<std::string> Args, Entries;
    std::string OutDir, Format = "wav";
    double Seconds = 0, Loops = 0;
    int EntryIndex = 0;
    bool NoRepeat = false;
    CLI::Option *SecondsOpt = nullptr, *LoopsOpt = nullptr, *EntryIndexOpt = nullptr;
  };
  auto o = std::make_shared<TOptions>();
  CLI::App* cmd = App.add_subcommand("render", "Play INPUT with its loops offline into a 44100 Hz 16-bit stereo audio file");
  cmd->add_option("FILES", o->Args, "IN OUT (.wav, .flac or .ogg), or inputs with --out-dir")->required();
  cmd->add_option("--out-dir", o->OutDir, "Write NAME.FORMAT here for each input");
  cmd->add_option("--format", o->Format, "With --out-dir: wav (default), flac or ogg")->check(CLI::IsMember(FormatKeys(TWrite::Decoded)));
  o->SecondsOpt = cmd->add_option("--seconds", o->Seconds, "Seconds to write (default: the stream's length)")
                      ->check(CLI::Range(0.0, 86400.0));
  AddEntryOption(cmd, o->Entries);
  CLI::Option* noRepeatOpt =
      cmd->add_flag("--no-repeat", o->NoRepeat, "Stop at the end of the stream instead of restarting");
  o->LoopsOpt = cmd->add_option("--loops", o->Loops, "Passes of the main loop entry's loop (a fraction plays part of one)")
                    ->check(CLI::PositiveNumber)
                    ->excludes(o->SecondsOpt)
                    ->excludes(noRepeatOpt);
  CLI::Option* fadeOpt = cmd->add_option("--fade", o->Render.Render.Fade, "Seconds of linear fade after the loops (default 10)")
                             ->check(CLI::Range(0.0, 86400.0))
                             ->needs(o->LoopsOpt);
  CLI::Option* delayOpt = cmd->add_option("--fade-delay", o->Render.Render.FadeDelay,
                                          "Seconds of the loop between the last pass and the fade (default 0)")
                              ->check(CLI::Range(0.0, 86400.0))
                              ->needs(o->LoopsOpt);
  cmd->add_flag("--outro", o->Render.Render.Outro, "After the loops, play on to the stream's end without a fade")
      ->needs(o->LoopsOpt)
      ->excludes(fadeOpt)
      ->excludes(delayOpt);
  o->EntryIndexOpt = cmd->add_option("--entry-index", o->EntryIndex,
                                     "Main loop entry (0-15; default: the first endless one, else the first that can jump)")
                         ->check(CLI::Range(0, 15))
                         ->needs(o->LoopsOpt);
  cmd->add_option("--quality", o->Render.Render.Quality, "Ogg Vorbis quality, 0 to 1 (default 0.5)")->check(CLI::Range(0.0, 1.0));
  cmd->add_flag("--quiet", o->Render.Quiet, "No \"wrote\" line for each file written");
  return {cmd, [o] {
            TRenderArgs& render = o->Render;
            if (!TakeSeconds(o->SecondsOpt, o->Seconds, render.Render.Seconds)) return kExitUsage;
            for (const auto& e : o->Entries) render.Entries.push_back(ParseEntry(e));
            render.Render.Repeat = !o->NoRepeat;
            if (*o->LoopsOpt) render.Render.Loops = o->Loops;
            if (*o->EntryIndexOpt) render.Render.Entry = o->EntryIndex;
            if (!PairInputsWithOutputs("render", o->Args, o->OutDir, ExtensionForKey(o->Format), render.Jobs)) return 2;
            return RunRender(render);
          }};
}
