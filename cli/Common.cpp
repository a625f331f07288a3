// What every zantrope-cli command shares: interrupts, progress, loading inputs, entries and batches.
#include "cli/Commands.h"

#include "cli/Printing.h"

#include "decoder/OggWuvorbisLib.h"
#include "engine/LengthClaim.h"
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
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// These helpers are tied together by one flag: the signal handlers set Interrupted, TConsoleJob
// hands its address to long work as the cancel flag, and RunWritingBatch and BatchStatus read it
// to decide whether to go on and which code to return. The input helpers turn failures into a
// message on stderr and a false result, so the caller chooses the exit code. ParseEntry throws
// instead, which lets AddEntryOption pass the reason on to the parser.
std::atomic<bool> Interrupted{false};

namespace {

void OnSignal(int) { Interrupted = true; }

// Outside a commit the process ends at once, its temporary files removed: every target is as it
// was. During a commit the signal waits for it, and the command stops after that job.
void OnSignalWhileWriting(int) {
  Interrupted = true;
  // False means a commit is under way. Returning lets it finish, with the flag already set for the
  // batch loop to see before its next job.
  if (!AbandonOutputsForSignal()) return;
  static const char message[] = "zantrope-cli: interrupted; the file being written is left as it was\n";
  // Both write and _exit may be called inside a signal handler, unlike iostreams or exit. _exit
  // runs no destructors and flushes no stdio buffers. The minus 1 leaves out the string's
  // terminating null.
  [[maybe_unused]] const ssize_t w = ::write(2, message, sizeof message - 1);
  ::_exit(kExitInterrupted);
}

// One handler serves both signals, and a later call replaces the earlier one, so a process follows
// whichever of the two policies was installed last.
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
  // A signal that arrives during the last job changes nothing, since the batch is complete and its
  // own 0 or 1 stands. With jobs left, the interrupt code replaces even a 1 from an earlier
  // failure.
  if (!Interrupted || !JobsLeft) return Status;
  std::cerr << "zantrope-cli: interrupted; the files above are complete, nothing more written\n";
  return kExitInterrupted;
}

int RunWritingBatch(const TJobs& Jobs, const std::function<TJobOutcome(const std::string&, const std::string&)>& Job) {
  CatchInterruptsWhileWriting();
  int status = 0;
  size_t done = 0;
  for (const auto& [input, output] : Jobs) {
    if (Interrupted) break;
    BeginOutputJob();
    const TJobOutcome outcome = Job(input, output);
    if (outcome == TJobOutcome::Cancelled) break;
    if (outcome == TJobOutcome::Failed) status = 1;
    // Failed jobs count as done, cancelled ones do not. Of three jobs, if the first fails and
    // Ctrl+C cancels the second, done is 1 and the result is 130; if the other two succeed
    // instead, done reaches 3 and the result is 1.
    ++done;
  }
  return BatchStatus(status, done < Jobs.size());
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
    : FWhat(Printable(What)), FStart(std::chrono::steady_clock::now()), FLast(FStart) {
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
  } catch (const EError& e) {
    std::cerr << "zantrope-cli: " << e.what() << "\n";
    return false;
  }
}

namespace {

// The whole text must be the number: from_chars skips no leading space, accepts no plus sign and
// ignores the locale, and p != end refuses leftovers, so "12x" is an error rather than 12, and so
// is "1.5" for an integer. A value out of range for T is reported through ec.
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
  // Empty fields are kept, so "0::9:-1" still splits into four parts and fails later with the more
  // exact message about the begin time.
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

namespace {

// Where a path leads once written: absolute, its links and dots resolved as far as it exists.
std::string Resolved(const std::string& Path) {
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(Path, ec), ec);
  return ec ? std::filesystem::path(Path).lexically_normal().string() : path.string();
}

// Refuses a batch that would lose a result: two inputs written to one file (by name, link or
// inode), or a file written over one of the inputs. False with both inputs and the file on stderr.
bool KeepsEveryResult(const std::string& Command, const TJobs& Jobs, const TOutputNaming& Naming) {
  // Each file, by where it leads and by its inode where it exists, with the input it is or comes from.
  struct TFiles {
    std::map<std::string, const std::string*> Paths;
    std::map<std::pair<dev_t, ino_t>, const std::string*> Inodes;
    const std::string* Find(const std::string& Key, const std::optional<std::pair<dev_t, ino_t>>& Inode) const {
      if (const auto p = Paths.find(Key); p != Paths.end()) return p->second;
      if (const auto i = Inode ? Inodes.find(*Inode) : Inodes.end(); i != Inodes.end()) return i->second;
      return nullptr;
    }
    void Add(const std::string& Key, const std::optional<std::pair<dev_t, ino_t>>& Inode, const std::string* Of) {
      Paths.emplace(Key, Of);
      if (Inode) Inodes.emplace(*Inode, Of);
    }
  } inputs, written;
  const auto inode = [](const std::string& Path) -> std::optional<std::pair<dev_t, ino_t>> {
    struct stat st {};
    if (::stat(Path.c_str(), &st) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
  };
  for (const auto& job : Jobs) inputs.Add(Resolved(job.first), inode(job.first), &job.first);
  for (const auto& [input, output] : Jobs) {
    for (const std::string& file : Naming.Files ? Naming.Files(output) : std::vector<std::string>{output}) {
      const std::string key = Resolved(file);
      const auto at = inode(file);
      if (const std::string* other = inputs.Find(key, at)) {
        std::cerr << "zantrope-cli: " << Command << ": " << input << " would be written to " << file
                  << ", which is the input " << *other << "; nothing written\n";
        return false;
      }
      if (const std::string* other = written.Find(key, at)) {
        std::cerr << "zantrope-cli: " << Command << ": " << *other << " and " << input << " would both be written to "
                  << file << "; nothing written\n";
        return false;
      }
      written.Add(key, at, &input);
    }
  }
  return true;
}

}  // namespace

bool PairInputsWithOutputs(const std::string& Command, const std::vector<std::string>& Args,
                           const std::string& OutDir, const TOutputNaming& Naming, TJobs& Jobs) {
  if (OutDir.empty()) {
    if (Args.size() != 2) {
      std::cerr << Command << ": give IN OUT" << Naming.Extension << ", or several inputs with --out-dir DIR\n";
      return false;
    }
    Jobs = {{Args[0], Args[1]}};
    return true;
  }
  for (const auto& input : Args) {
    const std::string extension = Naming.ExtensionFor ? Naming.ExtensionFor(input) : Naming.Extension;
    Jobs.emplace_back(input, (std::filesystem::path(OutDir) / std::filesystem::path(input).stem()).string() + extension);
  }
  // Every input is paired with its output before anything is written, so that none is lost.
  return KeepsEveryResult(Command, Jobs, Naming);
}

namespace {

// What the command line does instead of what an error refuses, in its own options' words.
std::string Advice(const EError& Error) {
  switch (Error.Reason) {
    case TErrorReason::ReadOnlyFormat:
    case TErrorReason::OtherFormatName:
    case TErrorReason::QuorvaneNeedsVorbis:
      // A WAV name is no help to a WAV, nor to a Quorvane name, which asked for this tool's own file.
      return Error.Format == FormatName(TFormat::Wav) || NamedBy(TFormat::Quorvane, Error.Path)
                 ? ""
                 : " (OUT.wav writes WAV loop points)";
    case TErrorReason::NothingToEncode: return " (give one with --loop B:E)";
    case TErrorReason::TooManyLinks: return " (split the chain into files of fewer links, one per piece)";
    case TErrorReason::GodotNeedsOggOrWav:
      return " (encode to OUT.ogg writes Ogg Vorbis; export to OUT.wav writes the decoded audio with the loop points "
             "Godot plays)";
    case TErrorReason::GodotLoopAtStart:
      return " (start the loop at frame 1 or later with --loop B:E, or export an Ogg Vorbis, which Godot loops from "
             "loop_offset 0)";
    default: return {};
  }
}

}  // namespace

TInputFailure DescribeFailure(const std::string& Subject, const std::exception& Error) {
  // An error of ours that concerns a file names it already.
  const auto* e = dynamic_cast<const EError*>(&Error);
  const std::string advice = e ? Advice(*e) : std::string();
  return {(e && !e->Path.empty() ? std::string() : Subject + ": ") + Error.what() + advice, ErrorKindKey(Error)};
}

void ReportError(const std::string& Subject, const std::exception& Error) {
  std::cerr << "zantrope-cli: " << DescribeFailure(Subject, Error).Message << "\n";
}

namespace {

// A length that is not what the file says, or a stream that stops early, is worth a warning.
void WarnOfLength(const std::string& Path, const TStreamLength& Length, int64_t Rate, int64_t DataOffset) {
  if (Length.Forged) std::cerr << "zantrope-cli: " << Path << ": warning: " << DescribeLengthClaim(Length.Claimed, Length.Frames, Rate) << "\n";
  if (Length.EndsAtByte)
    std::cerr << "zantrope-cli: " << Path << ": warning: "
              << DescribeEarlyEnd(DataOffset + Length.EndsAtByte, Length.Frames, Rate) << "\n";
}

// The same of a song, whatever its format: its header's claim against what decodes.
void WarnOfLength(const std::string& Path, const TSong& Song) {
  WarnOfLength(Path, {Song.Info.Frames, Song.Info.ClaimedFrames, Song.Info.ClaimDiffers, Song.Info.EndsAtByte},
               Song.Info.Rate, Song.DataOffset);
}

}  // namespace

bool LoadInput(TLoopDocument& Document, const std::string& Path, TInputFailure* Failure) {
  try {
    if (!Document.Open(Path)) throw EError(TErrorKind::NoFile, Path, "no such file", Path + ": no such file");
    WarnOfLength(Path, *Document.Song());
    return true;
  } catch (const std::exception& e) {
    ReportError(Path, e);
    if (Failure) *Failure = DescribeFailure(Path, e);
  }
  return false;
}

// A song in another format than Ogg Vorbis, for the player; nothing when the file is not one.
std::shared_ptr<const TSong> OtherFormatSong(const std::string& Path) {
  try {
    auto song = LoadSong(Path);
    if (song->Format != TFormat::Vorbis) return song;
  } catch (const std::exception&) {
  }
  return nullptr;
}

bool LoadInput(TOggData& Data, const std::string& Path) {
  try {
    bool loaded = false;
    try {
      loaded = Data.LoadFromFile(Path);
    } catch (const EError& e) {
      // The player reads Ogg Vorbis from the file itself; other formats play through a song.
      const std::shared_ptr<const TSong> song = e.Kind == TErrorKind::NotAudio ? OtherFormatSong(Path) : nullptr;
      if (!song) throw;
      Data.LoadSong(*song);
      WarnOfLength(Path, *song);
      return true;
    }
    if (loaded) {
      WarnOfLength(Path, CheckStreamLength(Data.OggBytes()), Data.Rate, Data.DataOffset());
      return true;
    }
    std::cerr << "zantrope-cli: " << Path << ": no such file\n";
  } catch (const std::exception& e) {
    ReportError(Path, e);
  }
  return false;
}

void AddEntryOption(CLI::App* Command, std::vector<std::string>& Entries) {
  Command->add_option("--entry", Entries, "Loop entry I:BEGIN:END:COUNT (index 0-15, seconds)")
      ->check([](const std::string& text) {
        try {
          ParseEntry(text);
          // To the parser's check an empty string means valid, and other text is the error it
          // shows. The parsed entry is dropped here: Entries keeps the text, so a command has to
          // call ParseEntry again for the values.
          return std::string();
        } catch (const std::invalid_argument& e) {
          return std::string(e.what());
        }
      });
}

// The value of an optional --seconds; false (with a message) when it is not a number.
bool TakeSeconds(const CLI::Option* Option, double Value, std::optional<double>& Seconds) {
  // The option tests false when it was not given; Seconds then stays as the caller left it.
  if (!*Option) return true;
  // Infinities are turned away along with NaN, but negative values pass.
  if (!std::isfinite(Value)) {
    std::cerr << "--seconds: not a number\n";
    return false;
  }
  Seconds = Value;
  return true;
}
