// Reading loop tags from Vorbis comments.
#include "interop/LoopTags.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace {

// Converts loop points between frame numbers and Vorbis comments, working on text alone.
// LoopTagKind decides by name what counts as a loop tag, and ReadLoopTags and WithLoopTags both
// rest on it, so a spelling accepted there is both read and stripped. ReadLoopTags gathers the
// first comment of each kind, turns values into frames through ParseLoopTagValue and then settles
// start and end. LoopTagsFor goes the other way, and its result is meant to be passed to
// WithLoopTags.
std::string Upper(std::string Text) {
  // The cast to unsigned char is needed: toupper is undefined for negative values, which bytes of
  // UTF-8 text can be.
  for (char& c : Text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return Text;
}

bool AllDigits(const std::string& Text) {
  return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Seconds of "[h:]mm:ss[.fff]"; nothing when it is not that.
std::optional<double> ParseTime(const std::string& Text) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t colon; (colon = Text.find(':', from)) != std::string::npos; from = colon + 1)
    parts.push_back(Text.substr(from, colon - from));
  parts.push_back(Text.substr(from));
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  double seconds = 0;
  // Folds all parts but the last into minutes: "1:02:03.5" gives 1, then 1 × 60 + 2 = 62, and the
  // return makes 62 × 60 + 3.5 = 3723.5. No part is held below 60, so "90:00" is 5400 seconds.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    // stod throws on text that is no number, so the digits are checked first.
    if (!AllDigits(parts[i]) || parts[i].size() > 9) return std::nullopt;
    seconds = seconds * 60 + std::stod(parts[i]);
  }
  // The seconds: digits, optionally a fraction.
  const std::string& last = parts.back();
  const size_t dot = last.find('.');
  const std::string whole = last.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : last.substr(dot + 1);
  // from_chars would also take a minus sign, an exponent, "inf" or "nan"; checking both sides of
  // the dot for digits keeps these out, and "1:05." with its empty fraction too.
  if (!AllDigits(whole) || whole.size() > 9) return std::nullopt;
  if (dot != std::string::npos && !AllDigits(fraction)) return std::nullopt;
  double s = 0;
  const auto [p, ec] = std::from_chars(last.data(), last.data() + last.size(), s);
  if (ec != std::errc() || p != last.data() + last.size()) return std::nullopt;
  return seconds * 60 + s;
}

}  // namespace

TLoopTagKind LoopTagKind(const std::string& Name) {
  std::string n = Upper(Name);
  // rfind from position 0 can match only at the start, which makes it a prefix test.
  if (n.rfind("LOOP", 0) != 0) return TLoopTagKind::None;
  n.erase(0, 4);
  // Takes off a single separator, so LOOP__START leaves "_START" and is no loop tag.
  if (!n.empty() && (n[0] == '_' || n[0] == '-')) n.erase(0, 1);
  if (n == "START") return TLoopTagKind::Start;
  if (n == "LENGTH") return TLoopTagKind::Length;
  if (n == "END") return TLoopTagKind::End;
  return TLoopTagKind::None;
}

std::optional<int64_t> ParseLoopTagValue(const std::string& Value, int64_t Rate) {
  if (AllDigits(Value)) {
    int64_t samples = 0;
    const auto [p, ec] = std::from_chars(Value.data(), Value.data() + Value.size(), samples);
    // Digits too many for int64_t end here as an error instead of wrapping.
    if (ec != std::errc() || p != Value.data() + Value.size()) return std::nullopt;
    return samples;
  }
  if (Value.find(':') == std::string::npos || Rate <= 0) return std::nullopt;
  const std::optional<double> seconds = ParseTime(Value);
  if (!seconds) return std::nullopt;
  // "0:01.5" at 44100 gives 66150.
  const double samples = std::nearbyint(*seconds * static_cast<double>(Rate));
  // Written as a negation so that NaN fails too. The bound lies just under 2^63 (about 9.22e18),
  // which keeps the cast below defined.
  if (!(samples >= 0 && samples < 9.0e18)) return std::nullopt;
  return static_cast<int64_t>(samples);
}

TPointPrecision LoopTagPrecision(const std::string& Value) {
  if (AllDigits(Value)) return {};
  return PrecisionOfTimeText(Value);
}

const char* const kTagTargetNames = "generic, rpgmaker, vgmstream, zmusic, all";

std::optional<TTagTarget> TagTargetByName(const std::string& Name) {
  if (Name == "generic") return TTagTarget::Generic;
  if (Name == "rpgmaker") return TTagTarget::RpgMaker;
  if (Name == "vgmstream") return TTagTarget::Vgmstream;
  if (Name == "zmusic") return TTagTarget::ZMusic;
  if (Name == "all") return TTagTarget::All;
  return std::nullopt;
}

std::vector<std::string> LoopTagsFor(TTagTarget Target, int64_t Start, int64_t End) {
  // End is exclusive, so the length is a plain difference: frames [100, 500) give LOOPLENGTH=400.
  const std::string start = std::to_string(Start), length = std::to_string(End - Start),
                    end = std::to_string(End);
  switch (Target) {
    case TTagTarget::RpgMaker:
    case TTagTarget::Vgmstream: return {"LOOPSTART=" + start, "LOOPLENGTH=" + length};
    case TTagTarget::ZMusic: return {"LOOP_START=" + start, "LOOP_END=" + end};
    case TTagTarget::All:
      // Readers that take either spelling find the same frames in both.
      return {"LOOPSTART=" + start, "LOOPLENGTH=" + length, "LOOPEND=" + end,
              "LOOP_START=" + start, "LOOP_END=" + end};
    case TTagTarget::Generic: break;
  }
  return {"LOOPSTART=" + start, "LOOPLENGTH=" + length, "LOOPEND=" + end};
}

std::vector<std::string> WithLoopTags(const std::vector<std::string>& Comments,
                                      const std::vector<std::string>& Tags) {
  // The tags must stay in front: TagStream finds the end of the last one by its index among the
  // comments.
  std::vector<std::string> out = Tags;
  for (const std::string& comment : Comments)
    if (LoopTagKind(comment.substr(0, comment.find('='))) == TLoopTagKind::None) out.push_back(comment);
  return out;
}

namespace {

// Records an issue, and the command line's words for it.
void Note(TTaggedLoop& Loop, TTagFault Fault, const std::string& Comment) {
  Loop.Issues.push_back({Fault, Comment});
  switch (Fault) {
    case TTagFault::SecondValue:
      Loop.Problems.push_back(Comment + ": a second " + Comment.substr(0, Comment.find('=')) +
                              " tag with another value, passed over");
      return;
    case TTagFault::NotAValue: Loop.Problems.push_back(Comment + ": not a sample count or a time [h:]mm:ss[.fff]"); return;
    case TTagFault::NoStart: Loop.Problems.push_back("a loop length or end without LOOPSTART: no loop"); return;
    case TTagFault::NoLengthOrEnd: Loop.Problems.push_back(Comment + ": LOOPSTART without LOOPLENGTH or LOOPEND: no loop"); return;
    case TTagFault::PastAnyLength:
      Loop.Problems.push_back("LOOPSTART + LOOPLENGTH passes any length a stream can have: no loop");
      return;
    case TTagFault::EndsBeforeStart: Loop.Problems.push_back("the loop ends at or before its start: no loop"); return;
  }
}

}  // namespace

TTaggedLoop ReadLoopTags(const std::vector<std::string>& Comments, int64_t Rate) {
  TTaggedLoop loop;
  std::optional<int64_t> values[4];
  std::string sources[4];
  for (const std::string& comment : Comments) {
    const size_t eq = comment.find('=');
    if (eq == std::string::npos) continue;
    const TLoopTagKind kind = LoopTagKind(comment.substr(0, eq));
    if (kind == TLoopTagKind::None) continue;
    const int k = static_cast<int>(kind);
    if (!sources[k].empty()) {
      // The same frame in another spelling (LOOP_START beside LOOPSTART) is no contradiction.
      if (ParseLoopTagValue(comment.substr(eq + 1), Rate) != values[k])
        Note(loop, TTagFault::SecondValue, comment);
      continue;
    }
    sources[k] = comment;
    values[k] = ParseLoopTagValue(comment.substr(eq + 1), Rate);
    if (!values[k]) Note(loop, TTagFault::NotAValue, comment);
  }
  const int start = static_cast<int>(TLoopTagKind::Start);
  const int length = static_cast<int>(TLoopTagKind::Length);
  const int end = static_cast<int>(TLoopTagKind::End);
  if (sources[start].empty()) {
    if (!sources[length].empty() || !sources[end].empty())
      Note(loop, TTagFault::NoStart, {});
    return loop;
  }
  if (sources[length].empty() && sources[end].empty()) {
    Note(loop, TTagFault::NoLengthOrEnd, sources[start]);
    return loop;
  }
  if (!values[start]) return loop;
  // LOOPLENGTH wins over LOOPEND.
  const int by = !sources[length].empty() && values[length] ? length : end;
  if (!values[by]) return loop;
  loop.Start = *values[start];
  loop.Used = {sources[start], sources[by]};
  const auto precision = [&](int k) { return LoopTagPrecision(sources[k].substr(sources[k].find('=') + 1)); };
  loop.StartPrecision = precision(start);
  loop.EndPrecision = by == length ? loop.StartPrecision.Coarser(precision(length)) : precision(end);
  if (by == length && __builtin_add_overflow(loop.Start, *values[length], &loop.End)) {
    Note(loop, TTagFault::PastAnyLength, {});
    return loop;
  }
  if (by != length) loop.End = *values[end];
  if (loop.End <= loop.Start) {
    Note(loop, TTagFault::EndsBeforeStart, {});
    return loop;
  }
  loop.Found = true;
  return loop;
}
