// zantrope-cli render --loops end to end: lengths exact to the frame, the music of each pass, the
// linear fade, the ending, output formats, batches, and nothing left behind on error or Ctrl+C.
#include "engine/LoopFrames.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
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

// Stereo source frames [Begin, End) through the volume stage's 254/256.
void AppendScaled(std::vector<int16_t>& Out, const std::vector<int16_t>& Src, int64_t Begin, int64_t End) {
  for (size_t i = static_cast<size_t>(Begin) * 2; i < static_cast<size_t>(End) * 2; ++i)
    Out.push_back(static_cast<int16_t>(Src[i] * 254 / 256));
}

// Returns -1 for identical music, otherwise a frame number: a mismatch at sample 7 is frame 3. If
// one side is merely a shorter copy of the other, the result is the shorter one's frame count.
// Comparing with -1 keeps a failure message to one number instead of two long vectors.
int64_t FirstDifference(const std::vector<int16_t>& A, const std::vector<int16_t>& B) {
  // The three-iterator mismatch does not know where B ends, so the search is limited to the length
  // both share.
  const size_t n = std::min(A.size(), B.size());
  const auto [a, b] = std::mismatch(A.begin(), A.begin() + static_cast<ptrdiff_t>(n), B.begin());
  if (a != A.begin() + static_cast<ptrdiff_t>(n)) return (a - A.begin()) / 2;
  return A.size() == B.size() ? -1 : static_cast<int64_t>(n / 2);
}

class RenderLoops : public testing::Test {
protected:
  void SetUp() override {
    Ogg = CachedOgg(Fixture(44100, 2, 6.0));
    Src = DecodeStraight(Ogg);
    // Entry 1 is the main one (the first endless entry that can jump); entry 2, endless too, lies
    // in the ending and would keep a render with --outro from ever ending if it played.
    WriteBytes(Dir / "song.qv", MakeQuorvane(Ogg, {{0, 0, 0}, {1.0f, 2.75f, -1}, {3.0f, 4.0f, -1}}));
    WriteBytes(Dir / "48k.qv", MakeQuorvane(CachedOgg(Fixture(48000, 2, 2.0)), {{0.5f, 1.25f, -1}}));
  }
  // In and Out are names inside Dir. Tests that need paths elsewhere or several inputs call
  // RunProgram themselves.
  RunResult Render(const std::string& In, const std::string& Out, std::vector<std::string> Extra) {
    std::vector<std::string> args = {"render", Dir / In, Dir / Out};
    args.insert(args.end(), Extra.begin(), Extra.end());
    return RunProgram("zantrope-cli", args);
  }
  TempDir Dir;
  Bytes Ogg;
  std::vector<int16_t> Src;
  // The members are initialised in the order they are declared, so L must stay after B and E. For
  // song.qv they are B = 44100, E = 121275 and L = 77175 frames.
  const int64_t B = LoopLandingFrame(1.0f, 44100), E = LoopJumpFrame(2.75f, 44100), L = E - B;
  const int64_t Total = 6 * 44100;
};

// The expected lengths are worked out from the loop table: the intro, the passes, then the delay
// and the fade, or the ending. With song.qv, two loops without a fade are 44100 + 2 × 77175 =
// 198450 frames. One and a half loops are 44100 + 115763, as half of 231525 is rounded up.
TEST_F(RenderLoops, LengthsAreExactToTheFrame) {
  // At 48000 Hz the half loop ends at stream frame 24000 + 18000 = 42000, which is 38587.5 output
  // frames and so 38588. Delay and fade are counted in output frames and are added after the
  // conversion.
  const int64_t B48 = 24000, L48 = 36000;  // 0.5 s and 1.25 s at 48000 Hz
  struct Case {
    const char* File;
    std::vector<std::string> Args;
    int64_t Frames;
  } cases[] = {
      {"song.qv", {"--loops", "2", "--fade", "0"}, B + 2 * L},
      {"song.qv", {"--loops", "2"}, B + 2 * L + 10 * 44100},  // the fade defaults to 10 s
      {"song.qv", {"--loops", "3", "--fade", "2.5", "--fade-delay", "1.25"}, B + 3 * L + 55125 + 110250},
      {"song.qv", {"--loops", "1.5", "--fade", "0"}, B + (3 * L + 1) / 2},  // 1.5 passes, to the nearest frame
      {"song.qv", {"--loops", "3", "--outro"}, Total + 2 * L},
      {"song.qv", {"--loops", "1", "--outro"}, Total},
      // Stream frames become output frames at 44100 / 48000, rounded up.
      {"48k.qv", {"--loops", "3", "--fade", "1", "--fade-delay", "0.5"}, (B48 + 3 * L48) * 147 / 160 + 44100 + 22050},
      {"48k.qv", {"--loops", "0.5", "--fade", "0"}, 38588},
      // The ending lasts as long as the engine plays it: 96000 + 36000 stream frames here.
      {"48k.qv", {"--loops", "2", "--outro"}, 121275},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " " + c.Args[0] + " " + c.Args[1] + (c.Args.size() > 2 ? " " + c.Args[2] : ""));
    const RunResult r = Render(c.File, "out.wav", c.Args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const TAudioFile w = ReadAudio(Dir / "out.wav");
    EXPECT_EQ(w.Info.samplerate, 44100);
    EXPECT_EQ(w.Info.channels, 2);
    EXPECT_EQ(w.Info.frames, c.Frames);
  }
}

TEST_F(RenderLoops, EachPassAndTheEndingAreTheMusicAsPlayed) {
  // Three passes without a fade: the intro, then the loop twice more.
  RunResult r = Render("song.qv", "out.wav", {"--loops", "3", "--fade", "0"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  std::vector<int16_t> want;
  // The first stretch already holds the intro and pass one, so three loops need two more stretches
  // from B to E.
  AppendScaled(want, Src, 0, E);
  AppendScaled(want, Src, B, E);
  AppendScaled(want, Src, B, E);
  EXPECT_EQ(FirstDifference(ReadAudio(Dir / "out.wav").Pcm, want), -1);

  // With the ending: two passes, then on to the stream's end.
  r = Render("song.qv", "out.wav", {"--loops", "2", "--outro"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  want.clear();
  AppendScaled(want, Src, 0, E);
  // The second pass runs into the ending without a jump, so one stretch from B to the stream's end
  // covers both. The total is 121275 + 220500 = 341775 frames, the stream plus one extra loop.
  AppendScaled(want, Src, B, Total);
  EXPECT_EQ(FirstDifference(ReadAudio(Dir / "out.wav").Pcm, want), -1);
}

// Both renders last two loops plus 2 s, or 286650 frames: the plain one has a 2 s delay, the other
// a 0.5 s delay and a 1.5 s fade. They play the same music, so each faded sample can be computed
// from the plain one at the same index.
TEST_F(RenderLoops, TheFadeIsLinearAndEndsInSilence) {
  // The same music unfaded: the delay takes the fade's place.
  ASSERT_EQ(Render("song.qv", "plain.wav", {"--loops", "2", "--fade", "0", "--fade-delay", "2"}).ExitCode, 0);
  const RunResult r = Render("song.qv", "faded.wav", {"--loops", "2", "--fade", "1.5", "--fade-delay", "0.5"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::vector<int16_t> plain = ReadAudio(Dir / "plain.wav").Pcm, faded = ReadAudio(Dir / "faded.wav").Pcm;
  ASSERT_EQ(plain.size(), faded.size());
  // The fade covers the last 66150 frames and so starts at frame 220500.
  const int64_t frames = static_cast<int64_t>(plain.size() / 2), fade = 66150, fadeStart = frames - fade;
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + fadeStart * 2, faded.begin())) << "untouched before the fade";
  // Mismatches are counted rather than checked one by one, since a wrong curve could otherwise
  // print over a hundred thousand failures.
  int64_t wrong = 0;
  for (int64_t i = fadeStart; i < frames; ++i) {
    // The divisor is the full fade length while the numerator starts one lower, so the first faded
    // frame is already slightly quieter (66149/66150) and the last is exactly 0. lrint then rounds
    // to nearest, with ties to even in the default mode: 1001 at gain 0.5 gives 500.
    const double gain = static_cast<double>(frames - 1 - i) / fade;
    for (int c = 0; c < 2; ++c)
      if (faded[i * 2 + c] != std::lrint(plain[i * 2 + c] * gain)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(faded[frames * 2 - 2], 0);
  EXPECT_EQ(faded[frames * 2 - 1], 0);
  // The music does not fade by itself: just before the end it is still loud.
  const auto loudest = *std::max_element(plain.end() - 200, plain.end(), [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
  // The final zeros would prove nothing if the source were silent there, so the last 100 plain
  // frames must hold a loud sample. The comparison uses absolute values because the peak may be
  // negative.
  EXPECT_GT(std::abs(loudest), 1000);
}

// The WAV render is the reference for the other two formats. FLAC must return identical samples,
// while Vorbis is lossy and is held to the same rate and frame count. The upper-case OUT.OGG shows
// that the case of the extension does not matter.
TEST_F(RenderLoops, TheExtensionPicksTheFormat) {
  ASSERT_EQ(Render("song.qv", "out.wav", {"--loops", "1", "--fade", "0.5"}).ExitCode, 0);
  const TAudioFile wav = ReadAudio(Dir / "out.wav");
  struct Case {
    const char* Name;
    std::vector<std::string> Extra;
    int Major;
  } cases[] = {{"out.flac", {}, SF_FORMAT_FLAC}, {"OUT.OGG", {"--quality", "0.9"}, SF_FORMAT_OGG}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> args = {"--loops", "1", "--fade", "0.5"};
    args.insert(args.end(), c.Extra.begin(), c.Extra.end());
    const RunResult r = Render("song.qv", c.Name, args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const TAudioFile got = ReadAudio(Dir / c.Name);
    // The mask keeps the container type and drops the sample encoding, which differs between the
    // formats.
    EXPECT_EQ(got.Info.format & SF_FORMAT_TYPEMASK, c.Major);
    EXPECT_EQ(got.Info.samplerate, 44100);
    EXPECT_EQ(got.Info.frames, wav.Info.frames);
    if (c.Major == SF_FORMAT_FLAC) {
      EXPECT_EQ(got.Pcm, wav.Pcm) << "lossless";
    }
  }
  // Vorbis quality is passed on: the lowest makes a smaller file than the highest.
  ASSERT_EQ(Render("song.qv", "low.ogg", {"--loops", "1", "--quality", "0"}).ExitCode, 0);
  ASSERT_EQ(Render("song.qv", "high.ogg", {"--loops", "1", "--quality", "1"}).ExitCode, 0);
  // Both files hold the same loop with the default 10 s fade, so they differ in quality alone. The
  // factor of two asks for a clear gap, not a few bytes.
  EXPECT_LT(std::filesystem::file_size(Dir / "low.ogg") * 2, std::filesystem::file_size(Dir / "high.ogg"));
}

TEST_F(RenderLoops, BadRequestsAreRefusedAndLeaveNothing) {
  WriteBytes(Dir / "never.qv", MakeQuorvane(Ogg, {{1.0f, 0.5f, -1}}));
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  } cases[] = {
      {{"render", Dir / "song.qv", Dir / "o.mp3", "--loops", "2"}, "o.mp3: renders are written as .wav, .flac or .ogg"},
      {{"render", Dir / "song.qv", Dir / "o.wav", "--loops", "1.5", "--outro"}, "whole number of loops"},
      {{"render", Dir / "song.qv", Dir / "o.wav", "--loops", "2", "--entry-index", "0"},
       "song.qv: entry 0 can never jump: its count 0 never jumps"},
      {{"render", Dir / "song.qv", Dir / "o.wav", "--loops", "0"}, "--loops"},
      {{"render", Dir / "song.qv", Dir / "o.wav", "--fade", "3"}, "--fade requires --loops"},
      {{"render", Dir / "song.qv", Dir / "o.wav", "--loops", "2", "--outro", "--fade", "3"}, "excludes"},
      {{"render", Dir / "song.qv", Dir / "o.wav", "--loops", "2", "--seconds", "3"}, "excludes"},
      {{"render", Dir / "song.qv", Dir / "song.qv", "--loops", "2"}, "is the input itself"},
      {{"render", Dir / "song.qv", Dir / "o.wav", "--loops", "1e9"}, "more than a day"},
  };
  // The snapshot is taken after never.qv is written, so later listings must match it exactly. It
  // also covers the case where the output is the input: song.qv has to remain in the list.
  const auto before = Dir.List();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    const RunResult r = RunProgram("zantrope-cli", c.Args);
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    EXPECT_EQ(Dir.List(), before);
  }
  // A disk that fills up part-way.
  const RunResult full = RunProgram("zantrope-cli", {"render", Dir / "song.qv", Dir / "o.wav", "--loops", "3"},
                                    RunLimits{0, 200000});
  // Three loops and the default fade come to 716625 frames, about 2.87 MB of samples, so the write
  // fails long before the render is complete. The partial file must then be gone as well.
  EXPECT_EQ(full.ExitCode, 1);
  EXPECT_NE(full.Err.find("Cannot write file"), std::string::npos) << full.Err;
  EXPECT_EQ(Dir.List(), before);

  // No entry can jump: with --loops the stream plays once, and says why.
  const RunResult once = Render("never.qv", "once.wav", {"--loops", "3"});
  ASSERT_EQ(once.ExitCode, 0) << once.Err;
  EXPECT_NE(once.Err.find("never.qv: no loop entry can jump (entry 0: it begins at or after its end); the stream plays once"),
            std::string::npos)
      << once.Err;
  // The expected music is the whole stream at full level: when nothing can loop, the default 10 s
  // fade is not applied either.
  std::vector<int16_t> whole;
  AppendScaled(whole, Src, 0, Total);
  EXPECT_EQ(FirstDifference(ReadAudio(Dir / "once.wav").Pcm, whole), -1);
}

TEST_F(RenderLoops, ABatchGoesOnPastABadFile) {
  WriteBytes(Dir / "bad.ogg", Bytes(3000, 7));
  TempDir out;
  const RunResult r = RunProgram("zantrope-cli", {"render", Dir / "song.qv", Dir / "bad.ogg", Dir / "48k.qv", "--out-dir",
                                                  out.Path(), "--format", "flac", "--loops", "1", "--fade", "0"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("bad.ogg\" is not a WAV, FLAC, Ogg or MP3 file"), std::string::npos) << r.Err;
  EXPECT_EQ(out.List(), (std::vector<std::string>{"48k.flac", "song.flac"}));
  EXPECT_EQ(ReadAudio(out / "song.flac").Info.frames, E);
}

TEST_F(RenderLoops, CtrlCLeavesNoPartialFile) {
  // Hours of loops: far longer than the test waits.
  TempDir errDir;
  const std::string errPath = errDir / "err";
  const pid_t pid = StartProgram("zantrope-cli", {"render", Dir / "song.qv", Dir / "long.wav", "--loops", "4000"}, errPath);
  ASSERT_GT(pid, 0);
  // Wait until the render is writing, then interrupt it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool writing = false;
  while (!writing && std::chrono::steady_clock::now() < deadline) {
    for (const auto& name : Dir.List())
      if (name.find(".long.wav.") == 0 && std::filesystem::file_size(Dir / name) > 1000000) writing = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(writing);
  ::kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const Bytes err = ReadBytes(errPath);
  EXPECT_NE(std::string(err.begin(), err.end()).find("interrupted"), std::string::npos);
  EXPECT_EQ(Dir.List(), (std::vector<std::string>{"48k.qv", "song.qv"}));
}

}  // namespace
