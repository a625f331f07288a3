// Loop tags in Vorbis comments: names, values, the loop they make; the times that name a frame.
#include "engine/LoopFrames.h"
#include "interop/LoopTags.h"
#include "interop/MainEntry.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Checks how loop points travel between comment tags, frames and float seconds. Tag names and
// values are tested alone first, then together as ReadLoopTags turns a comment list into one loop
// with an exclusive end and a list of problems. The frame test covers the times written for a
// frame, which must lead back to it. Writing goes through LoopTagsFor and WithLoopTags and is read
// back with ReadLoopTags to close the circle. The last test covers which table entry an export
// takes and the reason given when there is none.
TEST(LoopTags, NamesInEveryCaseWithOneSeparatorAfterLoop) {
  const std::pair<const char*, TLoopTagKind> cases[] = {
      {"LOOPSTART", TLoopTagKind::Start},   {"loopstart", TLoopTagKind::Start},
      {"LOOP_START", TLoopTagKind::Start},  {"Loop-Start", TLoopTagKind::Start},
      {"LOOPLENGTH", TLoopTagKind::Length}, {"loop_length", TLoopTagKind::Length},
      {"LOOPEND", TLoopTagKind::End},       {"LoopEnd", TLoopTagKind::End},
      {"LOOP__START", TLoopTagKind::None},  {"LOOP START", TLoopTagKind::None},
      {"XLOOPSTART", TLoopTagKind::None},   {"LOOPSTARTS", TLoopTagKind::None},
      {"LOOP", TLoopTagKind::None},         {"", TLoopTagKind::None},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(LoopTagKind(name), kind) << name;
}

TEST(LoopTags, ValuesAreSamplesOrTimes) {
  // An empty optional means the text is refused, which differs from a valid 0. Leading zeros do
  // not make a number octal: 00012 is 12.
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"0", 0},
      {"441000", 441000},
      {"00012", 12},
      {"1:00", 2880000},           // m:ss at 48000 Hz
      {"0:01.5", 72000},
      {"1:02:03.25", 178716000},  // h:mm:ss.fff
      {"0:00.00001", 0},          // to the nearest sample
      {"0:00.00002", 1},
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"12.5", std::nullopt},      // a fraction without a colon is no sample count
      {"1e3", std::nullopt},
      {" 12", std::nullopt},
      {"0x10", std::nullopt},
      {"1:2:3:4", std::nullopt},
      {"1::2", std::nullopt},
      {"a:00", std::nullopt},
      {"0:01.", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  // Times are scaled by the rate and rounded: 1:02:03.25 is 3723.25 s, times 48000 is 178716000.
  // At the small end 0.00001 s is 0.48 of a sample and gives 0, while 0.00002 s is 0.96 and gives
  // 1. The twenty-digit value does not fit in 64 bits and is refused rather than wrapped.
  for (const auto& [text, want] : cases) EXPECT_EQ(ParseLoopTagValue(text, 48000), want) << text;
}

TEST(LoopTags, TheLoopTheTagsMake) {
  struct Case {
    const char* Name;
    std::vector<std::string> Comments;
    bool Found;
    int64_t Start, End;
    // How many complaints are expected, which is independent of Found: a second start with another
    // value is reported though the loop stands, and a comment without "=" is passed over silently.
    size_t Problems;
  };
  const Case cases[] = {
      {"start and length", {"TITLE=x", "LOOPSTART=100", "LOOPLENGTH=900"}, true, 100, 1000, 0},
      {"start and end (exclusive)", {"LOOPSTART=100", "LOOPEND=1000"}, true, 100, 1000, 0},
      {"length wins over end", {"LOOPEND=5000", "LOOPSTART=100", "LOOPLENGTH=900"}, true, 100, 1000, 0},
      {"the first of a kind counts", {"LOOPSTART=100", "LOOP_START=7", "LOOPEND=1000"}, true, 100, 1000, 1},
      {"the same frame spelt twice", {"LOOPSTART=100", "LOOP_START=100", "LOOPEND=1000"}, true, 100, 1000, 0},
      {"a start alone", {"LOOPSTART=100"}, false, 0, 0, 1},
      {"an end alone", {"LOOPEND=100"}, false, 0, 0, 1},
      {"no tags", {"TITLE=x", "LOOPING=yes", "LOOPSTART"}, false, 0, 0, 0},
      {"a garbage start", {"LOOPSTART=soon", "LOOPLENGTH=900"}, false, 0, 0, 1},
      {"a garbage length falls back to nothing", {"LOOPSTART=1", "LOOPLENGTH=x", "LOOPEND=50"}, true, 1, 50, 1},
      {"an end before the start", {"LOOPSTART=100", "LOOPEND=100"}, false, 0, 0, 1},
      {"a zero length", {"LOOPSTART=100", "LOOPLENGTH=0"}, false, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The order of the comments does not decide between length and end: a length of 900 from 100
    // gives 1000 even when LOOPEND=5000 comes first. An unreadable length is reported and the end
    // takes its place.
    const TTaggedLoop loop = ReadLoopTags(c.Comments, 44100);
    EXPECT_EQ(loop.Found, c.Found);
    if (c.Found) {
      EXPECT_EQ(loop.Start, c.Start);
      EXPECT_EQ(loop.End, c.End);
      // The start and whichever one of length or end decided the loop; a tag that was overruled is
      // not listed.
      EXPECT_EQ(loop.Used.size(), 2u);
    }
    EXPECT_EQ(loop.Problems.size(), c.Problems) << (loop.Problems.empty() ? "" : loop.Problems[0]);
  }
}

// A time is only as fine as its decimals; an end made from a start and a length, as the coarser.
TEST(LoopTags, KnowHowFinelyTheyAreWritten) {
  struct Case {
    std::vector<std::string> Comments;
    int Start, End;  // decimals; TPointPrecision::kFrames for samples
  };
  constexpr int kFrames = TPointPrecision::kFrames;
  const Case cases[] = {
      {{"LOOPSTART=100", "LOOPLENGTH=900"}, kFrames, kFrames},
      {{"LOOPSTART=00:00:02.500", "LOOPEND=01:36"}, 3, 0},
      {{"LOOPSTART=0:02.5", "LOOPLENGTH=441000"}, 1, 1},
      {{"LOOPSTART=100", "LOOPLENGTH=0:10.25"}, kFrames, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Comments[0] + " " + c.Comments[1]);
    const TTaggedLoop loop = ReadLoopTags(c.Comments, 44100);
    ASSERT_TRUE(loop.Found);
    EXPECT_EQ(loop.StartPrecision.Decimals, c.Start);
    EXPECT_EQ(loop.EndPrecision.Decimals, c.End);
  }
}

// Import writes times whose frames are the tags' frames; the frame rule must map them back.
TEST(LoopFrames, TheTimesForAFrameMapBackToIt) {
  for (const int64_t rate : {8000, 22050, 44100, 48000, 96000}) {
    SCOPED_TRACE(rate);
    // While a float's step stays below a frame every frame can be named (past 128 s the step is
    // 15 µs, a frame at 96000 Hz 10 µs); check a spread of them.
    const int64_t seconds = rate > 65536 ? 120 : 250;
    // Floats from 128 s up to 256 s lie 2^-16 s apart, exactly one frame at 65536 Hz, hence the
    // shorter range above that rate. The stride grows with the frame number, so low frames are
    // sampled densely and the run stays short.
    for (int64_t frame = 0; frame < seconds * rate; frame += 7919 + frame / 3) {
      // Three neighbours at each stop, so that two frames sharing one time would show up.
      for (const int64_t f : {frame, frame + 1, frame + 2}) {
        ASSERT_EQ(LoopLandingFrame(LoopBeginTimeFor(f, rate), rate), f) << f;
        ASSERT_EQ(LoopJumpFrame(LoopEndTimeFor(f, rate), rate), f) << f;
      }
    }
  }
  // Far into a long stream the nearest nameable frame is given.
  const int64_t far = 600LL * 44100 + 3;
  // Near 600 s floats lie about 61 µs apart, roughly 2.7 frames at 44100 Hz, so not every frame
  // has a time of its own. One frame of error is accepted.
  EXPECT_LE(std::llabs(LoopJumpFrame(LoopEndTimeFor(far, 44100), 44100) - far), 1);
  EXPECT_LE(std::llabs(LoopLandingFrame(LoopBeginTimeFor(far, 44100), 44100) - far), 1);
}

TEST(LoopTags, WhatEachTargetWritesAndWhereTheOldTagsGo) {
  // Two of these are loop tags in other spellings and must go. The bare LOOP has no "=" and names
  // no loop point, so it must stay.
  const std::vector<std::string> before = {"TITLE=x", "loop_start=5", "LOOPLENGTH=7", "ARTIST=y", "LOOP"};
  const std::pair<TTagTarget, std::vector<std::string>> cases[] = {
      {TTagTarget::Generic, {"LOOPSTART=100", "LOOPLENGTH=900", "LOOPEND=1000"}},
      {TTagTarget::RpgMaker, {"LOOPSTART=100", "LOOPLENGTH=900"}},
      {TTagTarget::Vgmstream, {"LOOPSTART=100", "LOOPLENGTH=900"}},
      {TTagTarget::ZMusic, {"LOOP_START=100", "LOOP_END=1000"}},
      {TTagTarget::All, {"LOOPSTART=100", "LOOPLENGTH=900", "LOOPEND=1000", "LOOP_START=100", "LOOP_END=1000"}},
  };
  for (const auto& [target, tags] : cases) {
    // The end is exclusive, so the length is 1000 - 100 = 900.
    EXPECT_EQ(LoopTagsFor(target, 100, 1000), tags);
    std::vector<std::string> want = tags;
    // New tags lead, and the surviving comments follow in their old order.
    want.insert(want.end(), {"TITLE=x", "ARTIST=y", "LOOP"});
    const std::vector<std::string> after = WithLoopTags(before, tags);
    EXPECT_EQ(after, want);
    // Read back, every target's tags give the loop they were written for.
    const TTaggedLoop loop = ReadLoopTags(after, 44100);
    // The All target writes the start and the end under two spellings each; this works because
    // equal values do not conflict.
    EXPECT_TRUE(loop.Found);
    EXPECT_EQ(loop.Start, 100);
    EXPECT_EQ(loop.End, 1000);
  }
  for (const char* name : {"generic", "rpgmaker", "vgmstream", "zmusic", "all"}) EXPECT_TRUE(TagTargetByName(name));
  // Target names are matched by exact case, unlike the tag names.
  EXPECT_FALSE(TagTargetByName("Generic"));
}

TEST(MainEntry, WhichEntryAnExportCarries) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  const int64_t frames = 5 * 44100;  // a five-second stream
  struct Case {
    const char* Name;
    std::vector<std::pair<int, TLoopEntry>> Entries;
    std::optional<int> Requested;
    std::optional<int> Chosen;
    const char* Why;
  };
  const Case cases[] = {
      {"the first endless entry", {{1, {1, 2, 3}}, {4, {1, 3, -1}}, {5, {1, 4, -1}}}, {}, 4, ""},
      {"else the first that can jump", {{1, {1, 2, 0}}, {2, {1, 3, 2}}}, {}, 2, ""},
      {"the one asked for", {{1, {1, 2, -1}}, {2, {1, 3, 2}}}, 2, 2, ""},
      {"count 0", {{3, {1, 2, 0}}}, 3, {}, "entry 3 can never jump: its count 0 never jumps"},
      {"count -2", {{3, {1, 2, -2}}}, 3, {}, "entry 3 can never jump: its count -2 never jumps"},
      {"begin after end", {{0, {3, 2, -1}}}, 0, {}, "entry 0 can never jump: it begins at or after its end"},
      {"not a number", {{0, {nan, 2, -1}}}, 0, {}, "entry 0 can never jump: its times are not numbers"},
      {"past the end", {{0, {1, 5.5f, -1}}}, 0, {}, "entry 0 can never jump: it ends past the stream's end (frame 220500)"},
      {"at the very end", {{0, {1, 5, -1}}}, 0, 0, ""},
      {"before the start", {{0, {-1, 2, -1}}}, 0, {}, "entry 0 can never jump: it begins before the stream"},
      {"none at all", {}, {}, {}, "no loop entry can jump"},
      {"none, named", {{6, {1, 9, -1}}}, {}, {}, "no loop entry can jump (entry 6: it ends past the stream's end (frame 220500))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoopTable table{};
    for (const auto& [i, e] : c.Entries) table[i] = e;
    const TOrWhyNot<int> chosen = ChooseMainEntry(table, c.Requested, 44100, frames);
    EXPECT_EQ(chosen.Value(), c.Chosen);
    EXPECT_EQ(chosen.Why(), c.Why);
  }
}

}  // namespace
