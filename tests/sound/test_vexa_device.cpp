// The device component and its channels, on the offline device.
#include "VexaTestSupport.h"

namespace {

using VexaDevice = VexaTest;
using VexaChannels = VexaTest;

// Exact texts for a table of eight channels. The upper bound shown is the channel count minus one,
// so another count gives another text: three channels yield 0～2.
const char* const kRange8 = "チャンネル番号8は無効です、0～7の範囲で指定してください";
const char* const kRangeMinus1 = "チャンネル番号-1は無効です、0～7の範囲で指定してください";

// A plain wave (neither notify nor effects) filled with one 16-bit stereo value.
std::unique_ptr<TVexaGenWave> PlainWave(TVexa& V, int16_t Value = 1000, uint32_t Bytes = 176400) {
  // Bytes counts both stereo sides at 16 bits, so a frame takes 4 bytes and the default of 176400
  // is 44100 frames, one second of sound.
  auto W = std::make_unique<TVexaGenWave>(&V, 44100, 16, true, Bytes, false, false, false);
  std::vector<int16_t> Samples(Bytes / 2, Value);
  // The vector is sized in samples and the write in bytes, so Bytes has to be even: an odd count
  // would round the vector down and ask for one byte more than it holds.
  W->WriteData(0, Samples.data(), Bytes);
  return W;
}

// Reads the count of references left on an interface without changing it.
uint32_t RefCount(IUnknown* I) {
  // AddRef makes sure Release cannot drop the last reference, and Release returns the count after
  // its decrement, which equals the count before the call. The pointer must still be live.
  I->AddRef();
  return I->Release();
}

TEST_F(VexaDevice, ConstructorDefaults) {
  TVexa V(nullptr);
  EXPECT_EQ(V.GetChannelCount(), 8u);
  EXPECT_TRUE(V.GetStickyFocus());
  EXPECT_FALSE(V.GetUse3D());
  EXPECT_EQ(V.GetDebugOption(), TVexaDebugOption{dsoHaltOnError});
  EXPECT_FALSE(V.Initialized());
}

// A raw pointer and FreeVexa let the test destroy the component at a chosen point and look at the
// driver afterwards.
TEST_F(VexaDevice, LoadedAppliesTheOptionAgainAndSetsUpDeviceAndChannels) {
  TVexa* V = new TVexa(nullptr);
  V->SetDebugOption({dsoExceptOnError});
  // Another component changes the flags meanwhile; Loaded applies this one's set again.
  TVexa(nullptr).SetDebugOption({dsoDebugMessage});
  // The temporary left VexaExceptOnError false and VexaDebugMessage true, so the two flag checks
  // below fail unless Loaded writes this component's set once more.
  V->Loaded();
  EXPECT_TRUE(VexaExceptOnError);
  EXPECT_FALSE(VexaDebugMessage);
  EXPECT_TRUE(V->Initialized());
  EXPECT_TRUE(Driver->IsOpen());
  EXPECT_NE(Access::PrimaryBuffer(*V), nullptr);
  EXPECT_EQ(Access::Listener3D(*V), nullptr);
  EXPECT_EQ(V->Listener(), nullptr);
  for (int I = 0; I < 8; ++I) EXPECT_NE(V->GetChannel(I), nullptr) << I;
  EXPECT_NE(V->GetChannel(7), V->GetChannel(0));
  FreeVexa(V);
  EXPECT_FALSE(Driver->IsOpen());
}

TEST_F(VexaDevice, ReleasesAtShutdownReportZero) {
  // Under dsoDebugMessage a count left over at any of the three releases would be logged.
  auto V = MakeVexa({dsoDebugMessage, dsoExceptOnError}, 8, true);
  auto W = PlainWave(*V);
  V->GetChannel(0)->setWaveData(W.get());
  V->GetChannel(0)->Play();
  Driver->Render(256);
  // The wave goes first while channel 0 is still playing. A plain wave gives the channel a
  // duplicate, so shutdown meets a buffer whose wave no longer exists.
  W.reset();
  TVexa* Raw = V.release();
  // The flags are shared by the whole process and the last writer wins, so they are set right
  // before the delete that depends on them.
  Raw->SetDebugOption({dsoDebugMessage, dsoExceptOnError});
  EXPECT_NO_THROW(delete Raw);
  EXPECT_FALSE(FileExists(LogPath));
}

TEST_F(VexaDevice, AReleaseThatLeavesReferencesIsReportedAndTheRestStillRuns) {
  auto V = MakeVexa({dsoDebugMessage, dsoExceptOnError});
  IDirectSoundBuffer* Primary = Access::PrimaryBuffer(*V);
  Primary->AddRef();  // one reference too many: the destructor's release leaves 1
  // Taken out of the smart pointer because the delete is expected to throw: an exception leaving
  // the smart pointer's own destructor would end the process instead of reaching the catch.
  TVexa* Raw = V.release();
  try {
    // The exception comes out of a destructor, which C++ allows only if that destructor is
    // declared noexcept(false). Changing that would turn this failure into std::terminate.
    delete Raw;
    ADD_FAILURE() << "no EVexa";
  } catch (const EVexa& E) {
    // The code in the text is the reference count that the release left: two held, one given back,
    // one remaining.
    EXPECT_STREQ(E.what(), "一次バッファの解放に失敗しました(Error Code(1))");
  }
  EXPECT_EQ(ReadFile(LogPath), "debug#00001 ... 一次バッファの解放に失敗しました(Error Code(1))\r\n");
  // The device was still released after the failed step: the output is closed.
  EXPECT_FALSE(Driver->IsOpen());
}

TEST_F(VexaDevice, WithoutADeviceTheComponentLoadsSilently) {
  UseNoDevice();
  auto V = MakeVexa({dsoDebugMessage, dsoExceptOnError});
  // Both reporting flags are on, yet loading neither throws nor logs: a missing device is a state
  // to query through Initialized, not an error. The channel table is still built, so callers get
  // usable pointers.
  EXPECT_FALSE(V->Initialized());
  EXPECT_NE(V->GetChannel(0), nullptr);
  EXPECT_NE(V->GetChannel(7), nullptr);
  EXPECT_EQ(Access::PrimaryBuffer(*V), nullptr);
  EXPECT_NE(Access::DirectSound(*V), nullptr);  // held until the destructor
  // Channels stay empty and do nothing.
  TVexaGenWave W(V.get(), 44100, 16, true, 176400, false, false, false);
  V->GetChannel(0)->setWaveData(&W);
  EXPECT_EQ(Access::Buffer(*V->GetChannel(0)), nullptr);
  V->GetChannel(0)->Play();
  V->GetChannel(0)->Stop();
  EXPECT_FALSE(FileExists(LogPath));
  EXPECT_EQ(DebugLogCount, 0);
}

// Before Loaded an index within the range gives null, as no table exists yet. The range itself
// comes from the channel count, which the constructor already sets to 8, so index 8 is reported
// even here.
TEST_F(VexaDevice, NeverLoadedHasNoTableToTouch) {
  TVexa V(nullptr);
  V.SetDebugOption({dsoExceptOnError});
  EXPECT_FALSE(Access::HasChannelTable(V));
  EXPECT_EQ(V.GetChannel(0), nullptr);
  EXPECT_EQ(V.GetChannel(7), nullptr);
  // Out of range is still reported.
  EXPECT_THROW(V.GetChannel(8), EVexa);
}

TEST_F(VexaDevice, ChannelCountSetsTheTableSize) {
  auto V = MakeVexa({dsoExceptOnError}, 3);
  EXPECT_NE(V->GetChannel(2), nullptr);
  try {
    V->GetChannel(3);
    // Reached only if GetChannel returns; without it a missing exception would let the test pass
    // unnoticed.
    ADD_FAILURE() << "no EVexa";
  } catch (const EVexa& E) {
    // The bound follows the count passed to MakeVexa: 3 channels, so the last valid index is 3 - 1
    // = 2.
    EXPECT_STREQ(E.what(), "チャンネル番号3は無効です、0～2の範囲で指定してください");
  }
}

TEST_F(VexaChannels, IndexOutsideTheRangeGivesTheRangeMessage) {
  auto V = MakeVexa({dsoExceptOnError});
  try {
    V->GetChannel(8);
    ADD_FAILURE() << "no EVexa";
  } catch (const EVexa& E) {
    EXPECT_STREQ(E.what(), kRange8);
  }
  try {
    // The message has to show -1, so the index must stay signed from the argument to the text.
    // Passed through an unsigned type it would read 4294967295.
    V->GetChannel(-1);
    ADD_FAILURE() << "no EVexa";
  } catch (const EVexa& E) {
    EXPECT_STREQ(E.what(), kRangeMinus1);
  }
}

TEST_F(VexaChannels, RangeMessageIsLoggedWithoutErrorCodeAndNothingIsReturned) {
  auto V = MakeVexa({dsoDebugMessage});
  // Without dsoExceptOnError the call comes back, and null is the caller's only sign in code that
  // the index was refused.
  EXPECT_EQ(V->GetChannel(8), nullptr);
  EXPECT_EQ(V->GetChannel(-1), nullptr);
  EXPECT_EQ(ReadFile(LogPath), std::string("debug#00001 ... ") + kRange8 + "\r\ndebug#00002 ... " + kRangeMinus1 + "\r\n");
  // Two refused calls leave the table as it was; the last valid index still works.
  EXPECT_NE(V->GetChannel(7), nullptr);
}

TEST_F(VexaChannels, RangeMessageUnderAnEmptySetReturnsNothingSilently) {
  auto V = MakeVexa({});
  EXPECT_EQ(V->GetChannel(8), nullptr);
  EXPECT_EQ(V->GetChannel(-1), nullptr);
  // The lowest 32-bit value has no positive counterpart, so a check that negated the index would
  // fail here although it handles -1.
  EXPECT_EQ(V->GetChannel(INT32_MIN), nullptr);
  EXPECT_FALSE(FileExists(LogPath));
}

TEST_F(VexaChannels, RangeMessageHaltsUnderHaltOnError) {
  // The threadsafe style runs the test program again for the child instead of continuing from a
  // bare fork, which matters when the process may already have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 0 comes from the halt. Code 9 would mean that GetChannel returned, so the two
  // outcomes cannot be confused.
  EXPECT_EXIT(
      {
        auto V = MakeVexa({dsoHaltOnError, dsoDebugMessage});
        V->GetChannel(8);
        std::exit(9);
      },
      testing::ExitedWithCode(0), "");
  // The child wrote this line and the parent reads it back, which shows that the log is written
  // before the process ends.
  EXPECT_EQ(ReadFile(LogPath), std::string("debug#00001 ... ") + kRange8 + "\r\n");
  EXPECT_EXIT(
      {
        auto V = MakeVexa({dsoHaltOnError});
        V->GetChannel(-1);
        std::exit(9);
      },
      testing::ExitedWithCode(0), "");
  // A program that set a notice is told why before it ends.
  EXPECT_EXIT(
      {
        VexaHaltNotice = [](const std::string& Message) { std::fprintf(stderr, "halting: %s\n", Message.c_str()); };
        auto V = MakeVexa({dsoHaltOnError});
        V->GetChannel(8);
        std::exit(9);
      },
      testing::ExitedWithCode(0), "halting: .*8");
  // Index 7 is in range: no halt.
  EXPECT_EXIT(
      {
        auto V = MakeVexa({dsoHaltOnError});
        std::exit(V->GetChannel(7) ? 3 : 4);
      },
      testing::ExitedWithCode(3), "");
}

TEST_F(VexaChannels, AStreamingWaveIsSharedAndNamesItsChannel) {
  auto V = MakeVexa();
  TVexaChannel* C0 = V->GetChannel(0);
  TVexaWaveData W(V.get(), 44100, 16, true, 176400, false);
  IDirectSoundBuffer8* Own = Access::Buffer(W);
  ASSERT_NE(Own, nullptr);
  // The count starts at 1, the wave's own reference, so the 2 after attaching can only come from
  // the channel.
  EXPECT_EQ(RefCount(Own), 1u);
  C0->setWaveData(&W);
  EXPECT_TRUE(Access::Shared(*C0));
  EXPECT_EQ(Access::Buffer(*C0), Own);
  EXPECT_EQ(RefCount(Own), 2u);  // the channel's extra reference
  EXPECT_EQ(Access::Channel(W), C0);
  EXPECT_EQ(C0->Wave(), &W);

  // The callback receives channel 0.
  TUpdateRecorder Rec;
  W.SetOnBufferUpdate(Rec.Event());
  // Byte 4000 lies in the first half (0 to 88200), where a start event is accepted. The half not
  // being played is then handed out: offset 88200, size 88200.
  Own->SetCurrentPosition(4000);
  // Nothing is rendering here, so the event is set by hand to wake the notification thread.
  Access::StartEvent(W)->Set();
  ASSERT_TRUE(Rec.WaitForCount(1));
  EXPECT_EQ(Rec.Calls()[0], (TUpdateCall{&W, C0, 88200, 88200}));
  // Rec is declared after W and so destroyed before it. Clearing the callback first keeps the
  // wave's thread from calling into a recorder that is gone.
  W.SetOnBufferUpdate({});
}

TEST_F(VexaChannels, AttachingTheSameStreamingWaveAgainChangesNothing) {
  auto V = MakeVexa();
  TVexaChannel* C0 = V->GetChannel(0);
  TVexaWaveData W(V.get(), 44100, 16, true, 176400, false);
  C0->setWaveData(&W);
  C0->Play();
  ASSERT_TRUE(Driver->Render(1000));
  // Attaching a shared wave stops and releases the old buffer, so the same wave has to be
  // recognised first. Otherwise this call would interrupt the sound it is meant to keep.
  C0->setWaveData(&W);
  EXPECT_EQ(Access::Buffer(*C0), Access::Buffer(W));
  EXPECT_EQ(RefCount(Access::Buffer(W)), 2u);
  ASSERT_TRUE(Driver->Render(500));
  // Playback went on without a break.
  EXPECT_EQ(PlayCursor(Access::Buffer(W)), 1500u * 4);
  C0->Stop();
}

TEST_F(VexaChannels, PlainWavesGetTheirOwnDuplicatesPlayingFromTheirOwnPositions) {
  auto V = MakeVexa();
  auto W = PlainWave(*V);
  TVexaChannel* C1 = V->GetChannel(1);
  TVexaChannel* C2 = V->GetChannel(2);
  C1->setWaveData(W.get());
  C2->setWaveData(W.get());
  IDirectSoundBuffer8* D1 = Access::Buffer(*C1);
  IDirectSoundBuffer8* D2 = Access::Buffer(*C2);
  ASSERT_NE(D1, nullptr);
  ASSERT_NE(D2, nullptr);
  EXPECT_NE(D1, Access::Buffer(*W));
  EXPECT_NE(D2, Access::Buffer(*W));
  EXPECT_NE(D1, D2);
  EXPECT_FALSE(Access::Shared(*C1));
  // One plain wave can sit on several channels at once, so it records none of them, unlike a
  // streaming wave.
  EXPECT_EQ(Access::Channel(*W), nullptr);
  // The channel is the sole owner of its duplicate, hence 1 and not the 2 of a shared buffer.
  EXPECT_EQ(RefCount(D1), 1u);

  C1->Play();
  ASSERT_TRUE(Driver->Render(1000));
  C2->Play();
  std::vector<int16_t> Out(500 * 2);
  // D1 has already played 1000 frames when D2 starts, so after these 500 the cursors stand at 6000
  // and 2000 bytes.
  ASSERT_TRUE(Driver->Render(500, Out.data()));
  EXPECT_EQ(PlayCursor(D1), 1500u * 4);
  EXPECT_EQ(PlayCursor(D2), 500u * 4);
  EXPECT_EQ(PlayCursor(Access::Buffer(*W)), 0u);  // the wave's own buffer does not play
  // Both play at once over the same samples.
  EXPECT_EQ(Out[0], 2000);
  EXPECT_EQ(Out[999], 2000);
  C1->Stop();
  C2->Stop();
}

TEST_F(VexaChannels, PlayRestartsFromTheStart) {
  auto V = MakeVexa();
  auto W = PlainWave(*V);
  TVexaChannel* C = V->GetChannel(0);
  C->setWaveData(W.get());
  C->Play();
  ASSERT_TRUE(Driver->Render(1000));
  EXPECT_EQ(PlayCursor(Access::Buffer(*C)), 4000u);
  C->Play();
  // Read before the next Render: Play itself moves the cursor back to 0, even though the buffer
  // was still playing.
  EXPECT_EQ(PlayCursor(Access::Buffer(*C)), 0u);
  ASSERT_TRUE(Driver->Render(10));
  EXPECT_EQ(PlayCursor(Access::Buffer(*C)), 40u);
  // Stop keeps the position.
  C->Stop();
  ASSERT_TRUE(Driver->Render(100));
  EXPECT_EQ(PlayCursor(Access::Buffer(*C)), 40u);
}

TEST_F(VexaChannels, PlayOnAnEmptyChannelDoesNothing) {
  auto V = MakeVexa();
  TVexaChannel* C = V->GetChannel(3);
  EXPECT_EQ(Access::Buffer(*C), nullptr);
  C->Play();
  C->Stop();
  // Filled with a non-zero value so that the zeros checked below must have been written by Render.
  std::vector<int16_t> Out(64 * 2, 123);
  ASSERT_TRUE(Driver->Render(64, Out.data()));
  for (int16_t S : Out) ASSERT_EQ(S, 0);
}

TEST_F(VexaChannels, DetachingGivesTheDuplicateBack) {
  auto V = MakeVexa();
  auto W = PlainWave(*V);
  TVexaChannel* C = V->GetChannel(0);
  C->setWaveData(W.get());
  IDirectSoundBuffer8* D = Access::Buffer(*C);
  ASSERT_NE(D, nullptr);
  D->AddRef();  // keep the duplicate alive to watch its count
  EXPECT_EQ(RefCount(D), 2u);
  C->setWaveData(nullptr);
  EXPECT_EQ(Access::Buffer(*C), nullptr);
  EXPECT_EQ(C->Wave(), nullptr);
  // The channel gave up its reference and the test's own is left. The Release after it returns 0
  // and destroys the buffer, so D must not be used from there on.
  EXPECT_EQ(RefCount(D), 1u);
  EXPECT_EQ(D->Release(), 0u);
  C->Play();  // nothing to play
  std::vector<int16_t> Out(64 * 2, 123);
  ASSERT_TRUE(Driver->Render(64, Out.data()));
  for (int16_t S : Out) ASSERT_EQ(S, 0);
}

TEST_F(VexaChannels, AttachingAgainReplacesTheDuplicate) {
  auto V = MakeVexa();
  auto W1 = PlainWave(*V, 100);
  auto W2 = PlainWave(*V, 200);
  TVexaChannel* C = V->GetChannel(0);
  C->setWaveData(W1.get());
  C->setWaveData(W2.get());
  EXPECT_EQ(C->Wave(), W2.get());
  C->Play();
  std::vector<int16_t> Out(16 * 2);
  ASSERT_TRUE(Driver->Render(16, Out.data()));
  // 200 is the new wave alone; 100 would mean the old duplicate had stayed, 300 that both were
  // playing.
  EXPECT_EQ(Out[0], 200);
  C->Stop();
}

// Our choice: a shared channel given nothing stops the old buffer and
// gives its reference back; Play then does nothing.
TEST_F(VexaChannels, DetachingASharedChannelStopsAndGivesTheReferenceBack) {
  auto V = MakeVexa();
  TVexaChannel* C = V->GetChannel(0);
  TVexaWaveData W(V.get(), 44100, 16, true, 176400, false);
  // Kept separately because the channel forgets the buffer on detaching. The pointer stays valid
  // as long as W lives.
  IDirectSoundBuffer8* Own = Access::Buffer(W);
  C->setWaveData(&W);
  C->Play();
  ASSERT_TRUE(Driver->Render(100));
  C->setWaveData(nullptr);
  EXPECT_FALSE(Access::Shared(*C));
  EXPECT_EQ(Access::Buffer(*C), nullptr);
  EXPECT_EQ(RefCount(Own), 1u);
  ASSERT_TRUE(Driver->Render(100));
  // 100 frames of 4 bytes were played before the detach, and the 100 rendered after it do not move
  // the cursor.
  EXPECT_EQ(PlayCursor(Own), 400u);  // stopped where it was
  C->Play();
  ASSERT_TRUE(Driver->Render(100));
  EXPECT_EQ(PlayCursor(Own), 400u);
}

TEST_F(VexaChannels, ASharedChannelGivenAnotherWaveTakesIt) {
  auto V = MakeVexa();
  TVexaChannel* C = V->GetChannel(0);
  TVexaWaveData W1(V.get(), 44100, 16, true, 176400, false);
  TVexaWaveData W2(V.get(), 44100, 16, true, 88200, false);
  C->setWaveData(&W1);
  C->Play();
  ASSERT_TRUE(Driver->Render(100));
  C->setWaveData(&W2);
  EXPECT_TRUE(Access::Shared(*C));
  EXPECT_EQ(Access::Buffer(*C), Access::Buffer(W2));
  EXPECT_EQ(Access::Channel(W2), C);
  // The old wave is back to its own single reference while the new one carries the channel's extra
  // one, so a swap neither leaks nor releases twice.
  EXPECT_EQ(RefCount(Access::Buffer(W1)), 1u);
  EXPECT_EQ(RefCount(Access::Buffer(W2)), 2u);
  ASSERT_TRUE(Driver->Render(100));
  EXPECT_EQ(PlayCursor(Access::Buffer(W1)), 400u);  // the old one was stopped
}

TEST_F(VexaChannels, AnEffectsWaveIsPlayedFromItsOwnBufferButNotShared) {
  auto V = MakeVexa();
  TVexaChannel* C = V->GetChannel(0);
  TVexaGenWave W(V.get(), 44100, 16, true, 8820, false, true, false);
  C->setWaveData(&W);
  EXPECT_EQ(Access::Buffer(*C), Access::Buffer(W));
  EXPECT_FALSE(Access::Shared(*C));
  EXPECT_EQ(Access::Channel(W), C);
  // Playing from the wave's own buffer costs an extra reference whether or not the channel counts
  // as shared. The shared flag decides only how a repeated attach is treated.
  EXPECT_EQ(RefCount(Access::Buffer(W)), 2u);
  // Not shared: attaching it again gives the extra reference back and takes a new one.
  C->setWaveData(&W);
  EXPECT_EQ(RefCount(Access::Buffer(W)), 2u);
  C->setWaveData(nullptr);
  EXPECT_EQ(RefCount(Access::Buffer(W)), 1u);
}

TEST_F(VexaChannels, AFailedDuplicationIsReportedAndLeavesTheChannelEmpty) {
  auto V = MakeVexa({dsoDebugMessage});
  auto W = PlainWave(*V);
  TVexaChannel* C = V->GetChannel(0);
  {
    // The spy is confined to this block, so the checks that follow run after it has gone.
    TDeviceSpyScope Scope(*V);
    Scope.Spy.FailDuplicate = DSERR_OUTOFMEMORY;
    C->setWaveData(W.get());
    EXPECT_EQ(Scope.Spy.Duplications, 1);
  }
  EXPECT_EQ(Access::Buffer(*C), nullptr);
  // The wave is remembered although no buffer was made, so a non-null Wave() does not prove that
  // the channel can play.
  EXPECT_EQ(C->Wave(), W.get());
  C->Play();
  // A single line: the failed duplication is logged, while Play on the empty channel adds nothing.
  EXPECT_EQ(ReadFile(LogPath), "debug#00001 ... setWaveData サウンドバッファの複製に失敗しました(Error Code(8007000E))\r\n");
}

}  // namespace
