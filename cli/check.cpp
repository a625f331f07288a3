// zantrope-cli check: whether each engine will loop a file as meant, and what to do where not.
#include "cli/Commands.h"

#include "cli/SeamReport.h"
#include "engine/FrameReader.h"
#include "engine/LoopFrames.h"
#include "engine/OggDataLib.h"
#include "interop/LoopCheck.h"
#include "interop/MainEntry.h"
#include "platform/MemoryStream.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

namespace {

struct TSeamReport {
  TSeamScore Score;
  std::optional<TSeamAdvice> Advice;
};

struct TChecked {
  std::vector<TLoopProblem> Problems;
  std::optional<TSeamReport> Seam;  // the seam of the loop the tags give, where they give one
  int Rate = 0;
};

// How the loop of Header sounds at its seam: the same score `seam` gives.
std::optional<TSeamReport> SeamOf(const TCommentHeader& Header, const Bytes& Ogg, int Rate, int64_t Frames) {
  const TTaggedLoop loop = ReadLoopTags(Header.Comments, Rate);
  if (Header.Chained || !loop.Found || loop.Start < 0 || loop.End > Frames || loop.Start >= loop.End) return std::nullopt;
  TFrameReader reader(Ogg);
  TSeamReport report{ScoreSeam(reader, loop.Start, loop.End), std::nullopt};
  report.Advice = AdviseSeam(reader, report.Score);
  return report;
}

// The problems of one file; throws std::runtime_error on input that cannot be checked.
TChecked CheckOne(const std::string& File, TTagTarget Target) {
  TOggData data(kRingSize);
  if (!data.LoadFromFile(File)) throw std::runtime_error("no such file");
  const int64_t frames = data.TotalBytes / 4;
  TMemoryStream file;
  file.LoadFromFile(File);
  const Bytes ogg(file.Memory() + data.DataOffset(), file.Memory() + file.Size());
  TCommentHeader header = ReadCommentHeader(ogg);
  TChecked checked;
  checked.Rate = data.Rate;
  std::vector<TLoopProblem>& problems = checked.Problems;
  if (data.DataOffset() > 0 && !header.Chained) {
    // A Quorvane file: what export would write.
    for (int i = 0; i < kLoopEntryCount; ++i) {
      const TLoopEntry& e = data.LoopData[i];
      if ((e.LoopCount == -1 || e.LoopCount > 0) && LoopJumpFrame(e.EndTime, data.Rate) > frames)
        problems.push_back({"Zantrope", "entry " + std::to_string(i) + " ends past the stream's end: with repeat "
                                        "on the song restarts instead of looping",
                            "set its end to " + std::to_string(static_cast<double>(frames) / data.Rate) +
                                " s, the stream's last frame"});
    }
    std::string why;
    const std::optional<int> entry = ChooseMainEntry(data.LoopData, std::nullopt, data.Rate, frames, why);
    if (!entry) {
      problems.push_back({"all", why, "give an entry a count of -1 and times inside the stream"});
      return checked;
    }
    const TLoopEntry& e = data.LoopData[*entry];
    const auto tags = LoopTagsFor(Target, LoopLandingFrame(e.BeginTime, data.Rate), LoopJumpFrame(e.EndTime, data.Rate));
    header = ReadCommentHeader(RewriteComments(ogg, WithLoopTags(header.Comments, tags)));
  }
  if (!header.Chained && !ReadLoopTags(header.Comments, data.Rate).Found &&
      ReadLoopTags(header.Comments, data.Rate).Problems.empty())
    problems.push_back({"all", "no loop tags", "export it from a Quorvane file with a loop entry"});
  const auto more = CheckLoopTags(header, data.Rate, frames, Target);
  problems.insert(problems.end(), more.begin(), more.end());
  checked.Seam = SeamOf(header, ogg, data.Rate, frames);
  return checked;
}

}  // namespace

int RunCheck(const std::vector<std::string>& Files, const std::string& TargetName, bool AsJson) {
  if (!LoadDecoder()) return 2;
  const std::optional<TTagTarget> target = TagTargetByName(TargetName);
  if (!target) {
    std::cerr << "zantrope-cli: --target " << TargetName << ": not one of " << kTagTargetNames << "\n";
    return 2;
  }
  bool found = false, bad = false;
  nlohmann::json all = nlohmann::json::array();
  for (const auto& file : Files) {
    TChecked checked;
    try {
      checked = CheckOne(file, *target);
    } catch (const std::exception& e) {
      std::cerr << "zantrope-cli: " << file << ": " << e.what() << "\n";
      bad = true;
      continue;
    }
    const std::vector<TLoopProblem>& problems = checked.Problems;
    found = found || !problems.empty();
    if (AsJson) {
      nlohmann::json list = nlohmann::json::array();
      for (const auto& p : problems) list.push_back({{"engine", p.Engine}, {"problem", p.What}, {"fix", p.Fix}});
      nlohmann::json seam = nullptr;
      if (checked.Seam) {
        seam = SeamScoreJson(checked.Seam->Score, checked.Rate);
        seam["advice"] = SeamAdviceJson(checked.Seam->Advice);
      }
      all.push_back({{"file", file}, {"problems", list}, {"seam", seam}});
      continue;
    }
    if (problems.empty())
      std::printf("%s: clean\n", file.c_str());
    else
      std::printf("%s: %zu problem%s\n", file.c_str(), problems.size(), problems.size() == 1 ? "" : "s");
    for (const auto& p : problems) std::printf("  %s: %s; %s\n", p.Engine.c_str(), p.What.c_str(), p.Fix.c_str());
    // How the loop sounds is told, not counted as a problem of the tags.
    if (checked.Seam) {
      std::printf("  seam: %s\n", SeamScoreText(checked.Seam->Score).c_str());
      if (const std::string advice = SeamAdviceText(checked.Seam->Score, checked.Seam->Advice); !advice.empty())
        std::printf("  seam %s\n", advice.c_str());
    }
  }
  if (AsJson) std::cout << all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  std::fflush(stdout);
  return bad ? 2 : found ? 1 : 0;
}
