// zantrope-cli end to end: info on Ogg and Quorvane files, JSON output, errors.
#include "tests/support/Fixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace {

// Every test gets a new fixture object, and with it a new directory holding one tagged mono Ogg
// and one Quorvane file, so files a test adds do not reach the others.
class CliInfo : public testing::Test {
protected:
  void SetUp() override {
    WriteBytes(Dir / "44100-1-2.5s.ogg", CachedOgg(Fixture(44100, 1, 2.5, {"TITLE=Theme", "ARTIST=Z"})));
    // The loops are deliberately odd: an all-zero entry, an endless one lying past the 1 s stream,
    // and one with NaN, a negative end and the smallest count. The tests expect info to print such
    // values as stored and still exit 0.
    WriteBytes(Dir / "48000-2-1s.qv",
               MakeQuorvane(CachedOgg(Fixture(48000, 2, 1.0)),
                            {{0, 0, 0}, {1.25f, 2.5f, -1}, {NAN, -3.0f, INT32_MIN}}));
  }
  TempDir Dir;
};

TEST_F(CliInfo, TextReportsStreamAndSetEntriesOnly) {
  const RunResult r = RunProgram("zantrope-cli", {"info", Dir / "44100-1-2.5s.ogg", Dir / "48000-2-1s.qv"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  // The sample count is length times rate: 2.5 * 44100 = 110250.
  for (const char* expected : {"format:   Ogg Vorbis", "rate:     44100 Hz", "channels: 1",
                               "length:   2.500 s (110250 samples)", "comments: TITLE=Theme\n",
                               "            ARTIST=Z\n", "loops:    none",
                               "format:   Quorvane", "rate:     48000 Hz", "channels: 2",
                               "length:   1.000 s (48000 samples)", "comments: none",
                               "#1  begin 1.2500 s  end 2.5000 s  count -1 (endless)",
                               "#2  begin nan s  end -3.0000 s  count -2147483648"})
    EXPECT_NE(r.Out.find(expected), std::string::npos) << expected << "\n" << r.Out;
  EXPECT_EQ(r.Out.find("#0 "), std::string::npos) << "an all-zero entry is not listed";
}

TEST_F(CliInfo, JsonListsAllSixteenEntries) {
  const RunResult r = RunProgram("zantrope-cli", {"info", "--json", Dir / "48000-2-1s.qv"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const auto j = nlohmann::json::parse(r.Out);
  ASSERT_EQ(j.size(), 1u);
  const auto& f = j[0];
  EXPECT_EQ(f["format"], "quorvane");
  EXPECT_EQ(f["rate"], 48000);
  EXPECT_EQ(f["channels"], 2);
  EXPECT_EQ(f["samples"], 48000);
  EXPECT_EQ(f["seconds"], 1.0);
  EXPECT_EQ(f["comments"], nlohmann::json::array());
  // MakeQuorvane was given three entries, yet the JSON has the whole table of 16, and unused ones
  // such as entry 15 read as zero. The text form leaves all-zero entries out.
  ASSERT_EQ(f["loops"].size(), 16u);
  // 1.25 has an exact binary form, so the stored float and the JSON double compare equal without a
  // tolerance.
  EXPECT_EQ(f["loops"][1]["begin"], 1.25);
  EXPECT_EQ(f["loops"][1]["count"], -1);
  EXPECT_TRUE(f["loops"][2]["begin"].is_null()) << "NaN has no JSON number";
  EXPECT_EQ(f["loops"][15]["end"], 0.0);
}

TEST_F(CliInfo, ErrorsGoToStderrAndTheOtherFilesAreStillShown) {
  WriteBytes(Dir / "bad.ogg", Bytes(300, 7));
  const RunResult r = RunProgram("zantrope-cli", {"info", Dir / "absent.ogg", Dir / "bad.ogg",
                                                  Dir.Path(), Dir / "44100-1-2.5s.ogg"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find(Dir / "absent.ogg" + ": no such file"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find(Dir / "bad.ogg" + "\" is not a WAV, FLAC, Ogg or MP3 file"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("Cannot read file \"" + Dir.Path() + "\""), std::string::npos) << r.Err;
  EXPECT_NE(r.Out.find("rate:     44100 Hz"), std::string::npos) << r.Out;
}

// What stderr says quotes names and tag values with their control bytes escaped, as stdout does;
// ordinary UTF-8 stays readable, and JSON keeps its own escapes.
TEST(Cli, StderrEscapesTheOutsideTextItQuotes) {
  TempDir dir;
  const std::string raw = "th\xC3\xA8me\x1b]0;owned\x07\r", shown = "th\xC3\xA8me\\x1b]0;owned\\x07\\r";
  const std::string song = dir / (raw + ".ogg");
  WriteBytes(song, CachedOgg(Fixture(44100, 2, 1.0, {"LOOPSTART=" + raw, "LOOPLENGTH=100"})));
  const struct {
    const char* Name;
    std::vector<std::string> Args;
    std::string Says;
  } cases[] = {
      {"a name", {"info", dir / ("absent" + raw + ".ogg")}, dir / ("absent" + shown + ".ogg: no such file\n")},
      {"a tag value", {"import", song, dir / "out.qv"}, "LOOPSTART=" + shown + ": not a sample count"},
      {"a parse error", {"render", "--seconds", raw, song, dir / "out.wav"}, shown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const RunResult r = RunProgram("zantrope-cli", c.Args);
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    for (const char control : {'\x1b', '\x07', '\r'}) EXPECT_EQ(r.Err.find(control), std::string::npos) << r.Err;
  }
  const RunResult json = RunProgram("zantrope-cli", {"info", "--json", dir / ("absent" + raw + ".ogg")});
  EXPECT_EQ(nlohmann::json::parse(json.Out).at(0).at("input"), dir / ("absent" + raw + ".ogg")) << json.Out;
}

// A chain of more links than are opened is refused with the count and what to do.
TEST(Cli, AChainOfTooManyLinksIsRefusedWithItsCount) {
  TempDir dir;
  WriteBytes(dir / "many.ogg", ChainLinks(CachedOgg(Fixture(8000, 1, 0.02)), 300));
  const RunResult r = RunProgram("zantrope-cli", {"info", "--json", dir / "many.ogg"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("is a chained stream of 300 links, more than the 256 any piece of music needs (split the chain"),
            std::string::npos)
      << r.Err;
  EXPECT_EQ(nlohmann::json::parse(r.Out).at(0).at("kind"), "too_large") << r.Out;
}

TEST(Cli, UsageErrorsExitTwo) {
  EXPECT_EQ(RunProgram("zantrope-cli", {}).ExitCode, 2);
  EXPECT_EQ(RunProgram("zantrope-cli", {"info"}).ExitCode, 2);
  EXPECT_EQ(RunProgram("zantrope-cli", {"--help"}).ExitCode, 0);
}

}  // namespace
