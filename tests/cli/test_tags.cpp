// zantrope-cli tags and import end to end: the loop of a file's loop tags, shown and put into a
// Quorvane file's table on the tags' own frames.
#include "engine/LoopFrames.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cstring>

namespace {

// Mirrors one table entry byte for byte: two floats and a 32-bit count, 12 bytes without padding.
// A change to the fields breaks the memcpy in EntryOf.
struct Entry {
  float Begin, End;
  int32_t Count;
};

Entry EntryOf(const Bytes& Qv, int I) {
  Entry e{};
  std::memcpy(&e, Qv.data() + 8 + 12 * I, 12);  // little-endian, as this machine
  return e;
}

class CliTags : public testing::Test {
protected:
  void SetUp() override {
    WriteBytes(Dir / "tagged.ogg", Tagged());
    WriteBytes(Dir / "plain.ogg", CachedOgg(Fixture(44100, 1, 1.0, {"TITLE=Plain"})));
    WriteBytes(Dir / "start-only.ogg", CachedOgg(Fixture(44100, 2, 1.0, {"LOOPSTART=10"})));
  }
  static const Bytes& Tagged() {
    // The tags mix spellings and units on purpose: an underscore and lower case in the first name,
    // a plain sample number for the start and a clock time for the end. At 48000 Hz, 0:02.5 is
    // sample 120000.
    return CachedOgg(Fixture(48000, 2, 3.0, {"TITLE=Theme", "Loop_Start=48001", "LOOPEND=0:02.5"}));
  }
  TempDir Dir;
};

// One missing file makes the exit code 1, but the others are still shown. start-only.ogg loads, so
// its unusable tag is reported as a problem in the normal output.
TEST_F(CliTags, ShowsTheLoopAndWhereItCameFrom) {
  const RunResult r = RunProgram("zantrope-cli", {"tags", Dir / "tagged.ogg", Dir / "plain.ogg",
                                                  Dir / "absent.ogg", Dir / "start-only.ogg"});
  EXPECT_EQ(r.ExitCode, 1) << "a file could not be loaded";
  EXPECT_NE(r.Err.find("absent.ogg: no such file"), std::string::npos) << r.Err;
  for (const char* expected :
       {"loop:     start 48001 (1.000 s), end 120000 (2.500 s), length 71999 samples",
        "from:     Loop_Start=48001, LOOPEND=0:02.5", "plain.ogg\n  loop:     none\n",
        "problem:  LOOPSTART=10: LOOPSTART without LOOPLENGTH or LOOPEND: no loop"})
    EXPECT_NE(r.Out.find(expected), std::string::npos) << expected << "\n" << r.Out;

  // The second run leaves out the missing file and therefore exits with 0. The array keeps the
  // order of the arguments.
  const RunResult j = RunProgram("zantrope-cli", {"tags", "--json", Dir / "tagged.ogg", Dir / "plain.ogg"});
  ASSERT_EQ(j.ExitCode, 0) << j.Err;
  const auto all = nlohmann::json::parse(j.Out);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["loop"]["start"], 48001);
  EXPECT_EQ(all[0]["loop"]["end"], 120000);
  EXPECT_EQ(all[0]["loop"]["length"], 71999);
  EXPECT_DOUBLE_EQ(all[0]["loop"]["end_seconds"].get<double>(), 2.5);
  // Without a loop the key is still present with the value null. It has to be, since the const
  // operator[] used here may not be given a missing key.
  EXPECT_TRUE(all[1]["loop"].is_null());
}

// The table stores seconds as floats, and 48001 / 48000 has no exact float. The test therefore
// converts the stored times back to frames instead of comparing seconds.
TEST_F(CliTags, ImportPutsTheTagsFramesIntoTheEntry) {
  const RunResult r = RunProgram("zantrope-cli", {"import", Dir / "tagged.ogg", Dir / "out.qv",
                                                  "--entry", "3", "--count", "2"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const Bytes qv = ReadBytes(Dir / "out.qv");
  // Stops the test before EntryOf and the iterator at byte 200 could run past the end of a short
  // file.
  ASSERT_GT(qv.size(), 200u);
  EXPECT_EQ(std::memcmp(qv.data(), "QUORVANE", 8), 0);
  EXPECT_TRUE(Bytes(qv.begin() + 200, qv.end()) == Tagged()) << "the Ogg bytes as they were";
  for (int i = 0; i < 16; ++i) {
    const Entry e = EntryOf(qv, i);
    // An import into entry 3 must leave the other fifteen entries zero.
    if (i != 3) {
      EXPECT_EQ(e.Begin, 0.0f);
      EXPECT_EQ(e.End, 0.0f);
      EXPECT_EQ(e.Count, 0);
      continue;
    }
    // Playback lands on the tags' start and leaves at their end, frame for frame.
    EXPECT_EQ(LoopLandingFrame(e.Begin, 48000), 48001);
    EXPECT_EQ(LoopJumpFrame(e.End, 48000), 120000);
    EXPECT_EQ(e.Count, 2);
  }
}

// The single import checks that the reason is given, the batch that a file without a loop does not
// stop the next one.
TEST_F(CliTags, ImportWithoutALoopWritesNothingAndBatchesGoOn) {
  const RunResult r = RunProgram("zantrope-cli", {"import", Dir / "start-only.ogg", Dir / "out.qv"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("start-only.ogg: no loop in its tags; LOOPSTART=10: LOOPSTART without"),
            std::string::npos)
      << r.Err;
  TempDir out;
  const RunResult batch = RunProgram("zantrope-cli", {"import", Dir / "plain.ogg", Dir / "tagged.ogg",
                                                      "--out-dir", out.Path()});
  EXPECT_EQ(batch.ExitCode, 1);
  EXPECT_NE(batch.Err.find("plain.ogg: no loop in its tags"), std::string::npos) << batch.Err;
  EXPECT_EQ(out.List(), std::vector<std::string>{"tagged.qv"});
  // The inputs are still the sole content of Dir, so the failed import left neither out.qv nor a
  // partial file.
  EXPECT_EQ(Dir.List(), (std::vector<std::string>{"plain.ogg", "start-only.ogg", "tagged.ogg"}));
}

}  // namespace
