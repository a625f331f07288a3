// The fill on its own thread while the main thread edits, seeks, pauses, stops, closes and loads.
// Run under ThreadSanitizer to prove the shared state race-free.
#include "engine/OggDataLib.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

namespace {

// Gives a load its own copy of the bytes, rewound to the start, because the engine takes the
// stream over while the cached fixture is used again.
std::unique_ptr<TMemoryStream> StreamOf(const Bytes& B) {
  auto s = std::make_unique<TMemoryStream>();
  s->Write(B.data(), static_cast<int64_t>(B.size()));
  s->SetPosition(0);
  return s;
}

TEST(EngineThreads, FillRunsWhileTheMainThreadChangesEverything) {
  const Bytes& stereo = CachedOgg(Fixture(44100, 2, 3.0));
  const Bytes& mono = CachedOgg(Fixture(44100, 1, 2.0));
  const Bytes& other = CachedOgg(Fixture(48000, 2, 1.0));
  // Other formats play through their sources on the same fill.
  const auto wav = SongFromBytes(EncodeCodec(Codec(TCodec::Wav16, 44100, 2, 60000)), "song.wav");
  const auto opus = SongFromBytes(EncodeCodec(Codec(TCodec::Opus, 48000, 1, 60000)), "song.opus");
  TOggData d(176400);
  ASSERT_TRUE(d.LoadFromStream(StreamOf(stereo)));
  d.Play(true);

  std::atomic<bool> done{false};
  std::atomic<int> fills{0};
  std::thread filler([&] {
    std::vector<uint8_t> sound(88200);
    while (!done) {
      d.FillNextHalf();
      // What the sound output does with the half, on the same thread.
      std::memcpy(sound.data(), d.GetCurrentHalf(), sound.size());
      ++fills;
    }
  });

  std::mt19937 rng(1234);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (int i = 0; i < 400; ++i) {
    switch (rng() % 13) {
      case 0: d.SetLoopEntry(static_cast<int>(rng() % 16), {uniform(0, 3), uniform(0, 3), static_cast<int32_t>(rng() % 4) - 1}); break;
      case 1: d.Seek(uniform(-1, 4)); break;
      case 2: d.Pause(); break;
      case 3: d.Play(rng() % 2 == 0); break;
      case 4: d.Stop(); break;
      case 5: d.Close(); break;
      case 6: d.LoadFromStream(StreamOf(rng() % 3 == 0 ? mono : rng() % 2 ? other : stereo)); d.Play(true); break;
      case 7: d.FadeVolume(uniform(0, 1), uniform(0, 1)); break;
      case 8: d.FadeBandGain(static_cast<int32_t>(rng() % 256), uniform(0, 2), uniform(0, 0.1f)); break;
      case 9: d.GetLevel(2); d.GetPlayTime(); break;
      case 10: d.GetPosition(); d.IsSeekable(); break;
      case 11: d.LoadSong(rng() % 2 ? *wav : *opus); d.Play(true); break;
      default: d.SetVolume(1.0f); d.Play(true); break;
    }
    if (i % 8 == 0) std::this_thread::yield();
  }
  done = true;
  filler.join();
  EXPECT_GT(fills.load(), 0);
}

}  // namespace
