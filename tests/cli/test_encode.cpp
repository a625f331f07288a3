// zantrope-cli encode: a master encoded with its loop on the same musical frames, read back as the
// loop's readers read it, the seam scored before and after, and bad input refused with nothing
// written.
#include "engine/FrameReader.h"
#include "engine/LoopFrames.h"
#include "engine/Quorvane.h"
#include "interop/LoopTags.h"
#include "interop/VorbisComments.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <thread>


namespace {

constexpr double kTone = 441;

float Tone(int64_t Frame, int Rate) {
  const double t = static_cast<double>(Frame) / Rate;
  return static_cast<float>(0.3 * std::sin(2 * M_PI * kTone * t) + 0.15 * std::sin(2 * M_PI * 2 * kTone * t));
}

// A stereo WAV master of a steady tone, periodic every 100 frames at 44100 Hz, with one endless
// `smpl` loop [Start, End) when End > 0.
void WriteToneMaster(const std::string& Path, int64_t Frames, int64_t Start = 0, int64_t End = 0) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(Path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  if (End > 0) {
    SF_INSTRUMENT inst{};
    inst.gain = 1;
    inst.basenote = 60;
    inst.key_hi = inst.velocity_hi = 127;
    inst.loop_count = 1;
    inst.loops[0] = {SF_LOOP_FORWARD, static_cast<uint32_t>(Start), static_cast<uint32_t>(End), 0};
    sf_command(f, SFC_SET_INSTRUMENT, &inst, sizeof inst);
  }
  std::vector<float> pcm(static_cast<size_t>(Frames * 2));
  for (int64_t i = 0; i < Frames; ++i) pcm[size_t(2 * i)] = pcm[size_t(2 * i + 1)] = Tone(i, 44100);
  sf_writef_float(f, pcm.data(), Frames);
  sf_close(f);
}

nlohmann::json EncodeJson(const std::vector<std::string>& Args, RunResult& R) {
  std::vector<std::string> args = {"encode"};
  args.insert(args.end(), Args.begin(), Args.end());
  args.push_back("--json");
  R = RunProgram("zantrope-cli", args);
  if (R.ExitCode != 0) return nullptr;
  const nlohmann::json all = nlohmann::json::parse(R.Out);
  return all.size() == 1 ? all[0] : all;
}

TEST(CliEncode, TheLoopLandsOnTheMastersFramesInEachOutput) {
  CodecFixture wav = Codec(TCodec::Wav16, 44100, 2, 88200), flac = Codec(TCodec::Flac, 44100, 2, 88200),
               opus = Codec(TCodec::Opus, 48000, 1, 96000), mp3 = Codec(TCodec::Mp3, 44100, 2, 88200);
  wav.Loops = {{4410, 66150, 0}};
  flac.Comments = {"TITLE=Theme", "LOOPSTART=4410", "LOOPLENGTH=61740"};
  opus.Comments = {"TITLE=Theme", "LOOPSTART=4800", "LOOPEND=72000"};
  mp3.Comments = {"TITLE=Theme", "LOOPSTART=4410", "LOOPEND=66150"};
  struct Case {
    CodecFixture Master;
    const char* Out;
    int64_t Rate, Frames, Start, End;  // the output's
  } cases[] = {
      {wav, "out.ogg", 44100, 88200, 4410, 66150},
      {flac, "out.opus", 48000, 96000, 4800, 72000},  // × 48000 / 44100, after the pre-skip
      {wav, "out.qv", 44100, 88200, 4410, 66150},
      {opus, "from-opus.ogg", 48000, 96000, 4800, 72000},
      {mp3, "from-mp3.opus", 48000, 96000, 4800, 72000},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Out);
    const std::string in = dir / CodecFixtureName(c.Master), out = dir / c.Out;
    WriteBytes(in, EncodeCodec(c.Master));
    RunResult r;
    const nlohmann::json j = EncodeJson({in, out, "--target", "all"}, r);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const bool resampled = c.Rate != c.Master.Rate;
    EXPECT_EQ(j["master_loop"]["begin_frame"], resampled ? 4410 : c.Start);
    EXPECT_EQ(j["master_loop"]["end_frame"], resampled ? 66150 : c.End);
    EXPECT_EQ(j["loop"]["begin_frame"], c.Start);
    EXPECT_EQ(j["loop"]["end_frame"], c.End);
    EXPECT_EQ(j["rate"], c.Rate);
    EXPECT_TRUE(j["master_seam"]["margin_db"].is_number() && j["encoded_seam"]["margin_db"].is_number()) << j.dump();
    const Bytes file = ReadBytes(out);
    if (std::string(c.Out) == "out.qv") {
      const std::optional<TLoopTable> table = ReadQuorvaneTable(file);
      ASSERT_TRUE(table);
      EXPECT_EQ(SpanOf((*table)[0], 44100), (TLoopSpan{4410, 66150}));
      EXPECT_EQ((*table)[0].LoopCount, -1);
      EXPECT_EQ(ReadCommentHeader(std::span(file).subspan(kQuorvaneHeaderSize)).Comments.size(), 0u)
          << "the table is the loop; no tags beside it";
      continue;
    }
    const bool opus = std::string(c.Out).ends_with(".opus");
    const TCommentHeader tags = opus ? ReadOpusTags(file) : ReadCommentHeader(file);
    const TTaggedLoop loop = ReadLoopTags(tags.Comments, c.Rate);
    ASSERT_TRUE(loop.Found) << r.Out;
    EXPECT_EQ(loop.Start, c.Start);
    EXPECT_EQ(loop.End, c.End);
    const std::string zstart = "LOOP_START=" + std::to_string(c.Start);
    EXPECT_NE(std::find(tags.Comments.begin(), tags.Comments.end(), zstart), tags.Comments.end()) << "every target's tags";
    if (c.Master.Codec != TCodec::Wav16) {
      EXPECT_NE(std::find(tags.Comments.begin(), tags.Comments.end(), "TITLE=Theme"), tags.Comments.end())
          << "the master's comments kept";
      EXPECT_EQ(std::count_if(tags.Comments.begin(), tags.Comments.end(),
                              [](const std::string& s) { return s.rfind("LOOPSTART=", 0) == 0; }), 1)
          << "the master's own loop tags replaced";
    }
    if (opus) {
      EXPECT_EQ(TFrameReader(std::span<const uint8_t>(file)).Frames(), c.Frames);
    } else {
      EXPECT_EQ(ReadAudio(out).Info.frames, c.Frames);
    }
  }
}

// A master with its loop encoded to Ogg Vorbis (tags) and to a Quorvane file (table), then
// rendered two passes: the encoded file's own decoded frames [0, E) then [B, E), sample for sample
// through the volume stage's 254/256, and the encoded seam's margin reported.
TEST(CliEncode, RenderPlaysTheEncodedLoopSampleExact) {
  constexpr int64_t kBegin = 4410, kEnd = 66150;
  CodecFixture wav = Codec(TCodec::Wav16, 44100, 2, 88200);
  wav.Loops = {{kBegin, kEnd, 0}};
  TempDir dir;
  const std::string in = dir / "master.wav";
  WriteBytes(in, EncodeCodec(wav));
  for (const char* name : {"out.ogg", "out.qv"}) {
    SCOPED_TRACE(name);
    const std::string out = dir / name, rendered = dir / "render.wav";
    RunResult r;
    const nlohmann::json j = EncodeJson({in, out}, r);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(j["encoded_seam"]["margin_db"].is_number()) << j.dump();
    // An Ogg Vorbis file opens with an empty table: its tags come into one through `import`.
    const bool tagged = std::string(name).ends_with(".ogg");
    const std::string played = tagged ? dir / "imported.qv" : out;
    if (tagged) {
      const RunResult import = RunProgram("zantrope-cli", {"import", out, played});
      ASSERT_EQ(import.ExitCode, 0) << import.Err;
    }
    const RunResult render = RunProgram("zantrope-cli", {"render", played, rendered, "--loops", "2", "--fade", "0"});
    ASSERT_EQ(render.ExitCode, 0) << render.Err;
    Bytes file = ReadBytes(out);
    if (!tagged) file.erase(file.begin(), file.begin() + kQuorvaneHeaderSize);
    const std::vector<int16_t> src = DecodeStraight(file);
    ASSERT_GE(src.size(), size_t(2 * kEnd));
    std::vector<int16_t> expected;
    for (const auto& [from, to] : {std::pair<int64_t, int64_t>{0, kEnd}, {kBegin, kEnd}})
      for (int64_t i = from * 2; i < to * 2; ++i) expected.push_back(static_cast<int16_t>(src[size_t(i)] * 254 / 256));
    const std::vector<int16_t> got = ReadAudio(rendered).Pcm;
    ASSERT_EQ(got.size(), expected.size());
    const auto miss = std::mismatch(got.begin(), got.end(), expected.begin());
    EXPECT_TRUE(miss.first == got.end()) << "first difference at frame " << (miss.first - got.begin()) / 2;
  }
}

TEST(CliEncode, APerfectLoopStaysCleanAndTheResampledAudioKeepsItsPlace) {
  TempDir dir;
  const std::string in = dir / "tone.wav";
  WriteToneMaster(in, 4 * 44100, 44100, 3 * 44100);
  for (const char* name : {"tone.ogg", "tone.opus"}) {
    SCOPED_TRACE(name);
    RunResult r;
    const nlohmann::json j = EncodeJson({in, dir / name}, r);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(j["master_seam"]["verdict"], "clean");
    EXPECT_EQ(j["encoded_seam"]["verdict"], "clean") << j.dump(1);
    EXPECT_TRUE(j["worse"].is_null()) << j["worse"];
  }
  // Frame n of the 48 kHz output is the master's time n / 48000 s: the tone lines up with one
  // synthesised at 48 kHz at no lag but 0.
  TFrameReader opus{std::span<const uint8_t>(ReadBytes(dir / "tone.opus"))};
  const std::vector<float> got = opus.ReadRange(48000, 4800);
  int bestLag = 99;
  double best = -1e9;
  for (int lag = -20; lag <= 20; ++lag) {
    double sum = 0;
    for (int64_t i = 0; i < 4800; ++i) sum += got[size_t(2 * i)] * Tone(48000 + i + lag, 48000);
    if (sum > best) best = sum, bestLag = lag;
  }
  EXPECT_EQ(bestLag, 0);
}

TEST(CliEncode, BadInputIsRefusedByNameAndLeavesNothing) {
  TempDir dir;
  const std::string looped = dir / "looped.wav", plain = dir / "plain.wav";
  WriteToneMaster(looped, 44100, 4410, 22050);
  WriteToneMaster(plain, 44100);
  const Bytes before = ReadBytes(looped);
  struct Case {
    std::vector<std::string> Args;
    int Exit;
    const char* Says;
  } cases[] = {
      {{plain, dir / "a.ogg"}, 1, "no loop entry can jump (give one with --loop B:E)"},
      {{looped, dir / "a.ogg", "--loop", "0:44101"}, 1, "not a loop inside the master (frames 0 to 44100)"},
      {{looped, dir / "a.ogg", "--loop", "300:200"}, 1, "not a loop inside the master"},
      {{looped, dir / "a.ogg", "--loop", "1:x"}, 2, "\"x\" is no frame number"},
      {{looped, dir / "a.ogg", "--entry", "3"}, 1, "entry 3 can never jump"},
      {{looped, dir / "a.mp3"}, 1, "encode writes .ogg, .opus or .qv"},
      {{looped, dir / "missing/a.ogg"}, 1, "Cannot create file"},
      {{looped, looped}, 1, "looped.wav"},
      {{looped, dir / "a.ogg", "--target", "nobody"}, 2, "not one of"},
      {{looped, dir / "a.ogg", "--entry", "0", "--loop", "1:2"}, 2, "excludes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[1] + (c.Args.size() > 2 ? " " + c.Args[2] : ""));
    std::vector<std::string> args = {"encode"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const RunResult r = RunProgram("zantrope-cli", args);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"looped.wav", "plain.wav"})) << "nothing written";
    EXPECT_EQ(ReadBytes(looped), before);
  }
}

TEST(CliEncode, AFolderOfMastersGoesToTheOutputFolderAndOneFailureStopsNoOther) {
  TempDir dir;
  std::filesystem::create_directory(dir / "masters");
  std::filesystem::create_directory(dir / "out");
  WriteToneMaster(dir / "masters/a.wav", 44100, 4410, 22050);
  WriteToneMaster(dir / "masters/b.wav", 44100);  // no loop
  CodecFixture flac = Codec(TCodec::Flac, 44100, 1, 44100);
  flac.Comments = {"LOOPSTART=100", "LOOPEND=40000"};
  WriteBytes(dir / "masters/c.flac", EncodeCodec(flac));
  WriteBytes(dir / "masters/notes.txt", Bytes{'h', 'i'});
  const RunResult r = RunProgram("zantrope-cli", {"encode", dir / "masters", "--out-dir", dir / "out", "--format", "opus"});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_NE(r.Err.find("b.wav"), std::string::npos) << r.Err;
  EXPECT_EQ(std::filesystem::exists(dir / "out/a.opus") + std::filesystem::exists(dir / "out/c.opus") +
                std::filesystem::exists(dir / "out/b.opus") + std::filesystem::exists(dir / "out/notes.opus"),
            2);
  EXPECT_TRUE(std::filesystem::exists(dir / "out/c.opus"));
  EXPECT_EQ(ReadLoopTags(ReadOpusTags(ReadBytes(dir / "out/c.opus")).Comments, 48000).Start, 109);  // round(100 × 48000 / 44100)
}

// Ctrl+C while a long master is being encoded: exit 130, no output and no temporary file.
TEST(CliEncode, CtrlCLeavesNothing) {
  TempDir dir;
  WriteBytes(dir / "long.flac", EncodeCodec(Codec(TCodec::Flac, 44100, 1, 44100 * 600)));
  TempDir errDir;
  const std::string errPath = errDir / "err";
  const pid_t pid = StartProgram("zantrope-cli", {"encode", dir / "long.flac", dir / "long.ogg", "--loop", "0:44100"}, errPath);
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

}  // namespace
