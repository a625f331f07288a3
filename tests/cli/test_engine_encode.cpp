// zantrope-cli encode --target ENGINE: the engine's files made from the encoded audio, landing on
// the encoded loop by the engine's own arithmetic, and refused or cancelled runs that leave no file.
#include "interop/EngineTargets.h"
#include "interop/OggEncode.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <thread>

namespace {

constexpr int64_t kB = 30000, kE = 70000;

std::string Loop() { return std::to_string(kB) + ":" + std::to_string(kE); }

std::string Text(const std::string& Path) {
  const Bytes bytes = ReadBytes(Path);
  return {bytes.begin(), bytes.end()};
}

TEST(CliEngineEncode, EachEngineGetsItsFilesFromTheEncodedAudio) {
  // The loop the files must land on, in the encoded stream's frames.
  struct TFrames {
    int64_t B, E;
    int Rate;
  };
  const TFrames vorbis{kB, kE, 44100}, opus{OpusFrameFor(kB, 44100), OpusFrameFor(kE, 44100), 48000};
  const struct {
    const char* Target;
    const char* Out;
    std::vector<std::string> Files;  // what the folder holds afterwards, besides in.wav
    TFrames Loop;
    std::function<void(const TempDir&, const TFrames&)> Check;
  } cases[] = {
      {"godot", "o.ogg", {"o.ogg", "o.ogg.import"}, vorbis,
       [](const TempDir& Dir, const TFrames& L) {
         // The straight decode ends at E; loop_offset lands on B in Godot 3 and 4.
         EXPECT_EQ(DecodeStraight(ReadBytes(Dir / "o.ogg")).size(), static_cast<size_t>(L.E * 2));
         const TGodotImport import = ReadGodotImport(Text(Dir / "o.ogg.import"));
         ASSERT_TRUE(import.LoopOffset);
         EXPECT_EQ(Godot3Landing(*import.LoopOffset, L.Rate), L.B);
         EXPECT_EQ(Godot4Landing(*import.LoopOffset, L.Rate), L.B);
       }},
      {"web", "o.opus", {"o.opus", "o.opus.loop.json"}, opus,
       [](const TempDir& Dir, const TFrames& L) {
         const nlohmann::json web = nlohmann::json::parse(Text(Dir / "o.opus.loop.json"));
         EXPECT_EQ(web["sampleRate"], L.Rate);
         for (const auto& [key, frame] : {std::pair{"loopStart", L.B}, std::pair{"loopEnd", L.E}}) {
           const double position = web[key].get<double>() * L.Rate;
           EXPECT_LE(position, static_cast<double>(frame)) << key;
           EXPECT_GT(position, static_cast<double>(frame) - 1e-6) << key;
         }
       }},
      {"love", "o.opus", {"o-intro.wav", "o-loop.wav", "o-love.txt", "o-outro.wav"}, opus,
       [](const TempDir& Dir, const TFrames& L) {
         // Cut from the encoded audio at its rate, not from the master.
         const TAudioFile intro = ReadAudio(Dir / "o-intro.wav"), loop = ReadAudio(Dir / "o-loop.wav");
         EXPECT_EQ(intro.Info.samplerate, L.Rate);
         EXPECT_EQ(intro.Info.frames, L.B);
         EXPECT_EQ(loop.Info.frames, L.E - L.B);
         EXPECT_NE(Text(Dir / "o-love.txt").find("QueueableSource"), std::string::npos);
       }},
  };
  const Bytes master = EncodeCodec(Codec(TCodec::Wav16, 44100, 2, 88200));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Target);
    TempDir dir;
    WriteBytes(dir / "in.wav", master);
    const RunResult r =
        RunProgram("zantrope-cli", {"encode", dir / "in.wav", dir / c.Out, "--loop", Loop(), "--target", c.Target});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::vector<std::string> expected = c.Files;
    expected.push_back("in.wav");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.List(), expected);
    EXPECT_NE(r.Out.find("encoded seam: "), std::string::npos) << r.Out;
    for (const std::string& f : c.Files) EXPECT_NE(r.Out.find("wrote " + dir / f + ": "), std::string::npos) << f;
    c.Check(dir, c.Loop);

    // --json names every file and the loop they land on; --quiet says nothing.
    const RunResult json = RunProgram(
        "zantrope-cli", {"encode", dir / "in.wav", dir / c.Out, "--loop", Loop(), "--target", c.Target, "--json"});
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    const nlohmann::json report = nlohmann::json::parse(json.Out)[0];
    EXPECT_EQ(report["loop"]["begin_frame"], c.Loop.B);
    EXPECT_EQ(report["loop"]["end_frame"], c.Loop.E);
    std::vector<std::string> paths;
    for (const auto& f : report["files"]) paths.push_back(f["path"]);
    std::vector<std::string> files;
    for (const std::string& f : c.Files) files.push_back(dir / f);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, files);
    const RunResult quiet = RunProgram(
        "zantrope-cli", {"encode", dir / "in.wav", dir / c.Out, "--loop", Loop(), "--target", c.Target, "--quiet"});
    EXPECT_EQ(quiet.ExitCode, 0) << quiet.Err;
    EXPECT_EQ(quiet.Out, "");
  }
}

// What an engine cannot take is refused before the master is read (a missing master is not what
// is reported), and no refusal leaves a file of the set behind.
TEST(CliEngineEncode, RefusalsLeaveNoFile) {
  TempDir dir;
  WriteBytes(dir / "in.wav", EncodeCodec(Codec(TCodec::Wav16, 44100, 2, 88200)));
  WriteBytes(dir / "m-intro.wav", EncodeCodec(Codec(TCodec::Wav16, 44100, 2, 88200)));
  std::filesystem::create_directory(dir / "busy.ogg.loop.json");
  const struct {
    std::vector<std::string> Args;
    int Exit;
    std::vector<std::string> Says;
  } cases[] = {
      {{dir / "missing.wav", dir / "g.opus", "--target", "godot"}, 1,
       {"g.opus: it is Ogg Opus; Godot's loops are written into an Ogg Vorbis or a WAV file", "(encode to OUT.ogg"}},
      {{dir / "in.wav", dir / "g.qv", "--loop", Loop(), "--target", "godot"}, 1, {"g.qv: it is Quorvane; Godot's"}},
      {{dir / "in.wav", dir / "w.qv", "--loop", Loop(), "--target", "web"}, 1, {"w.qv"}},
      {{dir / "in.wav", dir / "busy.ogg", "--loop", Loop(), "--target", "web"}, 1, {"busy.ogg.loop.json"}},
      // A split's intro would replace the master.
      {{dir / "m-intro.wav", dir / "m.ogg", "--loop", Loop(), "--target", "love"}, 1, {"m-intro.wav"}},
      {{dir / "in.wav", dir / "x.ogg", "--target", "godot3"}, 2, {"godot, web, renpy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[1]);
    std::vector<std::string> args{"encode"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const RunResult r = RunProgram("zantrope-cli", args);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    for (const std::string& says : c.Says) EXPECT_NE(r.Err.find(says), std::string::npos) << r.Err;
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"busy.ogg.loop.json", "in.wav", "m-intro.wav"}));
}

// Ctrl+C while a long master is being encoded for an engine: exit 130, no file of its set and no
// temporary file.
TEST(CliEngineEncode, CtrlCLeavesNothing) {
  TempDir dir;
  WriteBytes(dir / "long.flac", EncodeCodec(Codec(TCodec::Flac, 44100, 1, 44100 * 600)));
  for (const char* target : {"love", "godot"}) {
    SCOPED_TRACE(target);
    TempDir errDir;
    const std::string errPath = errDir / "err";
    const pid_t pid = StartProgram(
        "zantrope-cli", {"encode", dir / "long.flac", dir / "long.ogg", "--loop", "100:44100", "--target", target}, errPath);
    ASSERT_GT(pid, 0);
    // The progress line appears once the encode has run for a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool encoding = false;
    while (!encoding && std::chrono::steady_clock::now() < deadline) {
      const Bytes err = ReadBytes(errPath);
      encoding = std::string(err.begin(), err.end()).find("encoding") != std::string::npos;
      if (!encoding) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(encoding);
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"long.flac"}));
  }
}

}  // namespace
