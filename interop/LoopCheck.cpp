// Per-engine readings of loop tags, compared with the loop they are meant to give.
#include "interop/LoopCheck.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {


// Imitates how each engine would read a file's loop tags and reports where that differs from the
// loop they are meant to give. CheckLoopTags takes the lenient reading of ReadLoopTags as the
// reference and stops early for a chained stream or when no loop is found. For each targeted
// engine it then looks up the tag names that engine knows with Find, turns start and length into
// an end with LoopStop where needed, and compares the result through one shared lambda. Ends are
// exclusive throughout, and problems are returned in the order of the checks.
struct TReading {
  std::optional<int64_t> Start, Length, End;  // as the engine reads them
  std::string Why;                             // when they make no loop
};

// Signs, spaces, points and colons all fail, and so does an empty value.
bool Digits(const std::string& V) {
  return !V.empty() && std::all_of(V.begin(), V.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first value of any of Names (exact spelling), read by Parse.
template <class TParse>
std::optional<int64_t> Find(const std::vector<std::string>& Comments, std::initializer_list<const char*> Names,
                            TParse Parse, size_t* Index = nullptr) {
  // The order of the comments decides, not the order of Names. The first match is final: if its
  // value does not parse, the result is nothing even when a later comment would have served.
  for (size_t i = 0; i < Comments.size(); ++i) {
    const std::string& c = Comments[i];
    const size_t eq = c.find('=');
    if (eq == std::string::npos) continue;
    for (const char* name : Names)
      if (c.compare(0, eq, name) == 0) {
        // Set before parsing, and left untouched when no name matches, so the caller may use it
        // only when a value came back.
        if (Index) *Index = i;
        return Parse(c.substr(eq + 1));
      }
  }
  return std::nullopt;
}

// A value written as a time, such as "1:30" or "1.5", yields nothing, unlike in the ZMusic check,
// which parses with the stream's rate.
std::optional<int64_t> SamplesOnly(const std::string& V) {
  return Digits(V) ? ParseLoopTagValue(V, 1) : std::nullopt;
}

// Start + length as an engine would reach it; nothing when the tags are missing or the sum passes
// any stream's length.
std::optional<int64_t> LoopStop(std::optional<int64_t> Start, std::optional<int64_t> Length) {
  int64_t stop = 0;
  if (!Start || !Length || __builtin_add_overflow(*Start, *Length, &stop)) return std::nullopt;
  return stop;
}

}  // namespace

std::vector<TLoopProblem> CheckLoopTags(const TCommentHeader& Header, int64_t Rate, int64_t Frames,
                                        TTagTarget Target) {
  std::vector<TLoopProblem> problems;
  const auto add = [&](const char* Engine, std::string What, std::string Fix) {
    problems.push_back({Engine, std::move(What), std::move(Fix)});
  };
  if (Header.Chained) {
    add("all", "a chained stream: engines read the first link's tags only, and loop points count samples of one link",
        "make the file one stream");
    return problems;
  }
  const std::vector<std::string>& comments = Header.Comments;
  const TTaggedLoop meant = ReadLoopTags(comments, Rate);
  // These are reported even when no loop was found. A file with neither a loop nor such problems
  // returns an empty list.
  for (const std::string& p : meant.Problems) add("all", p, "write LOOPSTART with LOOPLENGTH, in samples");
  if (!meant.Found) return problems;
  const int64_t start = meant.Start, end = meant.End;
  // The end is the first sample after the loop, so in a stream of 1000 samples an end of 1000 is
  // fine and 1001 is reported. The engine checks below still run.
  if (end > Frames)
    add("all", "the loop ends at sample " + std::to_string(end) + ", past the last one (" + std::to_string(Frames) + ")",
        "end it at " + std::to_string(Frames) + " or before; SDL_mixer drops such a loop and vgmstream cuts it short");
  const bool all = Target == TTagTarget::All;
  const auto sees = [&](const char* Engine, std::optional<int64_t> S, std::optional<int64_t> E, const std::string& Fix) {
    // One missing position is enough to count as no loop.
    if (!S || !E) {
      add(Engine, "finds no loop in these tags", Fix);
    } else if (*S != start || *E != end) {
      add(Engine, "reads the loop as " + std::to_string(*S) + " to " + std::to_string(*E) + ", not " +
                      std::to_string(start) + " to " + std::to_string(end), Fix);
    }
  };

  if (all || Target == TTagTarget::RpgMaker) {
    size_t si = 0, li = 0;
    const auto s = Find(comments, {"LOOPSTART"}, SamplesOnly, &si);
    const auto l = Find(comments, {"LOOPLENGTH"}, SamplesOnly, &li);
    // Both indices are valid once s and l hold values, and CommentEnds runs parallel to Comments.
    // The later tag decides: ends of 120 and 140 bytes are judged as 140. Tags out of reach get
    // this message in place of the comparison.
    if (s && l && std::max(Header.CommentEnds[si], Header.CommentEnds[li]) > kRpgMakerReach) {
      add("RPG Maker", "the tags end " + std::to_string(std::max(Header.CommentEnds[si], Header.CommentEnds[li])) +
                           " bytes into the comment packet; MV looks only at the first " + std::to_string(kRpgMakerReach),
          "put them first: export --target rpgmaker");
    } else {
      sees("RPG Maker", s, LoopStop(s, l),
           "write LOOPSTART and LOOPLENGTH in upper case, in samples: export --target rpgmaker");
    }
    if (Header.Pages > 1)
      add("RPG Maker", "the comment packet spreads over " + std::to_string(Header.Pages) + " pages",
          "shorten the other comments so it fits one page");
  }
  if (all || Target == TTagTarget::Vgmstream) {
    const auto s = Find(comments, {"LOOPSTART", "LOOP_START", "LoopStart"}, SamplesOnly);
    const auto l = Find(comments, {"LOOPLENGTH", "LOOP_LENGTH", "LoopLength"}, SamplesOnly);
    auto e = Find(comments, {"LOOP_END", "LoopEnd"}, SamplesOnly);
    // A length takes precedence over an end tag. LoopStart=100 with LoopEnd=900 gives 100 to 900,
    // but adding LoopLength=500 makes it 100 to 600. Without a start there is no loop.
    std::optional<int64_t> stop = s && l ? LoopStop(s, l) : (s ? e : std::nullopt);
    // A clamped end then differs from the meant one, so it is reported for this engine as well:
    // start 1000 and length 9500 in 10000 samples read as 1000 to 10000, not 1000 to 10500.
    if (stop && *stop > Frames) stop = Frames;  // clamped to the total
    sees("vgmstream", s, stop, "write LOOPSTART and LOOPLENGTH in samples (a plain LOOPEND is ignored): "
                               "export --target vgmstream");
  }
  if (all || Target == TTagTarget::ZMusic) {
    // The stream's rate goes into the parse, so values that SamplesOnly turns down can still count
    // here.
    const auto value = [Rate](const std::string& V) { return ParseLoopTagValue(V, Rate); };
    sees("ZMusic", Find(comments, {"LOOP_START"}, value), Find(comments, {"LOOP_END"}, value),
         "write LOOP_START and LOOP_END: export --target zmusic");
  }
  // SDL_mixer (the generic target) reads tags as leniently as Zantrope does: only an end past the
  // stream, above, loses it the loop.
  return problems;
}
