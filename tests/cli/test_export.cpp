// zantrope-cli export end to end: the same audio bit for bit, the loop as tags on the engine's own
// frames for each target, and bad input refused without leaving anything behind.
#include "engine/LoopFrames.h"
#include "interop/LoopTags.h"
#include "interop/VorbisComments.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>

namespace {

TEST(CliExport, TheAudioStaysAndTheTagsSayTheEnginesFrames) {
  struct Source {
    OggFixture Spec;
    RawLoop Loop;
  };
  const std::string big(70000, 'x');  // a comment packet over several pages
  // The first source has an old LOOPSTART and the third an old lower-case loop_end, both to be
  // replaced among comments that must survive. The third also has a finite count and times that
  // miss whole frames: 0.3333 * 22050 is about 7349.3.
  const Source sources[] = {
      {Fixture(44100, 2, 3.0, {"TITLE=Theme", "LOOPSTART=1", "ARTIST=Z"}), {0.75f, 2.5f, -1}},
      {Fixture(48000, 1, 2.0), {0.1f, 1.9f, -1}},
      {Fixture(22050, 2, 2.0, {"DESCRIPTION=" + big, "loop_end=5"}), {0.3333f, 1.7777f, 3}},
  };
  TempDir dir;
  for (const Source& s : sources) {
    const Bytes& ogg = CachedOgg(s.Spec);
    // The loop sits in entry 1 behind an all-zero entry whose count 0 never jumps, so export has
    // to pass over entry 0 by itself.
    WriteBytes(dir / "in.qv", MakeQuorvane(ogg, {{0, 0, 0}, s.Loop}));
    // Audio and comments of the input are read once per source, as the reference for every target.
    const std::vector<int16_t> audio = DecodeStraight(ogg);
    const TCommentHeader before = ReadCommentHeader(ogg);
    // Start and end go through different engine functions, one for where a jump lands and one for
    // where it leaves. Computing either as seconds times rate here could miss by a frame.
    const int64_t start = LoopLandingFrame(s.Loop.Begin, s.Spec.Rate);
    const int64_t end = LoopJumpFrame(s.Loop.End, s.Spec.Rate);
    for (const char* target : {"generic", "rpgmaker", "vgmstream", "zmusic", "all"}) {
      SCOPED_TRACE(FixtureName(s.Spec) + " " + target);
      const RunResult r = RunProgram("zantrope-cli", {"export", dir / "in.qv", dir / "out.ogg", "--target", target});
      ASSERT_EQ(r.ExitCode, 0) << r.Err;
      const Bytes out = ReadBytes(dir / "out.ogg");
      EXPECT_TRUE(DecodeStraight(out) == audio) << "the samples are the input's";
      const TCommentHeader written = ReadCommentHeader(out);  // every page checked by libogg
      EXPECT_EQ(written.Vendor, before.Vendor);
      // The lookup result is dereferenced unchecked, so each name in the target list must be one
      // TagTargetByName knows.
      const std::vector<std::string> tags = LoopTagsFor(*TagTargetByName(target), start, end);
      EXPECT_EQ(written.Comments, WithLoopTags(before.Comments, tags)) << "old tags replaced, the rest kept";
      // Reading the tags back checks the frames they mean, whatever spelling the target uses.
      const TTaggedLoop loop = ReadLoopTags(written.Comments, s.Spec.Rate);
      EXPECT_TRUE(loop.Found);
      EXPECT_EQ(loop.Start, start);
      EXPECT_EQ(loop.End, end);
      if (std::string(target) == "rpgmaker") {
        // The second comment has to end within the first 245 bytes. For the source with the
        // 70000-character DESCRIPTION that works only if the loop tags are put ahead of it.
        EXPECT_LE(written.CommentEnds[1], 245u);
      }
    }
  }
  // Each round overwrites out.ogg, so after all sources and targets just the two names may remain.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.qv", "out.ogg"}));
}

TEST(CliExport, BadInputIsRefusedAndNothingIsLeftBehind) {
  TempDir dir;
  const Bytes& song = CachedOgg(Fixture(44100, 2, 2.0));
  OggFixture second = Fixture(44100, 2, 1.0);
  second.Serial = 0x12345678;
  Bytes chained = song;
  chained.insert(chained.end(), CachedOgg(second).begin(), CachedOgg(second).end());
  WriteBytes(dir / "chained.ogg", MakeQuorvane(chained, {{0.5f, 1.5f, -1}}));
  WriteBytes(dir / "never.qv", MakeQuorvane(song, {{0.5f, 1.5f, 0}, {1.0f, 0.5f, -1}, {0.5f, 9.0f, -1}}));
  WriteBytes(dir / "garbage.ogg", Bytes(3000, 7));
  WriteBytes(dir / "good.qv", MakeQuorvane(song, {{0.5f, 1.5f, -1}}));
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  } cases[] = {
      {{dir / "chained.ogg", dir / "o.ogg"}, "chained.ogg: a chained stream cannot carry one set of loop tags"},
      {{dir / "never.qv", dir / "o.ogg"}, "never.qv: no loop entry can jump (entry 0: its count 0 never jumps)"},
      {{dir / "never.qv", dir / "o.ogg", "--entry", "2"},
       "never.qv: entry 2 can never jump: it ends past the stream's end (frame 88200)"},
      {{dir / "garbage.ogg", dir / "o.ogg"}, "garbage.ogg\" is not a WAV, FLAC, Ogg or MP3 file"},
      {{dir / "absent.qv", dir / "o.ogg"}, "absent.qv: no such file"},
      {{dir / "good.qv", dir / "good.qv"}, "is the input itself"},
      {{dir / "good.qv", dir / "missing/o.ogg"}, "Cannot create file"},
      {{dir / "good.qv", dir / "o.ogg", "--target", "unreal"}, "--target unreal: not one of generic"},
  };
  const auto before = dir.List();
  for (const Case& c : cases) {
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const RunResult r = RunProgram("zantrope-cli", args);
    EXPECT_NE(r.ExitCode, 0) << c.Message;
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    EXPECT_EQ(dir.List(), before) << c.Message;
  }
  // A batch goes on past a bad file, and says that one failed.
  TempDir out;
  const RunResult batch = RunProgram("zantrope-cli", {"export", dir / "never.qv", dir / "good.qv", "--out-dir", out.Path()});
  EXPECT_EQ(batch.ExitCode, 1);
  EXPECT_EQ(out.List(), std::vector<std::string>{"good.ogg"});
}

}  // namespace
