// zantrope-cli info: stream information and loop table of a song in any format it opens in.
#include "cli/Commands.h"

#include "cli/Printing.h"
#include "document/LoopDocument.h"
#include "interop/FormatLoops.h"
#include "platform/Errors.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>

namespace {

// Decides which entries the text output lists. memcmp reads the whole object, padding included, so
// TLoopEntry must have no padding bytes for this to be reliable.
bool IsSet(const TLoopEntry& E) {
  // Compare bits, so that -0.0 and NaN count as set.
  const TLoopEntry zero{};
  return std::memcmp(&E, &zero, sizeof E) != 0;
}

const char* FormatName(const TSong& Song) { return Song.DataOffset > 0 ? "Quorvane" : FormatName(Song.Format); }

// The JSON name of a song's format: "quorvane", "ogg", "wav", "flac", "opus", "mp3".
const char* FormatKey(const TSong& Song) { return Song.DataOffset > 0 ? "quorvane" : FormatInfo(Song.Format).Key; }

void PrintText(const std::string& File, const TLoopDocument& Doc) {
  const TSong& song = *Doc.Song();
  const TSongInfo& D = song.Info;
  std::printf("%s\n", File.c_str());
  std::printf("  format:   %s\n", FormatName(song));
  std::printf("  rate:     %d Hz\n", D.Rate);
  std::printf("  channels: %d\n", D.Channels);
  std::printf("  length:   %.3f s (%lld samples)\n", static_cast<double>(D.TotalTime),
              static_cast<long long>(D.Frames));
  // What the file holds is shown with its control bytes escaped: a comment cannot drive the terminal.
  std::printf("  vendor:   %s\n", Printable(D.Vendor).c_str());
  if (D.Comments.empty()) std::printf("  comments: none\n");
  for (size_t i = 0; i < D.Comments.size(); ++i)
    std::printf("%s%s\n", i == 0 ? "  comments: " : "            ", Printable(D.Comments[i]).c_str());
  bool any = false;
  for (int i = 0; i < kLoopEntryCount; ++i) {
    const TLoopEntry& e = Doc.Table()[i];
    if (!IsSet(e)) continue;
    if (!any) std::printf("  loops:\n");
    any = true;
    std::printf("    #%-2d begin %.4f s  end %.4f s  count %d%s\n", i,
                static_cast<double>(e.BeginTime), static_cast<double>(e.EndTime), e.LoopCount,
                e.LoopCount == -1 ? " (endless)" : "");
  }
  if (!any) std::printf("  loops:    none\n");
  for (size_t i = 0; i < D.CuePoints.size(); ++i)
    std::printf("%s%lld\n", i == 0 ? "  cues:     " : "            ", static_cast<long long>(D.CuePoints[i]));
  // Loops the file keeps that did not become entries.
  for (const std::string& p : LoopsFromMetadata(song).Problems) std::printf("  passed over: %s\n", Printable(p).c_str());
}

// Non-finite times have no JSON number; they appear as null.
nlohmann::json Json(const std::string& File, const TLoopDocument& Doc) {
  const TSong& song = *Doc.Song();
  const TSongInfo& D = song.Info;
  nlohmann::json loops = nlohmann::json::array();
  for (int i = 0; i < kLoopEntryCount; ++i) {
    const TLoopEntry& e = Doc.Table()[i];
    loops.push_back({{"index", i},
                     {"begin", e.BeginTime},
                     {"end", e.EndTime},
                     {"count", e.LoopCount}});
  }
  return {{"file", File},
          {"format", FormatKey(song)},
          {"rate", D.Rate},
          {"channels", D.Channels},
          {"seconds", D.TotalTime},
          {"samples", D.Frames},
          {"vendor", D.Vendor},
          {"comments", D.Comments},
          {"cues", D.CuePoints},
          {"loops", loops}};
}

}  // namespace

int RunInfo(const std::vector<std::string>& Files, bool AsJson) {
  if (!LoadDecoder()) return 1;
  int status = 0;
  nlohmann::json all = nlohmann::json::array();
  for (const auto& file : Files) {
    // A fresh document per file: a plain Ogg file would otherwise show the previous file's table.
    TLoopDocument data;
    TInputFailure failure;
    if (!LoadInput(data, file, &failure)) {
      if (AsJson) all.push_back(FailedInputJson(file, failure));
      status = 1;
      continue;
    }
    if (AsJson) {
      all.push_back(Json(file, data));
    } else {
      if (&file != &Files.front()) std::printf("\n");
      PrintText(file, data);
    }
  }
  if (AsJson) std::cout << all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  std::fflush(stdout);
  return status;
}

TCommand AddInfoCommand(CLI::App& App) {
  struct TOptions {
    std::vector<std::string> Files;
    bool Json = false;
  };
  auto o = std::make_shared<TOptions>();
  CLI::App* cmd = App.add_subcommand("info", "Show rate, channels, length, vendor, comments and the loop table of each file");
  cmd->add_option("FILE", o->Files, "Ogg Vorbis (.ogg), Quorvane (.qv), WAV, FLAC, Ogg Opus or MP3 files")->required();
  cmd->add_flag("--json", o->Json, "Print JSON, with all sixteen loop entries");
  return {cmd, [o] { return RunInfo(o->Files, o->Json); }};
}
