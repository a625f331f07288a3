// zantrope-cli render end to end: seams in the WAV against a straight decode, limits, errors.
#include "tests/support/Fixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>

namespace {

// Info must come in zeroed, because libsndfile wants its format field to be 0 when it opens a file
// for reading. If the open fails, the result is empty and the caller's frame count stays 0, so a
// missing file shows up in the length checks.
std::vector<int16_t> ReadWav(const std::string& Path, SF_INFO& Info) {
  SNDFILE* f = sf_open(Path.c_str(), SFM_READ, &Info);
  if (!f) return {};
  // sf_readf_short counts frames but stores one sample per channel, so the buffer needs frames
  // times channels: 33075 stereo frames take 66150 samples.
  std::vector<int16_t> frames(static_cast<size_t>(Info.frames * Info.channels));
  sf_readf_short(f, frames.data(), Info.frames);
  sf_close(f);
  return frames;
}

// Source frames [Begin, End) through the volume stage's 254/256.
void AppendScaled(std::vector<int16_t>& Out, const std::vector<int16_t>& Src, int64_t Begin, int64_t End) {
  // Src is interleaved stereo, so frame f sits at samples 2f and 2f + 1. The product is computed
  // as int and cannot overflow, and the division truncates toward zero: 1000 becomes 992 and -100
  // becomes -99. A right shift would give -100 and break the exact comparison.
  for (size_t i = static_cast<size_t>(Begin) * 2; i < static_cast<size_t>(End) * 2; ++i)
    Out.push_back(static_cast<int16_t>(Src[i] * 254 / 256));
}

class Render : public testing::Test {
protected:
  void SetUp() override {
    Ogg = CachedOgg(Fixture(44100, 2, 6.0, {"TITLE=Render"}));
    Src = DecodeStraight(Ogg);
    WriteBytes(Dir / "song.qv", MakeQuorvane(Ogg, {{1.0f, 2.75f, 2}}));
  }
  TempDir Dir;
  Bytes Ogg;
  std::vector<int16_t> Src;
};

// The expected music is rebuilt from the straight decode, one stretch per jump. Entry 0 plays up
// to 2.75 s (frame 121275) and goes back to 1.0 s (frame 44100) twice. After that the stream runs
// on into the added entry, which repeats from 4.5 s (frame 198450) without end.
TEST_F(Render, SeamsLandOnTheFramesTheLoopTableGives) {
  // The file's own entry 0 jumps twice; --entry adds an endless one later in the stream.
  const RunResult r = RunProgram("zantrope-cli", {"render", Dir / "song.qv", Dir / "out.wav",
                                                  "--seconds", "12", "--entry", "1:4.5:5.125:-1"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  SF_INFO info{};
  const auto got = ReadWav(Dir / "out.wav", info);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  ASSERT_EQ(info.frames, 12 * 44100);

  // 5.125 s lies between frames 226012 and 226013: the seam comes before the later one.
  std::vector<int16_t> want;
  AppendScaled(want, Src, 0, 121275);
  AppendScaled(want, Src, 44100, 121275);
  AppendScaled(want, Src, 44100, 121275);
  AppendScaled(want, Src, 121275, 226012);
  while (want.size() < got.size()) AppendScaled(want, Src, 198450, 226012);
  // The last appended pass usually overshoots: 380362 frames precede the endless loop, and its
  // passes of 27562 reach 529200 in the middle of the sixth. Cutting to equal size also keeps the
  // three-iterator mismatch below inside want.
  want.resize(got.size());
  const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin());
  EXPECT_TRUE(g == got.end()) << "first difference at frame " << (g - got.begin()) / 2;
}

TEST_F(Render, DefaultLengthIsTheStreamInWholeHalvesAndNoRepeatStopsAtTheEnd) {
  WriteBytes(Dir / "short.ogg", CachedOgg(Fixture(44100, 1, 2.2)));
  // Other rates are rendered as heard: 44100 Hz stereo, the length in stream seconds.
  WriteBytes(Dir / "48k.ogg", CachedOgg(Fixture(48000, 6, 1.6)));
  // Without --seconds the length is rounded up to whole half seconds of 22050 frames: 2.2 s gives
  // 5 halves or 110250 frames, and 1.6 s gives 4 or 88200. An explicit --seconds is not rounded,
  // so 0.75 gives 33075.
  struct Case {
    std::string file;
    std::vector<std::string> extra;
    int64_t frames;
  } cases[] = {
      {"short.ogg", {}, 5 * 22050},                                   // 2.2 s → five halves
      {"short.ogg", {"--no-repeat", "--seconds", "10"}, 5 * 22050},  // stops once the engine pauses
      {"short.ogg", {"--seconds", "0.75"}, 33075},                   // exactly the seconds asked for
      {"48k.ogg", {}, 4 * 22050},
      {"48k.ogg", {"--seconds", "0.75"}, 33075},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = {"render", Dir / c.file, Dir / "short.wav"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult r = RunProgram("zantrope-cli", args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    SF_INFO info{};
    const auto pcm = ReadWav(Dir / "short.wav", info);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, c.frames);
    // A file of silence would pass the rate, channel and length checks, so at least one sample has
    // to be nonzero.
    EXPECT_TRUE(std::any_of(pcm.begin(), pcm.end(), [](int16_t v) { return v != 0; }));
  }
}

TEST_F(Render, ErrorsLeaveNoOutputBehind) {
  WriteBytes(Dir / "500hz.ogg", WithRate(CachedOgg(Fixture(22050, 2, 1.0)), 500));
  WriteBytes(Dir / "bad.ogg", Bytes(1000, 1));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"render", Dir / "absent.ogg", Dir / "o.wav"}, "no such file"},
      {{"render", Dir / "bad.ogg", Dir / "o.wav"}, "is not a WAV, FLAC, Ogg or MP3 file"},
      {{"render", Dir / "500hz.ogg", Dir / "o.wav"}, "a stream of 500 Hz with 2 channels cannot be converted"},
      {{"render", Dir / "song.qv", Dir / "o.wav", "--entry", "16:1:2:3"}, "not between 0 and 15"},
      {{"render", Dir / "song.qv", Dir / "o.wav", "--entry", "1:x:2:3"}, "bad begin time"},
      {{"render", Dir / "song.qv", Dir / "o.wav", "--seconds", "nan"}, ""},
      {{"render", Dir / "song.qv", Dir / "missing/o.wav"}, "Cannot create file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult r = RunProgram("zantrope-cli", c.args);
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
  }
  std::vector<std::string> expected = {"500hz.ogg", "bad.ogg", "song.qv"};
  EXPECT_EQ(Dir.List(), expected);
}

}  // namespace
