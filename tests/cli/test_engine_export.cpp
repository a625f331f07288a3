// zantrope-cli export and check for game engines end to end: the files each target writes, all or
// none, a Godot Ogg whose straight decode is the input's first E frames, and each engine's check
// of what was written.
#include "engine/Song.h"
#include "interop/EngineTargets.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

constexpr int64_t kB = 30000, kE = 70000;

std::string Loop() { return std::to_string(kB) + ":" + std::to_string(kE); }

std::string Text(const std::string& Path) {
  const Bytes bytes = ReadBytes(Path);
  return {bytes.begin(), bytes.end()};
}

TEST(CliEngineExport, EachTargetWritesItsFilesAndItsCheckFindsThemRight) {
  const struct {
    const char* Target;
    const char* Out;                  // OUT as given
    std::vector<std::string> Files;   // what the folder holds afterwards, besides in.ogg
    const char* Says;                 // in the line of the file beside
  } cases[] = {
      {"godot", "o.ogg", {"o.ogg", "o.ogg.import"}, "loop_offset="},
      {"web", "o.ogg", {"o.ogg", "o.ogg.loop.json"}, "loopStart="},
      {"renpy", "o.ogg", {"o.ogg", "o.ogg.renpy.txt"}, "play music \"<loop "},
      {"gamemaker", "o.ogg", {"o.ogg", "o.ogg.gamemaker.txt"}, "audio_sound_loop_start "},
      {"fmod", "o.ogg", {"o.ogg", "o.ogg.fmod.txt"}, "setLoopPoints(30000, 69999)"},
      {"wwise", "o.ogg", {"o.ogg", "o.ogg.wwise.txt"}, "loop end 69999"},
      {"openal", "o.ogg", {"o.ogg", "o.ogg.openal.txt"}, "{30000, 70000}"},
      {"unity", "o.wav", {"o-intro.wav", "o-loop.wav", "o-outro.wav", "o-unity.txt"}, "PlayScheduled"},
      {"love", "o", {"o-intro.wav", "o-loop.wav", "o-love.txt", "o-outro.wav"}, "QueueableSource"},
      {"defold", "o", {"o-defold.txt", "o-intro.wav", "o-loop.wav", "o-outro.wav"}, "intro is done"},
      {"bevy", "o", {"o-bevy.txt", "o-intro.wav", "o-loop.wav", "o-outro.wav"}, "rodio"},
      {"monogame", "o", {"o-intro.wav", "o-loop.wav", "o-monogame.txt", "o-outro.wav"}, "DynamicSoundEffectInstance"},
  };
  const Bytes& ogg = CachedOgg(Fixture(44100, 2, 2.0));
  const std::vector<int16_t> input = DecodeStraight(ogg);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Target);
    TempDir dir;
    WriteBytes(dir / "in.ogg", ogg);
    const RunResult r = RunProgram("zantrope-cli", {"export", dir / "in.ogg", dir / c.Out, "--loop", Loop(), "--target", c.Target});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::vector<std::string> expected = c.Files;
    expected.push_back("in.ogg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.List(), expected);
    EXPECT_NE(r.Out.find(c.Says), std::string::npos) << r.Out;
    for (const std::string& f : c.Files) EXPECT_NE(r.Out.find("wrote " + dir / f + ": "), std::string::npos) << f;
    // What was written is what the engine's check asks for.
    const std::string checked = c.Files.size() == 4 ? dir / "o.ogg" : dir / c.Files[0];
    if (c.Files.size() == 4) WriteBytes(checked, ogg);
    const RunResult check = RunProgram("zantrope-cli", {"check", checked, "--target", c.Target});
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
    const RunResult before = RunProgram("zantrope-cli", {"check", dir / "in.ogg", "--target", c.Target});
    EXPECT_EQ(before.ExitCode, 1) << c.Target << " finds nothing to do on the input";
  }
  // Godot's Ogg ends at E: a straight decode is the input's first E frames.
  TempDir dir;
  WriteBytes(dir / "in.ogg", ogg);
  ASSERT_EQ(RunProgram("zantrope-cli", {"export", dir / "in.ogg", dir / "g.ogg", "--loop", Loop(), "--target", "godot"}).ExitCode, 0);
  const std::vector<int16_t> cut = DecodeStraight(ReadBytes(dir / "g.ogg"));
  ASSERT_EQ(cut.size(), static_cast<size_t>(kE * 2));
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), input.begin()));
  EXPECT_NE(Text(dir / "g.ogg.import").find("loop_offset=" + GodotLoopOffset(kB, 44100).Text + "\n"), std::string::npos);
}

// A WAV for Godot carries the pair it plays, from a WAV or decoded from another format.
TEST(CliEngineExport, GodotWavTakesThePairAndRefusesALoopFromFrameZero) {
  TempDir dir;
  WriteBytes(dir / "in.wav", EncodeCodec(Codec(TCodec::Wav16, 44100, 2, 88200)));
  ASSERT_EQ(RunProgram("zantrope-cli", {"export", dir / "in.wav", dir / "g.wav", "--loop", Loop(), "--target", "godot"}).ExitCode, 0);
  const auto song = LoadSong(dir / "g.wav");
  ASSERT_EQ(song->Info.SampleLoops.size(), 1u);
  EXPECT_EQ(song->Info.SampleLoops[0].Start, kB - 1);
  EXPECT_EQ(song->Info.SampleLoops[0].End, kE);
  EXPECT_NE(Text(dir / "g.wav.import").find("edit/loop_begin=29999\nedit/loop_end=69999\n"), std::string::npos);
  EXPECT_EQ(RunProgram("zantrope-cli", {"check", dir / "g.wav", "--target", "godot"}).ExitCode, 0);
  // The same chunk without its .import is what other programs read: Godot plays it a frame short.
  const std::string import = Text(dir / "g.wav.import");
  std::filesystem::remove(dir / "g.wav.import");
  const RunResult plain = RunProgram("zantrope-cli", {"check", dir / "g.wav", "--target", "godot"});
  EXPECT_EQ(plain.ExitCode, 1);
  EXPECT_NE(plain.Out.find("as [30000, 70000): one frame short"), std::string::npos) << plain.Out;

  // Another format to a WAV name: the decoded audio with the same pair, every frame of it.
  WriteBytes(dir / "in.ogg", CachedOgg(Fixture(44100, 2, 2.0)));
  ASSERT_EQ(RunProgram("zantrope-cli", {"export", dir / "in.ogg", dir / "d.wav", "--loop", Loop(), "--target", "godot"}).ExitCode, 0);
  const auto decoded = LoadSong(dir / "d.wav");
  EXPECT_EQ(decoded->Info.Frames, 88200);
  ASSERT_EQ(decoded->Info.SampleLoops.size(), 1u);
  EXPECT_EQ(decoded->Info.SampleLoops[0].Start, kB - 1);
  EXPECT_EQ(Text(dir / "d.wav.import"), import);

  const RunResult zero = RunProgram("zantrope-cli", {"export", dir / "in.wav", dir / "z.wav", "--loop", "0:70000", "--target", "godot"});
  EXPECT_EQ(zero.ExitCode, 1);
  EXPECT_NE(zero.Err.find("back to frame 0"), std::string::npos) << zero.Err;
  EXPECT_NE(zero.Err.find("--loop B:E"), std::string::npos) << "the command line's advice";
  EXPECT_FALSE(std::filesystem::exists(dir / "z.wav") || std::filesystem::exists(dir / "z.wav.import"));
}

TEST(CliEngineExport, RefusalsWriteNoFileOfTheSet) {
  TempDir dir;
  WriteBytes(dir / "in.flac", EncodeCodec(Codec(TCodec::Flac, 44100, 2, 88200)));
  WriteBytes(dir / "in.ogg", CachedOgg(Fixture(44100, 2, 2.0)));
  std::filesystem::create_directory(dir / "busy.ogg.loop.json");
  const struct {
    std::vector<std::string> Args;
    int Exit;
    const char* Says;
  } cases[] = {
      {{"export", dir / "in.flac", dir / "g.flac", "--loop", Loop(), "--target", "godot"}, 1,
       "Ogg Vorbis or a WAV file (encode to OUT.ogg writes Ogg Vorbis; export to OUT.wav writes"},
      {{"export", dir / "in.ogg", dir / "busy.ogg", "--loop", Loop(), "--target", "web"}, 1, "busy.ogg.loop.json"},
      {{"export", dir / "in.ogg", dir / "x.ogg", "--target", "godot3"}, 2, "godot, web, renpy"},
      {{"export", dir / "in.ogg", "--in-place", "--target", "web"}, 2, "not with --in-place"},
      {{"check", dir / "in.ogg", "--target", "unreal"}, 2, "gamemaker, unity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[2]);
    const RunResult r = RunProgram("zantrope-cli", c.Args);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"busy.ogg.loop.json", "in.flac", "in.ogg"}));
}

}  // namespace
