// zantrope-cli: command-line companion of the editor.
#include "cli/Commands.h"

#include "decoder/OggWuvorbisLib.h"
#include "engine/StreamLength.h"
#include "platform/Errors.h"
#include "platform/OutputFiles.h"
#include "platform/Paths.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

std::atomic<bool> Interrupted{false};

namespace {

void OnSignal(int) { Interrupted = true; }

// Outside a commit the process ends at once, its temporary files removed: every target is as it
// was. During a commit the signal waits for it, and the command stops after that job.
void OnSignalWhileWriting(int) {
  Interrupted = true;
  if (!AbandonOutputsForSignal()) return;
  static const char message[] = "zantrope-cli: interrupted; the file being written is left as it was\n";
  [[maybe_unused]] const ssize_t w = ::write(2, message, sizeof message - 1);
  ::_exit(kExitInterrupted);
}

void Catch(void (*Handler)(int)) {
  struct sigaction action {};
  action.sa_handler = Handler;
  action.sa_flags = SA_RESTART;  // a signal that only sets the flag interrupts no system call
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

void CatchInterrupts() { Catch(OnSignal); }
void CatchInterruptsWhileWriting() { Catch(OnSignalWhileWriting); }

int BatchStatus(int Status, bool JobsLeft) {
  if (!Interrupted || !JobsLeft) return Status;
  std::cerr << "zantrope-cli: interrupted; the files above are complete, nothing more written\n";
  return kExitInterrupted;
}

bool CheckOutputOf(const std::string& Input, const std::string& Output) {
  try {
    CheckOutput(Output, {Input});
    return true;
  } catch (const EError& e) {
    std::cerr << "zantrope-cli: " << e.what() << "\n";
    return false;
  }
}

TConsoleJob::TConsoleJob(std::string What)
    : FWhat(std::move(What)), FStart(std::chrono::steady_clock::now()), FLast(FStart) {
  FControl.Cancel = &Interrupted;
  FControl.Progress = [this](double Fraction) {
    const auto now = std::chrono::steady_clock::now();
    if (now - FStart < std::chrono::seconds(1) || now - FLast < std::chrono::milliseconds(200)) return;
    std::fprintf(stderr, "\r%s %3.0f%%", FWhat.c_str(), Fraction * 100);
    FLast = now;
    FShown = true;
  };
}

TConsoleJob::~TConsoleJob() {
  if (FShown) std::fprintf(stderr, "\n");
}

bool LoadDecoder() {
  try {
    LoadVorbisFileDLL(ExeDir() + kDecoderModuleName);
    return true;
  } catch (const ERangeError& e) {
    std::cerr << "zantrope-cli: " << e.what() << "\n";
    return false;
  }
}

namespace {

template <class T> T ParseNumber(const std::string& Text, const char* What) {
  T value{};
  const char* end = Text.data() + Text.size();
  const auto [p, ec] = std::from_chars(Text.data(), end, value);
  if (ec != std::errc() || p != end || Text.empty())
    throw std::invalid_argument(std::string("bad ") + What + " \"" + Text + "\"");
  return value;
}

}  // namespace

std::pair<int, TLoopEntry> ParseEntry(const std::string& Text) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t colon; (colon = Text.find(':', from)) != std::string::npos; from = colon + 1)
    parts.push_back(Text.substr(from, colon - from));
  parts.push_back(Text.substr(from));
  if (parts.size() != 4) throw std::invalid_argument("expected I:BEGIN:END:COUNT, got \"" + Text + "\"");
  const int index = ParseNumber<int>(parts[0], "index");
  if (index < 0 || index >= kLoopEntryCount)
    throw std::invalid_argument("entry index " + parts[0] + " is not between 0 and 15");
  // Times are stored as given, as the editor stores them: NaN and negative values included.
  return {index, TLoopEntry{ParseNumber<float>(parts[1], "begin time"),
                            ParseNumber<float>(parts[2], "end time"),
                            ParseNumber<int32_t>(parts[3], "count")}};
}

bool PairInputsWithOutputs(const std::string& Command, const std::vector<std::string>& Args,
                           const std::string& OutDir, const std::string& Extension, TJobs& Jobs) {
  if (OutDir.empty()) {
    if (Args.size() != 2) {
      std::cerr << Command << ": give IN OUT" << Extension << ", or several inputs with --out-dir DIR\n";
      return false;
    }
    Jobs = {{Args[0], Args[1]}};
    return true;
  }
  for (const auto& input : Args)
    Jobs.emplace_back(input, (std::filesystem::path(OutDir) / std::filesystem::path(input).stem()).string() + Extension);
  return true;
}

bool LoadInput(TLoopDocument& Document, const std::string& Path) {
  try {
    if (Document.Open(Path)) {
      const TSongInfo& info = Document.Song()->Info;
      if (info.ClaimedFrames)
        std::cerr << "zantrope-cli: " << Path << ": warning: "
                  << DescribeForgedLength({info.Frames, info.ClaimedFrames, true}, info.Rate) << "\n";
      return true;
    }
    std::cerr << "zantrope-cli: " << Path << ": no such file\n";
  } catch (const std::exception& e) {
    std::cerr << "zantrope-cli: " << Path << ": " << e.what() << "\n";
  }
  return false;
}

bool LoadInput(TOggData& Data, const std::string& Path) {
  try {
    if (Data.LoadFromFile(Path)) {
      const TStreamLength length = CheckStreamLength(Data.OggBytes());
      if (length.Forged) std::cerr << "zantrope-cli: " << Path << ": warning: " << DescribeForgedLength(length, Data.Rate) << "\n";
      return true;
    }
    std::cerr << "zantrope-cli: " << Path << ": no such file\n";
  } catch (const std::exception& e) {
    std::cerr << "zantrope-cli: " << Path << ": " << e.what() << "\n";
  }
  return false;
}

namespace {

void AddEntryOption(CLI::App* Command, std::vector<std::string>& Entries) {
  Command->add_option("--entry", Entries, "Loop entry I:BEGIN:END:COUNT (index 0-15, seconds)")
      ->check([](const std::string& text) {
        try {
          ParseEntry(text);
          return std::string();
        } catch (const std::invalid_argument& e) {
          return std::string(e.what());
        }
      });
}

// The value of an optional --seconds; false (with a message) when it is not a number.
bool TakeSeconds(const CLI::Option* Option, double Value, std::optional<double>& Seconds) {
  if (!*Option) return true;
  if (!std::isfinite(Value)) {
    std::cerr << "--seconds: not a number\n";
    return false;
  }
  Seconds = Value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Zantrope command-line companion: inspect looped-Ogg music files", "zantrope-cli"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "zantrope-cli " ZANTROPE_VERSION);

  std::vector<std::string> infoFiles;
  bool infoJson = false;
  CLI::App* info = app.add_subcommand(
      "info", "Show rate, channels, length, vendor, comments and the loop table of each file");
  info->add_option("FILE", infoFiles, "Ogg Vorbis (.ogg) or Quorvane (.qv) files")->required();
  info->add_flag("--json", infoJson, "Print JSON, with all sixteen loop entries");

  RenderOptions render;
  std::vector<std::string> renderArgs, entries;
  std::string renderOutDir, renderFormat = "wav";
  double seconds = 0, loops = 0;
  int entryIndex = 0;
  bool noRepeat = false;
  CLI::App* renderCmd = app.add_subcommand(
      "render", "Play INPUT with its loops offline into a 44100 Hz 16-bit stereo audio file");
  renderCmd->add_option("FILES", renderArgs, "IN OUT (.wav, .flac or .ogg), or inputs with --out-dir")->required();
  renderCmd->add_option("--out-dir", renderOutDir, "Write NAME.FORMAT here for each input");
  renderCmd->add_option("--format", renderFormat, "With --out-dir: wav (default), flac or ogg")
      ->check(CLI::IsMember({"wav", "flac", "ogg"}));
  CLI::Option* secondsOpt =
      renderCmd->add_option("--seconds", seconds, "Seconds to write (default: the stream's length)")
          ->check(CLI::Range(0.0, 86400.0));
  AddEntryOption(renderCmd, entries);
  CLI::Option* noRepeatOpt =
      renderCmd->add_flag("--no-repeat", noRepeat, "Stop at the end of the stream instead of restarting");
  CLI::Option* loopsOpt =
      renderCmd->add_option("--loops", loops, "Passes of the main loop entry's loop (a fraction plays part of one)")
          ->check(CLI::PositiveNumber)
          ->excludes(secondsOpt)
          ->excludes(noRepeatOpt);
  CLI::Option* fadeOpt = renderCmd->add_option("--fade", render.Render.Fade, "Seconds of linear fade after the loops (default 10)")
                             ->check(CLI::Range(0.0, 86400.0))
                             ->needs(loopsOpt);
  CLI::Option* delayOpt = renderCmd->add_option("--fade-delay", render.Render.FadeDelay,
                                                "Seconds of the loop between the last pass and the fade (default 0)")
                              ->check(CLI::Range(0.0, 86400.0))
                              ->needs(loopsOpt);
  renderCmd->add_flag("--outro", render.Render.Outro, "After the loops, play on to the stream's end without a fade")
      ->needs(loopsOpt)
      ->excludes(fadeOpt)
      ->excludes(delayOpt);
  CLI::Option* entryIndexOpt =
      renderCmd->add_option("--entry-index", entryIndex, "Main loop entry (0-15; default: the first endless "
                                                         "one, else the first that can jump)")
          ->check(CLI::Range(0, 15))
          ->needs(loopsOpt);
  renderCmd->add_option("--quality", render.Render.Quality, "Ogg Vorbis quality, 0 to 1 (default 0.5)")
      ->check(CLI::Range(0.0, 1.0));

  SplitOptions split;
  std::vector<std::string> splitArgs;
  std::string splitOutDir;
  int splitEntry = 0;
  CLI::App* splitCmd = app.add_subcommand(
      "split", "Write PREFIX-intro.wav, PREFIX-loop.wav and PREFIX-outro.wav cut at a loop entry's frames");
  splitCmd->add_option("FILES", splitArgs, "IN PREFIX, or inputs with --out-dir")->required();
  splitCmd->add_option("--out-dir", splitOutDir, "Write NAME-intro.wav, NAME-loop.wav, NAME-outro.wav here");
  CLI::Option* splitEntryOpt =
      splitCmd->add_option("--entry", splitEntry, "Loop entry to cut at (0-15; default: the first endless "
                                                  "one, else the first that can jump)")
          ->check(CLI::Range(0, 15));

  PlayOptions play;
  std::vector<std::string> playEntries;
  double playSeconds = 0;
  CLI::App* playCmd = app.add_subcommand(
      "play", "Play FILE with its loops through the sound device, as the editor does");
  playCmd->add_option("FILE", play.Input, "Ogg Vorbis or Quorvane file")->required();
  CLI::Option* playSecondsOpt =
      playCmd->add_option("--seconds", playSeconds, "Seconds to play (default: until Ctrl+C)")
          ->check(CLI::Range(0.0, 86400.0));
  AddEntryOption(playCmd, playEntries);

  std::vector<std::string> tagFiles;
  bool tagsJson = false;
  CLI::App* tagsCmd = app.add_subcommand(
      "tags", "Show the loop that each file's loop tags (LOOPSTART, LOOPLENGTH, LOOPEND) describe");
  tagsCmd->add_option("FILE", tagFiles, "Ogg Vorbis or Quorvane files")->required();
  tagsCmd->add_flag("--json", tagsJson, "Print JSON");

  ImportOptions import;
  std::vector<std::string> importArgs;
  CLI::App* importCmd = app.add_subcommand(
      "import", "Write a Quorvane file whose loop entry holds the loop of the input's loop tags");
  importCmd->add_option("FILES", importArgs, "IN.ogg OUT.qv, or inputs with --out-dir")->required();
  std::string importOutDir;
  importCmd->add_option("--out-dir", importOutDir, "Write NAME.qv here for each input");
  importCmd->add_option("--entry", import.Entry, "Loop entry to fill (0-15)")->check(CLI::Range(0, 15));
  importCmd->add_option("--count", import.Count, "Its repeat count (-1: endless)");

  ExportOptions exportOptions;
  std::vector<std::string> exportArgs;
  int exportEntry = 0;
  CLI::App* exportCmd = app.add_subcommand(
      "export", "Write a plain Ogg Vorbis file whose loop tags carry one loop entry (no re-encoding)");
  exportCmd->add_option("FILES", exportArgs, "IN.qv OUT.ogg (or OUT.wav: WAV with loop points), or inputs with --out-dir")
      ->required();
  std::string exportOutDir, exportFormat = "ogg";
  exportCmd->add_option("--out-dir", exportOutDir, "Write NAME.ogg (or NAME.wav) here for each input");
  exportCmd->add_option("--format", exportFormat, "With --out-dir: ogg (default) or wav")
      ->check(CLI::IsMember({"ogg", "wav"}));
  CLI::Option* exportEntryOpt =
      exportCmd->add_option("--entry", exportEntry, "Loop entry to export (0-15; default: the first "
                                                    "endless one, else the first that can jump)")
          ->check(CLI::Range(0, 15));
  exportCmd->add_option("--target", exportOptions.Target,
                        "Whose tags to write: generic, rpgmaker, vgmstream, zmusic or all");

  std::vector<std::string> checkFiles;
  std::string checkTarget = "generic";
  bool checkJson = false;
  CLI::App* checkCmd = app.add_subcommand(
      "check", "List what would make a game engine ignore or misplay each file's loop");
  checkCmd->add_option("FILE", checkFiles, "Ogg Vorbis files, or Quorvane files (what export would write)")
      ->required();
  checkCmd->add_option("--target", checkTarget, "Whose reading: generic (default), rpgmaker, vgmstream, zmusic or all");
  checkCmd->add_flag("--json", checkJson, "Print JSON");

  SeamOptions seam;
  CLI::App* seamCmd = app.add_subcommand(
      "seam", "Score how audible each loop entry's seam is, and suggest points that join better");
  seamCmd->add_option("FILE", seam.Input, "Ogg Vorbis or Quorvane file")->required();
  seamCmd->add_option("--entry", seam.Entries, "Loop entry to score (0-15; default: every entry that can jump)")
      ->check(CLI::Range(0, 15));
  seamCmd->add_flag("--json", seam.Json, "Print JSON");
  CLI::Option* snapOpt =
      seamCmd->add_option("--snap", seam.Snap, "Suggest points: zero (zero crossings with the smallest step) or "
                                               "match (the end whose continuation matches the begin)")
          ->check(CLI::IsMember({"zero", "match"}));
  seamCmd->add_option("--range", seam.MatchMs, "Match: milliseconds to search either side of the end (default 20)")
      ->check(CLI::Range(0.0, 1000.0));
  seamCmd->add_option("--write", seam.Write, "Write a Quorvane file with the suggested points")->needs(snapOpt);
  seamCmd->add_option("--fail-on", seam.FailOn, "Exit 3 when a seam scores this or worse: audible or bad")
      ->check(CLI::IsMember({"audible", "bad"}));

  FindOptions find;
  CLI::App* findCmd = app.add_subcommand("find", "List where a piece can loop, best first, and write a loop into an entry");
  findCmd->add_option("FILE", find.Input, "Ogg Vorbis or Quorvane file")->required();
  findCmd->add_option("--top", find.Top, "Candidates to list, at most (default 5)")->check(CLI::Range(1, 100));
  findCmd->add_option("--min-length", find.MinLength, "Shortest loop in seconds (default 2)")->check(CLI::NonNegativeNumber);
  findCmd->add_option("--max-length", find.MaxLength, "Longest loop in seconds (default: the whole piece)")
      ->check(CLI::PositiveNumber);
  findCmd->add_option("--near", find.Near, "Search only around B:E (seconds)");
  findCmd->add_option("--radius", find.Radius, "Near: seconds either side of B and of E (default 2)")
      ->check(CLI::NonNegativeNumber);
  findCmd->add_flag("--json", find.Json, "Print JSON");
  CLI::Option* findWriteOpt = findCmd->add_option("--write", find.Write, "Write a Quorvane file with a candidate");
  findCmd->add_option("--entry", find.Entry, "Write: loop entry to set, with count -1 (0-15; default 0)")
      ->check(CLI::Range(0, 15))
      ->needs(findWriteOpt);
  findCmd->add_option("--pick", find.Pick, "Write: candidate to write, as numbered in the list (default 1, the best)")
      ->check(CLI::PositiveNumber)
      ->needs(findWriteOpt);

  // Set last: subcommands made after it would repeat it under their own help.
  app.footer("Run 'zantrope-cli SUBCOMMAND --help' for the options of a subcommand.");
  CLI11_PARSE(app, argc, argv);

  int status = 0;
  if (*info) status = RunInfo(infoFiles, infoJson);
  if (*renderCmd) {
    if (!TakeSeconds(secondsOpt, seconds, render.Render.Seconds)) return 1;
    for (const auto& e : entries) render.Entries.push_back(ParseEntry(e));
    render.Render.Repeat = !noRepeat;
    if (*loopsOpt) render.Render.Loops = loops;
    if (*entryIndexOpt) render.Render.Entry = entryIndex;
    if (!PairInputsWithOutputs("render", renderArgs, renderOutDir, "." + renderFormat, render.Jobs)) return 2;
    status = RunRender(render);
  }
  if (*splitCmd) {
    if (*splitEntryOpt) split.Entry = splitEntry;
    if (!PairInputsWithOutputs("split", splitArgs, splitOutDir, "", split.Jobs)) return 2;
    status = RunSplit(split);
  }
  if (*playCmd) {
    if (!TakeSeconds(playSecondsOpt, playSeconds, play.Seconds)) return 1;
    for (const auto& e : playEntries) play.Entries.push_back(ParseEntry(e));
    status = RunPlay(play);
  }
  if (*tagsCmd) status = RunTags(tagFiles, tagsJson);
  if (*importCmd) {
    if (!PairInputsWithOutputs("import", importArgs, importOutDir, ".qv", import.Jobs)) return 2;
    status = RunImport(import);
  }
  if (*checkCmd) status = RunCheck(checkFiles, checkTarget, checkJson);
  if (*seamCmd) status = RunSeam(seam);
  if (*findCmd) status = RunFind(find);
  if (*exportCmd) {
    if (*exportEntryOpt) exportOptions.Entry = exportEntry;
    if (!PairInputsWithOutputs("export", exportArgs, exportOutDir, "." + exportFormat, exportOptions.Jobs)) return 2;
    status = RunExport(exportOptions);
  }
  FreeVorbisFileDLL();
  return status;
}
