// The companion's commands; each returns the process exit code. Each command's file also adds
// its subcommand and options to the program's parser (Add…Command).
#pragma once

#include "document/LoopDocument.h"
#include "engine/OggDataLib.h"
#include "platform/JobControl.h"
#include "interop/LoopRender.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

// A subcommand added to the parser; Run runs it once the command line has been parsed.
struct TCommand {
  CLI::App* Parser = nullptr;
  std::function<int()> Run;
};
TCommand AddInfoCommand(CLI::App& App);
TCommand AddRenderCommand(CLI::App& App);
TCommand AddSplitCommand(CLI::App& App);
TCommand AddPlayCommand(CLI::App& App);
TCommand AddTagsCommand(CLI::App& App);
TCommand AddImportCommand(CLI::App& App);
TCommand AddExportCommand(CLI::App& App);
TCommand AddCheckCommand(CLI::App& App);
TCommand AddSeamCommand(CLI::App& App);
TCommand AddFindCommand(CLI::App& App);
TCommand AddEncodeCommand(CLI::App& App);

// "--entry I:BEGIN:END:COUNT", repeatable, checked as it is parsed.
void AddEntryOption(CLI::App* Command, std::vector<std::string>& Entries);
// The value of an optional --seconds; false (with a message) when it is not a number.
bool TakeSeconds(const CLI::Option* Option, double Value, std::optional<double>& Seconds);

// Loads the decoder module from beside the program; false (with the message on stderr) on failure.
bool LoadDecoder();
// "zantrope-cli: WHAT" on stderr for an error that names its file, else "zantrope-cli: SUBJECT: WHAT".
void ReportError(const std::string& Subject, const std::exception& Error);
// Why an input failed: the message ReportError prints, without "zantrope-cli: ", and its kind
// for JSON ("not_audio"; cli/Printing.h).
struct TInputFailure {
  std::string Message, Kind;
};
TInputFailure DescribeFailure(const std::string& Subject, const std::exception& Error);
// Opens Path as the editor does; false with the reason (or "no such file") on stderr, and in
// Failure when given. Commands that only read work on a document; those that play or render on a
// player.
bool LoadInput(TLoopDocument& Document, const std::string& Path, TInputFailure* Failure = nullptr);
bool LoadInput(TOggData& Data, const std::string& Path);

// Prints rate, channels, length, vendor, comments and loop table of each file.
int RunInfo(const std::vector<std::string>& Files, bool Json);

// Set by Ctrl+C (or SIGTERM) once CatchInterrupts has run: long jobs stop and leave nothing.
extern std::atomic<bool> Interrupted;
void CatchInterrupts();
// For commands that write: Ctrl+C or SIGTERM ends the process at once with kExitInterrupted, the
// file being written left as it was (old or absent) and no temporary file. From the moment a job's
// files are being moved into place the signal waits: the job completes, and the command stops
// after it (exit 0 when it was the last).
void CatchInterruptsWhileWriting();
inline constexpr int kExitInterrupted = 130;
// The other exit codes every command shares (README's table): a file failed (with several, the
// others were still done), and a usage error (the parser's, or options and inputs that do not go
// together).
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// A batch's exit code: Status, or kExitInterrupted (with a message) when a signal stopped it with
// jobs left.
int BatchStatus(int Status, bool JobsLeft);
// Checks Output before any work (writable, not the input itself, whatever the spelling); false
// with the reason on stderr.
bool CheckOutputOf(const std::string& Input, const std::string& Output);

// A long job's progress on stderr ("\rWHAT 42%", shown once it has run for a second, the line
// ended on destruction); cancelled by Interrupted.
class TConsoleJob {
public:
  explicit TConsoleJob(std::string What);
  ~TConsoleJob();
  TConsoleJob(const TConsoleJob&) = delete;
  TConsoleJob& operator=(const TConsoleJob&) = delete;
  const TJobControl& Control() const { return FControl; }

private:
  std::string FWhat;
  std::chrono::steady_clock::time_point FStart, FLast;
  bool FShown = false;
  TJobControl FControl;
};

// Input and output file of each job of a batch command.
using TJobs = std::vector<std::pair<std::string, std::string>>;

enum class TJobOutcome { Done, Failed, Cancelled };
// Runs Job over each pair of a batch that writes files: interrupts caught as writers need, each
// job's outputs begun afresh, a cancelled job (Ctrl+C) ends the batch. Returns 0, 1 when a job
// failed (the others still ran), or the interrupt's exit code when jobs were left undone.
int RunWritingBatch(const TJobs& Jobs, const std::function<TJobOutcome(const std::string& In, const std::string& Out)>& Job);

struct TRenderArgs {
  TJobs Jobs;
  std::vector<std::pair<int, TLoopEntry>> Entries;  // applied to the loop table in order
  TRenderOptions Render;                            // length, loops, fade, quality
  bool Quiet = false;                               // no "wrote" line
};

// Renders each input with its loops into an audio file, as the sound output would hear it.
int RunRender(const TRenderArgs& Options);

struct TSplitArgs {
  TJobs Jobs;  // input and prefix
  std::optional<int> Entry;
  bool Quiet = false;  // no "wrote" lines
};

// Writes PREFIX-intro.wav, PREFIX-loop.wav and PREFIX-outro.wav for each input.
int RunSplit(const TSplitArgs& Options);

// Parses "I:BEGIN:END:COUNT"; throws std::invalid_argument with the reason.
std::pair<int, TLoopEntry> ParseEntry(const std::string& Text);

struct TPlayArgs {
  std::string Input;
  std::optional<double> Seconds;  // default: until Ctrl+C
  std::vector<std::pair<int, TLoopEntry>> Entries;
};

// Plays Input through the sound output until Seconds have been heard or Ctrl+C.
int RunPlay(const TPlayArgs& Options);

// Prints the loop each file's Vorbis comments describe, and the tags it came from.
int RunTags(const std::vector<std::string>& Files, bool Json);

// How a batch names each input's output in --out-dir: NAME + Extension, or NAME + what ExtensionFor
// gives for the input. Files: the files an output stands for (split's prefix: its three); the
// output itself when not given.
struct TOutputNaming {
  TOutputNaming(std::string Ext) : Extension(std::move(Ext)) {}
  TOutputNaming(const char* Ext) : Extension(Ext) {}
  std::string Extension;
  std::function<std::string(const std::string& Input)> ExtensionFor;
  std::function<std::vector<std::string>(const std::string& Output)> Files;
};

// "IN OUT", or with OutDir every argument an input written to OutDir/NAME + its extension. False,
// with the usage on stderr, for anything else; false too, before anything is written and naming
// the inputs and the file, for a batch that would lose a result: two inputs whose outputs are one
// file, or an output that is one of the inputs.
bool PairInputsWithOutputs(const std::string& Command, const std::vector<std::string>& Args,
                           const std::string& OutDir, const TOutputNaming& Naming, TJobs& Jobs);

struct TImportArgs {
  TJobs Jobs;
  int Entry = 0;
  int32_t Count = -1;
  bool Snap = false;   // tags written coarser than a sample: take the seam they round (PointRepair)
  bool Quiet = false;  // no "wrote" line
};

// Writes a file per input whose entry Entry holds the loop of its tags: a Quorvane file, or the
// input's own format with the loop in its metadata, as the output's name says (TableOutputFor).
int RunImport(const TImportArgs& Options);

struct TExportArgs {
  TJobs Jobs;
  std::optional<int> Entry;        // default: the first endless entry, else the first that jumps
  std::string Target = "generic";  // whose tag conventions to write
  bool InPlace = false;            // each job's output is its input, rewritten
  std::optional<std::string> Loop; // "B:E", instead of an entry: written as entry 0
  bool Quiet = false;              // no "wrote" line
};

// Writes each input's loop into a file of the input's own format, audio untouched: loop tags
// into Ogg Vorbis (a Quorvane file gives plain Ogg Vorbis), FLAC and Ogg Opus, `smpl` loop points
// into WAV. An output ending in .wav for another format: the decoded audio with WAV loop points.
int RunExport(const TExportArgs& Options);

// Lists what would make each engine of Target ignore or misplay each file's loop (for a Quorvane
// file: the tags export would write). 0 when clean, 1 when a problem was found or a file could not
// be checked, 2 on a bad option.
int RunCheck(const std::vector<std::string>& Files, const std::string& Target, bool Json);

struct TSeamArgs {
  std::string Input;
  std::vector<int> Entries;  // default: every entry that can jump
  bool Json = false;
  std::string Snap;          // "", "zero" or "match": suggest points that join better
  double MatchMs = 20;       // match: how far either side of the end to search
  std::string Write;         // a file with the suggested points (TableOutputFor)
  std::string FailOn;        // "", "audible" or "bad": exit 3 when a seam scores this or worse
  bool Quiet = false;        // no "wrote" line
};

// Scores the seam of each entry (analysis/SeamScore.h), with suggestions when asked, and writes
// them. 0 done, 1 on bad input or a failed write (nothing written), 3 as FailOn says.
int RunSeam(const TSeamArgs& Options);

struct TFindArgs {
  std::string Input;
  int Top = 5;
  double MinLength = 2;  // seconds
  double MaxLength = 0;  // seconds; 0: no limit
  std::string Near;      // "B:E" in seconds: search only around these
  double Radius = 2;     // seconds around each of Near's points
  bool Json = false;
  std::string Write;     // a file with the picked candidate in entry Entry (TableOutputFor)
  int Entry = 0;
  int Pick = 1;          // 1-based, as the list numbers them
  bool Quiet = false;    // no "wrote" line
};

// Lists candidate loops of Input, best first (analysis/LoopFinder.h), and writes one. 0 done, 1 when
// no good loop was found (nothing written), on bad input or a failed write, 2 on a bad option.
int RunFind(const TFindArgs& Options);

struct TEncodeArgs {
  TJobs Jobs;                      // master and output (.ogg, .opus or .qv)
  std::optional<int> Entry;        // default: the first endless entry, else the first that jumps
  std::optional<std::string> Loop; // "B:E", instead of an entry
  double Quality = 0.5;
  std::string Target = "generic";
  bool Json = false;
  bool Quiet = false;              // no report on stdout (a worse seam is warned of on stderr)
};

// "B:E" in frames, or in seconds where a part has a decimal point (rounded to the nearest frame
// at Rate). Throws std::invalid_argument with the reason.
TLoopSpan ParseLoopFrames(const std::string& Text, int64_t Rate);

// Encodes each master with its loop (interop/LoopEncode.h) and reports its seam before and after.
// 0 done (a worse seam is a warning), 1 when a job failed, 2 on a bad option.
int RunEncode(const TEncodeArgs& Options);
