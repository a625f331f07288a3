// Game engines playing Zantrope's loops for real, headless, each capture laid against the file's
// straight decode frame by frame: every pass must leave the file at E and go on at B.
#include "interop/LoopTags.h"
#include "interop/VorbisComments.h"
#include "interop/WavLoopChunk.h"
#include "tests/engines/Capture.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// A harness's "not installed" (the exit code automake and ctest take for a skip).
constexpr int kNotInstalled = 77;

// Runs a harness; skips the test where its engine is missing (or, for a harness built against the
// engine, was missing at build time).
#define RUN_HARNESS(result, program, ...)                                                             \
  if (!std::filesystem::exists(BinDir() + program)) GTEST_SKIP() << program << " was not built";       \
  const RunResult result = RunProgram(program, __VA_ARGS__);                                            \
  if (result.ExitCode == kNotInstalled) GTEST_SKIP() << result.Err;                                    \
  ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err

// Every seam of the capture leaves at E and lands on B, at least Passes times; the capture may end
// anywhere after the last.
void ExpectLoops(const TPcm& Capture, const TPcm& File, float Tolerance, int64_t B, int64_t E, int Passes = 2,
                 int64_t Start = 0) {
  std::optional<TAlignment> a = AlignCapture(Capture, File, Tolerance, 32, Start);
  ASSERT_TRUE(a) << "the capture never plays the file";
  // Where the capture stops matching and never lands again, the engine was stopped (and may fade
  // out as it stops): the end of the capture, not a seam.
  if (!a->Seams.empty() && a->Seams.back().LandedOn < 0) a->Seams.pop_back();
  ASSERT_GE(a->Seams.size(), size_t(Passes)) << Describe(*a);
  for (const TSeamSeen& seam : a->Seams) {
    EXPECT_EQ(seam.LeftAt, E) << Describe(*a);
    EXPECT_EQ(seam.LandedOn, B) << Describe(*a);
  }
}

class Engines : public testing::Test {
protected:
  TempDir Dir;
  // The sweep fixture (every position differs) at 44100 Hz stereo, Seconds long, as Ogg Vorbis.
  std::string Ogg(const std::string& Name, double Seconds, const std::vector<std::string>& Comments = {}) {
    WriteBytes(Dir / Name, EncodeOgg(Fixture(44100, 2, Seconds, Comments)));
    return Dir / Name;
  }
};

// OpenAL Soft 1.19 with AL_SOFT_loop_points {LOOPSTART, LOOPSTART + LOOPLENGTH} from the tags, or
// given: it plays [0, E) and then [B, E) over and over.
TEST_F(Engines, OpenAlSoftLoopPointsPlayBToE) {
  struct Case {
    int64_t B, E;
    bool FromTags;
  } cases[] = {{11025, 44100, true}, {0, 33075, false}, {12345, 54321, false}};
  const std::string plain = Ogg("plain.ogg", 1.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.B) + ":" + std::to_string(c.E));
    const std::string file = c.FromTags ? Ogg("tagged.ogg", 1.5, LoopTagsFor(TTagTarget::Generic, c.B, c.E)) : plain;
    const double seconds = (double(c.E) + 3.0 * double(c.E - c.B)) / 44100;
    std::vector<std::string> args{file, Dir / "openal.wav", std::to_string(seconds)};
    if (!c.FromTags) args.insert(args.end(), {std::to_string(c.B), std::to_string(c.E)});
    RUN_HARNESS(r, "zantrope-openal-play", args);
    ExpectLoops(DecodeFile(Dir / "openal.wav"), DecodeFile(plain), 1e-6f, c.B, c.E);
  }
}

// Chromium's Web Audio: an AudioBufferSourceNode with loopStart = B / rate and loopEnd = E / rate
// renders [0, E) then [B, E) again; its own Vorbis decoder rounds otherwise than libvorbis within
// 1e-6.
TEST_F(Engines, ChromiumLoopStartAndEndInSecondsPlayBToE) {
  struct Case {
    int64_t B, E;
  } cases[] = {{11025, 44100}, {0, 54321}, {12345, 66150}};
  const std::string file = Ogg("web.ogg", 1.5);
  const TPcm straight = DecodeFile(file);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.B) + ":" + std::to_string(c.E));
    const double seconds = (double(c.E) + 2.2 * double(c.E - c.B)) / 44100;
    RUN_HARNESS(r, "zantrope-chromium-play",
                {file, Dir / "web.f32", std::to_string(c.B), std::to_string(c.E), std::to_string(seconds)});
    ExpectLoops(ReadRaw(Dir / "web.f32", 44100, 2, true), straight, 1e-5f, c.B, c.E);
  }
}

// LÖVE 11: the intro and the loop that `split` cuts, queued on a QueueableSource, play the file's
// [0, E) and then [B, E) again (the cuts are 16-bit WAVs: within a step of 16 bits).
TEST_F(Engines, LoveQueuesTheSplitIntroAndLoop) {
  constexpr int64_t kB = 11025, kE = 44100;
  const Bytes ogg = EncodeOgg(Fixture(44100, 2, 1.5));
  WriteBytes(Dir / "song.ogg", ogg);
  WriteBytes(Dir / "song.qv", MakeQuorvane(ogg, {{0.25f, 1.0f, -1}}));
  const RunResult split = RunProgram("zantrope-cli", {"split", Dir / "song.qv", Dir / "cut", "--quiet"});
  ASSERT_EQ(split.ExitCode, 0) << split.Err;
  RUN_HARNESS(r, "zantrope-love-play",
              {Dir / "cut-intro.wav", Dir / "cut-loop.wav", Dir / "love.wav", std::to_string((kE + 3.0 * (kE - kB)) / 44100)});
  ExpectLoops(DecodeFile(Dir / "love.wav"), DecodeFile(Dir / "song.ogg"), 1e-4f, kB, kE);
}

// Godot 3.2, its Master bus recorded (16-bit). A WAV's `smpl` pair (X, Y) plays to Y inclusive and
// goes on at X + 1, so (B - 1, E - 1) plays [B, E) and no pair lands on frame 0. An Ogg Vorbis
// loops at its end (its last granule, E) to loop_offset, truncated through single precision
// (seconds × rate): B / rate may land on B - 1, (B + 0.5) / rate lands on B up to B = 5644809 at
// 44100 Hz (128 s); 5644810 lands on 5644811.
TEST_F(Engines, GodotPlaysSmplPairsFromXPlusOneAndOggLoopOffsets) {
  CodecFixture master = Codec(TCodec::Wav16, 44100, 2, 66150);
  master.Sample = [](int64_t Frame, int Channel) { return FixtureSample(Frame, Channel, 44100); };
  const Bytes wav = EncodeCodec(master);
  struct Case {
    std::string File;
    std::string Offset;  // the Ogg's loop_offset
    double From;         // where the play starts, seconds
    int64_t B, E;        // expected landing and leaving
  };
  std::vector<Case> cases;
  for (auto [x, y] : {std::pair<int64_t, int64_t>{11024, 44099}, {11025, 44099}, {0, 33074}}) {
    const std::string name = Dir / ("smpl-" + std::to_string(x) + ".wav");
    WriteBytes(name, PutWavLoops(wav, {{x, y + 1, 0}}, 44100));
    cases.push_back({name, "", 0, x + 1, y + 1});
  }
  const auto offset = [](int64_t B) {
    char s[40];
    std::snprintf(s, sizeof s, "%.17f", (double(B) + 0.5) / 44100);
    return std::string(s);
  };
  const std::string shortOgg = Ogg("short.ogg", 1.0), longOgg = Ogg("long.ogg", 130.0);
  cases.push_back({shortOgg, offset(11025), 0, 11025, 44100});
  cases.push_back({shortOgg, offset(0), 0, 0, 44100});
  cases.push_back({shortOgg, "0.00015873015873015873", 0, 6, 44100});  // 7 / rate: truncated to 6
  cases.push_back({longOgg, offset(5644809), 129.8, 5644809, 5733000});
  cases.push_back({longOgg, offset(5644810), 129.8, 5644811, 5733000});
  std::vector<std::string> args{Dir / "godot", "3.0"};  // two seams of each, with room for a busy machine
  std::filesystem::create_directory(Dir / "godot");
  for (const Case& c : cases) {
    char from[40];
    std::snprintf(from, sizeof from, "%.3f", c.From);
    args.push_back(c.File + (c.Offset.empty() ? "" : ":" + c.Offset + ":" + from));
  }
  RUN_HARNESS(r, "zantrope-godot-play", args);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.File + " " + c.Offset);
    ExpectLoops(DecodeFile(Dir / ("godot/" + std::to_string(i) + ".wav")), DecodeFile(c.File), 1e-4f, c.B, c.E, 2, -1);
  }
}


// What `export --target ENGINE` writes, played in that engine as the target's notes say to play
// it: every pass leaves at E and lands on B.
class ExportedForEngines : public Engines {
protected:
  static constexpr int64_t kB = 12345, kE = 54321;
  // The seconds that hold the intro and two passes and more, for engines that mix in real time.
  static double Seconds() { return (double(kE) + 3.0 * double(kE - kB)) / 44100; }
  void Export(const std::string& In, const std::string& Out, const char* Target) {
    const RunResult r = RunProgram("zantrope-cli", {"export", In, Out, "--target", Target, "--loop",
                                                    std::to_string(kB) + ":" + std::to_string(kE), "--quiet"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
  }
};

// Godot 3: the Ogg cut at E with its .import, and the WAV with the pair Godot plays, each with the
// import file written beside it.
TEST_F(ExportedForEngines, Godot) {
  const std::string ogg = Ogg("in.ogg", 1.5);
  CodecFixture master = Codec(TCodec::Wav16, 44100, 2, 66150);
  master.Sample = [](int64_t Frame, int Channel) { return FixtureSample(Frame, Channel, 44100); };
  WriteBytes(Dir / "in.wav", EncodeCodec(master));
  Export(ogg, Dir / "godot.ogg", "godot");
  Export(Dir / "in.wav", Dir / "godot.wav", "godot");
  std::filesystem::create_directory(Dir / "played");
  RUN_HARNESS(r, "zantrope-godot-play",
              {Dir / "played", std::to_string(Seconds()), Dir / "godot.ogg:import", Dir / "godot.wav:import"});
  {
    SCOPED_TRACE("Ogg Vorbis");
    ExpectLoops(DecodeFile(Dir / "played/0.wav"), DecodeFile(ogg), 1e-4f, kB, kE, 2, -1);
  }
  {
    SCOPED_TRACE("WAV");
    ExpectLoops(DecodeFile(Dir / "played/1.wav"), DecodeFile(Dir / "in.wav"), 1e-4f, kB, kE, 2, -1);
  }
}

// Web Audio: loopStart and loopEnd from the snippet, as it gives them.
TEST_F(ExportedForEngines, Web) {
  const std::string ogg = Ogg("in.ogg", 1.5);
  Export(ogg, Dir / "web.ogg", "web");
  std::ifstream in(Dir / "web.ogg.loop.json");
  std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The numbers as the snippet writes them, character for character.
  const auto number = [&](const std::string& Key) {
    const size_t at = json.find("\"" + Key + "\": ");
    EXPECT_NE(at, std::string::npos) << Key << " in " << json;
    if (at == std::string::npos) return std::string("0");
    const size_t from = at + Key.size() + 4;
    return json.substr(from, json.find_first_of(",\n}", from) - from);
  };
  RUN_HARNESS(r, "zantrope-chromium-play",
              {Dir / "web.ogg", Dir / "web.f32", "@" + number("loopStart"), "@" + number("loopEnd"), std::to_string(Seconds())});
  ExpectLoops(ReadRaw(Dir / "web.f32", 44100, 2, true), DecodeFile(ogg), 1e-5f, kB, kE);
}

// LÖVE: the split files queued as the written recipe says, intro once, then the loop.
TEST_F(ExportedForEngines, Love) {
  const std::string ogg = Ogg("in.ogg", 1.5);
  Export(ogg, Dir / "love", "love");
  RUN_HARNESS(r, "zantrope-love-play",
              {Dir / "love-intro.wav", Dir / "love-loop.wav", Dir / "love.wav", std::to_string(Seconds())});
  ExpectLoops(DecodeFile(Dir / "love.wav"), DecodeFile(ogg), 1e-4f, kB, kE);
}

// OpenAL Soft: AL_LOOP_POINTS_SOFT from the written file's tags.
TEST_F(ExportedForEngines, OpenAl) {
  const std::string ogg = Ogg("in.ogg", 1.5);
  Export(ogg, Dir / "openal.ogg", "openal");
  RUN_HARNESS(r, "zantrope-openal-play", {Dir / "openal.ogg", Dir / "openal.wav", std::to_string(Seconds())});
  ExpectLoops(DecodeFile(Dir / "openal.wav"), DecodeFile(ogg), 1e-6f, kB, kE);
}

}  // namespace
