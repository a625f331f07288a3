// zantrope-cli tags: the loop that a file's Vorbis comments describe.
#include "cli/Commands.h"

#include "cli/Printing.h"
#include "interop/LoopTags.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

namespace {

// Both operands are converted before dividing, as integer division would drop the fraction: 66150
// frames at 44100 Hz give 1.5, not 1.
double Seconds(int64_t Frames, int64_t Rate) { return static_cast<double>(Frames) / static_cast<double>(Rate); }

void PrintText(const std::string& File, const TTaggedLoop& Loop, int64_t Rate) {
  std::printf("%s\n", File.c_str());
  if (Loop.Found) {
    std::printf("  loop:     start %lld (%.3f s), end %lld (%.3f s), length %lld samples\n",
                static_cast<long long>(Loop.Start), Seconds(Loop.Start, Rate),
                static_cast<long long>(Loop.End), Seconds(Loop.End, Rate),
                static_cast<long long>(Loop.End - Loop.Start));
    std::printf("  from:     %s, %s\n", Printable(Loop.Used[0]).c_str(), Printable(Loop.Used[1]).c_str());
  } else {
    std::printf("  loop:     none\n");
  }
  // Problems quote the comments they are about, control bytes escaped.
  for (const auto& p : Loop.Problems) std::printf("  problem:  %s\n", Printable(p).c_str());
}

nlohmann::json Json(const std::string& File, const TTaggedLoop& Loop, int64_t Rate) {
  // Stays JSON null when no loop was found, so the "loop" key is present either way.
  nlohmann::json loop = nullptr;
  if (Loop.Found)
    loop = {{"start", Loop.Start},
            {"end", Loop.End},
            {"length", Loop.End - Loop.Start},
            {"start_seconds", Seconds(Loop.Start, Rate)},
            {"end_seconds", Seconds(Loop.End, Rate)},
            {"tags", Loop.Used}};
  return {{"file", File}, {"rate", Rate}, {"loop", loop}, {"problems", Loop.Problems}};
}

}  // namespace

int RunTags(const std::vector<std::string>& Files, bool AsJson) {
  if (!LoadDecoder()) return 1;
  int status = 0;
  nlohmann::json all = nlohmann::json::array();
  bool first = true;
  for (const auto& file : Files) {
    TLoopDocument document;
    TInputFailure failure;
    if (!LoadInput(document, file, &failure)) {
      if (AsJson) all.push_back(FailedInputJson(file, failure));
      status = 1;
      continue;
    }
    const TSongInfo& info = document.Song()->Info;
    const TTaggedLoop loop = ReadLoopTags(info.Comments, info.Rate);
    if (AsJson) {
      all.push_back(Json(file, loop, info.Rate));
    } else {
      if (!first) std::printf("\n");
      PrintText(file, loop, info.Rate);
    }
    first = false;
  }
  if (AsJson) std::cout << all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  std::fflush(stdout);
  return status;
}

TCommand AddTagsCommand(CLI::App& App) {
  struct TOptions {
    std::vector<std::string> Files;
    bool Json = false;
  };
  auto o = std::make_shared<TOptions>();
  CLI::App* cmd = App.add_subcommand("tags", "Show the loop that each file's loop tags (LOOPSTART, LOOPLENGTH, LOOPEND) describe");
  cmd->add_option("FILE", o->Files, "Ogg Vorbis, Quorvane, FLAC, Ogg Opus or MP3 files (Vorbis comments, ID3v2 TXXX frames)")->required();
  cmd->add_flag("--json", o->Json, "Print JSON");
  return {cmd, [o] { return RunTags(o->Files, o->Json); }};
}
