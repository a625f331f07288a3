// The SDL2 backend through SDL's own drivers: a driver that does not exist, the dummy driver
// (real-time callbacks, no sound card) and the disk driver (the file holds what was mixed).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "tests/dsound/DsoundTestSupport.h"

namespace {

// Sets SDL's environment for one test and removes it again.
class SdlDriver : public ::testing::Test {
protected:
  void SetUp() override {
    SoundServiceStartup();
    // The factory is global to the process, so this also undoes one that was set earlier.
    SetSoundBackendFactory(nullptr);  // the default: SDL
  }
  // The environment belongs to the whole process and would otherwise reach later tests. This runs
  // after a failed ASSERT too; removing a variable that was not set does no harm.
  void TearDown() override {
    for (const char* Name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"}) {
      unsetenv(Name);
    }
  }
};

TEST_F(SdlDriver, AnUnknownDriverFailsCleanly) {
  setenv("SDL_AUDIODRIVER", "zantrope-no-such-driver", 1);
  IDirectSound8* Ds = nullptr;
  // Creation does not open the driver, so it succeeds even here; Initialize is the call that
  // reports the failure.
  ASSERT_EQ(DirectSoundCreate8(&Ds), DS_OK);
  EXPECT_EQ(Ds->Initialize(nullptr), DSERR_NODRIVER);
  WAVEFORMATEX F = PcmFormat(44100, 16, 2);
  DSBUFFERDESC D = BufferDesc(0, 4000, &F);
  IDirectSoundBuffer* B = nullptr;
  // After a failed Initialize the object stays uninitialized: it refuses to create buffers and
  // sets no output pointer, but can still be released.
  EXPECT_EQ(Ds->CreateSoundBuffer(&D, &B, nullptr), DSERR_UNINITIALIZED);
  EXPECT_EQ(B, nullptr);
  EXPECT_EQ(Ds->Release(), 0u);
}

TEST_F(SdlDriver, TheDummyDriverPlaysInRealTime) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  IDirectSound8* Ds = nullptr;
  ASSERT_EQ(DirectSoundCreate8(&Ds), DS_OK);
  ASSERT_EQ(Ds->Initialize(nullptr), DS_OK);
  ASSERT_EQ(Ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  WAVEFORMATEX F = PcmFormat(44100, 16, 2);
  DSBUFFERDESC D = BufferDesc(0x141E0, 17640, &F);  // 0.1 s
  IDirectSoundBuffer* B = nullptr;
  ASSERT_EQ(Ds->CreateSoundBuffer(&D, &B, nullptr), DS_OK);
  auto* N = Query<IDirectSoundNotify>(B, TIID::DirectSoundNotify);
  TEvent Start, Half;
  const DSBPOSITIONNOTIFY P[2] = {{0, &Start}, {8820, &Half}};
  ASSERT_EQ(N->SetNotificationPositions(2, P), DS_OK);
  ASSERT_EQ(B->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  TEvent* List[2] = {&Start, &Half};
  // Play has already set the start event by the time it returns, so a poll finds it.
  EXPECT_EQ(WaitForAny(List, 2, 0), 0);
  // The half is due after about 50 ms of real time; 5 seconds is only the limit for a slow
  // machine. Result 1 also shows that Start was not set again, as index 0 would win.
  EXPECT_EQ(WaitForAny(List, 2, 5000), 1);
  uint32_t Play = 0, Write = 0;
  ASSERT_EQ(B->GetCurrentPosition(&Play, &Write), DS_OK);
  EXPECT_GE(Write, 8820u);
  // With the half event taken, the next one is the wrap to offset 0.
  EXPECT_EQ(WaitForAny(List, 2, 5000), 0);
  EXPECT_EQ(N->Release(), 0u);
  EXPECT_EQ(B->Release(), 0u);
  EXPECT_EQ(Ds->Release(), 0u);
}

TEST_F(SdlDriver, TheDiskDriverWritesExactlyWhatWasMixed) {
  char Path[] = "/tmp/zantrope-disk-XXXXXX";
  // mkstemp writes the final name into Path, so it has to be a writable array. Only the name is
  // needed: the descriptor is closed and SDL opens the file itself.
  const int Fd = mkstemp(Path);
  ASSERT_GE(Fd, 0);
  close(Fd);
  // These have to be set before Initialize, which opens the device. A delay of 0 keeps the driver
  // from pausing between writes.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", Path, 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);

  constexpr uint32_t kFrames = 4410;  // 0.1 s, never zero
  std::vector<int16_t> Src(kFrames * 2);
  for (uint32_t I = 0; I < kFrames; ++I) {
    // Left runs from 1 to 30000 and right from -1 to -30000. As no sample is 0, a zero in the file
    // can only be silence around the sound.
    Src[2 * I] = int16_t(1 + (I * 37) % 30000);
    Src[2 * I + 1] = int16_t(-1 - int(I * 53) % 30000);
  }
  IDirectSound8* Ds = nullptr;
  ASSERT_EQ(DirectSoundCreate8(&Ds), DS_OK);
  ASSERT_EQ(Ds->Initialize(nullptr), DS_OK);
  WAVEFORMATEX F = PcmFormat(44100, 16, 2);
  DSBUFFERDESC D = BufferDesc(DSBCAPS_CTRLPOSITIONNOTIFY, kFrames * 4, &F);
  IDirectSoundBuffer* B = nullptr;
  ASSERT_EQ(Ds->CreateSoundBuffer(&D, &B, nullptr), DS_OK);
  ASSERT_EQ(WriteBuffer(B, 0, Src.data(), kFrames * 4), DS_OK);
  auto* N = Query<IDirectSoundNotify>(B, TIID::DirectSoundNotify);
  TEvent Stopped;
  const DSBPOSITIONNOTIFY P[1] = {{DSBPN_OFFSETSTOP, &Stopped}};
  ASSERT_EQ(N->SetNotificationPositions(1, P), DS_OK);
  ASSERT_EQ(B->Play(0, 0, 0), DS_OK);  // once, then silence
  TEvent* List[1] = {&Stopped};
  // The stop event means that the last frame was mixed; releasing the buffer earlier could cut the
  // sound short.
  EXPECT_EQ(WaitForAny(List, 1, 10000), 0);
  EXPECT_EQ(N->Release(), 0u);
  EXPECT_EQ(B->Release(), 0u);
  EXPECT_EQ(Ds->Release(), 0u);  // closes the device: the file is complete

  std::ifstream In(Path, std::ios::binary);
  const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // The file is deleted as soon as it is read, so a failed check below leaves nothing behind.
  std::remove(Path);
  RecordProperty("file_frames", std::to_string(Bytes.size() / 4));
  ASSERT_EQ(Bytes.size() % 4, 0u);
  std::vector<int16_t> File(Bytes.size() / 2);
  std::memcpy(File.data(), Bytes.data(), Bytes.size());
  // Silence (from before the play), the buffer exactly once, then silence again.
  size_t First = 0;
  while (First < File.size() && File[First] == 0) {
    ++First;
  }
  // Checked before comparing, so the loop below stays inside File even if the sound is missing or
  // cut short.
  ASSERT_LE(First + Src.size(), File.size()) << "the file holds " << File.size() / 2 << " frames";
  // First counts single samples. An odd value would mean that the sound began in the right
  // channel, half a frame off.
  ASSERT_EQ(First % 2, 0u);
  for (size_t I = 0; I < Src.size(); ++I) {
    ASSERT_EQ(File[First + I], Src[I]) << "sample " << I;
  }
  // A second lap of the one-shot buffer would appear here as samples other than 0.
  for (size_t I = First + Src.size(); I < File.size(); ++I) {
    ASSERT_EQ(File[I], 0) << "sample " << I;
  }
}

}  // namespace
