// zantrope-cli check end to end: each engine's reading of a file's loop tags, the problems that
// make one ignore or misplay the loop, and the exit codes.
#include "interop/LoopTags.h"
#include "interop/VorbisComments.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// A two-second 44100 Hz stereo file (88200 samples) with these comments.
Bytes Tagged(const std::vector<std::string>& Comments) {
  // The result is a new value and the cached stream is only read through a const reference, so one
  // case's tags cannot leak into another's.
  const Bytes& ogg = CachedOgg(Fixture(44100, 2, 2.0));
  return RewriteComments(ogg, Comments);
}

TEST(CliCheck, EachEnginesReadingOfTheTags) {
  const std::string big(70000, 'x');
  OggFixture second = Fixture(44100, 2, 1.0);
  second.Serial = 0x2468ACE0;
  Bytes chained = Tagged(LoopTagsFor(TTagTarget::Generic, 100, 1000));
  chained.insert(chained.end(), CachedOgg(second).begin(), CachedOgg(second).end());
  struct Case {
    const char* Name;
    Bytes File;
    const char* Target;
    int Exit;
    const char* Says;  // in the output; empty: "clean"
  };
  const Case cases[] = {
      {"generic tags, generic reading", Tagged(LoopTagsFor(TTagTarget::Generic, 100, 1000)), "generic", 0, ""},
      {"generic tags, every engine", Tagged(LoopTagsFor(TTagTarget::Generic, 100, 1000)), "all", 1,
       "ZMusic: finds no loop in these tags; write LOOP_START and LOOP_END"},
      {"every engine's tags", Tagged(LoopTagsFor(TTagTarget::All, 100, 1000)), "all", 0, ""},
      {"an end past the last sample", Tagged({"LOOPSTART=100", "LOOPLENGTH=90000"}), "generic", 1,
       "the loop ends at sample 90100, past the last one (88200); end it at 88200 or before"},
      {"a start alone", Tagged({"LOOPSTART=100"}), "generic", 1, "LOOPSTART without LOOPLENGTH or LOOPEND"},
      {"an end alone", Tagged({"LOOPEND=100"}), "generic", 1, "a loop length or end without LOOPSTART"},
      {"an end before the start", Tagged({"LOOPSTART=100", "LOOPEND=50"}), "generic", 1, "ends at or before its start"},
      {"no tags", Tagged({"TITLE=x"}), "generic", 1, "no loop tags"},
      {"lower-case names", Tagged({"loopstart=100", "looplength=900"}), "vgmstream", 1, "vgmstream: finds no loop"},
      {"lower-case names for the lenient", Tagged({"loopstart=100", "looplength=900"}), "generic", 0, ""},
      {"a time value", Tagged({"LOOPSTART=0:00.5", "LOOPLENGTH=900"}), "rpgmaker", 1, "RPG Maker: finds no loop"},
      {"only a plain LOOPEND", Tagged({"LOOPSTART=100", "LOOPEND=1000"}), "vgmstream", 1,
       "a plain LOOPEND is ignored"},
      {"tags past the first 245 bytes", Tagged({"COMMENT=" + std::string(300, 'c'), "LOOPSTART=1", "LOOPLENGTH=9"}),
       "rpgmaker", 1, "bytes into the comment packet; MV looks only at the first 245"},
      {"a packet over several pages", Tagged({"LOOPSTART=1", "LOOPLENGTH=9", "COMMENT=" + big}), "rpgmaker", 1,
       "the comment packet spreads over 2 pages"},
      {"a chained stream", chained, "generic", 1, "a chained stream"},
      {"a Quorvane file: what export writes", MakeQuorvane(CachedOgg(Fixture(44100, 2, 2.0)), {{0.5f, 1.5f, -1}}),
       "all", 0, ""},
      {"an entry past the end", MakeQuorvane(CachedOgg(Fixture(44100, 2, 2.0)), {{0.5f, 1.5f, -1}, {0.5f, 2.5f, 2}}),
       "generic", 1, "entry 1 ends past the stream's end: with repeat on the song restarts instead of looping; "
                     "set its end to 2.000000 s"},
      {"no entry can jump", MakeQuorvane(CachedOgg(Fixture(44100, 2, 2.0)), {{0.5f, 1.5f, 0}}), "generic", 1,
       "no loop entry can jump"},
      {"not Ogg at all", Bytes(5000, 9), "generic", 1, "is not a WAV, FLAC, Ogg or MP3 file"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir / (c.File.size() > 8 && c.File[0] == 'Q' ? "in.qv" : "in.ogg");
    WriteBytes(file, c.File);
    const RunResult r = RunProgram("zantrope-cli", {"check", file, "--target", c.Target});
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Out << r.Err;
    const std::string says = *c.Says ? c.Says : "clean";
    EXPECT_NE((r.Out + r.Err).find(says), std::string::npos) << r.Out << r.Err;
    std::remove(file.c_str());
  }
}

// An Ogg Opus loop's end inside a packet: SDL_mixer (the generic reading) leaves early, others do
// not. Packets of 960 frames end here at 960 k - 312 (the pre-skip).
TEST(CliCheck, AnOpusLoopEndInsideAPacketWarnsForSdlMixer) {
  struct Case {
    int64_t End;
    const char* Target;
    int Exit;
    const char* Says;
  };
  const Case cases[] = {
      {47688, "generic", 0, "clean"},
      {47689, "generic", 1, "SDL_mixer: the loop's end, sample 47689, falls inside an Opus packet (47688 to 48648): "
                            "SDL_mixer 2 leaves the loop 1 samples early on every pass"},
      {48600, "all", 1, "leaves the loop 144 samples early"},
      {48600, "vgmstream", 0, "clean"},
      {96000, "generic", 0, "clean"},  // the stream's end
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.End) + " " + c.Target);
    CodecFixture opus = Codec(TCodec::Opus, 48000, 2, 96000);
    opus.Comments = {"LOOPSTART=1000", "LOOPLENGTH=" + std::to_string(c.End - 1000)};
    if (std::string(c.Target) == "all") opus.Comments = LoopTagsFor(TTagTarget::All, 1000, c.End);
    WriteBytes(dir / "in.opus", EncodeCodec(opus));
    const RunResult r = RunProgram("zantrope-cli", {"check", dir / "in.opus", "--target", c.Target});
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Out << r.Err;
    EXPECT_NE(r.Out.find(c.Says), std::string::npos) << r.Out << r.Err;
  }
}

// A clean file keeps its place in the array with an empty problem list, so results can be matched
// to the arguments by index. One bad file is enough to make the exit code 1.
TEST(CliCheck, JsonListsEachFilesProblems) {
  TempDir dir;
  WriteBytes(dir / "a.ogg", Tagged(LoopTagsFor(TTagTarget::Generic, 100, 1000)));
  WriteBytes(dir / "b.ogg", Tagged({"LOOPSTART=100"}));
  const RunResult r = RunProgram("zantrope-cli", {"check", "--json", dir / "a.ogg", dir / "b.ogg"});
  EXPECT_EQ(r.ExitCode, 1);
  const auto all = nlohmann::json::parse(r.Out);
  ASSERT_EQ(all.size(), 2u);
  // The same generic tags fail under --target all in the test above, so a run without --target
  // must not demand every engine's tags.
  EXPECT_TRUE(all[0]["problems"].empty());
  ASSERT_EQ(all[1]["problems"].size(), 1u);
  EXPECT_EQ(all[1]["problems"][0]["engine"], "all");
}

}  // namespace
