// Shared set-up of the sound service tests: an offline driver installed as the backend factory,
// a device on it, and helpers to make, write and read buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/Events.h"
#include "platform/dsound/Backend.h"
#include "platform/dsound/dsound.h"

inline WAVEFORMATEX PcmFormat(uint32_t Rate, uint16_t Bits, uint16_t Channels) {
  WAVEFORMATEX F{};
  F.wFormatTag = WAVE_FORMAT_PCM;
  F.nChannels = Channels;
  F.nSamplesPerSec = Rate;
  F.wBitsPerSample = Bits;
  F.nBlockAlign = uint16_t(Channels * Bits / 8);
  F.nAvgBytesPerSec = F.nBlockAlign * Rate;
  F.cbSize = 0;
  return F;
}

inline DSBUFFERDESC BufferDesc(uint32_t Flags, uint32_t Bytes, WAVEFORMATEX* Format) {
  DSBUFFERDESC D{};
  D.dwSize = 36;
  D.dwFlags = Flags;
  D.dwBufferBytes = Bytes;
  D.lpwfxFormat = Format;
  return D;
}

// Writes Bytes at Offset through Lock/Unlock (wrapping to the start like the family's WriteData).
inline DSRESULT WriteBuffer(IDirectSoundBuffer* B, uint32_t Offset, const void* Data, uint32_t Bytes) {
  void* P1 = nullptr;
  void* P2 = nullptr;
  uint32_t L1 = 0, L2 = 0;
  const DSRESULT R = B->Lock(Offset, Bytes, &P1, &L1, &P2, &L2, 0);
  if (R != DS_OK) {
    return R;
  }
  std::memcpy(P1, Data, L1);
  if (Bytes > L1) {
    std::memcpy(P2, static_cast<const uint8_t*>(Data) + L1, L2);
  }
  return B->Unlock(P1, L1, P2, L2);
}

// Reads the whole buffer through a Lock (what is committed), then unlocks without writing.
inline std::vector<uint8_t> ReadBuffer(IDirectSoundBuffer* B, uint32_t Size) {
  void* P1 = nullptr;
  void* P2 = nullptr;
  uint32_t L1 = 0, L2 = 0;
  std::vector<uint8_t> Out;
  if (B->Lock(0, Size, &P1, &L1, &P2, &L2, 0) != DS_OK) {
    return Out;
  }
  Out.assign(static_cast<uint8_t*>(P1), static_cast<uint8_t*>(P1) + L1);
  B->Unlock(P1, 0, P2, 0);
  return Out;
}

inline uint32_t PlayCursor(IDirectSoundBuffer* B) {
  uint32_t Play = 0xDEADBEEF, Write = 0xDEADBEEF;
  EXPECT_EQ(B->GetCurrentPosition(&Play, &Write), DS_OK);
  EXPECT_EQ(Play, Write);
  return Play;
}

template <class T>
T* Query(IUnknown* Object, TIID Iid) {
  void* Out = nullptr;
  EXPECT_EQ(Object->QueryInterface(Iid, &Out), DS_OK);
  return static_cast<T*>(Out);
}

// A backend whose Open always fails, for the "no usable device" paths.
class TFailingBackend : public TSoundBackend {
public:
  bool Open(TMixCallback) override { return false; }
  void Close() override {}
};

// Installs an offline driver as the factory, creates and initialises a device on it; restores
// the default factory afterwards. A test that releases the device itself sets Ds to null.
class OfflineDevice : public ::testing::Test {
protected:
  void SetUp() override {
    Driver = std::make_shared<TOfflineDriver>();
    SetSoundBackendFactory([D = Driver] { return D->CreateBackend(); });
    ASSERT_EQ(DirectSoundCreate8(&Ds), DS_OK);
    ASSERT_NE(Ds, nullptr);
    ASSERT_EQ(Ds->Initialize(nullptr), DS_OK);
    ASSERT_TRUE(Driver->IsOpen());
  }
  void TearDown() override {
    if (Ds) {
      EXPECT_EQ(Ds->Release(), 0u);
      Ds = nullptr;
    }
    EXPECT_FALSE(Driver->IsOpen());
    SetSoundBackendFactory(nullptr);
  }

  IDirectSoundBuffer* Make(uint32_t Rate, uint16_t Bits, uint16_t Channels, uint32_t Bytes, uint32_t Flags = 0) {
    WAVEFORMATEX F = PcmFormat(Rate, Bits, Channels);
    DSBUFFERDESC D = BufferDesc(Flags, Bytes, &F);
    IDirectSoundBuffer* B = nullptr;
    EXPECT_EQ(Ds->CreateSoundBuffer(&D, &B, nullptr), DS_OK);
    return B;
  }

  std::vector<int16_t> Render(int Frames) {
    std::vector<int16_t> Out(size_t(Frames) * 2, 0x5555);
    EXPECT_TRUE(Driver->Render(Frames, Out.data()));
    return Out;
  }

  std::shared_ptr<TOfflineDriver> Driver;
  IDirectSound8* Ds = nullptr;
};
