// zantrope-cli check: whether each engine will loop a file as meant, and what to do where not.
#include "cli/Commands.h"

#include "analysis/PointRepair.h"
#include "cli/Printing.h"
#include "cli/RepairReport.h"
#include "cli/SeamReport.h"
#include "document/LoopDocument.h"
#include "engine/FrameReader.h"
#include "engine/LoopFrames.h"
#include "interop/EngineCheck.h"
#include "interop/FormatLoops.h"
#include "interop/LoopCheck.h"
#include "interop/MainEntry.h"
#include "platform/Errors.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>

namespace {

// Judges how each file's loop tags will be read and turns the findings into text or JSON and an
// exit code. RunCheck settles the decoder and the target first, then calls CheckOne per file,
// which collects the problems and has SeamOf score the loop's seam. A Quorvane file is first given
// the tags an export would write, so from there on both kinds go through the same checks. A file
// that cannot be checked is reported and skipped, and the rest still run.
struct TSeamReport {
  TSeamScore Score;
  std::optional<TSeamAdvice> Advice;
};

// Rate travels with the result because the document is gone by the time RunCheck turns the seam's
// frames into seconds.
struct TChecked {
  std::vector<TLoopProblem> Problems;
  std::optional<TSeamReport> Seam;  // the seam of the loop the tags give, where they give one
  int Rate = 0;
};

// How the loop of Header sounds at its seam: the same score `seam` gives.
std::optional<TSeamReport> SeamOf(const TCommentHeader& Header, const TSong& Song, int Rate, int64_t Frames) {
  const TTaggedLoop loop = ReadLoopTags(Header.Comments, Rate);
  if (Header.Chained || !loop.Found || loop.Start < 0 || loop.End > Frames || loop.Start >= loop.End) return std::nullopt;
  TFrameReader reader(Song);
  TSeamReport report{ScoreSeam(reader, {loop.Start, loop.End}), std::nullopt};
  report.Advice = AdviseSeam(reader, report.Score);
  return report;
}

// Loop points written as times coarser than a sample, whose seam within that precision reads clean
// where theirs does not (or never jumps): a finding, with the exact seam.
std::optional<TLoopProblem> RoundedPointsFinding(const TSong& Song, TLoopSpan Span, TPointPrecision Begin,
                                                 TPointPrecision End) {
  if (Begin.Exact() && End.Exact()) return std::nullopt;
  TFrameReader reader(Song);
  const std::optional<TPointRepair> repair = RepairPoints(reader, Span, Begin, End);
  if (!repair) return std::nullopt;
  return TLoopProblem{"all", "rounded; " + RepairText(*repair, Begin, End, Song.Info.Rate),
                      "take it with zantrope-cli import --snap, then write the loop in samples"};
}

std::optional<TLoopProblem> RoundedTagsFinding(const TCommentHeader& Header, const TSong& Song) {
  const TTaggedLoop loop = ReadLoopTags(Header.Comments, Song.Info.Rate);
  if (Header.Chained || !loop.Found) return std::nullopt;
  return RoundedPointsFinding(Song, {loop.Start, loop.End}, loop.StartPrecision, loop.EndPrecision);
}

// A file in another format than Ogg Vorbis: whether the loop its metadata holds (WAV `smpl`
// loops, loop tags) can play, and how its seam sounds. Targets tell Ogg Vorbis layouts apart;
// these formats are read the generic way.
TChecked CheckOtherFormat(const TLoopDocument& Document) {
  const TSong& song = *Document.Song();
  const bool wav = song.Format == TFormat::Wav;
  TChecked checked;
  checked.Rate = song.Info.Rate;
  const TFormatLoops loops = LoopsFromMetadata(song);
  for (const std::string& p : loops.Problems)
    checked.Problems.push_back({"all", p, wav ? "set the loop's end inside the stream, after its start"
                                              : "give LOOPSTART and LOOPLENGTH in samples inside the stream"});
  if (!loops.Table) {
    if (loops.Problems.empty())
      checked.Problems.push_back({"all", wav ? "no smpl loop" : "no loop tags", "give it a loop in its metadata"});
    return checked;
  }
  const TLoopSpan span = Document.Span(0);
  TFrameReader reader(song);
  TSeamReport report{ScoreSeam(reader, span), std::nullopt};
  report.Advice = AdviseSeam(reader, report.Score);
  checked.Seam = report;
  return checked;
}

// The comments of a FLAC or Ogg Opus file as a comment header for the engines' checks: each
// comment's end counted in the comment block as stored (Opus: its packet, after "OpusTags").
TCommentHeader HeaderOf(const TSong& Song) {
  TCommentHeader header;
  header.Vendor = Song.Info.Vendor;
  header.Comments = Song.Info.Comments;
  size_t at = (Song.Format == TFormat::Opus ? 8 : 0) + 4 + header.Vendor.size() + 4;
  for (const std::string& c : header.Comments) header.CommentEnds.push_back(at += 4 + c.size());
  return header;
}

// The problems of one file; throws on input that cannot be checked.
TChecked CheckOne(const std::string& File, TTagTarget Target) {
  TLoopDocument document;
  if (!document.Open(File)) throw EError(TErrorKind::NoFile, File, "no such file", File + ": no such file");
  const TSong& song = *document.Song();
  const int64_t frames = song.Info.Frames;
  const int rate = song.Info.Rate;
  TChecked checked;
  checked.Rate = rate;
  // Loop tags in other formats are read by the engines as in Ogg Vorbis.
  if (song.Format == TFormat::Flac || song.Format == TFormat::Opus) {
    const TCommentHeader header = HeaderOf(song);
    if (!ReadLoopTags(header.Comments, rate).Found && ReadLoopTags(header.Comments, rate).Problems.empty())
      checked.Problems.push_back({"all", "no loop tags", "give it LOOPSTART and LOOPLENGTH (zantrope-cli export)"});
    const auto more = CheckLoopTags(header, rate, frames, Target);
    checked.Problems.insert(checked.Problems.end(), more.begin(), more.end());
    if (const TTaggedLoop loop = ReadLoopTags(header.Comments, rate);
        song.Format == TFormat::Opus && loop.Found && (Target == TTagTarget::Generic || Target == TTagTarget::All))
      if (auto early = CheckOpusLoopEnd(song.Ogg(), loop.End, frames)) checked.Problems.push_back(std::move(*early));
    checked.Seam = SeamOf(header, song, rate, frames);
    if (auto rounded = RoundedTagsFinding(header, song)) checked.Problems.push_back(*rounded);
    return checked;
  }
  if (song.Format != TFormat::Vorbis) return CheckOtherFormat(document);
  const std::span<const uint8_t> ogg = song.Ogg();
  TCommentHeader header = ReadCommentHeader(ogg);
  std::vector<TLoopProblem>& problems = checked.Problems;
  std::optional<TLoopProblem> rounded;
  if (song.StoredTable && !header.Chained) {
    // A Quorvane file: what export would write.
    const TLoopTable& table = document.Table();
    for (int i = 0; i < kLoopEntryCount; ++i) {
      const TLoopEntry& e = table[static_cast<size_t>(i)];
      if ((e.LoopCount == -1 || e.LoopCount > 0) && LoopJumpFrame(e.EndTime, rate) > frames)
        problems.push_back({"Zantrope", "entry " + std::to_string(i) + " ends past the stream's end: with repeat "
                                        "on the song restarts instead of looping",
                            "set its end to " + std::to_string(static_cast<double>(frames) / rate) +
                                " s, the stream's last frame"});
    }
    const TOrWhyNot<int> entry = ChooseMainEntry(table, std::nullopt, rate, frames);
    if (!entry) {
      problems.push_back({"all", entry.Why(), "give an entry a count of -1 and times inside the stream"});
      return checked;
    }
    const TLoopSpan span = document.Span(*entry);
    const TLoopEntry& main = table[static_cast<size_t>(*entry)];
    rounded = RoundedPointsFinding(song, span, PrecisionOfSeconds(main.BeginTime), PrecisionOfSeconds(main.EndTime));
    const auto tags = LoopTagsFor(Target, span.Landing, span.Jump);
    header = ReadCommentHeader(RewriteComments(ogg, WithLoopTags(header.Comments, tags)));
  }
  if (!header.Chained && !ReadLoopTags(header.Comments, rate).Found && ReadLoopTags(header.Comments, rate).Problems.empty())
    problems.push_back({"all", "no loop tags", "export it from a Quorvane file with a loop entry"});
  const auto more = CheckLoopTags(header, rate, frames, Target);
  problems.insert(problems.end(), more.begin(), more.end());
  checked.Seam = SeamOf(header, song, rate, frames);
  if (!song.StoredTable) rounded = RoundedTagsFinding(header, song);
  if (rounded) problems.push_back(*rounded);
  return checked;
}

// The text of a small file beside the checked one; nothing when there is none.
std::optional<std::string> TextBeside(const std::string& Path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(Path, ec) || std::filesystem::file_size(Path, ec) > (1 << 20)) return std::nullopt;
  std::ifstream in(Path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

// The problems of one file as Engine plays it; throws on input that cannot be checked.
TChecked CheckForEngineOne(const std::string& File, TEngine Engine) {
  TLoopDocument document;
  if (!document.Open(File)) throw EError(TErrorKind::NoFile, File, "no such file", File + ": no such file");
  const TSong& song = *document.Song();
  TEngineCheck check;
  check.Format = song.Format;
  check.Rate = song.Info.Rate;
  check.Frames = song.Info.Frames;
  check.SampleLoops = song.Info.SampleLoops;
  if (song.StoredTable) {
    // A Quorvane file: the loop export would write.
    if (const TOrWhyNot<int> entry = ChooseMainEntry(document.Table(), std::nullopt, check.Rate, check.Frames))
      check.Loop = document.Span(*entry);
  } else if (song.Format == TFormat::Wav) {
    if (!check.SampleLoops.empty()) check.Loop = TLoopSpan{check.SampleLoops[0].Start, check.SampleLoops[0].End};
  } else {
    const std::vector<std::string> comments =
        song.Format == TFormat::Vorbis ? ReadCommentHeader(song.Ogg()).Comments : song.Info.Comments;
    const TTaggedLoop loop = ReadLoopTags(comments, check.Rate);
    if (loop.Found) check.Loop = TLoopSpan{loop.Start, loop.End};
  }
  const bool split = EngineInfo(Engine).Way == TEngineWay::Split;
  const std::filesystem::path path(File);
  const std::string beside =
      split ? BesidePath(Engine, (path.parent_path() / path.stem()).string()) : BesidePath(Engine, File);
  check.BesideName = std::filesystem::path(beside).filename().string();
  check.Beside = TextBeside(beside);
  TChecked checked;
  checked.Rate = check.Rate;
  checked.Problems = CheckForEngine(Engine, check);
  return checked;
}

}  // namespace

int RunCheck(const std::vector<std::string>& Files, const std::string& TargetName, bool AsJson) {
  const std::optional<TExportTarget> target = ExportTargetByName(TargetName);
  if (!target) {
    std::cerr << "zantrope-cli: --target " << TargetName << ": not one of " << ExportTargetNames() << "\n";
    return kExitUsage;
  }
  if (!LoadDecoder()) return kExitFailed;
  bool found = false, bad = false;
  nlohmann::json all = nlohmann::json::array();
  for (const auto& file : Files) {
    TChecked checked;
    try {
      checked = target->Engine ? CheckForEngineOne(file, *target->Engine) : CheckOne(file, target->Tags);
    } catch (const std::exception& e) {
      ReportError(file, e);
      if (AsJson) all.push_back(FailedInputJson(file, DescribeFailure(file, e)));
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
    // A problem may quote the file's comments: control bytes escaped.
    for (const auto& p : problems)
      std::printf("  %s: %s; %s\n", p.Engine.c_str(), Printable(p.What).c_str(), Printable(p.Fix).c_str());
    // How the loop sounds is told, not counted as a problem of the tags.
    if (checked.Seam) {
      std::printf("  seam: %s\n", SeamScoreText(checked.Seam->Score).c_str());
      if (const std::string advice = SeamAdviceText(checked.Seam->Score, checked.Seam->Advice); !advice.empty())
        std::printf("  seam %s\n", advice.c_str());
    }
  }
  if (AsJson) std::cout << all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  std::fflush(stdout);
  // A file that cannot be checked fails the command as a problem does.
  return bad || found ? kExitFailed : 0;
}

TCommand AddCheckCommand(CLI::App& App) {
  struct TOptions {
    std::vector<std::string> Files;
    std::string Target = "generic";
    bool Json = false;
  };
  auto o = std::make_shared<TOptions>();
  CLI::App* cmd = App.add_subcommand("check", "List what would make a game engine ignore or misplay each file's loop");
  cmd->add_option("FILE", o->Files, "Ogg Vorbis files, Quorvane files (what export would write), or WAV, FLAC, Ogg Opus and MP3 files (their own loop)")->required();
  cmd->add_option("--target", o->Target,
                  "Whose reading, or an engine's playing with the file export --target writes beside it: generic "
                  "(default), rpgmaker, vgmstream, zmusic, all, godot, web, renpy, gamemaker, unity, love, defold, "
                  "bevy, monogame, fmod, wwise or openal");
  cmd->add_flag("--json", o->Json, "Print JSON");
  return {cmd, [o] { return RunCheck(o->Files, o->Target, o->Json); }};
}
