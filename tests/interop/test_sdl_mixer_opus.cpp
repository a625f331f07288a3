// SDL_mixer 2 playing an Ogg Opus loop: it looks for the loop's end once per decoded packet, so the
// loop plays on its frames only where a packet ends there; `encode` puts one there and the check
// tells, to the frame, how early any other end leaves.
#include "interop/FormatLoops.h"
#include "interop/LoopCheck.h"
#include "interop/LoopEncode.h"
#include "interop/LoopTags.h"
#include "interop/OggEncode.h"
#include "interop/VorbisComments.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <opusfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

class SdlMixerOpus : public testing::Test {
protected:
  static void SetUpTestSuite() {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    // Opus decodes at 48 kHz: mixed at that rate nothing is resampled between file and capture.
    ASSERT_EQ(Mix_OpenAudio(48000, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
    Mix_Init(MIX_INIT_OPUS);
  }
  static void TearDownTestSuite() {
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
  }
  TempDir Dir;
};

struct TCapture {
  std::mutex Lock;
  std::vector<int16_t> Pcm;
  static void Mix(void* Self, Uint8* Stream, int Len) {
    auto* c = static_cast<TCapture*>(Self);
    const std::lock_guard<std::mutex> hold(c->Lock);
    const auto* s = reinterpret_cast<const int16_t*>(Stream);
    c->Pcm.insert(c->Pcm.end(), s, s + Len / 2);
  }
};

// Stereo frames of the whole stream as libopusfile gives them, 16-bit as SDL_mixer reads them.
std::vector<int16_t> DecodeOpusStraight(const Bytes& File) {
  int error = 0;
  OggOpusFile* of = op_open_memory(File.data(), File.size(), &error);
  std::vector<int16_t> pcm;
  if (!of) return pcm;
  std::vector<int16_t> block(2 * 5760);
  for (int n; (n = op_read_stereo(of, block.data(), static_cast<int>(block.size()))) > 0;)
    pcm.insert(pcm.end(), block.begin(), block.begin() + 2 * n);
  op_free(of);
  return pcm;
}

// Frames SDL_mixer mixes of the music at Path (looping for ever) until it has Frames.
std::vector<int16_t> Play(const std::string& Path, size_t Frames) {
  Mix_Music* music = Mix_LoadMUS(Path.c_str());
  EXPECT_NE(music, nullptr) << Mix_GetError();
  if (!music) return {};
  TCapture capture;
  SDL_LockAudio();  // the first mix after this holds the music's first frame at its start
  Mix_SetPostMix(&TCapture::Mix, &capture);
  Mix_PlayMusic(music, -1);
  SDL_UnlockAudio();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (bool enough = false; !enough && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::lock_guard<std::mutex> hold(capture.Lock);
    enough = capture.Pcm.size() >= 2 * Frames;
  }
  SDL_LockAudio();
  Mix_SetPostMix(nullptr, nullptr);
  Mix_HaltMusic();
  SDL_UnlockAudio();
  Mix_FreeMusic(music);
  const std::lock_guard<std::mutex> hold(capture.Lock);
  return capture.Pcm;
}

// The first frame from At on where Got stops following Want from From on.
int64_t FollowsUntil(const std::vector<int16_t>& Got, int64_t At, const std::vector<int16_t>& Want, int64_t From,
                     int Tolerance) {
  int64_t k = 0;
  while (2 * (At + k) + 1 < int64_t(Got.size()) && 2 * (From + k) + 1 < int64_t(Want.size()) &&
         std::abs(Got[size_t(2 * (At + k))] - Want[size_t(2 * (From + k))]) <= Tolerance &&
         std::abs(Got[size_t(2 * (At + k) + 1)] - Want[size_t(2 * (From + k) + 1)]) <= Tolerance)
    ++k;
  return At + k;
}

// Whatever the master's rate, channels and loop, the Opus encode ends a packet on the loop's end
// and keeps every frame in its place (EncodeWithLoop checks the length; the tags are the loop's).
TEST(OpusEncode, EndsAPacketOnTheLoopsEnd) {
  struct Case {
    int Rate, Channels;
    int64_t Frames, Begin, End;
  } cases[] = {{48000, 2, 48000, 0, 1}, {48000, 1, 48000, 100, 47000}, {44100, 2, 44100, 11025, 33075},
               {22050, 2, 22050, 5, 22050}, {48000, 2, 48000, 960, 1608}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Rate) + " Hz, " + std::to_string(c.End));
    CodecFixture wav = Codec(TCodec::Wav16, c.Rate, c.Channels, c.Frames);
    wav.Loops = {{uint32_t(c.Begin), uint32_t(c.End), 0}};
    const auto song = SongFromBytes(EncodeCodec(wav), "master.wav");
    const std::optional<TEncodedLoop> out = EncodeWithLoop(*song, *LoopsFromMetadata(*song).Table, TFormat::Opus, {}, {});
    ASSERT_TRUE(out);
    const std::vector<int64_t> ends = *OpusPacketEnds(out->File);
    EXPECT_TRUE(std::binary_search(ends.begin(), ends.end(), out->Loop.Jump)) << out->Loop.Jump;
    EXPECT_EQ(ends.back(), OpusFrameFor(c.Frames, c.Rate));
    EXPECT_EQ(ReadOpusTags(out->File).Comments, WithLoopTags({}, LoopTagsFor(TTagTarget::Generic, out->Loop.Landing, out->Loop.Jump)));
  }
}

// An encoded master plays [0, E) then [B, E) again on the very frames; the same file with its
// end moved into a packet leaves that pass as many frames early as the check says.
TEST_F(SdlMixerOpus, LeavesTheLoopWhereAPacketEnds) {
  constexpr int64_t kBegin = 7000, kEnd = 30000;  // 30000 ends no packet of a plain encode
  CodecFixture wav = Codec(TCodec::Wav16, 48000, 2, 36000);
  wav.Loops = {{kBegin, kEnd, 0}};
  wav.Sample = [](int64_t f, int c) { return float(0.4 * std::sin(0.001 * double(f) * double(f % 977 + 13 * c))); };
  const auto song = SongFromBytes(EncodeCodec(wav), "master.wav");
  const TFormatLoops loops = LoopsFromMetadata(*song);
  ASSERT_TRUE(loops.Table);
  const std::optional<TEncodedLoop> out = EncodeWithLoop(*song, *loops.Table, TFormat::Opus, {}, {});
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Loop.Jump, kEnd);
  const std::vector<int16_t> src = DecodeOpusStraight(out->File);
  ASSERT_EQ(src.size(), size_t(2 * 36000));
  const std::vector<int64_t> packetEnds = *OpusPacketEnds(out->File);

  struct Case {
    const char* Name;
    int64_t End;
  } cases[] = {{"as encoded", kEnd}, {"30 before a packet's end", kEnd + 960 - 30}, {"just past one", kEnd + 1},
               {"100 past one", kEnd + 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes file = c.End == kEnd ? out->File
                                     : RewriteOpusTags(out->File, WithLoopTags(ReadOpusTags(out->File).Comments,
                                                                                LoopTagsFor(TTagTarget::Generic, kBegin, c.End)));
    const std::optional<TLoopProblem> problem = CheckOpusLoopEnd(file, c.End, 36000);
    EXPECT_EQ(problem.has_value(), c.End != kEnd) << (problem ? problem->What : "");
    WriteBytes(Dir / "loop.opus", file);
    const std::vector<int16_t> got = Play(Dir / "loop.opus", size_t(c.End + 2 * (c.End - kBegin)));
    // After a seek libopusfile's decoder converges on the straight decode: here within 11 steps of
    // 16 bits, where a frame off differs by thousands.
    constexpr int kConverging = 32;
    const int64_t left = FollowsUntil(got, 0, src, 0, kConverging);
    const int64_t early = c.End - left;
    if (problem)
      EXPECT_NE(problem->What.find(" " + std::to_string(early) + " samples early"), std::string::npos)
          << "measured " << early << " early; " << problem->What;
    else
      EXPECT_EQ(early, 0);
    EXPECT_GE(FollowsUntil(got, left, src, kBegin, kConverging), left + 2000) << "lands on B";
    // The second pass leaves at the same frame.
    EXPECT_EQ(FollowsUntil(got, left, src, kBegin, kConverging), left + (left - kBegin)) << "second pass";
  }
  EXPECT_TRUE(std::binary_search(packetEnds.begin(), packetEnds.end(), kEnd));
}

}  // namespace
