// zantrope-cli find: where a piece can loop, best first, and the chosen loop written into an entry.
#include "cli/Commands.h"

#include "analysis/LoopFinder.h"
#include "analysis/LoopRanking.h"
#include "cli/Outputs.h"
#include "cli/SeamReport.h"
#include "platform/Errors.h"
#include "session/Operations.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>

namespace {

// Both operands become double before the division, which keeps the fraction: frame 66150 at 44100
// Hz gives 1.5.
double Seconds(int64_t Frame, int64_t Rate) { return static_cast<double>(Frame) / static_cast<double>(Rate); }

const char* StandingName(const TLoopCandidate& C, int64_t Rate) {
  switch (StandingOf(C, static_cast<int>(Rate))) {
    case TLoopStanding::Vouched: return "vouched";
    case TLoopStanding::DoesNotRunOn: return "does_not_run_on";
    case TLoopStanding::Unmatched: return "unmatched";
    case TLoopStanding::Audible: return "audible";
    case TLoopStanding::Bad: return "bad";
  }
  return "?";
}

nlohmann::json Json(const TLoopCandidate& C, int64_t Rate) {
  // The seam's figures as `seam` gives them; the candidate's own after them.
  nlohmann::json j = SeamScoreJson(C.Seam, Rate);
  j.update({{"kind", LoopKindName(C.Kind)},
            {"begin", Seconds(C.Span.Landing, Rate)},
            {"end", Seconds(C.Span.Jump, Rate)},
            {"begin_time", C.BeginTime},
            {"end_time", C.EndTime},
            {"exact", C.Exact},
            {"length_frames", C.LengthFrames()},
            {"length", Seconds(C.LengthFrames(), Rate)},
            {"similarity", nullptr},
            {"repeat_seconds", nullptr},
            {"correlation", nullptr},
            {"kept", C.Kept},
            {"match_db", nullptr},
            {"run_on_db", nullptr},
            {"standing", StandingName(C, Rate)},
            {"acceptable", AcceptableLoop(C)},
            {"why", C.Why}});
  if (C.MatchDb) j["match_db"] = *C.MatchDb;
  if (C.RunOnDb) j["run_on_db"] = *C.RunOnDb;
  // Figures that say nothing for the kind are null.
  const TCandidateFigures figures = FiguresOf(C.Kind);
  if (figures.Similarity) j["similarity"] = C.Similarity;
  if (figures.RepeatSeconds) j["repeat_seconds"] = C.RepeatSeconds;
  if (figures.Correlation) j["correlation"] = C.Correlation;
  return j;
}

void PrintText(int Number, const TLoopCandidate& C, int64_t Rate) {
  const char* kind = C.Kind == TLoopKind::WholeFile          ? " (the whole file)"
                     : C.Kind == TLoopKind::TrimmedWholeFile ? " (the whole file to its last sound)"
                     : C.Kind == TLoopKind::Tail             ? " (to the end)"
                                                             : " (a repeat inside)";
  std::printf("  %d. %.6f s to %.6f s (frames %lld to %lld), length %.6f s%s%s\n", Number,
              Seconds(C.Span.Landing, Rate), Seconds(C.Span.Jump, Rate), static_cast<long long>(C.Span.Landing),
              static_cast<long long>(C.Span.Jump), Seconds(C.LengthFrames(), Rate), kind,
              C.Exact ? "" : " (the nearest frames single-precision times can name)");
  // Only the figures that say something for the kind.
  const TCandidateFigures figures = FiguresOf(C.Kind);
  std::string own;
  char buffer[96];
  if (figures.Similarity) {
    std::snprintf(buffer, sizeof buffer, "similarity %.3f", C.Similarity);
    own = buffer;
  }
  std::string details;
  if (figures.RepeatSeconds) {
    std::snprintf(buffer, sizeof buffer, "repeats for %.1f s", C.RepeatSeconds);
    details = buffer;
  }
  if (figures.Correlation) {
    std::snprintf(buffer, sizeof buffer, "%scorrelation %.3f", details.empty() ? "" : ", ", C.Correlation);
    details += buffer;
  }
  if (!details.empty()) own += " (" + details + ")";
  std::printf("     %s%s%s\n", own.c_str(), own.empty() ? "" : "; ", SeamScoreText(C.Seam).c_str());
  std::printf("     why here: %s\n", C.Why.c_str());
}

// "B:E" in seconds.
bool ParseNear(const std::string& Text, double& Begin, double& End) {
  // Splits at the first colon and demands that both numbers use up their whole side. "1.5:3" gives
  // 1.5 and 3; "1.5:" fails because the end is empty, and "1:2:3" fails because the second number
  // stops at the next colon.
  const size_t colon = Text.find(':');
  if (colon == std::string::npos) return false;
  const char* a = Text.data();
  const char* mid = a + colon;
  const char* z = a + Text.size();
  // from_chars ignores the locale, so the decimal mark is a point everywhere, and it skips no
  // leading spaces. Limiting it to mid keeps the first number on its own side of the colon.
  const auto [p, e1] = std::from_chars(a, mid, Begin);
  const auto [q, e2] = std::from_chars(mid + 1, z, End);
  return e1 == std::errc() && e2 == std::errc() && p == mid && q == z;
}

}  // namespace

int RunFind(const TFindArgs& Options) {
  TLoopFinderOptions finder;
  finder.Top = Options.Top;
  finder.MinLengthSeconds = Options.MinLength;
  finder.MaxLengthSeconds = Options.MaxLength;
  finder.RadiusSeconds = Options.Radius;
  if (!Options.Near.empty()) {
    double b = 0, e = 0;
    if (!ParseNear(Options.Near, b, e)) {
      std::cerr << "zantrope-cli: --near: expected BEGIN:END in seconds, got \"" << Options.Near << "\"\n";
      return kExitUsage;
    }
    finder.NearBegin = b;
    finder.NearEnd = e;
  }
  if (!LoadDecoder()) return kExitFailed;
  if (!Options.Write.empty() && !CheckOutputOf(Options.Input, Options.Write)) return kExitFailed;
  TLoopDocument document;
  if (!LoadInput(document, Options.Input)) return kExitFailed;
  // The output's name says what it is to be; a name that lies is refused before the search.
  if (!Options.Write.empty() && !CheckTableOutput(*document.Song(), Options.Write)) return kExitUsage;
  const int rate = document.Rate();

  std::vector<TLoopCandidate> found;
  try {
    if (Options.Write.empty()) CatchInterrupts();
    else CatchInterruptsWhileWriting();
    TConsoleJob job("finding loops");
    const std::optional<std::vector<TLoopCandidate>> result =
        FindLoops(*document.Song(), finder, job.Control());
    if (!result) {
      std::cerr << "zantrope-cli: interrupted\n";
      return kExitInterrupted;
    }
    found = *result;
  } catch (const std::exception& e) {
    ReportError(Options.Input, e);
    // Options that do not fit the piece (--near past its end, a shortest loop over the longest)
    // are a usage error; the rest is the file's.
    const auto* error = dynamic_cast<const EError*>(&e);
    return error && error->Kind == TErrorKind::BadValue ? kExitUsage : kExitFailed;
  }

  if (Options.Json) {
    nlohmann::json all = nlohmann::json::array();
    for (const auto& c : found) all.push_back(Json(c, rate));
    std::cout << all.dump(2) << "\n";
  } else {
    std::printf("%s (%d Hz, %d channels)\n", Options.Input.c_str(), rate, document.Song()->Info.Channels);
    for (size_t i = 0; i < found.size(); ++i) PrintText(static_cast<int>(i + 1), found[i], rate);
    if (found.empty()) std::printf("  no good loop found\n");
  }
  // The whole file and the best tail are listed whatever their seams; none of the list a good
  // loop is still nothing found, and nothing is written.
  const bool good = std::any_of(found.begin(), found.end(), [](const TLoopCandidate& c) { return AcceptableLoop(c); });
  if (!found.empty() && !good && !Options.Json) std::printf("  no good loop found\n");
  std::fflush(stdout);
  if (!good) {
    if (Options.Json) std::cerr << "zantrope-cli: " << Options.Input << ": no good loop found\n";
    return 1;
  }

  if (!Options.Write.empty()) {
    if (Options.Pick < 1 || static_cast<size_t>(Options.Pick) > found.size()) {
      std::cerr << "zantrope-cli: --pick " << Options.Pick << ": only " << found.size()
                << " candidate(s) found; nothing written\n";
      return kExitUsage;
    }
    const TLoopCandidate& c = found[static_cast<size_t>(Options.Pick - 1)];
    TakeFoundLoop(document, Options.Entry, c, -1);
    TTableWrite request;
    request.Output = Options.Write;
    request.Entry = Options.Entry;
    // With --json the standard output is the JSON alone.
    if (!WriteTableAndSay(*document.Song(), document.Table(), request, {Options.Entry}, Options.Quiet || Options.Json))
      return kExitFailed;
  }
  return 0;
}

TCommand AddFindCommand(CLI::App& App) {
  auto find = std::make_shared<TFindArgs>();
  CLI::App* cmd = App.add_subcommand("find", "List where a piece can loop, best first, and write a loop into an entry");
  cmd->add_option("FILE", find->Input, "Ogg Vorbis, Quorvane, WAV, FLAC, Ogg Opus or MP3 file")->required();
  cmd->add_option("--top", find->Top, "Candidates to list, at most (default 5)")->check(CLI::Range(1, 100));
  cmd->add_option("--min-length", find->MinLength, "Shortest loop in seconds (default 2)")->check(CLI::NonNegativeNumber);
  cmd->add_option("--max-length", find->MaxLength, "Longest loop in seconds (default: the whole piece)")
      ->check(CLI::PositiveNumber);
  cmd->add_option("--near", find->Near, "Search only around B:E (seconds)");
  cmd->add_option("--radius", find->Radius, "Near: seconds either side of B and of E (default 2)")
      ->check(CLI::NonNegativeNumber);
  cmd->add_flag("--json", find->Json, "Print JSON");
  CLI::Option* writeOpt = cmd->add_option("--write", find->Write, "Write a candidate into OUT.qv (a Quorvane file), or into "
                                                                  "the song's own format's loop metadata (OUT.ogg, .opus, .flac, .wav)");
  cmd->add_option("--entry", find->Entry, "Write: loop entry to set, with count -1 (0-15; default 0)")
      ->check(CLI::Range(0, 15))
      ->needs(writeOpt);
  cmd->add_option("--pick", find->Pick, "Write: candidate to write, as numbered in the list (default 1, the best)")
      ->check(CLI::PositiveNumber)
      ->needs(writeOpt);
  cmd->add_flag("--quiet", find->Quiet, "Write: no \"wrote\" line");
  return {cmd, [find] { return RunFind(*find); }};
}
