// A real consumer of the loop tags: SDL_mixer loads a tagged file and reports the loop it found.
#include "engine/LoopFrames.h"
#include "interop/FlacTags.h"
#include "interop/FormatLoops.h"
#include "interop/LoopEncode.h"
#include "interop/LoopTags.h"
#include "interop/VorbisComments.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

class SdlMixer : public testing::Test {
protected:
  static void SetUpTestSuite() {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
    Mix_Init(MIX_INIT_OGG | MIX_INIT_FLAC | MIX_INIT_OPUS);
  }
  static void TearDownTestSuite() {
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
  }
  TempDir Dir;
};

TEST_F(SdlMixer, FindsTheLoopEveryTargetWrites) {
  struct Case {
    OggFixture Spec;
    // Frames, with the end exclusive; 95999 stops one frame short of the 2 s stream.
    int64_t Start, End;
  };
  const Case cases[] = {
      {Fixture(44100, 2, 3.0, {"TITLE=Theme"}), 33075, 110250},
      {Fixture(48000, 1, 2.0), 4801, 95999},
  };
  for (const Case& c : cases) {
    const Bytes& ogg = CachedOgg(c.Spec);
    for (const char* name : {"generic", "rpgmaker", "vgmstream", "zmusic", "all"}) {
      SCOPED_TRACE(FixtureName(c.Spec) + " " + name);
      const auto tags = LoopTagsFor(*TagTargetByName(name), c.Start, c.End);
      // Starts from the untagged original each round, so no target can pass on an earlier one's
      // tags.
      WriteBytes(Dir / "tagged.ogg", RewriteComments(ogg, WithLoopTags(ReadCommentHeader(ogg).Comments, tags)));
      Mix_Music* music = Mix_LoadMUS((Dir / "tagged.ogg").c_str());
      ASSERT_NE(music, nullptr) << Mix_GetError();
      // Seconds, within one sample of the frames written.
      const double rate = c.Spec.Rate;
      EXPECT_NEAR(Mix_GetMusicLoopStartTime(music) * rate, static_cast<double>(c.Start), 1.0);
      EXPECT_NEAR(Mix_GetMusicLoopEndTime(music) * rate, static_cast<double>(c.End), 1.0);
      Mix_FreeMusic(music);
    }
  }
}

// FLAC and Ogg Opus written without re-encoding: Opus in 48 kHz samples after the pre-skip.
TEST_F(SdlMixer, FindsTheLoopInFlacAndOpus) {
  struct Case {
    CodecFixture Spec;
    int Rate;
    int64_t Start, End;
  };
  CodecFixture flac = Codec(TCodec::Flac, 44100, 2, 132300), opus = Codec(TCodec::Opus, 44100, 2, 132300);
  flac.Comments = opus.Comments = {"TITLE=Theme", "LOOPSTART=3"};
  const Case cases[] = {{flac, 44100, 33075, 110250}, {opus, 48000, 4801, 120000}};
  for (const Case& c : cases) {
    const Bytes file = EncodeCodec(c.Spec);
    for (const char* name : {"generic", "vgmstream", "zmusic", "all"}) {
      SCOPED_TRACE(CodecFixtureName(c.Spec) + " " + name);
      const auto tags = LoopTagsFor(*TagTargetByName(name), c.Start, c.End);
      const bool isFlac = c.Spec.Codec == TCodec::Flac;
      const std::string path = Dir / (isFlac ? "tagged.flac" : "tagged.opus");
      WriteBytes(path, isFlac ? PutFlacLoopTags(file, tags) : RewriteOpusTags(file, WithLoopTags(ReadOpusTags(file).Comments, tags)));
      Mix_Music* music = Mix_LoadMUS(path.c_str());
      ASSERT_NE(music, nullptr) << Mix_GetError();
      EXPECT_NEAR(Mix_GetMusicLoopStartTime(music) * c.Rate, static_cast<double>(c.Start), 1.0);
      EXPECT_NEAR(Mix_GetMusicLoopEndTime(music) * c.Rate, static_cast<double>(c.End), 1.0);
      Mix_FreeMusic(music);
    }
  }
}

// A WAV master encoded with its `smpl` loop: SDL_mixer finds the loop on the master's frames in
// the Ogg Vorbis output, and on those frames at 48 kHz in the Ogg Opus one.
TEST_F(SdlMixer, FindsTheLoopOfAnEncodedMaster) {
  CodecFixture wav = Codec(TCodec::Wav16, 44100, 2, 132300);
  wav.Loops = {{33075, 110250, 0}};
  const auto song = SongFromBytes(EncodeCodec(wav), "master.wav");
  const TFormatLoops loops = LoopsFromMetadata(*song);
  ASSERT_TRUE(loops.Table);
  struct Case {
    TFormat Format;
    const char* Name;
    int Rate;
    int64_t Start, End;
  } cases[] = {{TFormat::Vorbis, "encoded.ogg", 44100, 33075, 110250},
               {TFormat::Opus, "encoded.opus", 48000, 36000, 120000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::optional<TEncodedLoop> out = EncodeWithLoop(*song, *loops.Table, c.Format, {}, {});
    ASSERT_TRUE(out);
    WriteBytes(Dir / c.Name, out->File);
    Mix_Music* music = Mix_LoadMUS((Dir / c.Name).c_str());
    ASSERT_NE(music, nullptr) << Mix_GetError();
    EXPECT_NEAR(Mix_GetMusicLoopStartTime(music) * c.Rate, static_cast<double>(c.Start), 1.0);
    EXPECT_NEAR(Mix_GetMusicLoopEndTime(music) * c.Rate, static_cast<double>(c.End), 1.0);
    Mix_FreeMusic(music);
  }
}

// The loop tags of a FLAC and of an Ogg Opus (48 kHz samples after the pre-skip) land on the same
// frames for SDL_mixer as in the table that opening the file gives. (The SDL_mixer here reports no
// loop for an MP3's TXXX tags, so MP3 has no consumer to agree with.)
TEST_F(SdlMixer, ReadsOtherFormatsLoopTagsOnTheFramesTheTableHolds) {
  Mix_Init(MIX_INIT_FLAC | MIX_INIT_OPUS);
  for (TCodec codec : {TCodec::Flac, TCodec::Opus}) {
    SCOPED_TRACE(CodecName(codec));
    CodecFixture spec = Codec(codec, codec == TCodec::Opus ? 48000 : 44100, 2, 96000);
    spec.Comments = {"LOOPSTART=12345", "LOOPLENGTH=60000"};
    const Bytes file = EncodeCodec(spec);
    const auto song = SongFromBytes(file, CodecFixtureName(spec));
    const TFormatLoops loops = LoopsFromMetadata(*song);
    ASSERT_TRUE(loops.Table);
    const TLoopSpan span = SpanOf((*loops.Table)[0], song->Info.Rate);
    EXPECT_EQ(span.Landing, 12345);
    EXPECT_EQ(span.Jump, 72345);
    WriteBytes(Dir / CodecFixtureName(spec), file);
    Mix_Music* music = Mix_LoadMUS((Dir / CodecFixtureName(spec)).c_str());
    ASSERT_NE(music, nullptr) << Mix_GetError();
    const double rate = song->Info.Rate;
    EXPECT_NEAR(Mix_GetMusicLoopStartTime(music) * rate, static_cast<double>(span.Landing), 1.0);
    EXPECT_NEAR(Mix_GetMusicLoopEndTime(music) * rate, static_cast<double>(span.Jump), 1.0);
    Mix_FreeMusic(music);
  }
}

// What SDL_mixer mixes, captured from the moment the music starts.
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

// Largest difference between Got's frames from At on and Want's frames [From, To), stereo.
int MaxDiff(const std::vector<int16_t>& Got, int64_t At, const std::vector<int16_t>& Want, int64_t From, int64_t To) {
  int worst = 0;
  for (int64_t i = 2 * From; i < 2 * To; ++i)
    worst = std::max(worst, std::abs(int(Got[size_t(2 * At + i - 2 * From)]) - int(Want[size_t(i)])));
  return worst;
}

// Played by SDL_mixer with its loop tags, the encoded master jumps at the loop's end to its
// begin: the mixed audio is the file's frames [0, E) then [B, E), on the very frame.
TEST_F(SdlMixer, PlaysTheEncodedLoopOnItsFrames) {
  int rate = 0, channels = 0;
  Uint16 format = 0;
  ASSERT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1);
  ASSERT_TRUE(rate == 44100 && format == AUDIO_S16SYS && channels == 2) << "no conversion between file and capture";
  constexpr int64_t kBegin = 11025, kEnd = 55125;
  CodecFixture wav = Codec(TCodec::Wav16, 44100, 2, 66150);
  wav.Loops = {{kBegin, kEnd, 0}};
  const auto song = SongFromBytes(EncodeCodec(wav), "master.wav");
  const TFormatLoops loops = LoopsFromMetadata(*song);
  ASSERT_TRUE(loops.Table);
  const std::optional<TEncodedLoop> out = EncodeWithLoop(*song, *loops.Table, TFormat::Vorbis, {}, {});
  ASSERT_TRUE(out);
  WriteBytes(Dir / "encoded.ogg", out->File);
  const std::vector<int16_t> src = DecodeStraight(out->File);
  ASSERT_GE(src.size(), size_t(2 * kEnd));

  Mix_Music* music = Mix_LoadMUS((Dir / "encoded.ogg").c_str());
  ASSERT_NE(music, nullptr) << Mix_GetError();
  TCapture capture;
  SDL_LockAudio();  // the first mix after this holds the music's first frame at its start
  Mix_SetPostMix(&TCapture::Mix, &capture);
  Mix_PlayMusic(music, -1);
  SDL_UnlockAudio();
  const size_t want = size_t(2 * (kEnd + (kEnd - kBegin) + 1000));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    {
      const std::lock_guard<std::mutex> hold(capture.Lock);
      if (capture.Pcm.size() >= want) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "SDL_mixer stopped mixing";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  SDL_LockAudio();
  Mix_SetPostMix(nullptr, nullptr);
  Mix_HaltMusic();
  SDL_UnlockAudio();
  Mix_FreeMusic(music);
  const std::vector<int16_t>& got = capture.Pcm;
  // SDL_mixer's own decode may round a sample otherwise than libvorbisfile's; a frame off at the
  // seam would differ by far more.
  constexpr int kRounding = 2;
  EXPECT_LE(MaxDiff(got, 0, src, 0, kEnd), kRounding) << "the first pass";
  EXPECT_LE(MaxDiff(got, kEnd, src, kBegin, kEnd), kRounding) << "after the jump at the loop's end";
  for (int lag : {-1, 1}) EXPECT_GT(MaxDiff(got, kEnd, src, kBegin + lag, kEnd - 1), 100) << "the check tells a frame off, lag " << lag;
}

}  // namespace
