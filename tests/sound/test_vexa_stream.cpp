// End to end: a one-second streaming buffer on channel 0, refilled from its notification thread
// while the offline device renders; what comes out is exactly what the callback wrote.
#include "VexaTestSupport.h"

namespace {

using VexaStream = VexaTest;

constexpr uint32_t kBufferBytes = 176400;
constexpr uint32_t kHalfBytes = 88200;
constexpr int kHalfFrames = kHalfBytes / 4;

// The known content of half number N (0: the initial content of the first half).
int16_t PatternSample(int N, size_t I) {
  return static_cast<int16_t>(static_cast<uint16_t>(N * 4099 + I * 37 + (I % 5) * 1000));
}

std::vector<int16_t> PatternHalf(int N, uint32_t Bytes) {
  std::vector<int16_t> Out(Bytes / 2);
  for (size_t I = 0; I < Out.size(); ++I) Out[I] = PatternSample(N, I);
  return Out;
}

TEST_F(VexaStream, RenderedOutputIsExactlyTheWrittenHalvesInOrder) {
  // Not dsoExceptOnError: its exception after each log line would end the thread.
  auto V = MakeVexa({});
  auto W = std::make_unique<TVexaWaveData>(V.get(), 44100, 16, true, kBufferBytes, false);
  const std::vector<int16_t> Initial = PatternHalf(0, kHalfBytes);
  W->WriteData(0, Initial.data(), kHalfBytes);
  W->WriteData(kHalfBytes, Initial.data(), kHalfBytes);  // overwritten by the first callback

  // Touched only on the notification thread; read after WaitForCount, which orders it.
  int Filled = 0;
  TUpdateRecorder Rec;
  Rec.Action = [&Filled](TVexaGenWave* Sender, TVexaChannel*, uint32_t Offset, uint32_t Size) {
    const std::vector<int16_t> Half = PatternHalf(++Filled, Size);
    Sender->WriteData(Offset, Half.data(), Size);
  };
  W->SetOnBufferUpdate(Rec.Event());
  TVexaChannel* C = V->GetChannel(0);
  C->setWaveData(W.get());
  C->Play();

  constexpr int kHalves = 12;  // six seconds, six wraps
  constexpr int kTotalFrames = kHalves * kHalfFrames;
  std::vector<int16_t> Output(static_cast<size_t>(kTotalFrames) * 2);
  for (int Frame = 0; Frame < kTotalFrames;) {
    const int N = std::min(1024, kTotalFrames - Frame);
    // The half holding this step's last frame must have been written by its callback.
    const int Needed = (Frame + N - 1) / kHalfFrames;
    ASSERT_TRUE(Rec.WaitForCount(static_cast<size_t>(Needed), std::chrono::seconds(20)))
        << "callback " << Needed << " did not come by frame " << Frame;
    ASSERT_TRUE(Driver->Render(N, Output.data() + static_cast<size_t>(Frame) * 2));
    Frame += N;
  }
  C->Stop();
  W->SetOnBufferUpdate({});

  const auto Calls = Rec.Calls();
  ASSERT_GE(Calls.size(), static_cast<size_t>(kHalves - 1));
  for (size_t K = 0; K < Calls.size(); ++K) {
    // Strict alternation, starting with the second half.
    const uint32_t Offset = K % 2 == 0 ? kHalfBytes : 0;
    EXPECT_EQ(Calls[K], (TUpdateCall{W.get(), C, Offset, kHalfBytes})) << "call " << K;
  }
  for (int H = 0; H < kHalves; ++H) {
    const std::vector<int16_t> Expected = PatternHalf(H, kHalfBytes);
    const int16_t* Got = Output.data() + static_cast<size_t>(H) * kHalfFrames * 2;
    size_t Mismatch = Expected.size();
    for (size_t I = 0; I < Expected.size(); ++I)
      if (Got[I] != Expected[I]) {
        Mismatch = I;
        break;
      }
    EXPECT_EQ(Mismatch, Expected.size()) << "half " << H << " differs from sample " << Mismatch;
  }
  W.reset();
}

}  // namespace
