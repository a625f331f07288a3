// zantrope-cli find end to end: its JSON, the candidate it writes into a Quorvane entry, and what it
// does when nothing repeats or an option is wrong.
#include "tests/analysis/Music.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

const MusicSpec kMusic;  // 44100 Hz stereo, a 7.77 s body repeated once

// The stream is generated on the first call and kept for the rest of the program, so both tests
// search identical bytes.
const Bytes& Music() {
  static const Bytes ogg = MusicOgg(kMusic);
  return ogg;
}

RawLoop EntryOf(const Bytes& Qv, int I) {
  RawLoop e{};
  std::memcpy(&e, Qv.data() + 8 + 12 * I, 12);
  return e;
}

TEST(CliFind, JsonListsTheBodyFirstAndWriteSetsOneEntry) {
  TempDir dir;
  const Bytes in = MakeQuorvane(Music(), {{0.5f, 1.5f, 2}, {0.25f, 3.0f, -1}});
  WriteBytes(dir / "in.qv", in);
  const RunResult r = RunProgram("zantrope-cli", {"find", dir / "in.qv", "--json", "--top", "3"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const nlohmann::json all = nlohmann::json::parse(r.Out);
  ASSERT_TRUE(all.is_array());
  ASSERT_GE(all.size(), 1u);
  EXPECT_LE(all.size(), 3u);
  const nlohmann::json& best = all[0];
  for (const char* key : {"begin_frame", "end_frame", "begin", "end", "similarity", "seam_snr_db", "verdict", "length",
                          "jump_db", "begin_time", "end_time", "exact", "margin_db", "kind"})
    EXPECT_TRUE(best.contains(key)) << key;
  const int64_t b = best["begin_frame"], e = best["end_frame"];
  EXPECT_LE(std::llabs(e - b - kMusic.BodyFrames()), kMusic.Rate / 1000) << best.dump();
  EXPECT_EQ(best["verdict"], "clean");
  EXPECT_EQ(best["kind"], "repeat");
  EXPECT_EQ(best["standing"], "vouched");
  EXPECT_GT(best["match_db"].get<double>(), 8) << best.dump();
  EXPECT_NE(best["why"].get<std::string>().find("heard in the music"), std::string::npos) << best.dump();
  // Every kind is listed, each labelled.
  for (const char* kind : {"whole_file", "tail"})
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const nlohmann::json& c) { return c["kind"] == kind; }))
        << kind << r.Out;
  EXPECT_TRUE(best["margin_db"].is_number());
  EXPECT_DOUBLE_EQ(best["begin"].get<double>(), double(b) / kMusic.Rate);
  EXPECT_DOUBLE_EQ(best["length"].get<double>(), double(e - b) / kMusic.Rate);

  // Entry 1 takes the best candidate as endless; entry 0 and the audio stay.
  ASSERT_EQ(RunProgram("zantrope-cli", {"find", dir / "in.qv", "--write", dir / "out.qv", "--entry", "1"}).ExitCode, 0);
  const Bytes out = ReadBytes(dir / "out.qv");
  ASSERT_EQ(out.size(), in.size());
  EXPECT_TRUE(std::equal(in.begin() + 200, in.end(), out.begin() + 200));
  EXPECT_EQ(EntryOf(out, 0).Begin, 0.5f);
  EXPECT_EQ(EntryOf(out, 0).Count, 2);
  EXPECT_EQ(EntryOf(out, 1).Begin, best["begin_time"].get<float>());
  EXPECT_EQ(EntryOf(out, 1).End, best["end_time"].get<float>());
  EXPECT_EQ(EntryOf(out, 1).Count, -1);

  // The text lists the same loop, numbered from 1.
  const RunResult text = RunProgram("zantrope-cli", {"find", dir / "in.qv", "--top", "1"});
  EXPECT_EQ(text.ExitCode, 0) << text.Err;
  EXPECT_NE(text.Out.find("  1. "), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("(frames " + std::to_string(b) + " to " + std::to_string(e) + ")"), std::string::npos)
      << text.Out;
  EXPECT_NE(text.Out.find("); clean: margin "), std::string::npos) << text.Out;
}

TEST(CliFind, NothingFoundAndBadOptionsWriteNothing) {
  TempDir dir;
  // Silence: nothing sounds, so not even the whole file is offered.
  WriteBytes(dir / "silence.ogg", EncodeOggSignal(Fixture(22050, 1, 6.0), [](int64_t, int) { return 0.0f; }));
  WriteBytes(dir / "music.ogg", Music());
  const RunResult none = RunProgram("zantrope-cli", {"find", dir / "silence.ogg", "--json", "--write", dir / "out.qv"});
  EXPECT_EQ(none.ExitCode, 1) << none.Err;
  EXPECT_EQ(nlohmann::json::parse(none.Out), nlohmann::json::array());
  EXPECT_NE(none.Err.find("no good loop found"), std::string::npos) << none.Err;
  const RunResult noneText = RunProgram("zantrope-cli", {"find", dir / "silence.ogg"});
  EXPECT_EQ(noneText.ExitCode, 1);
  EXPECT_NE(noneText.Out.find("no good loop found"), std::string::npos) << noneText.Out;

  struct Case {
    std::vector<std::string> Args;
    const char* Says;
  };
  const Case cases[] = {
      {{"--near", "3"}, "expected BEGIN:END"},
      {{"--near", "9:4"}, "begin < end"},
      {{"--min-length", "9", "--max-length", "3"}, "shortest loop length"},
      {{"--write", dir / "out.qv", "--pick", "99"}, "nothing written"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"find", dir / "music.ogg"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const RunResult r = RunProgram("zantrope-cli", args);
    EXPECT_EQ(r.ExitCode, 2) << c.Says;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
  }
  // A file that cannot be read is no usage error: 1, as for every command.
  const RunResult missing = RunProgram("zantrope-cli", {"find", dir / "missing.ogg"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.qv"));
}

}  // namespace

// A candidate shows only the figures that say something for its kind: the whole file, similar to
// itself and repeating for its own length by construction, shows none, in JSON and in text.
TEST(CliFind, TheWholeFileShowsNoFiguresOfRepetition) {
  MusicSpec whole;
  whole.IntroSeconds = whole.EndingSeconds = 0;
  whole.BodySeconds = 8;
  whole.Copies = 1;
  whole.DroneLevel = 0.05;
  TempDir dir;
  WriteBytes(dir / "whole.ogg", MusicOgg(whole));
  const RunResult json = RunProgram("zantrope-cli", {"find", dir / "whole.ogg", "--json"});
  ASSERT_EQ(json.ExitCode, 0) << json.Err;
  const nlohmann::json first = nlohmann::json::parse(json.Out).at(0);
  ASSERT_EQ(first["kind"], "whole_file") << first.dump();
  for (const char* key : {"similarity", "repeat_seconds", "correlation"}) EXPECT_TRUE(first[key].is_null()) << key;
  const RunResult text = RunProgram("zantrope-cli", {"find", dir / "whole.ogg"});
  ASSERT_EQ(text.ExitCode, 0) << text.Err;
  const size_t one = text.Out.find("  1. "), two = text.Out.find("  2. ");
  const std::string best = text.Out.substr(one, two == std::string::npos ? std::string::npos : two - one);
  EXPECT_NE(best.find("(the whole file)"), std::string::npos) << best;
  EXPECT_EQ(best.find("similarity"), std::string::npos) << best;
  EXPECT_EQ(best.find("repeats for"), std::string::npos) << best;
}
