// Sound buffers: creation flags, format, notification set-up, WriteData, failures.
#include "VexaTestSupport.h"

#include <numeric>

namespace {

using VexaWave = VexaTest;

// Each byte is 7 more than the one before, modulo 256, and I >> 8 adds one more for every 256
// bytes. Without that term the sequence would repeat every 256 bytes, and data copied from 256
// bytes too far along would still compare equal. With Seed 3 it starts 3, 10, 17, and byte 256 is
// 4, not 3.
std::vector<uint8_t> Pattern(size_t N, uint8_t Seed) {
  std::vector<uint8_t> P(N);
  for (size_t I = 0; I < N; ++I) P[I] = static_cast<uint8_t>(Seed + I * 7 + (I >> 8));
  return P;
}

// The rows show how the options combine. Is3D exchanges 0x40 for 0x10, turning 0xE0 into 0xB0.
// UseFX adds 0x200. Notify adds 0x10100, but only while UseFX is false, so the rows with both set
// equal those with UseFX alone.
TEST(VexaWaveFlags, TheFlagsTable) {
  struct Row {
    bool Notify, UseFX, Is3D;
    uint32_t Flags;
  };
  const Row Rows[] = {
      {false, false, false, 0xE0},  {true, false, false, 0x101E0}, {false, true, false, 0x2E0},
      {true, true, false, 0x2E0},   {false, false, true, 0xB0},    {true, false, true, 0x101B0},
      {false, true, true, 0x2B0},   {true, true, true, 0x2B0},
  };
  for (const Row& R : Rows) {
    EXPECT_EQ(TVexaGenWave::CreationFlags(R.Notify, R.UseFX, R.Is3D, false), R.Flags)
        << R.Notify << R.UseFX << R.Is3D;
    // The fourth argument adds 0x4000 to every row, whatever the other three are.
    EXPECT_EQ(TVexaGenWave::CreationFlags(R.Notify, R.UseFX, R.Is3D, true), R.Flags | 0x4000u)
        << R.Notify << R.UseFX << R.Is3D;
  }
}

TEST_F(VexaWave, TheMainWindowsBufferIsDescribedAsSpecified) {
  auto V = MakeVexa();
  TDeviceSpyScope Scope(*V);
  TVexaWaveData W(V.get(), 44100, 16, true, 176400, false);
  ASSERT_EQ(Scope.Spy.Descs.size(), 1u);
  const DSBUFFERDESC& D = Scope.Spy.Descs[0];
  EXPECT_EQ(D.dwSize, 36u);
  // This is 0x101E0, the table's row for Notify alone, with 0x4000 added for sticky focus, which
  // is therefore on in a component fresh from MakeVexa.
  EXPECT_EQ(D.dwFlags, 0x141E0u);
  EXPECT_EQ(D.dwBufferBytes, 176400u);
  EXPECT_EQ(D.dwReserved, 0u);
  const TGuid Zero{};
  EXPECT_EQ(std::memcmp(&D.guid3DAlgorithm, &Zero, sizeof Zero), 0);
  const WAVEFORMATEX& F = Scope.Spy.Formats[0];
  EXPECT_EQ(F.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(F.nChannels, 2);
  EXPECT_EQ(F.nSamplesPerSec, 44100u);
  // Two channels of 16 bits make 4 bytes a frame, and 44100 frames of 4 bytes make 176400, so this
  // buffer holds exactly one second.
  EXPECT_EQ(F.nBlockAlign, 4);
  EXPECT_EQ(F.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(F.wBitsPerSample, 16);
  EXPECT_EQ(F.cbSize, 0);
  EXPECT_EQ(W.BufferBytes(), 176400u);
}

TEST_F(VexaWave, StickyFocusIsReadAtEachCreation) {
  auto V = MakeVexa();
  TDeviceSpyScope Scope(*V);
  // The setting is changed between two otherwise equal waves. The first keeps 0xE0 and the second
  // gets 0x40E0, so a change reaches only waves created after it.
  V->SetStickyFocus(false);
  TVexaGenWave Plain(V.get(), 44100, 16, true, 4410, false, false, false);
  V->SetStickyFocus(true);
  TVexaGenWave Sticky(V.get(), 44100, 16, true, 4410, false, false, false);
  ASSERT_EQ(Scope.Spy.Descs.size(), 2u);
  EXPECT_EQ(Scope.Spy.Descs[0].dwFlags, 0xE0u);
  EXPECT_EQ(Scope.Spy.Descs[1].dwFlags, 0x40E0u);
}

// Block align is channels times bits divided by 8, and bytes per second is that times the rate: 1
// * 8 / 8 = 1 gives 22050, and 2 * 16 / 8 = 4 gives 176400.
TEST_F(VexaWave, BlockAlignAndBytesPerSecond) {
  auto V = MakeVexa();
  TVexaGenWave Mono8(V.get(), 22050, 8, false, 22050, false, false, false);
  EXPECT_EQ(Mono8.Format().nChannels, 1);
  EXPECT_EQ(Mono8.Format().nBlockAlign, 1);
  EXPECT_EQ(Mono8.Format().nAvgBytesPerSec, 22050u);
  EXPECT_EQ(Mono8.Format().wBitsPerSample, 8);
  TVexaGenWave Stereo16(V.get(), 44100, 16, true, 176400, false, false, false);
  EXPECT_EQ(Stereo16.Format().nBlockAlign, 4);
  EXPECT_EQ(Stereo16.Format().nAvgBytesPerSec, 176400u);
}

TEST_F(VexaWave, AStreamingBufferOfOneSecondHasHalvesOf88200) {
  auto V = MakeVexa();
  TVexaWaveData W(V.get(), 44100, 16, true, 176400, false);
  EXPECT_TRUE(Access::Notify(W));
  EXPECT_EQ(Access::HalfBytes(W), 88200u);
  EXPECT_NE(Access::DSNotify(W), nullptr);
  EXPECT_NE(Access::StartEvent(W), nullptr);
  EXPECT_NE(Access::HalfEvent(W), nullptr);
  EXPECT_NE(Access::StopEvent(W), nullptr);
  EXPECT_NE(Access::Thread(W), nullptr);
  EXPECT_FALSE(W.GetOnBufferUpdate());
}

// The counterpart of the streaming test: the buffer is there, but the half size stays 0 and no
// event or thread is made.
TEST_F(VexaWave, APlainWaveHasNoNotification) {
  auto V = MakeVexa();
  TVexaGenWave W(V.get(), 44100, 16, true, 176400, false, false, false);
  EXPECT_NE(Access::Buffer(W), nullptr);
  EXPECT_EQ(Access::HalfBytes(W), 0u);
  EXPECT_EQ(Access::DSNotify(W), nullptr);
  EXPECT_EQ(Access::StartEvent(W), nullptr);
  EXPECT_EQ(Access::Thread(W), nullptr);
}

// The notification offsets 0, FHalfBytes and stop, seen through a playing buffer: the start
// event at play start hands out the second half, the middle the first, and a stop makes the
// second half the next one again.
TEST_F(VexaWave, NotificationOffsetsAreStartMiddleAndStop) {
  auto V = MakeVexa({});  // under dsoExceptOnError the log line would end the thread
  TVexaWaveData W(V.get(), 44100, 16, true, 176400, false);
  TVexaNotifyThread* T = Access::Thread(W);
  TUpdateRecorder Rec;
  W.SetOnBufferUpdate(Rec.Event());
  TVexaChannel* C = V->GetChannel(0);
  C->setWaveData(&W);
  C->Play();
  ASSERT_TRUE(Driver->Render(1024));
  ASSERT_TRUE(Rec.WaitForCount(1));
  // The stop event must be handled before the next start event arrives.
  const uint32_t Handled = T->HandledEvents();
  C->Stop();
  // The wait is on the thread's own event count because a stop makes no update call that the
  // recorder could see. The count is read before Stop, so a quickly handled event is not missed.
  ASSERT_TRUE(WaitUntil([&] { return T->HandledEvents() > Handled; }));
  C->Play();
  ASSERT_TRUE(Driver->Render(64));
  ASSERT_TRUE(Rec.WaitForCount(2));
  // The middle is byte 88200, which is frame 22050 at 4 bytes a frame. With the 64 frames already
  // rendered this reaches frame 22049, and the two frames rendered later cross the middle. The sum
  // holds only if Play starts from offset 0 again after Stop.
  ASSERT_TRUE(Driver->Render(22050 - 64 - 1));  // one frame before the middle
  // A call that must not come cannot be waited for, so the thread gets time to make a premature
  // one before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Rec.Count(), 2u);
  ASSERT_TRUE(Driver->Render(2));
  ASSERT_TRUE(Rec.WaitForCount(3));
  C->Stop();
  // Rec is declared after W and so destroyed before it. The handler is taken off first, so that
  // the wave's thread keeps no way into a recorder that is gone.
  W.SetOnBufferUpdate({});
  const auto Calls = Rec.Calls();
  EXPECT_EQ(Calls[0], (TUpdateCall{&W, C, 88200, 88200}));
  EXPECT_EQ(Calls[1], (TUpdateCall{&W, C, 88200, 88200}));
  EXPECT_EQ(Calls[2], (TUpdateCall{&W, C, 0, 88200}));
}

// The half size is 44101 / 2 = 22050, rounded down, and the second half takes the remaining 22051
// bytes. No channel plays the wave here: the events are set by hand, and the recorded channel is
// therefore null.
TEST_F(VexaWave, AnOddSizeGivesAFirstHalfOneByteShorter) {
  auto V = MakeVexa({});
  TVexaWaveData W(V.get(), 22050, 8, false, 44101, false);
  EXPECT_EQ(Access::HalfBytes(W), 22050u);
  TUpdateRecorder Rec;
  W.SetOnBufferUpdate(Rec.Event());
  Access::StartEvent(W)->Set();  // cursor at 0
  // The first call must have arrived before the cursor moves, or the start event could be handled
  // with the cursor already at 30000.
  ASSERT_TRUE(Rec.WaitForCount(1));
  // Byte 30000 lies in the second half, which begins at 22050, as the cursor would after passing
  // the middle in real playback. The half handed out is then the first.
  Access::Buffer(W)->SetCurrentPosition(30000);
  Access::HalfEvent(W)->Set();
  ASSERT_TRUE(Rec.WaitForCount(2));
  W.SetOnBufferUpdate({});
  EXPECT_EQ(Rec.Calls()[0], (TUpdateCall{&W, nullptr, 22050, 22051}));
  EXPECT_EQ(Rec.Calls()[1], (TUpdateCall{&W, nullptr, 0, 22050}));
}

TEST_F(VexaWave, AWriteInsideTheBufferFillsOneRegion) {
  auto V = MakeVexa();
  TVexaGenWave W(V.get(), 44100, 16, true, 176400, false, false, false);
  // The buffer is filled with zeros first because the final check needs known content in the bytes
  // the second write must leave alone.
  const std::vector<uint8_t> Zero(176400, 0);
  W.WriteData(0, Zero.data(), 176400);
  TBufferSpy Spy(Access::Buffer(W));
  IDirectSoundBuffer8* Real = Access::Buffer(W);
  // Access::Buffer gives the wave's own pointer by reference, so the spy can stand in for the
  // buffer during one write. The real pointer must go back before W is destroyed, since the spy is
  // a local that dies earlier.
  Access::Buffer(W) = &Spy;
  const auto Src = Pattern(88200, 3);
  // 88200 + 88200 is exactly 176400. The write reaches the end without passing it, so the second
  // region must stay empty.
  W.WriteData(88200, Src.data(), 88200);
  Access::Buffer(W) = Real;
  EXPECT_EQ(Spy.Locks, 1);
  EXPECT_EQ(Spy.Unlocks, 1);
  EXPECT_EQ(Spy.LastBytes1, 88200u);
  EXPECT_EQ(Spy.LastBytes2, 0u);
  const auto Content = ReadBuffer(Real, 176400);
  ASSERT_EQ(Content.size(), 176400u);
  EXPECT_TRUE(std::equal(Src.begin(), Src.end(), Content.begin() + 88200));
  EXPECT_TRUE(std::all_of(Content.begin(), Content.begin() + 88200, [](uint8_t B) { return B == 0; }));
}

TEST_F(VexaWave, AWritePastTheEndWrapsToTheStart) {
  auto V = MakeVexa();
  TVexaGenWave W(V.get(), 44100, 16, true, 176400, false, false, false);
  const std::vector<uint8_t> Zero(176400, 0);
  W.WriteData(0, Zero.data(), 176400);
  TBufferSpy Spy(Access::Buffer(W));
  IDirectSoundBuffer8* Real = Access::Buffer(W);
  Access::Buffer(W) = &Spy;
  const auto Src = Pattern(4000, 11);
  // The write starts at 175400, 1000 bytes before the end. Those 1000 fill the first region and
  // the other 3000 go to offset 0, with the source carrying on at its byte 1000. Bytes 3000 to
  // 175399 must still be zero.
  W.WriteData(176400 - 1000, Src.data(), 4000);
  Access::Buffer(W) = Real;
  EXPECT_EQ(Spy.LastBytes1, 1000u);
  EXPECT_EQ(Spy.LastBytes2, 3000u);
  const auto Content = ReadBuffer(Real, 176400);
  ASSERT_EQ(Content.size(), 176400u);
  EXPECT_TRUE(std::equal(Src.begin(), Src.begin() + 1000, Content.end() - 1000));
  EXPECT_TRUE(std::equal(Src.begin() + 1000, Src.end(), Content.begin()));
  EXPECT_TRUE(std::all_of(Content.begin() + 3000, Content.end() - 1000, [](uint8_t B) { return B == 0; }));
}

TEST_F(VexaWave, AfterAFailedLockNothingIsCopiedOrUnlocked) {
  auto V = MakeVexa({dsoDebugMessage});
  TVexaGenWave W(V.get(), 44100, 16, true, 8820, false, false, false);
  TBufferSpy Spy(Access::Buffer(W));
  IDirectSoundBuffer8* Real = Access::Buffer(W);
  Access::Buffer(W) = &Spy;
  Spy.FailLock = DSERR_INVALIDCALL;
  const auto Src = Pattern(100, 1);
  W.WriteData(0, Src.data(), 100);
  Access::Buffer(W) = Real;
  EXPECT_EQ(Spy.Locks, 1);
  // After a failed Lock there are no regions to give back, so an Unlock must not follow.
  EXPECT_EQ(Spy.Unlocks, 0);
  EXPECT_EQ(ReadFile(LogPath), "debug#00001 ... DirectSoundBufferのロックに失敗しました(Error Code(88780032))\r\n");
  const auto Content = ReadBuffer(Real, 100);
  EXPECT_NE(Content, Src);
}

TEST_F(VexaWave, AWaveOnAnUnusableDeviceExistsAndItsWritesDoNothing) {
  // This has to come before MakeVexa, which is where the component meets the device.
  UseNoDevice();
  // Both reporting options are on, yet the test expects neither an exception nor a log file: a
  // wave on an uninitialised component is silent rather than an error.
  auto V = MakeVexa({dsoDebugMessage, dsoExceptOnError});
  ASSERT_FALSE(V->Initialized());
  auto W = std::make_unique<TVexaWaveData>(V.get(), 44100, 16, true, 176400, false);
  EXPECT_EQ(Access::Buffer(*W), nullptr);
  EXPECT_EQ(Access::Thread(*W), nullptr);
  EXPECT_EQ(Access::StartEvent(*W), nullptr);
  EXPECT_EQ(W->BufferBytes(), 176400u);
  const auto Src = Pattern(1000, 5);
  W->WriteData(0, Src.data(), 1000);
  TUpdateRecorder Rec;
  W->SetOnBufferUpdate(Rec.Event());
  V->GetChannel(0)->setWaveData(W.get());
  V->GetChannel(0)->Play();
  // The wave is freed while the channel still has it set, and its destructor must cope with a null
  // buffer, events and thread.
  EXPECT_NO_THROW(W.reset());
  EXPECT_EQ(Rec.Count(), 0u);
  EXPECT_FALSE(FileExists(LogPath));
}

TEST_F(VexaWave, AFailedCreationIsReportedAndLeavesAWaveWithoutBuffer) {
  auto V = MakeVexa({dsoDebugMessage});
  TDeviceSpyScope Scope(*V);
  Scope.Spy.FailCreate = DSERR_OUTOFMEMORY;
  TVexaWaveData W(V.get(), 44100, 16, true, 176400, false);
  EXPECT_EQ(Access::Buffer(W), nullptr);
  EXPECT_EQ(Access::Thread(W), nullptr);
  const auto Src = Pattern(100, 1);
  W.WriteData(0, Src.data(), 100);
  V->GetChannel(0)->setWaveData(&W);
  EXPECT_EQ(Access::Buffer(*V->GetChannel(0)), nullptr);
  V->GetChannel(0)->Play();
  // The exact match also shows that WriteData, setWaveData and Play on a wave without a buffer add
  // no lines of their own.
  EXPECT_EQ(ReadFile(LogPath), "debug#00001 ... サウンドバッファの作成に失敗しました(Error Code(8007000E))\r\n");
}

TEST_F(VexaWave, AFailedCreationHaltsUnderHaltOnError) {
  // The threadsafe style runs the test program afresh for the child instead of carrying on from a
  // bare fork, which matters in a process that has other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 9 is reached only if the constructor returns, so code 0 shows that the program was
  // halted inside it.
  EXPECT_EXIT(
      {
        auto V = MakeVexa({dsoHaltOnError});
        TDeviceSpyScope Scope(*V);
        Scope.Spy.FailCreate = DSERR_GENERIC;
        TVexaWaveData W(V.get(), 44100, 16, true, 176400, false);
        std::exit(9);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(VexaWave, AFailedCreationRaisesUnderExceptOnErrorAndLeavesNothingBehind) {
  auto V = MakeVexa({dsoExceptOnError});
  {
    TDeviceSpyScope Scope(*V);
    Scope.Spy.FailCreate = DSERR_GENERIC;
    try {
      // When a constructor throws, the object's destructor does not run. The constructor itself
      // has to give back whatever it took before the failure.
      TVexaWaveData W(V.get(), 44100, 16, true, 176400, false);
      ADD_FAILURE() << "no EVexa";
    } catch (const EVexa& E) {
      EXPECT_STREQ(E.what(), "サウンドバッファの作成に失敗しました(Error Code(80004005))");
    }
  }
  // The component still shuts down with every count at 0 (FreeVexa checks).
}

TEST_F(VexaWave, EffectsAndNotifyTogetherStillSetUpNotification) {
  auto V = MakeVexa({dsoDebugMessage});
  TDeviceSpyScope Scope(*V);
  TVexaGenWave W(V.get(), 44100, 16, true, 176400, false, true, true);
  ASSERT_EQ(Scope.Spy.Descs.size(), 1u);
  // Here UseFX suppresses the 0x10100 that Notify would add, leaving 0x2E0 | 0x4000. The half size
  // and the thread are expected all the same, so set-up follows the Notify argument and not the
  // flags.
  EXPECT_EQ(Scope.Spy.Descs[0].dwFlags, 0x42E0u);
  // The steps run; whatever the device says about them is reported, and the wave still works.
  EXPECT_EQ(Access::HalfBytes(W), 88200u);
  EXPECT_NE(Access::Thread(W), nullptr);
  // The device may accept or refuse these steps. No log is fine, but a log that exists must hold
  // one of the two known messages.
  const std::string Log = FileExists(LogPath) ? ReadFile(LogPath) : "";
  if (!Log.empty()) {
    EXPECT_TRUE(Log.find("DirectSoundNotifyオブジェクトの作成に失敗しました(Error Code(") != std::string::npos ||
                Log.find("NotifyPositionの設定に失敗しました(Error Code(") != std::string::npos)
        << Log;
  }
}

// The buffer outlives its wave (FDSNotify is never given back), and here an event must outlive
// every notification naming it: freeing the wave withdraws the notifications first.
TEST_F(VexaWave, AStreamingWaveFreedAfterItsChannelStoppedLeavesNoEventsBehind) {
  auto V = MakeVexa({});
  TVexaChannel* C = V->GetChannel(0);
  // 17640 bytes are 4410 frames with the middle at 2205, so rendering 3000 frames passes the
  // middle once. The 10000 frames after the wave is freed are more than two whole buffer lengths.
  auto W = std::make_unique<TVexaWaveData>(V.get(), 44100, 16, true, 17640, false);
  C->setWaveData(W.get());
  C->Play();
  ASSERT_TRUE(Driver->Render(3000));
  C->Stop();
  W.reset();
  // The channel still holds the buffer; playing it again sets no event of the freed wave.
  C->Play();
  ASSERT_TRUE(Driver->Render(10000));
  C->Stop();
}

TEST_F(VexaWave, AStreamingWaveFreedWhileStillPlayingKeepsItsEvents) {
  auto V = MakeVexa({});
  TVexaChannel* C = V->GetChannel(0);
  auto W = std::make_unique<TVexaWaveData>(V.get(), 44100, 16, true, 17640, false);
  C->setWaveData(W.get());
  C->Play();
  // 1000 frames stop short of the middle at 2205, so the middle is first crossed after the wave is
  // gone.
  ASSERT_TRUE(Driver->Render(1000));
  W.reset();  // against the window's order, but it must not free events the mixer still sets
  ASSERT_TRUE(Driver->Render(10000));
  C->Stop();
}

}  // namespace
