// zantrope-cli play: plays a file through the engine and the sound output, wired as the editor
// wires them, with a one-line progress display.
#include "cli/Commands.h"

#include "engine/OggDataLib.h"
#include "output/SoundOutput.h"
#include "sound/vexa.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <thread>
#include <unistd.h>

int RunPlay(const TPlayArgs& Options) {
  if (!LoadDecoder()) return 1;
  TOggData data(kRingSize);
  if (!LoadInput(data, Options.Input)) return 1;
  for (const auto& [index, entry] : Options.Entries) data.LoopData[index] = entry;

  VexaModuleStartup();
  // The editor's options: a failed sound call ends the program. (Raising instead would also end
  // the notification thread at its first log line.)
  auto* vexa = new TVexa(nullptr);
  int status = 0;
  try {
    vexa->SetDebugOption(TVexaDebugOption{dsoHaltOnError});
    vexa->Loaded();
    if (!vexa->Initialized()) {
      std::cerr << "zantrope-cli: no sound device could be opened\n";
      delete vexa;
      return 1;
    }
    data.Play(true);
    auto* output = new TSoundOutput(*vexa, data);

    CatchInterrupts();
    // Halves handed out: the first refill fills the half played after the first half second.
    const int64_t halves = Options.Seconds ? static_cast<int64_t>(std::ceil(*Options.Seconds * 2)) + 2 : -1;
    const bool tty = ::isatty(2);
    while (!Interrupted && (halves < 0 || output->Refills() < halves)) {
      if (tty)
        std::fprintf(stderr, "\rplaying %8.2f s   decoder at %8.2f s   L %3.0f%%   R %3.0f%% ",
                     data.GetPlayTime(), data.GetPosition(), data.GetLevel(0) * 100.0,
                     data.GetLevel(1) * 100.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(tty ? 100 : 10));
    }
    if (tty) std::fprintf(stderr, "\n");
    delete output;  // before the engine, which the refill uses
    delete vexa;
  } catch (const std::exception& e) {
    std::cerr << "zantrope-cli: " << e.what() << "\n";
    status = 1;
  }
  VexaModuleShutdown();
  return status;
}

TCommand AddPlayCommand(CLI::App& App) {
  struct TOptions {
    TPlayArgs Play;
    std::vector<std::string> Entries;
    double Seconds = 0;
    CLI::Option* SecondsOpt = nullptr;
  };
  auto o = std::make_shared<TOptions>();
  CLI::App* cmd = App.add_subcommand("play", "Play FILE with its loops through the sound device, as the editor does");
  cmd->add_option("FILE", o->Play.Input, "Ogg Vorbis, Quorvane, WAV, FLAC, Ogg Opus or MP3 file")->required();
  o->SecondsOpt = cmd->add_option("--seconds", o->Seconds, "Seconds to play (default: until Ctrl+C)")
                      ->check(CLI::Range(0.0, 86400.0));
  AddEntryOption(cmd, o->Entries);
  return {cmd, [o] {
            if (!TakeSeconds(o->SecondsOpt, o->Seconds, o->Play.Seconds)) return kExitUsage;
            for (const auto& e : o->Entries) o->Play.Entries.push_back(ParseEntry(e));
            return RunPlay(o->Play);
          }};
}
