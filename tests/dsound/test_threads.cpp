// Concurrency: one thread renders without pause while others lock and write, read cursors,
// start and stop, and wait on the position events. Meant for ThreadSanitizer as much as for
// the assertions.
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/dsound/DsoundTestSupport.h"

namespace {

TEST_F(OfflineDevice, RenderWhileOthersLockPlayStopAndWait) {
  constexpr uint32_t kBytes = 8820;  // 2205 frames: a refill every ~25 ms of audio
  IDirectSoundBuffer* Stream = Make(44100, 16, 2, kBytes, 0x141E0);
  IDirectSoundBuffer* Other = Make(22050, 8, 1, 3001, DSBCAPS_CTRL3D);
  IDirectSoundBuffer* Dup = nullptr;
  ASSERT_EQ(Ds->DuplicateSoundBuffer(Stream, &Dup), DS_OK);
  auto* Notify = Query<IDirectSoundNotify>(Stream, TIID::DirectSoundNotify);
  auto* Other3D = Query<IDirectSound3DBuffer8>(Other, TIID::DirectSound3DBuffer8);
  TEvent Events[3];
  const DSBPOSITIONNOTIFY P[3] = {{0, &Events[0]}, {kBytes / 2, &Events[1]}, {DSBPN_OFFSETSTOP, &Events[2]}};
  ASSERT_EQ(Notify->SetNotificationPositions(3, P), DS_OK);
  ASSERT_EQ(Stream->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

  std::atomic<bool> Done{false};
  std::atomic<int> Rendered{0}, Refills{0}, Stops{0}, Writes{0}, Reads{0};

  std::thread Renderer([&] {
    std::vector<int16_t> Out(1000 * 2);
    int Round = 0;
    while (!Done.load()) {
      const int N = Round++ % 2 ? 333 : 1000;
      ASSERT_TRUE(Driver->Render(N, Out.data()));
      Rendered += N;
    }
  });

  // A notification thread as the sound family runs it, refilling the half just played.
  std::thread Notifier([&] {
    TEvent* const List[3] = {&Events[0], &Events[1], &Events[2]};
    std::vector<uint8_t> Half(kBytes / 2, 0x11);
    bool Ready = true;
    while (!Done.load()) {
      const int I = WaitForAny(List, 3, 20);
      uint32_t Play = 0, Write = 0;
      if (I == 0 || I == 1) {
        ASSERT_EQ(Stream->GetCurrentPosition(&Play, &Write), DS_OK);
        ASSERT_LT(Write, kBytes);
      }
      if (I == 0 && Write <= kBytes / 2 && Ready) {
        ASSERT_EQ(WriteBuffer(Stream, kBytes / 2, Half.data(), kBytes / 2), DS_OK);
        Ready = false;
        ++Refills;
      } else if (I == 1 && Write >= kBytes / 2 && !Ready) {
        ASSERT_EQ(WriteBuffer(Stream, 0, Half.data(), kBytes / 2), DS_OK);
        Ready = true;
        ++Refills;
      } else if (I == 2) {
        Ready = true;
        ++Stops;
      }
    }
  });

  // Writes all over the other buffer and its 3D parameters, wrapping and not.
  std::thread Writer([&] {
    std::vector<uint8_t> Data(3001);
    uint32_t Offset = 0;
    while (!Done.load()) {
      Offset = (Offset + 977) % 3001;
      const uint32_t Bytes = 1 + (Offset * 7) % 3001;
      std::fill(Data.begin(), Data.begin() + Bytes, uint8_t(Offset));
      const DSRESULT R = WriteBuffer(Other, Offset, Data.data(), Bytes);
      ASSERT_TRUE(R == DS_OK || R == DSERR_INVALIDCALL);
      DS3DBUFFER B{};
      ASSERT_EQ(Other3D->GetAllParameters(&B), DS_OK);
      B.vPosition = {float(Offset % 5), 0.0f, 1.0f};
      ASSERT_EQ(Other3D->SetAllParameters(&B, DS3D_IMMEDIATE), DS_OK);
      ++Writes;
      std::this_thread::yield();
    }
  });

  std::thread Reader([&] {
    while (!Done.load()) {
      uint32_t Play = 0, Write = 0;
      ASSERT_EQ(Dup->GetCurrentPosition(&Play, &Write), DS_OK);
      ASSERT_EQ(Play, Write);
      ASSERT_LT(Play, kBytes);
      ++Reads;
      std::this_thread::yield();
    }
  });

  // This thread starts and stops the other buffers and the duplicate (and the stream, now and
  // then, so that its stop event comes too).
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
  int Round = 0;
  while (std::chrono::steady_clock::now() < End) {
    ++Round;
    ASSERT_EQ(Other->Play(0, 0, Round % 3 ? DSBPLAY_LOOPING : 0), DS_OK);
    ASSERT_EQ(Dup->SetCurrentPosition(uint32_t(Round * 44) % kBytes), DS_OK);
    ASSERT_EQ(Dup->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(Other->Stop(), DS_OK);
    ASSERT_EQ(Dup->Stop(), DS_OK);
    if (Round % 50 == 0) {
      ASSERT_EQ(Stream->Stop(), DS_OK);
      ASSERT_EQ(Stream->SetCurrentPosition(0), DS_OK);
      ASSERT_EQ(Stream->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    }
  }
  Done = true;
  Renderer.join();
  Notifier.join();
  Writer.join();
  Reader.join();

  RecordProperty("rendered", Rendered.load());
  RecordProperty("refills", Refills.load());
  RecordProperty("stops", Stops.load());
  RecordProperty("writes", Writes.load());
  RecordProperty("reads", Reads.load());
  RecordProperty("rounds", Round);
  EXPECT_GT(Rendered.load(), 0);
  EXPECT_GT(Refills.load(), 0);
  EXPECT_GT(Writes.load(), 0);
  EXPECT_GT(Reads.load(), 0);
  if (Round >= 50) {
    EXPECT_GT(Stops.load(), 0);
  }
  EXPECT_EQ(Other3D->Release(), 0u);
  EXPECT_EQ(Other->Release(), 0u);
  EXPECT_EQ(Dup->Release(), 0u);
  EXPECT_EQ(Stream->Release(), 0u);
  // Notify is kept, as the family does; the device's release disposes of the buffer.
}

TEST_F(OfflineDevice, DeviceReleaseWaitsForARenderInProgress) {
  IDirectSoundBuffer* B = Make(44100, 16, 2, 40000);
  ASSERT_EQ(B->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::atomic<bool> Started{false};
  std::thread Renderer([&] {
    Started = true;
    while (Driver->Render(4096)) {
    }
  });
  while (!Started.load()) {
    std::this_thread::yield();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Ds->Release(), 0u);
  Ds = nullptr;
  Renderer.join();  // Render returns false once the device has closed the output
  uint32_t Play = 0;
  EXPECT_EQ(B->GetCurrentPosition(&Play, nullptr), DSERR_BUFFERLOST);
  EXPECT_EQ(B->Release(), 0u);
}

}  // namespace
