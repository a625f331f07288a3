// zantrope-cli seam: how audible each loop entry's seam is, and suggested points that join better.
#include "cli/Commands.h"

#include "analysis/PointRepair.h"
#include "analysis/SeamFix.h"
#include "cli/Outputs.h"
#include "cli/RepairReport.h"
#include "cli/SeamReport.h"
#include "document/LoopDocument.h"
#include "engine/FrameReader.h"
#include "engine/LoopFrames.h"
#include "interop/MainEntry.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace {

// A proposed pair of points as the table can store them. Score belongs to these stored times, not
// to the frames the search first returned, so it can be compared with the score of the present
// seam.
struct TSuggested {
  TSeamTimes Times;
  double Correlation = 0;
  TSeamScore Score;
};

struct TEntryResult {
  int Entry = 0;
  TLoopEntry Loop{};
  TSeamScore Score;
  std::optional<TSuggested> Suggestion;
  std::string NoSuggestion;  // why, when a suggestion was asked for and none came
  std::optional<TSeamAdvice> Advice;
  // Points stored as round times, repaired within how finely they are written.
  TPointPrecision BeginPrecision, EndPrecision;
  std::optional<TPointRepair> Repair;
};

// The repair of an entry's points, where they read other than clean (or never jump) and a seam
// within their precision reads clean.
void OfferRepair(TEntryResult& R, TFrameReader& Reader, TLoopSpan Span) {
  R.BeginPrecision = PrecisionOfSeconds(R.Loop.BeginTime);
  R.EndPrecision = PrecisionOfSeconds(R.Loop.EndTime);
  R.Repair = RepairPoints(Reader, Span, R.BeginPrecision, R.EndPrecision);
}

double Seconds(int64_t Frame, int64_t Rate) { return static_cast<double>(Frame) / static_cast<double>(Rate); }

nlohmann::json Json(const TEntryResult& R, const std::string& Method, int64_t Rate) {
  nlohmann::json j = {{"entry", R.Entry}, {"count", R.Loop.LoopCount}};
  j.update(SeamScoreJson(R.Score, Rate));
  j["advice"] = SeamAdviceJson(R.Advice);
  j["repair"] = R.Repair ? RepairJson(*R.Repair, R.BeginPrecision, R.EndPrecision, Rate) : nlohmann::json(nullptr);
  if (!Method.empty()) {
    if (R.Suggestion) {
      nlohmann::json s = {{"method", Method},
                          {"begin_time", R.Suggestion->Times.BeginTime},
                          {"end_time", R.Suggestion->Times.EndTime},
                          {"exact", R.Suggestion->Times.Exact}};
      if (Method == "match") s["correlation"] = R.Suggestion->Correlation;
      s.update(SeamScoreJson(R.Suggestion->Score, Rate));
      j["suggestion"] = s;
    } else {
      j["suggestion"] = nullptr;
      j["suggestion_problem"] = R.NoSuggestion;
    }
  }
  return j;
}

void PrintText(const TEntryResult& R, const std::string& Method, int64_t Rate) {
  std::printf("  entry %d (count %d): from frame %lld (%.6f s) back to %lld (%.6f s)\n    %s\n", R.Entry,
              R.Loop.LoopCount, static_cast<long long>(R.Score.Span.Jump), Seconds(R.Score.Span.Jump, Rate),
              static_cast<long long>(R.Score.Span.Landing), Seconds(R.Score.Span.Landing, Rate),
              SeamScoreText(R.Score).c_str());
  if (const std::string advice = SeamAdviceText(R.Score, R.Advice); !advice.empty()) std::printf("    %s\n", advice.c_str());
  if (R.Repair)
    std::printf("    repair: %s\n", RepairText(*R.Repair, R.BeginPrecision, R.EndPrecision, Rate).c_str());
  if (Method.empty()) return;
  if (!R.Suggestion) {
    std::printf("    %s: no suggestion: %s\n", Method.c_str(), R.NoSuggestion.c_str());
    return;
  }
  const TSuggested& s = *R.Suggestion;
  char correlation[48] = "";
  if (Method == "match") std::snprintf(correlation, sizeof correlation, " (correlation %.4f)", s.Correlation);
  std::printf("    %s%s: from frame %lld (%.6f s) back to %lld (%.6f s)%s\n    %s\n", Method.c_str(), correlation,
              static_cast<long long>(s.Times.Span.Jump), Seconds(s.Times.Span.Jump, Rate),
              static_cast<long long>(s.Times.Span.Landing), Seconds(s.Times.Span.Landing, Rate),
              s.Times.Exact ? "" : " (the nearest frames single-precision times can name)", SeamScoreText(s.Score).c_str());
}

// The entries to score: those asked for, else every entry that can jump. False (with the reasons
// on stderr) when one asked for cannot jump or none can.
// Skipped gets the entries that are set but cannot jump, with the reason.
bool ChooseEntries(const TSeamArgs& Options, const TLoopDocument& Document, int64_t Frames, std::vector<int>& Entries,
                   std::vector<std::pair<int, std::string>>& Skipped) {
  bool ok = true;
  if (Options.Entries.empty()) {
    for (int i = 0; i < kLoopEntryCount; ++i) {
      const TLoopEntry e = Document.Entry(i);
      const TOrWhyNot<TLoopSpan> jumps = EntryJumps(e, Document.Rate(), Frames);
      if (jumps)
        Entries.push_back(i);
      else if (e.LoopCount != 0 || e.BeginTime != 0 || e.EndTime != 0)
        Skipped.emplace_back(i, jumps.Why());
    }
    if (Entries.empty()) {
      std::cerr << "zantrope-cli: " << Options.Input << ": no loop entry can jump\n";
      ok = false;
    }
    return ok;
  }
  for (const int i : Options.Entries) {
    if (std::find(Entries.begin(), Entries.end(), i) != Entries.end()) continue;
    const TOrWhyNot<TLoopSpan> jumps = EntryJumps(Document.Entry(i), Document.Rate(), Frames);
    if (jumps) {
      Entries.push_back(i);
    } else {
      std::cerr << "zantrope-cli: " << Options.Input << ": entry " << i << " can never jump: " << jumps.Why() << "\n";
      ok = false;
    }
  }
  return ok;
}

}  // namespace

int RunSeam(const TSeamArgs& Options) {
  if (!LoadDecoder()) return 1;
  if (!Options.Write.empty()) {
    if (!CheckOutputOf(Options.Input, Options.Write)) return 1;
    CatchInterruptsWhileWriting();
  }
  TLoopDocument document;
  if (!LoadInput(document, Options.Input)) return 1;
  if (!Options.Write.empty() && !CheckTableOutput(*document.Song(), Options.Write)) return 1;
  const int rate = document.Rate();
  std::vector<TEntryResult> results;
  std::vector<std::pair<int, std::string>> skipped;
  std::vector<TEntryResult> repairedSkipped;  // entries that never jump, with a repair that does
  bool ok = true;
  int64_t frames = 0;
  try {
    TFrameReader reader(*document.Song());
    frames = reader.Frames();
    std::vector<int> entries;
    ok = ChooseEntries(Options, document, frames, entries, skipped);
    for (const int i : entries) {
      TEntryResult r;
      r.Entry = i;
      r.Loop = document.Entry(i);
      const TLoopSpan span = document.Span(i);
      r.Score = ScoreSeam(reader, span);
      r.Advice = AdviseSeam(reader, r.Score);
      OfferRepair(r, reader, span);
      if (!Options.Snap.empty()) {
        const TSeamFixAnswer found = Options.Snap == "zero"
                                                     ? SnapToZeroCrossings(reader, span)
                                                     : MatchJumpFrame(reader, span, Options.MatchMs);
        if (!found) {
          r.NoSuggestion = found.Why();
        } else {
          TSuggested s;
          s.Times = SeamTimesFor(found->Span, rate);
          s.Correlation = found->Correlation;
          s.Score = ScoreSeam(reader, s.Times.Span);
          r.Suggestion = s;
        }
      }
      results.push_back(r);
    }
    // An end typed a little past the stream never jumps; within its precision the stream's end may.
    for (const auto& [i, why] : skipped) {
      TEntryResult r;
      r.Entry = i;
      r.Loop = document.Entry(i);
      if (r.Loop.LoopCount == 0) continue;
      OfferRepair(r, reader, document.Span(i));
      if (r.Repair) repairedSkipped.push_back(r);
    }
  } catch (const std::exception& e) {
    ReportError(Options.Input, e);
    return 1;
  }

  if (Options.Json) {
    nlohmann::json all = nlohmann::json::array();
    for (const auto& r : results) all.push_back(Json(r, Options.Snap, rate));
    for (const auto& r : repairedSkipped)
      all.push_back({{"entry", r.Entry},
                     {"count", r.Loop.LoopCount},
                     {"scored", false},
                     {"repair", RepairJson(*r.Repair, r.BeginPrecision, r.EndPrecision, rate)}});
    std::cout << all.dump(2) << "\n";
  } else {
    std::printf("%s (%d Hz, %d channels, %lld frames)\n", Options.Input.c_str(), rate, document.Song()->Info.Channels,
                static_cast<long long>(frames));
    for (const auto& r : results) PrintText(r, Options.Snap, rate);
    for (const auto& [i, why] : skipped) {
      std::printf("  entry %d: not scored: %s\n", i, why.c_str());
      for (const auto& r : repairedSkipped)
        if (r.Entry == i)
          std::printf("    repair: %s\n", RepairText(*r.Repair, r.BeginPrecision, r.EndPrecision, rate).c_str());
    }
  }
  std::fflush(stdout);
  if (!ok) return 1;

  if (!Options.Write.empty()) {
    std::vector<int> changed;
    for (const auto& r : results) {
      if (!r.Suggestion) {
        std::cerr << "zantrope-cli: " << Options.Write << ": entry " << r.Entry << " keeps its points: "
                  << r.NoSuggestion << "\n";
        continue;
      }
      TLoopEntry entry = document.Entry(r.Entry);
      entry.BeginTime = r.Suggestion->Times.BeginTime;
      entry.EndTime = r.Suggestion->Times.EndTime;
      document.EditEntry(r.Entry, entry);
      changed.push_back(r.Entry);
    }
    TTableWrite request;
    request.Output = Options.Write;
    // Loop tags carry the one entry asked for, else the main entry.
    if (Options.Entries.size() == 1) request.Entry = Options.Entries.front();
    // With --json the standard output is the JSON alone.
    if (!WriteTableAndSay(*document.Song(), document.Table(), request, changed, Options.Quiet || Options.Json)) return 1;
  }
  // A pause is not a fault of the seam: only audible and bad can fail.
  if (Options.FailOn.empty()) return 0;
  const TSeamVerdict worst = Options.FailOn == "audible" ? TSeamVerdict::Audible : TSeamVerdict::Bad;
  for (const auto& r : results)
    if (r.Score.Verdict >= worst) return 3;
  return 0;
}

TCommand AddSeamCommand(CLI::App& App) {
  auto seam = std::make_shared<TSeamArgs>();
  CLI::App* cmd = App.add_subcommand("seam", "Score how audible each loop entry's seam is, and suggest points that join better");
  cmd->add_option("FILE", seam->Input, "Ogg Vorbis, Quorvane, WAV, FLAC, Ogg Opus or MP3 file")->required();
  cmd->add_option("--entry", seam->Entries, "Loop entry to score (0-15; default: every entry that can jump)")
      ->check(CLI::Range(0, 15));
  cmd->add_flag("--json", seam->Json, "Print JSON");
  CLI::Option* snapOpt =
      cmd->add_option("--snap", seam->Snap, "Suggest points: zero (zero crossings with the smallest step) or "
                                            "match (the end whose continuation matches the begin)")
          ->check(CLI::IsMember({"zero", "match"}));
  cmd->add_option("--range", seam->MatchMs, "Match: milliseconds to search either side of the end (default 20)")
      ->check(CLI::Range(0.0, 1000.0));
  cmd->add_option("--write", seam->Write, "Write the suggested points into OUT.qv (a Quorvane file), or into the song's "
                                          "own format's loop metadata (OUT.ogg, .opus, .flac, .wav)")
      ->needs(snapOpt);
  cmd->add_option("--fail-on", seam->FailOn, "Exit 3 when a seam scores this or worse: audible or bad")
      ->check(CLI::IsMember({"audible", "bad"}));
  cmd->add_flag("--quiet", seam->Quiet, "Write: no \"wrote\" line");
  return {cmd, [seam] { return RunSeam(*seam); }};
}
