// Loop points in Vorbis comments, read the way game engines and players read them: LOOPSTART with
// LOOPLENGTH or LOOPEND, in samples or as a time.
#pragma once

#include "engine/PointPrecision.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TLoopTagKind { None, Start, Length, End };

// Which loop tag a comment's name is: LOOPSTART, LOOPLENGTH or LOOPEND in any case, with one '_'
// or '-' allowed after "LOOP" (LOOP_START, Loop-End).
TLoopTagKind LoopTagKind(const std::string& Name);

// A tag's value in samples at Rate: digits, or a time [h:]mm:ss[.fff] (a value with a colon),
// taken to the nearest sample. Nothing for anything else, negative values included.
std::optional<int64_t> ParseLoopTagValue(const std::string& Value, int64_t Rate);
// How finely such a value is written: a sample count is exact, a time as fine as its decimals.
TPointPrecision LoopTagPrecision(const std::string& Value);

// Why tags that are there make no loop, or were passed over.
enum class TTagFault {
  SecondValue,         // a second tag of a name with another value, passed over
  NotAValue,           // not a sample count or a time
  NoStart,             // a length or end without a start
  NoLengthOrEnd,       // a start without a length or end
  PastAnyLength,       // start + length overflows
  EndsBeforeStart,     // the loop ends at or before its start
};
struct TTagIssue {
  TTagFault Fault;
  std::string Comment;  // the comment it concerns; empty when it concerns the set
};

// The loop a file's comments describe.
struct TTaggedLoop {
  bool Found = false;   // the tags make a loop
  int64_t Start = 0;    // its first frame
  int64_t End = 0;      // the first frame not played: LOOPSTART + LOOPLENGTH, else LOOPEND
  // How finely the tags give them: a time to whole seconds may be a second from the frame meant
  // (an end made from a start and a length as coarse as the coarser).
  TPointPrecision StartPrecision, EndPrecision;
  std::vector<std::string> Used;      // the comments it was made of, as they stand
  std::vector<std::string> Problems;  // why tags that are there make no loop, or were passed over
  std::vector<TTagIssue> Issues;      // the same, as values, one for each of Problems
};

// RPG Maker MV looks for its tags only in the comment packet's first lacing segment.
constexpr size_t kRpgMakerReach = 245;

// Who the written tags are for, each with the names it reads.
enum class TTagTarget {
  Generic,    // LOOPSTART, LOOPLENGTH, LOOPEND, first among the comments
  RpgMaker,   // LOOPSTART and LOOPLENGTH only, first, early in the comment packet
  Vgmstream,  // LOOPSTART and LOOPLENGTH
  ZMusic,     // LOOP_START and LOOP_END
  All         // the generic tags and ZMusic's, with the same frames
};
// "generic", "rpgmaker", "vgmstream", "zmusic", "all"; nothing for another name.
std::optional<TTagTarget> TagTargetByName(const std::string& Name);
extern const char* const kTagTargetNames;  // the names, for help and messages

// The comments Target reads for the loop of frames [Start, End).
std::vector<std::string> LoopTagsFor(TTagTarget Target, int64_t Start, int64_t End);
// Comments without any loop tag, with Tags put in front of the rest.
std::vector<std::string> WithLoopTags(const std::vector<std::string>& Comments,
                                      const std::vector<std::string>& Tags);

// Reads Comments ("NAME=value") of a stream at Rate. The first tag of each kind counts (a later one
// with another value is a problem); LOOPLENGTH
// wins over LOOPEND. A start without a length or an end, a value that is no sample count or time,
// or an end at or before the start makes no loop, and Problems says so.
TTaggedLoop ReadLoopTags(const std::vector<std::string>& Comments, int64_t Rate);
