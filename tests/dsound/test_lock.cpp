// Lock and Unlock: regions, the wrap to the buffer start, invalid requests, commit at Unlock.
#include <numeric>

#include "tests/dsound/DsoundTestSupport.h"

namespace {

TEST_F(OfflineDevice, LockWrapsToTheStart) {
  IDirectSoundBuffer* B = Make(44100, 16, 2, 4000);
  void* P1 = nullptr;
  void* P2 = nullptr;
  uint32_t L1 = 0, L2 = 0;
  ASSERT_EQ(B->Lock(0, 4000, &P1, &L1, &P2, &L2, 0), DS_OK);
  // A lock at offset 0 yields the base address, against which the wrapped regions are compared.
  uint8_t* Base = static_cast<uint8_t*>(P1);
  EXPECT_EQ(L1, 4000u);
  EXPECT_EQ(P2, nullptr);
  EXPECT_EQ(L2, 0u);
  // Counts of 0 end the lock without committing anything.
  ASSERT_EQ(B->Unlock(P1, 0, P2, 0), DS_OK);

  // 3000 + 4000 runs past the end at 4000: the first region is the 1000 bytes left there, the
  // second the other 3000 from the start.
  ASSERT_EQ(B->Lock(3000, 4000, &P1, &L1, &P2, &L2, 0), DS_OK);
  EXPECT_EQ(P1, Base + 3000);
  EXPECT_EQ(L1, 1000u);
  EXPECT_EQ(P2, Base);
  EXPECT_EQ(L2, 3000u);
  std::vector<uint8_t> Data(4000);
  std::iota(Data.begin(), Data.end(), uint8_t(1));
  std::memcpy(P1, Data.data(), L1);
  std::memcpy(P2, Data.data() + L1, L2);
  ASSERT_EQ(B->Unlock(P1, L1, P2, L2), DS_OK);

  const std::vector<uint8_t> Back = ReadBuffer(B, 4000);
  ASSERT_EQ(Back.size(), 4000u);
  for (uint32_t I = 0; I < 4000; ++I) {
    // Data[0] lies at byte 3000 and Data[1000] at byte 0, so this index undoes the wrap.
    ASSERT_EQ(Back[(3000 + I) % 4000], Data[I]) << I;
  }
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, LockWithinTheBufferGivesOneRegion) {
  IDirectSoundBuffer* B = Make(44100, 16, 2, 176400, 0x141E0);
  void* P1 = nullptr;
  // P2 and L2 start with values other than null and 0, so the checks prove that Lock wrote them.
  void* P2 = reinterpret_cast<void*>(0x1);
  uint32_t L1 = 0, L2 = 7;
  // 88200 + 88200 is exactly 176400: a region that ends at the buffer end does not wrap.
  ASSERT_EQ(B->Lock(88200, 88200, &P1, &L1, &P2, &L2, 0), DS_OK);
  EXPECT_NE(P1, nullptr);
  EXPECT_EQ(L1, 88200u);
  EXPECT_EQ(P2, nullptr);
  EXPECT_EQ(L2, 0u);
  EXPECT_EQ(B->Unlock(P1, L1, P2, L2), DS_OK);
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, InvalidLocksAreRefused) {
  IDirectSoundBuffer* B = Make(44100, 16, 2, 4000);
  void* P1 = reinterpret_cast<void*>(0x1);
  void* P2 = reinterpret_cast<void*>(0x1);
  uint32_t L1 = 9, L2 = 9;
  // One byte more than the buffer holds. A refused Lock also clears all four outputs, which held
  // other values before.
  EXPECT_EQ(B->Lock(0, 4001, &P1, &L1, &P2, &L2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(P1, nullptr);
  EXPECT_EQ(L1, 0u);
  EXPECT_EQ(P2, nullptr);
  EXPECT_EQ(L2, 0u);
  // An offset equal to the size is already outside; the last valid one is 3999.
  EXPECT_EQ(B->Lock(4000, 4, &P1, &L1, &P2, &L2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(B->Lock(0, 0, &P1, &L1, &P2, &L2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(B->Lock(0, 4, nullptr, &L1, &P2, &L2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(B->Lock(0, 4, &P1, &L1, &P2, &L2, 0x80), DSERR_INVALIDPARAM);
  EXPECT_EQ(B->Unlock(nullptr, 0, nullptr, 0), DSERR_INVALIDCALL) << "no lock outstanding";

  // This lock stays outstanding through the refused calls below, until the Unlock that returns
  // DS_OK.
  ASSERT_EQ(B->Lock(100, 200, &P1, &L1, &P2, &L2, 0), DS_OK);
  void* Q1 = nullptr;
  uint32_t M1 = 0;
  EXPECT_EQ(B->Lock(1000, 4, &Q1, &M1, nullptr, nullptr, 0), DSERR_INVALIDCALL) << "one lock at a time";
  // Unlock wants the pointer that Lock gave and at most the locked count. Bytes 100 to 299 do not
  // wrap, so a count for a second region is refused too.
  EXPECT_EQ(B->Unlock(static_cast<uint8_t*>(P1) + 4, L1, P2, L2), DSERR_INVALIDPARAM);
  EXPECT_EQ(B->Unlock(P1, L1 + 1, P2, L2), DSERR_INVALIDPARAM);
  EXPECT_EQ(B->Unlock(P1, L1, nullptr, 5), DSERR_INVALIDPARAM);
  EXPECT_EQ(B->Unlock(P1, L1, P2, L2), DS_OK) << "the lock survives a refused Unlock";
  EXPECT_EQ(B->Unlock(P1, L1, P2, L2), DSERR_INVALIDCALL);
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, WithoutASecondPointerOnlyTheFirstRegionIsLocked) {
  IDirectSoundBuffer* B = Make(44100, 16, 2, 4000);
  void* P1 = nullptr;
  uint32_t L1 = 0;
  // The request wraps, but with nowhere to return a second region it is cut to the 1000 bytes
  // before the end.
  ASSERT_EQ(B->Lock(3000, 4000, &P1, &L1, nullptr, nullptr, 0), DS_OK);
  EXPECT_EQ(L1, 1000u);
  EXPECT_EQ(B->Unlock(P1, L1, nullptr, 0), DS_OK);
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, LockFlagsTakeTheWriteCursorOrTheWholeBuffer) {
  IDirectSoundBuffer* B = Make(44100, 16, 2, 4000);
  void* P1 = nullptr;
  void* P2 = nullptr;
  uint32_t L1 = 0, L2 = 0;
  // Offset 0 with size 0 is refused without this flag; with it the size is ignored and all 4000
  // bytes are locked.
  ASSERT_EQ(B->Lock(0, 0, &P1, &L1, &P2, &L2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(L1, 4000u);
  EXPECT_EQ(L2, 0u);
  uint8_t* Base = static_cast<uint8_t*>(P1);
  ASSERT_EQ(B->Unlock(P1, 0, P2, 0), DS_OK);
  ASSERT_EQ(B->SetCurrentPosition(2000), DS_OK);
  // The offset argument is ignored for the write cursor, which is at 2000 in this stopped buffer:
  // 2000 bytes reach the end and 1000 follow from the start.
  ASSERT_EQ(B->Lock(0, 3000, &P1, &L1, &P2, &L2, DSBLOCK_FROMWRITECURSOR), DS_OK);
  EXPECT_EQ(P1, Base + 2000);
  EXPECT_EQ(L1, 2000u);
  EXPECT_EQ(P2, Base);
  EXPECT_EQ(L2, 1000u);
  ASSERT_EQ(B->Unlock(P1, 0, P2, 0), DS_OK);
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, WritesBecomeAudibleAtUnlock) {
  IDirectSoundBuffer* B = Make(44100, 16, 2, 400);
  ASSERT_EQ(B->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  void* P1 = nullptr;
  uint32_t L1 = 0;
  ASSERT_EQ(B->Lock(0, 400, &P1, &L1, nullptr, nullptr, 0), DS_OK);
  std::vector<int16_t> Ones(200, 1000);
  std::memcpy(P1, Ones.data(), 400);
  // 400 bytes are 100 frames, so this renders one whole lap while the new samples sit in the
  // locked region. The second Render starts again at frame 0.
  for (int16_t S : Render(100)) {
    ASSERT_EQ(S, 0) << "nothing is heard before Unlock";
  }
  ASSERT_EQ(B->Unlock(P1, L1, nullptr, 0), DS_OK);
  for (int16_t S : Render(100)) {
    ASSERT_EQ(S, 1000);
  }
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, OnlyTheUnlockedBytesAreCommitted) {
  IDirectSoundBuffer* B = Make(44100, 8, 1, 100);
  void* P1 = nullptr;
  void* P2 = nullptr;
  uint32_t L1 = 0, L2 = 0;
  // From 90, 10 bytes reach the end and 10 go to the start.
  ASSERT_EQ(B->Lock(90, 20, &P1, &L1, &P2, &L2, 0), DS_OK);
  ASSERT_EQ(L1, 10u);
  ASSERT_EQ(L2, 10u);
  std::memset(P1, 7, L1);
  std::memset(P2, 9, L2);
  // Fewer bytes are unlocked than were written: 90 to 93 and 0 to 2 are committed, while the
  // writes to 94 to 99 and 3 to 9 are dropped.
  ASSERT_EQ(B->Unlock(P1, 4, P2, 3), DS_OK);
  const std::vector<uint8_t> Back = ReadBuffer(B, 100);
  ASSERT_EQ(Back.size(), 100u);
  for (uint32_t I = 0; I < 100; ++I) {
    // 0x80 is the midpoint of unsigned 8-bit samples, the silence a new buffer is filled with.
    const uint8_t Want = (I >= 90 && I < 94) ? 7 : (I < 3 ? 9 : 0x80);
    EXPECT_EQ(Back[I], Want) << I;
  }
  EXPECT_EQ(B->Release(), 0u);
}

TEST_F(OfflineDevice, LargeUnlockCommitsEverything) {
  const uint32_t Size = 1000000;  // several commit pieces
  IDirectSoundBuffer* B = Make(44100, 16, 2, Size);
  std::vector<uint8_t> Data(Size);
  for (uint32_t I = 0; I < Size; ++I) {
    // I * 7 alone repeats every 256 bytes and would hide a piece misplaced by a multiple of that;
    // I / 251 shifts the pattern as it goes on.
    Data[I] = uint8_t(I * 7 + I / 251);
  }
  // Starting in the middle makes the write wrap, with 500000 bytes on each side.
  ASSERT_EQ(WriteBuffer(B, 500000, Data.data(), Size), DS_OK);
  const std::vector<uint8_t> Back = ReadBuffer(B, Size);
  ASSERT_EQ(Back.size(), Size);
  for (uint32_t I = 0; I < Size; ++I) {
    ASSERT_EQ(Back[(500000 + I) % Size], Data[I]) << I;
  }
  EXPECT_EQ(B->Release(), 0u);
}

}  // namespace
