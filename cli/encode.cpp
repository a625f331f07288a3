// zantrope-cli encode: a master of any format encoded into Ogg Vorbis, Ogg Opus or a Quorvane
// file with its loop on the same musical frames, the seam scored before and after.
#include "cli/Commands.h"

#include "cli/EngineReport.h"
#include "cli/Printing.h"
#include "cli/SeamReport.h"
#include "document/LoopDocument.h"
#include "platform/Errors.h"
#include "platform/OutputFiles.h"
#include "session/Operations.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

// What one encode wrote: the encoded file, or an engine's files made from it.
struct TEncoded {
  TEncodeResult Job;
  std::optional<TEngineWritten> Engine;
};

// One encode; nothing when cancelled. Throws with the reason; nothing is written then.
std::optional<TEncoded> EncodeOne(const std::string& Input, const std::string& Output, const TEncodeArgs& Options,
                                  const TExportTarget& Target) {
  // The name and the target are refused before the master is read.
  if (Target.Engine) {
    CheckEncodeForEngine(*Target.Engine, Output, Input);
  } else {
    EncodeFormatOf(Output);
    CheckOutput(Output, {Input});
  }
  TLoopDocument document;
  if (!document.Open(Input)) throw EError(TErrorKind::NoFile, Input, "no such file", Input + ": no such file");
  const TSong& song = *document.Song();
  TEncodeOptions options;
  options.Entry = Options.Entry;
  if (Options.Loop) options.Loop = ParseLoopFrames(*Options.Loop, song.Info.Rate);
  options.Quality = Options.Quality;
  options.Target = Target.Tags;
  TConsoleJob job("encoding " + Output);
  if (Target.Engine) {
    std::optional<TEngineEncodeResult> r =
        EncodeForEngine(song, document.Table(), options, *Target.Engine, Output, job.Control());
    if (!r) return std::nullopt;
    return TEncoded{std::move(r->Encode), std::move(r->Written)};
  }
  std::optional<TEncodeResult> r = EncodeLoop(song, document.Table(), options, Output, job.Control());
  if (!r) return std::nullopt;
  return TEncoded{std::move(*r), std::nullopt};
}

std::string Frames(TLoopSpan Loop) { return std::to_string(Loop.Landing) + ":" + std::to_string(Loop.Jump); }

void PrintText(const std::string& Input, const std::string& Output, const TEncodeResult& Job) {
  const TEncodedLoop& e = Job.Encoded;
  std::cout << Input << " -> " << Output << ": " << FormatName(e.Format) << ", " << e.Rate << " Hz\n";
  std::cout << "  loop " << (e.Entry >= 0 ? "(entry " + std::to_string(e.Entry) + ") " : std::string()) << Frames(e.MasterLoop);
  if (e.Rate != e.MasterRate)
    std::cout << " at " << e.MasterRate << " Hz -> " << Frames(e.Loop) << " at " << e.Rate
              << " Hz (frames x " << e.Rate << " / " << e.MasterRate << ", rounded)";
  std::cout << "\n";
  if (!e.Tags.empty()) {
    std::cout << "  tags:";
    for (const std::string& t : e.Tags) std::cout << " " << t;
    std::cout << "\n";
  }
  std::cout << "  master seam:  " << SeamScoreText(Job.Seam.Before) << "\n";
  std::cout << "  encoded seam: " << SeamScoreText(Job.Seam.After) << "\n";
  if (!Job.Seam.Worse.empty()) std::cout << "  warning: " << Job.Seam.Worse << "\n";
}

nlohmann::json Json(const std::string& Input, const std::string& Output, const TEncodeResult& Job) {
  const TEncodedLoop& e = Job.Encoded;
  return {{"input", Input},
          {"output", Output},
          {"format", FormatName(e.Format)},
          {"entry", e.Entry >= 0 ? nlohmann::json(e.Entry) : nlohmann::json(nullptr)},
          {"master_rate", e.MasterRate},
          {"rate", e.Rate},
          {"master_loop", {{"begin_frame", e.MasterLoop.Landing}, {"end_frame", e.MasterLoop.Jump}}},
          {"loop", {{"begin_frame", e.Loop.Landing}, {"end_frame", e.Loop.Jump}}},
          {"tags", e.Tags},
          {"master_seam", SeamScoreJson(Job.Seam.Before, e.MasterRate)},
          {"encoded_seam", SeamScoreJson(Job.Seam.After, e.Rate)},
          {"worse", Job.Seam.Worse.empty() ? nlohmann::json(nullptr) : nlohmann::json(Job.Seam.Worse)}};
}

// An engine's files, each with what it holds.
nlohmann::json FilesJson(const TEngineWritten& Written) {
  nlohmann::json files = nlohmann::json::array();
  for (size_t i = 0; i < Written.Files.size(); ++i)
    files.push_back({{"path", Written.Files[i]}, {"holds", EngineFileText(Written, i)}});
  return files;
}

}  // namespace

TLoopSpan ParseLoopFrames(const std::string& Text, int64_t Rate) {
  const size_t colon = Text.find(':');
  if (colon == std::string::npos || Text.find(':', colon + 1) != std::string::npos)
    throw std::invalid_argument("--loop " + Text + ": give B:E, in frames (or seconds with a decimal point)");
  auto point = [&](const std::string& Part) -> int64_t {
    size_t used = 0;
    try {
      if (Part.find('.') == std::string::npos) {
        const long long v = std::stoll(Part, &used);
        if (used == Part.size()) return v;
      } else {
        const double s = std::stod(Part, &used);
        if (used == Part.size() && std::isfinite(s) && std::fabs(s) < 1e9) return std::llround(s * static_cast<double>(Rate));
      }
    } catch (const std::exception&) {
    }
    throw std::invalid_argument("--loop " + Text + ": \"" + Part + "\" is no frame number or time in seconds");
  };
  return {point(Text.substr(0, colon)), point(Text.substr(colon + 1))};
}

int RunEncode(const TEncodeArgs& Options) {
  if (!LoadDecoder()) return 1;
  const std::optional<TExportTarget> target = ExportTargetByName(Options.Target);
  if (!target) {
    std::cerr << "zantrope-cli: --target " << Options.Target << ": not one of " << ExportTargetNames() << "\n";
    return kExitUsage;
  }
  nlohmann::json all = nlohmann::json::array();
  const int status = RunWritingBatch(Options.Jobs, [&](const std::string& input, const std::string& output) {
    try {
      const std::optional<TEncoded> done = EncodeOne(input, output, Options, *target);
      if (!done) return TJobOutcome::Cancelled;
      const TEncodeResult& job = done->Job;
      if (Options.Json) {
        all.push_back(Json(input, output, job));
        if (done->Engine) {
          all.back()["target"] = Options.Target;
          all.back()["files"] = FilesJson(*done->Engine);
        }
      } else if (!Options.Quiet) {
        PrintText(input, output, job);
      }
      if (done->Engine) SayEngineWritten(Options.Quiet || Options.Json, output, *done->Engine);
      if ((Options.Json || Options.Quiet) && !job.Seam.Worse.empty()) std::cerr << "zantrope-cli: " << output << ": warning: " << job.Seam.Worse << "\n";
      return TJobOutcome::Done;
    } catch (const std::exception& e) {
      ReportError(input, e);
      if (Options.Json) {
        // Every master has its place in the array: a failed one with the reason.
        nlohmann::json failed = FailedInputJson(input, DescribeFailure(input, e));
        failed["output"] = output;
        all.push_back(failed);
      }
      return TJobOutcome::Failed;
    }
  });
  if (Options.Json) std::cout << all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  return status;
}

namespace {

// The audio files in Folder, by name; other files are left out.
std::vector<std::string> MastersIn(const std::string& Folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(Folder))
    if (entry.is_regular_file() && IsAudioName(entry.path().string())) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TCommand AddEncodeCommand(CLI::App& App) {
  struct TOptions {
    TEncodeArgs Encode;
    std::vector<std::string> Args;
    std::string OutDir, Format = "ogg", Loop;
    int Entry = 0;
    CLI::Option *EntryOpt = nullptr, *LoopOpt = nullptr;
  };
  auto o = std::make_shared<TOptions>();
  CLI::App* cmd = App.add_subcommand("encode", "Encode a master (WAV, FLAC, Opus, MP3, Ogg) into Ogg Vorbis, Ogg Opus or a "
                                               "Quorvane file with its loop, and score the seam before and after");
  cmd->add_option("FILES", o->Args, "MASTER OUT.{ogg,opus,qv}, or masters and folders of them with --out-dir")->required();
  cmd->add_option("--out-dir", o->OutDir, "Write NAME.EXT here for each master (folders: each audio file in them)");
  cmd->add_option("--format", o->Format, "With --out-dir: ogg, opus or qv (default ogg)")
      ->check(CLI::IsMember(FormatKeys(TWrite::Encoded)));
  o->EntryOpt = cmd->add_option("--entry", o->Entry,
                                "Loop entry to carry (0-15; default: the first endless one, else the first that can jump)")
                    ->check(CLI::Range(0, 15));
  o->LoopOpt = cmd->add_option("--loop", o->Loop, "The loop B:E in the master's frames (or seconds with a decimal point)")
                   ->excludes(o->EntryOpt);
  cmd->add_option("--quality", o->Encode.Quality, "0-1 (default 0.5; Opus: 32 + 96 x Q kbit/s per channel)")
      ->check(CLI::Range(0.0, 1.0));
  cmd->add_option("--target", o->Encode.Target,
                  "Whose tags to write, or an engine's files from the encoded audio, as export --target writes them "
                  "(for unity, love, defold, bevy and monogame OUT is the prefix of split files and their code): "
                  "generic, rpgmaker, vgmstream, zmusic, all, godot, web, renpy, gamemaker, unity, love, defold, bevy, "
                  "monogame, fmod, wwise or openal");
  cmd->add_flag("--json", o->Encode.Json, "Print JSON");
  cmd->add_flag("--quiet", o->Encode.Quiet, "No report on standard output (a worse seam is still warned of)");
  return {cmd, [o] {
            if (*o->EntryOpt) o->Encode.Entry = o->Entry;
            if (*o->LoopOpt) {
              // Its form is checked before any master is read (seconds become frames per master).
              try {
                ParseLoopFrames(o->Loop, 1);
              } catch (const std::invalid_argument& e) {
                std::cerr << "zantrope-cli: " << e.what() << "\n";
                return kExitUsage;
              }
              o->Encode.Loop = o->Loop;
            }
            std::vector<std::string> inputs;
            for (const std::string& arg : o->Args) {
              std::error_code ec;
              if (!o->OutDir.empty() && std::filesystem::is_directory(arg, ec)) {
                const std::vector<std::string> found = MastersIn(arg);
                if (found.empty()) std::cerr << "zantrope-cli: " << arg << ": no audio files in this folder\n";
                inputs.insert(inputs.end(), found.begin(), found.end());
              } else {
                inputs.push_back(arg);
              }
            }
            if (!o->OutDir.empty() && inputs.empty()) return 2;
            TOutputNaming naming(ExtensionForKey(o->Format));
            // An engine's files stand for each output, so that no two masters write one of them.
            if (const std::optional<TExportTarget> target = ExportTargetByName(o->Encode.Target); target && target->Engine)
              naming.Files = [engine = *target->Engine](const std::string& Output) {
                return EngineFiles(engine, EngineOutput(engine, Output));
              };
            if (!PairInputsWithOutputs("encode", inputs, o->OutDir, naming, o->Encode.Jobs)) return 2;
            return RunEncode(o->Encode);
          }};
}
