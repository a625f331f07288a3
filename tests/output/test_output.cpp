// The sound output: halves copied where the engine filled them, silence without a device, and a
// teardown that waits for a refill under way.
#include "output/SoundOutput.h"
#include "tests/sound/VexaTestSupport.h"
#include "tests/support/EngineAccess.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

class SoundOutput : public VexaTest {
protected:
  void SetUp() override {
    VexaTest::SetUp();
    WriteBytes(Dir / "a.ogg", CachedOgg(Fixture(44100, 2, 4.0)));
    ASSERT_TRUE(Engine.LoadFromFile(Dir / "a.ogg"));
    Engine.Play(true);
  }
  // Renders one half of the wave (22050 frames).
  void RenderHalf() {
    for (int i = 0; i < 21; ++i) ASSERT_TRUE(Driver->Render(1050));
  }
  const uint8_t* Ring() { return TOggDataTestAccess::Ring(Engine).Memory(); }

  TempDir Dir;
  TOggData Engine{kRingSize};
};

// Between refills the notification thread is idle: the wave and the engine's ring can be read.
TEST_F(SoundOutput, EachHalfGoesWhereTheEngineFilledIt) {
  auto vexa = MakeVexa({dsoHaltOnError});
  TSoundOutput output(*vexa, Engine);
  IDirectSoundBuffer* wave = Access::Buffer(*output.WaveData());
  for (int64_t n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    if (n > 1) RenderHalf();
    ASSERT_TRUE(WaitUntil([&] { return output.Refills() >= n; }));
    ASSERT_EQ(output.Refills(), n);
    // The first refill (at the buffer's start) fills the engine's second half and writes it at
    // 88200, the next the first half at 0, and so on.
    const uint32_t offset = n % 2 == 1 ? 88200 : 0;
    ASSERT_EQ(Engine.GetCurrentHalf(), Ring() + offset);
    const std::vector<uint8_t> bytes = ReadBuffer(wave, kRingSize);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kRingSize));
    EXPECT_EQ(std::memcmp(bytes.data() + offset, Ring() + offset, kRingSize / 2), 0);
    EXPECT_TRUE(std::any_of(bytes.begin() + offset, bytes.begin() + offset + kRingSize / 2,
                            [](uint8_t b) { return b != 0; }))
        << "music, not silence";
  }
}

TEST_F(SoundOutput, WithoutADeviceNothingIsMadeOrCalled) {
  UseNoDevice();
  auto vexa = MakeVexa({dsoHaltOnError});
  ASSERT_FALSE(vexa->Initialized());
  {
    TSoundOutput output(*vexa, Engine);
    EXPECT_EQ(Access::Buffer(*output.WaveData()), nullptr);
    EXPECT_EQ(Access::Thread(*output.WaveData()), nullptr);
    EXPECT_EQ(output.Refills(), 0);
  }
  EXPECT_EQ(Engine.GetCurrentHalf(), Ring()) << "the engine was never asked to fill";
}

TEST_F(SoundOutput, TeardownWaitsForTheRefillUnderWay) {
  auto vexa = MakeVexa({dsoHaltOnError});
  auto* output = new TSoundOutput(*vexa, Engine);
  ASSERT_TRUE(WaitUntil([&] { return output->Refills() == 1; }));
  // The next refill is held in its fill until the notification thread is asked to end: the
  // teardown has then stopped the channel, unbound the refill and begun to free the wave.
  TVexaNotifyThread* thread = Access::Thread(*output->WaveData());
  ReadHold::Arm([thread] { return thread->Terminated(); });
  RenderHalf();
  ASSERT_TRUE(WaitUntil([] { return ReadHold::Holding.load(); }));
  delete output;
  EXPECT_TRUE(ReadHold::Released) << "the output went before its refill had finished";
  EXPECT_EQ(Engine.GetCurrentHalf(), Ring()) << "the held refill filled the engine's first half";
}

}  // namespace
