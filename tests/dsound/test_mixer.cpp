// The software mixer: bit-exact copy at the device rate, 8-bit and mono conversion, resampling,
// saturation, one-shot and looping play, cursors counted in frames consumed.
#include <random>

#include "tests/dsound/DsoundTestSupport.h"

namespace {

// A fixed seed gives the same samples on every run, so a failure can be repeated. The range covers
// all 16-bit values, both extremes included.
std::vector<int16_t> Noise(size_t Count, uint32_t Seed) {
  std::mt19937 Gen(Seed);
  std::uniform_int_distribution<int> D(-32768, 32767);
  std::vector<int16_t> Out(Count);
  for (auto& S : Out) {
    S = int16_t(D(Gen));
  }
  return Out;
}

TEST_F(OfflineDevice, Stereo16At44100LoopsBitExactly) {
  const uint32_t Frames = 1237;  // odd, so chunk and buffer boundaries never line up
  const std::vector<int16_t> Src = Noise(Frames * 2, 1);
  IDirectSoundBuffer* B = Make(44100, 16, 2, Frames * 4, 0x101E0);
  ASSERT_EQ(WriteBuffer(B, 0, Src.data(), Frames * 4), DS_OK);
  ASSERT_EQ(B->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Done counts frames over all laps; modulo Frames it gives the source frame that is due next.
  uint64_t Done = 0;
  for (int Round = 0; Round < 40; ++Round) {
    // The uneven blocks make the loop end fall at changing places inside a block. Twenty of each
    // size make 26660 frames, which is 21 full laps of 1237.
    const int N = Round % 2 ? 333 : 1000;
    const std::vector<int16_t> Out = Render(N);
    for (int I = 0; I < N; ++I) {
      const size_t F = (Done + I) % Frames;
      ASSERT_EQ(Out[2 * I], Src[2 * F]) << "frame " << Done + I;
      ASSERT_EQ(Out[2 * I + 1], Src[2 * F + 1]) << "frame " << Done + I;
    }
    Done += N;
    // After the first two rounds Done is 1333, which is frame 96 of the second lap, so the cursor
    // is at byte 384.
    EXPECT_EQ(PlayCursor(B), (Done % Frames) * 4);
  }
  EXPECT_GE(Done / Frames, 20u) << "many wraps";
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, NothingPlayingIsSilence) {
  IDirectSoundBuffer* B = Make(44100, 16, 2, 400);
  std::vector<int16_t> Loud(200, 12345);
  ASSERT_EQ(WriteBuffer(B, 0, Loud.data(), 400), DS_OK);
  for (int16_t S : Render(777)) {
    ASSERT_EQ(S, 0);
  }
  EXPECT_TRUE(Driver->Render(100));  // without an output array
  // 877 frames were rendered by now, but a buffer that was never started does not advance.
  EXPECT_EQ(PlayCursor(B), 0u);
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, EightBitStereoConvertsExactly) {
  IDirectSoundBuffer* B = Make(44100, 8, 2, 6);
  const uint8_t Src[6] = {0, 255, 128, 129, 127, 64};
  ASSERT_EQ(WriteBuffer(B, 0, Src, 6), DS_OK);
  ASSERT_EQ(B->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  const std::vector<int16_t> Out = Render(6);
  // Each value is (sample - 128) * 256: 0 gives -32768, 64 gives -16384 and 255 gives 32512, so
  // 8-bit input never reaches 32767.
  const int16_t Want[6] = {-32768, 32512, 0, 256, -256, -16384};
  for (int I = 0; I < 12; ++I) {
    EXPECT_EQ(Out[I], Want[I % 6]) << I;
  }
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, MonoIsCopiedToBothChannels) {
  IDirectSoundBuffer* B = Make(44100, 16, 1, 8);
  const int16_t Src[4] = {100, -200, 300, -32768};
  ASSERT_EQ(WriteBuffer(B, 0, Src, 8), DS_OK);
  ASSERT_EQ(B->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // The buffer holds four mono frames, so eight rendered frames also cover one wrap.
  const std::vector<int16_t> Out = Render(8);
  for (int I = 0; I < 8; ++I) {
    EXPECT_EQ(Out[2 * I], Src[I % 4]);
    EXPECT_EQ(Out[2 * I + 1], Src[I % 4]);
  }
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, Mono8Bit22050ConstantStaysConstant) {
  IDirectSoundBuffer* B = Make(22050, 8, 1, 2205);
  std::vector<uint8_t> Src(2205, 200);
  ASSERT_EQ(WriteBuffer(B, 0, Src.data(), 2205), DS_OK);
  ASSERT_EQ(B->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // With one value throughout, interpolation must return that value everywhere, also between the
  // last frame and the first one at the wrap.
  for (int16_t S : Render(44100)) {
    ASSERT_EQ(S, (200 - 128) * 256);
  }
  // Half a source frame per device frame: 44100 device frames are exactly 10 laps.
  EXPECT_EQ(PlayCursor(B), 0u);
  Render(441);
  EXPECT_EQ(PlayCursor(B), 220u) << "220.5 source frames consumed, cursor on the whole frame";
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, Mono8Bit22050RampStaysMonotonic) {
  const uint32_t Size = 256;
  IDirectSoundBuffer* B = Make(22050, 8, 1, Size);
  std::vector<uint8_t> Ramp(Size);
  for (uint32_t I = 0; I < Size; ++I) {
    Ramp[I] = uint8_t(I);
  }
  ASSERT_EQ(WriteBuffer(B, 0, Ramp.data(), Size), DS_OK);
  ASSERT_EQ(B->Play(0, 0, 0), DS_OK);
  // This is 510 device frames. The last one lies at source position 254.5, so it still has a
  // source frame on either side.
  const std::vector<int16_t> Out = Render(2 * Size - 2);  // up to the last source frame
  EXPECT_EQ(Out[0], -32768);
  for (uint32_t I = 1; I < 2 * Size - 2; ++I) {
    ASSERT_EQ(Out[2 * I], Out[2 * I + 1]);
    // Neighbouring source frames differ by 256, so each device frame must rise, by 128 at half the
    // rate. Repeating a source frame instead of interpolating would fail here.
    ASSERT_GT(Out[2 * I], Out[2 * (I - 1)]) << I;
  }
  // Every other output frame is a source frame, the ones between lie half way.
  EXPECT_EQ(Out[2 * 20], (10 - 128) * 256);
  // Device frame 21 is source position 10.5: -30208 for sample 10, plus half a step, makes -30080.
  EXPECT_EQ(Out[2 * 21], (10 - 128) * 256 + 128);
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, OtherRatesAdvanceByTheirRate) {
  for (uint32_t Rate : {1000u, 11025u, 32000u, 48000u, 96000u, 192000u}) {
    // The buffer is longer than the second rendered below, so the cursor cannot wrap and shows
    // directly how many frames were consumed.
    IDirectSoundBuffer* B = Make(Rate, 16, 2, Rate * 4 * 3);  // three seconds
    ASSERT_EQ(B->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Render(44100);
    const uint32_t Frame = PlayCursor(B) / 4;
    // A step such as 32000 / 44100 has no exact binary form, so the position may end just under
    // Rate. One frame short is accepted, one too many is not.
    EXPECT_GE(Frame + 1, Rate) << Rate;
    EXPECT_LE(Frame, Rate) << Rate;
    EXPECT_EQ(B->Release(), 0u);
  }
}

TEST_F(OfflineDevice, BuffersSumWithSaturation) {
  auto Constant = [&](int16_t V) {
    IDirectSoundBuffer* B = Make(44100, 16, 2, 400);
    std::vector<int16_t> S(200, V);
    // EXPECT is needed here: ASSERT returns without a value, which does not compile in a lambda
    // that returns a pointer.
    EXPECT_EQ(WriteBuffer(B, 0, S.data(), 400), DS_OK);
    return B;
  };
  IDirectSoundBuffer* A = Constant(20000);
  IDirectSoundBuffer* B = Constant(20000);
  IDirectSoundBuffer* C = Constant(-30000);
  IDirectSoundBuffer* D = Constant(-30000);
  IDirectSoundBuffer* E = Constant(5000);
  auto Expect = [&](int16_t Want) {
    // 300 frames are three laps of each 100-frame buffer, so the sum is checked across wraps too.
    for (int16_t S : Render(300)) {
      ASSERT_EQ(S, Want);
    }
  };
  ASSERT_EQ(A->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(E->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  Expect(25000);
  ASSERT_EQ(B->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // 20000 + 5000 + 20000 is 45000, above the 16-bit range, and must clip rather than wrap to a
  // negative value.
  Expect(32767);
  ASSERT_EQ(A->Stop(), DS_OK);
  ASSERT_EQ(B->Stop(), DS_OK);
  ASSERT_EQ(E->Stop(), DS_OK);
  ASSERT_EQ(C->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(D->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  Expect(-32768);
  ASSERT_EQ(A->Play(0, 0, DSBPLAY_LOOPING), DS_OK);  // -60000 + 20000 still saturates
  Expect(-32768);
  ASSERT_EQ(B->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(E->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // The plain sum of all five is -15000. Clipping after each addition, in the order A to E, would
  // give 32767, 2767, -27233 and at last -22233.
  Expect(-15000);  // the sum is taken before saturating
  for (auto* X : {A, B, C, D, E}) {
    EXPECT_EQ(X->Release(), 0u);
  }
}

TEST_F(OfflineDevice, OneShotPlaysOnceAndStops) {
  const std::vector<int16_t> Src = Noise(2000, 2);
  IDirectSoundBuffer* B = Make(44100, 16, 2, 4000);
  ASSERT_EQ(WriteBuffer(B, 0, Src.data(), 4000), DS_OK);
  // Byte 2000 is frame 500, or Src[1000], which leaves 500 frames to play.
  ASSERT_EQ(B->SetCurrentPosition(2000), DS_OK);
  ASSERT_EQ(B->Play(0, 0, 0), DS_OK);
  const std::vector<int16_t> Out = Render(700);
  for (int I = 0; I < 500 * 2; ++I) {
    ASSERT_EQ(Out[I], Src[1000 + I]);
  }
  // The end falls inside the rendered block; the 200 frames after it must be silent, not a second
  // lap.
  for (int I = 500 * 2; I < 700 * 2; ++I) {
    ASSERT_EQ(Out[I], 0);
  }
  EXPECT_EQ(PlayCursor(B), 0u) << "a finished one-shot is back at the start";
  for (int16_t S : Render(100)) {
    ASSERT_EQ(S, 0);
  }
  ASSERT_EQ(B->Play(0, 0, 0), DS_OK);  // and plays again from there
  const std::vector<int16_t> Again = Render(10);
  for (int I = 0; I < 20; ++I) {
    ASSERT_EQ(Again[I], Src[I]);
  }
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, StopKeepsThePosition) {
  const std::vector<int16_t> Src = Noise(2000, 3);
  IDirectSoundBuffer* B = Make(44100, 16, 2, 4000);
  ASSERT_EQ(WriteBuffer(B, 0, Src.data(), 4000), DS_OK);
  ASSERT_EQ(B->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  Render(321);
  ASSERT_EQ(B->Stop(), DS_OK);
  // Stop leaves the cursor at frame 321, byte 1284. Rendering while stopped does not move it, and
  // the next Play goes on from there.
  EXPECT_EQ(PlayCursor(B), 321u * 4);
  Render(50);
  EXPECT_EQ(PlayCursor(B), 321u * 4);
  ASSERT_EQ(B->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  const std::vector<int16_t> Out = Render(5);
  for (int I = 0; I < 10; ++I) {
    ASSERT_EQ(Out[I], Src[321 * 2 + I]);
  }
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, SetCurrentPositionRoundsDownAndClamps) {
  IDirectSoundBuffer* B = Make(44100, 16, 2, 4002);  // 1000 frames and a partial one
  // Byte 1003 lies inside frame 250 and is rounded down to its start, 1000.
  ASSERT_EQ(B->SetCurrentPosition(1003), DS_OK);
  EXPECT_EQ(PlayCursor(B), 1000u);
  // Byte 4001 is in the partial frame, which cannot be played, so the cursor goes to the last
  // whole frame, 999, at byte 3996. Larger values end there too.
  ASSERT_EQ(B->SetCurrentPosition(4001), DS_OK);
  EXPECT_EQ(PlayCursor(B), 3996u);
  ASSERT_EQ(B->SetCurrentPosition(0xFFFFFFFF), DS_OK);
  EXPECT_EQ(PlayCursor(B), 3996u);
  ASSERT_EQ(B->SetCurrentPosition(0), DS_OK);
  EXPECT_EQ(PlayCursor(B), 0u);
  uint32_t Play = 1;
  // Either output may be null, or both.
  EXPECT_EQ(B->GetCurrentPosition(&Play, nullptr), DS_OK);
  EXPECT_EQ(B->GetCurrentPosition(nullptr, nullptr), DS_OK);
  // The first argument of Play must be 0.
  EXPECT_EQ(B->Play(1, 0, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, TrailingPartialFrameIsNeverPlayed) {
  // 1001 frames are 4004 bytes, enough to fill the 4002-byte buffer including its partial frame.
  const std::vector<int16_t> Src = Noise(1001 * 2, 4);
  IDirectSoundBuffer* B = Make(44100, 16, 2, 4002);
  ASSERT_EQ(WriteBuffer(B, 0, Src.data(), 4002), DS_OK);
  ASSERT_EQ(B->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  const std::vector<int16_t> Out = Render(2500);
  for (int I = 0; I < 2500; ++I) {
    // The lap is 1000 frames: after frame 999 comes frame 0, not the two spare bytes. 2500 frames
    // thus end at frame 500.
    ASSERT_EQ(Out[2 * I], Src[2 * (I % 1000)]) << I;
  }
  EXPECT_EQ(PlayCursor(B), 500u * 4);
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, TinyBufferAtAHighRateWrapsManyTimesPerBlock) {
  // At 192000 Hz each device frame consumes about 4.35 source frames, so the one-frame buffer
  // wraps several times within a single output frame.
  IDirectSoundBuffer* B = Make(192000, 16, 1, 2);  // one frame
  const int16_t V = -1234;
  ASSERT_EQ(WriteBuffer(B, 0, &V, 2), DS_OK);
  TEvent Start;
  auto* N = Query<IDirectSoundNotify>(B, TIID::DirectSoundNotify);
  DSBPOSITIONNOTIFY P{0, &Start};
  ASSERT_EQ(N->SetNotificationPositions(1, &P), DS_OK);
  ASSERT_EQ(B->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Play from 0 sets the event at once. Taking it here means the later check can succeed only
  // through a wrap.
  EXPECT_TRUE(Start.TryTake());
  for (int16_t S : Render(1000)) {
    ASSERT_EQ(S, V);
  }
  // The render wraps more than 4000 times, but the Sets merge into one, as the event keeps no
  // count.
  EXPECT_TRUE(Start.TryTake());
  EXPECT_EQ(PlayCursor(B), 0u);
  EXPECT_EQ(N->Release(), 0u);
  EXPECT_EQ(B->Release(), 0u);
}

}  // namespace
