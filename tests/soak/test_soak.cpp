// Soak: the window's sound wiring on the offline backend plays a long stretch of audio, as fast as
// it renders, while the window's thread edits, seeks, pauses, plays, stops and reloads at random.
// ZANTROPE_SOAK_SECONDS sets the audio length (default: two minutes; one hour: 3600).
#include "app/Unit1.h"
#include "tests/sound/VexaTestSupport.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int SoakSeconds() {
  const char* s = std::getenv("ZANTROPE_SOAK_SECONDS");
  const int v = s ? std::atoi(s) : 0;
  return v > 0 ? v : 120;
}

// Counts the refills and checks, on the notification thread, that their halves alternate.
struct TRefillWatch {
  TSoundOutput* Output = nullptr;  // the window's field is cleared before the output goes
  std::atomic<int64_t> Count{0};
  std::atomic<int64_t> OutOfTurn{0};
  std::atomic<int64_t> LongestMicros{0};
  uint32_t Expected = 88200;  // notification thread only

  void OnUpdate(TVexaGenWave* Sender, TVexaChannel* Channel, uint32_t Offset, uint32_t Size) {
    const auto start = Clock::now();
    if (Offset != Expected || Size != 88200) ++OutOfTurn;
    Expected = Offset == 0 ? 88200 : 0;
    Output->Refill(Sender, Channel, Offset, Size);
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    if (us > LongestMicros) LongestMicros = us;
    ++Count;
  }
};

TEST(Soak, RefillsKeepUpAndAlternateWhileEverythingChanges) {
  auto driver = std::make_shared<TOfflineDriver>();
  SetSoundBackendFactory([driver] { return driver->CreateBackend(); });
  TempDir dir;
  const std::string files[] = {dir / "a.qv", dir / "b.ogg", dir / "c.ogg"};
  WriteBytes(files[0], MakeQuorvane(CachedOgg(Fixture(44100, 2, 20.0)), {{2, 5.5f, -1}, {1, 9, 3}}));
  WriteBytes(files[1], CachedOgg(Fixture(44100, 1, 7.0)));
  WriteBytes(files[2], CachedOgg(Fixture(48000, 2, 3.0)));  // stops the fill: not playable

  auto form = std::make_unique<TForm1>();
  std::vector<QString> errors;
  form->ShowError = [&](const QString& Message) { errors.push_back(Message); };
  TRefillWatch watch;
  watch.Output = form->SoundOutput;
  // Take over the refill before the first notification is handled, so every call is watched.
  ASSERT_TRUE(WaitUntil([&] { return TVexaTestAccess::Thread(*form->SoundOutput->WaveData())->HandledEvents() >= 1; }));
  watch.Expected = 0;
  form->SoundOutput->WaveData()->SetOnBufferUpdate(TVexaBufferUpdateEvent::Of<&TRefillWatch::OnUpdate>(&watch));
  ASSERT_TRUE(form->OggData->LoadFromFile(files[0]));
  form->Button3Click();

  const int halves = SoakSeconds() * 2;
  std::atomic<bool> done{false};
  std::atomic<int> stalls{0};
  long residentAtTenth = 0;
  std::thread renderer([&] {
    std::vector<int16_t> chunk(1050 * 2);
    uint32_t events = TVexaTestAccess::Thread(*form->SoundOutput->WaveData())->HandledEvents();
    for (int h = 0; h < halves && stalls == 0; ++h) {
      for (int i = 0; i < 21; ++i) driver->Render(1050, chunk.data());
      // The cursor has entered the other half: its refill must be done before the cursor comes
      // back to the half just handed out, that is before the next half has been rendered.
      ++events;
      if (!WaitUntil([&] { return TVexaTestAccess::Thread(*form->SoundOutput->WaveData())->HandledEvents() >= events; },
                     std::chrono::seconds(30)))
        ++stalls;
      if (h == halves / 10) residentAtTenth = ResidentKiB();
    }
    done = true;
  });

  // The window's thread meanwhile: everything a user can do, at random.
  std::mt19937 rng(20261216);
  auto pick = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  int64_t operations = 0;
  while (!done) {
    TOggData* data = form->OggData;
    switch (rng() % 16) {
      case 0: case 1: case 2:
        data->SetLoopEntry(static_cast<int>(rng() % 16), {pick(0, 8), pick(0, 12), static_cast<int32_t>(rng() % 5) - 1});
        break;
      case 3: data->Seek(pick(-1, 22)); break;
      case 4: form->Button2Click(); break;                 // PAUSE
      case 5: case 6: case 7: form->Button3Click(); break;  // PLAY
      case 8: form->Button4Click(); break;                 // STOP
      case 9:
        try {
          data->LoadFromFile(files[rng() % 3]);
        } catch (const std::exception& e) {
          errors.push_back(e.what());
        }
        form->Button3Click();
        break;
      case 10: form->Timer1Timer(); break;
      case 11: data->FadeVolume(pick(0.2f, 1), pick(0, 2)); break;
      case 12: data->SetBandGain(static_cast<int32_t>(rng() % 256), pick(0.5f, 1.5f)); break;
      case 13: data->SetBandGain(static_cast<int32_t>(rng() % 256), 1.0f); break;
      default: data->SetVolume(1.0f); break;
    }
    ++operations;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  renderer.join();
  const long residentAtEnd = ResidentKiB();

  std::printf("soak: %d s of audio, %lld refills, %lld window operations, longest refill %.1f ms, "
              "resident %ld KiB at a tenth, %ld KiB at the end\n",
              halves / 2, static_cast<long long>(watch.Count.load()), static_cast<long long>(operations),
              watch.LongestMicros / 1000.0, residentAtTenth, residentAtEnd);
  EXPECT_EQ(stalls, 0) << "a refill did not come";
  EXPECT_EQ(watch.OutOfTurn, 0) << "halves out of turn";
  EXPECT_GE(watch.Count, halves);
  EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Everything allocated per load or per refill is given back; a leak of even one block per
  // refill would show here over thousands of refills.
  EXPECT_LT(residentAtEnd - residentAtTenth, 16 * 1024);
#endif
  form.reset();
  SetSoundBackendFactory(CreateSdlBackend);
}

}  // namespace
