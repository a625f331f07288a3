// Secondary and primary buffers: reference counts, cursors, Lock/Unlock, play state,
// notification positions, 3D parameters and the listener.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/dsound/Internal.h"

namespace zds {

namespace {

// Unlock copies at most this many bytes per hold of the core lock, so the mixer never waits
// long behind a large commit.
constexpr uint32_t kCommitPiece = 64 * 1024;
// A larger Count is refused before the caller's array is read or memory is allocated.
constexpr uint32_t kMaxNotifications = 100000;

bool Finite(const D3DVECTOR& V) { return std::isfinite(V.x) && std::isfinite(V.y) && std::isfinite(V.z); }
// The products are taken in double because a float square overflows early: 1e30 squared is 1e60,
// far above the float limit of about 3.4e38.
double Length(const D3DVECTOR& V) { return std::sqrt(double(V.x) * V.x + double(V.y) * V.y + double(V.z) * V.z); }

}  // namespace

// The starting state of each secondary buffer, and one that Valid3DBuffer accepts. Both cones span
// 360 degrees, so no direction lies outside them and the cone orientation and outside volume have
// no effect until a caller narrows the angles.
DS3DBUFFER Default3DBuffer() {
  DS3DBUFFER P{};
  P.dwSize = sizeof(DS3DBUFFER);
  P.vPosition = {0, 0, 0};
  P.vVelocity = {0, 0, 0};
  P.dwInsideConeAngle = 360;
  P.dwOutsideConeAngle = 360;
  P.vConeOrientation = {0, 0, 1};
  P.lConeOutsideVolume = 0;
  P.flMinDistance = 1.0f;
  P.flMaxDistance = 1.0e9f;
  P.dwMode = DS3DMODE_NORMAL;
  return P;
}

// Front along z and top along y give a cross product of (-1, 0, 0), so these defaults pass the
// plane test in ValidListener.
DS3DLISTENER DefaultListener() {
  DS3DLISTENER P{};
  P.dwSize = sizeof(DS3DLISTENER);
  P.vPosition = {0, 0, 0};
  P.vVelocity = {0, 0, 0};
  P.vOrientFront = {0, 0, 1};
  P.vOrientTop = {0, 1, 0};
  P.flDistanceFactor = 1.0f;
  P.flRolloffFactor = 1.0f;
  P.flDopplerFactor = 1.0f;
  return P;
}

// Out-of-range values are refused, not clamped. Equal minimum and maximum distances are allowed,
// as are equal cone angles, but a minimum distance of zero is not.
bool Valid3DBuffer(const DS3DBUFFER& P) {
  return P.dwSize == sizeof(DS3DBUFFER) && Finite(P.vPosition) && Finite(P.vVelocity) &&
         Finite(P.vConeOrientation) && std::isfinite(P.flMinDistance) && std::isfinite(P.flMaxDistance) &&
         P.flMinDistance > 0.0f && P.flMaxDistance >= P.flMinDistance && P.dwInsideConeAngle <= 360 &&
         P.dwOutsideConeAngle <= 360 && P.dwInsideConeAngle <= P.dwOutsideConeAngle && P.lConeOutsideVolume <= 0 &&
         P.lConeOutsideVolume >= -10000 && P.dwMode <= DS3DMODE_DISABLE;
}

bool ValidListener(const DS3DLISTENER& P) {
  // The finite tests have to come before the range tests: those reject by comparison, and a NaN
  // makes every such comparison false, so it would get through.
  if (P.dwSize != sizeof(DS3DLISTENER) || !Finite(P.vPosition) || !Finite(P.vVelocity) || !Finite(P.vOrientFront) ||
      !Finite(P.vOrientTop) || !std::isfinite(P.flDistanceFactor) || !std::isfinite(P.flRolloffFactor) ||
      !std::isfinite(P.flDopplerFactor)) {
    return false;
  }
  if (P.flDistanceFactor <= 0.0f || P.flRolloffFactor < 0.0f || P.flRolloffFactor > 10.0f ||
      P.flDopplerFactor < 0.0f || P.flDopplerFactor > 10.0f) {
    return false;
  }
  // Front and top must span a plane: neither zero nor parallel.
  const D3DVECTOR& F = P.vOrientFront;
  const D3DVECTOR& T = P.vOrientTop;
  const D3DVECTOR C{F.y * T.z - F.z * T.y, F.z * T.x - F.x * T.z, F.x * T.y - F.y * T.x};
  const double LF = Length(F), LT = Length(T);
  // The cross product's length is LF * LT times the sine of the angle, so scaling the limit by
  // both lengths tests the angle alone. Front (0,0,2) with top (0,3,0) gives 6 against 0.000006
  // and passes; top (0,0,3) gives 0 and fails.
  return LF > 0.0 && LT > 0.0 && Length(C) > 1e-6 * LF * LT;
}

// ---- Reference counts ---------------------------------------------------------------------------

DSRESULT TBufferObject::QueryInterface(TIID Iid, void** Out) {
  if (!Out) {
    return DSERR_INVALIDPARAM;
  }
  *Out = nullptr;
  std::lock_guard<std::mutex> Guard(Core->Lock);
  TRefCount* Refs = nullptr;
  // The derived class names both the interface pointer and the count that goes with it, because
  // the interfaces of one object are counted separately.
  void* Itf = FindInterface(Iid, Refs);
  if (!Itf) {
    return DSERR_NOINTERFACE;
  }
  // Raised under the same hold of the lock as the lookup, so that a Release on another thread
  // cannot come between the two.
  ++Refs->Count;
  *Out = Itf;
  return DS_OK;
}

uint32_t TBufferObject::AddRef(TRefCount& Refs) {
  std::lock_guard<std::mutex> Guard(Core->Lock);
  return ++Refs.Count;
}

// The result is the count of this one interface, so 0 does not mean that the object is gone. With
// one buffer reference and one notify reference, releasing the first returns 0 and the object
// lives on until the second goes too.
uint32_t TBufferObject::Release(TRefCount& Refs) {
  uint32_t Left;
  bool Destroy = false;
  {
    std::lock_guard<std::mutex> Guard(Core->Lock);
    if (Refs.Count == 0) {
      return 0;  // released once too often: ignored rather than corrupting the other counts
    }
    Left = --Refs.Count;
    if (TotalRefs() == 0) {
      Destroy = true;
      // Detached in the same hold of the lock that saw the last reference go, so that code walking
      // the core's list under the lock cannot meet a buffer about to be destroyed.
      Detach();
    }
  }
  // Outside the lock: destroying the buffer may destroy the core and its lock.
  if (Destroy) {
    DestroyObject(this);
  }
  // Left is a local copy because Refs may have been destroyed with the object.
  return Left;
}

// ---- Secondary buffers ------------------------------------------------------------------------

TSecondary::TSecondary(std::shared_ptr<TCore> CoreIn, const WAVEFORMATEX& FormatIn, uint32_t FlagsIn,
                       uint32_t BufferBytesIn)
    : TBufferObject(std::move(CoreIn)),
      Format(FormatIn),
      Flags(FlagsIn),
      BufferBytes(BufferBytesIn),
      BlockAlign(FormatIn.nBlockAlign),
      Frames(BufferBytesIn / FormatIn.nBlockAlign),
      PlayBytes(BufferBytesIn / FormatIn.nBlockAlign * FormatIn.nBlockAlign),
      Step((uint64_t(FormatIn.nSamplesPerSec) << 32) / uint64_t(kDeviceRate)),
      Params3D(Default3DBuffer()) {}

void* TSecondary::FindInterface(TIID Iid, TRefCount*& Refs) {
  switch (Iid) {
    case TIID::DirectSoundBuffer:
    case TIID::DirectSoundBuffer8:
      Refs = &BufferItf.Refs;
      // The cast matters because the result travels as void*: it must be the address of the
      // interface base the caller will cast it back to.
      return static_cast<IDirectSoundBuffer*>(&BufferItf);
    case TIID::DirectSoundNotify:
      Refs = &NotifyItf.Refs;
      return static_cast<IDirectSoundNotify*>(&NotifyItf);
    case TIID::DirectSound3DBuffer8:
      // Without the 3D flag the interface is withheld, and QueryInterface turns this null into
      // DSERR_NOINTERFACE.
      if (!(Flags & DSBCAPS_CTRL3D)) {
        return nullptr;
      }
      Refs = &Buffer3DItf.Refs;
      return static_cast<IDirectSound3DBuffer8*>(&Buffer3DItf);
    default:
      return nullptr;
  }
}

// Release calls this with Core->Lock held, so taking that lock here would deadlock.
void TSecondary::Detach() {
  Playing = false;
  if (!Lost) {
    auto& List = Core->Buffers;
    List.erase(std::remove(List.begin(), List.end(), this), List.end());
  }
  // The samples can outlive this buffer through its duplicates. A mark left behind would make
  // every later Lock on them fail with DSERR_INVALIDCALL; a mark set by another buffer is left
  // alone.
  if (Samples && Samples->LockedBy == this) {
    Samples->LockedBy = nullptr;
  }
}

// The caller holds the core lock. Pos counts frames while the offsets are in bytes, so frame 100
// with a BlockAlign of 4 is byte 400, and the entries at exactly 400 are signalled.
void TSecondary::NotifyAtCursor() {
  const uint32_t Cursor = Pos * BlockAlign;
  for (const TNotifyEntry& N : Notify) {
    if (N.Offset == Cursor) {
      N.Event->Set();
    }
  }
}

void TSecondary::SetStopEvents() {
  for (TEvent* E : StopEvents) {
    E->Set();
  }
}

// ---- IDirectSoundBuffer of a secondary buffer -------------------------------------------------


DSRESULT TBufferItf::GetCurrentPosition(uint32_t* PlayCursor, uint32_t* WriteCursor) {
  TSecondary& B = *FOwner;
  std::lock_guard<std::mutex> Guard(B.Core->Lock);
  if (B.Lost) {
    return DSERR_BUFFERLOST;
  }
  // Both cursors report the same byte, which is also where Lock starts for
  // DSBLOCK_FROMWRITECURSOR. Either pointer may be null.
  const uint32_t Cursor = B.Pos * B.BlockAlign;
  if (PlayCursor) {
    *PlayCursor = Cursor;
  }
  if (WriteCursor) {
    *WriteCursor = Cursor;
  }
  return DS_OK;
}

DSRESULT TBufferItf::SetCurrentPosition(uint32_t Position) {
  TSecondary& B = *FOwner;
  std::lock_guard<std::mutex> Guard(B.Core->Lock);
  if (B.Lost) {
    return DSERR_BUFFERLOST;
  }
  // Rounded down to a whole frame, then held to the last one. With 100 frames of 4 bytes, position
  // 10 becomes frame 2 and position 403 becomes frame 99.
  B.Pos = std::min(Position / B.BlockAlign, B.Frames - 1);
  B.Frac = 0;
  return DS_OK;
}

DSRESULT TBufferItf::Lock(uint32_t Offset, uint32_t Bytes, void** Ptr1, uint32_t* Bytes1, void** Ptr2,
                          uint32_t* Bytes2, uint32_t Flags) {
  // Once these pointers are known to exist the results are cleared, so every later failure leaves
  // the caller with null and zero.
  if (!Ptr1 || !Bytes1) {
    return DSERR_INVALIDPARAM;
  }
  *Ptr1 = nullptr;
  *Bytes1 = 0;
  const bool WantsSecond = Ptr2 && Bytes2;
  if (WantsSecond) {
    *Ptr2 = nullptr;
    *Bytes2 = 0;
  }
  if (Flags & ~(DSBLOCK_FROMWRITECURSOR | DSBLOCK_ENTIREBUFFER)) {
    return DSERR_INVALIDPARAM;
  }
  TSecondary& B = *FOwner;
  std::lock_guard<std::mutex> Guard(B.Core->Lock);
  if (B.Lost) {
    return DSERR_BUFFERLOST;
  }
  TSamples& S = *B.Samples;
  // The flags override the caller's arguments and may be combined: the whole buffer is then locked
  // from the cursor onwards, wrapping at the end.
  if (Flags & DSBLOCK_FROMWRITECURSOR) {
    Offset = B.Pos * B.BlockAlign;
  }
  if (Flags & DSBLOCK_ENTIREBUFFER) {
    Bytes = S.Size;
  }
  // Offset plus Bytes may run past the end, since the region wraps, but Bytes alone may not exceed
  // the size, or the two parts would overlap.
  if (Bytes == 0 || Bytes > S.Size || Offset >= S.Size) {
    return DSERR_INVALIDPARAM;
  }
  if (S.LockedBy) {
    return DSERR_INVALIDCALL;  // one outstanding Lock on this memory (a buffer and its duplicates)
  }
  // With a size of 1000, offset 800 and 300 bytes, the first part is 200 bytes and the second is
  // the 100 bytes at the start. A caller that passes no second pointers gets just the first 200.
  const uint32_t First = std::min(Bytes, S.Size - Offset);
  const uint32_t Second = WantsSecond ? Bytes - First : 0;
  // The mark sits on the shared samples to keep duplicates out; the pointers and lengths are kept
  // in the buffer for Unlock to check against.
  S.LockedBy = &B;
  B.LockHeld = true;
  // The caller writes into the mirror, not the data the mixer reads, so nothing unfinished is
  // heard before Unlock copies it over.
  B.LockPtr1 = S.Mirror.get() + Offset;
  B.LockLen1 = First;
  B.LockPtr2 = Second ? S.Mirror.get() : nullptr;
  B.LockLen2 = Second;
  *Ptr1 = B.LockPtr1;
  *Bytes1 = First;
  if (WantsSecond) {
    *Ptr2 = B.LockPtr2;
    *Bytes2 = Second;
  }
  return DS_OK;
}

DSRESULT TBufferItf::Unlock(void* Ptr1, uint32_t Bytes1, void* Ptr2, uint32_t Bytes2) {
  TSecondary& B = *FOwner;
  std::shared_ptr<TSamples> Samples;  // keeps the memory while the commit runs in pieces
  uint32_t Off1 = 0, Len1 = 0, Len2 = 0;
  {
    std::lock_guard<std::mutex> Guard(B.Core->Lock);
    if (B.Lost) {
      return DSERR_BUFFERLOST;
    }
    if (!B.LockHeld) {
      return DSERR_INVALIDCALL;
    }
    // The pointers must match those from Lock, but the lengths may be shorter: a caller that wrote
    // less commits just that much.
    if (Ptr1 != B.LockPtr1 || Bytes1 > B.LockLen1 || (Ptr2 && (Ptr2 != B.LockPtr2 || Bytes2 > B.LockLen2)) ||
        (!Ptr2 && Bytes2 != 0)) {
      return DSERR_INVALIDPARAM;  // the lock stays outstanding; Unlock again with Lock's values
    }
    Samples = B.Samples;
    // The mirror and the data share one layout, so this offset serves for both.
    Off1 = uint32_t(B.LockPtr1 - Samples->Mirror.get());
    Len1 = B.LockLen1;
    Len2 = B.LockLen2;
  }
  uint8_t* Data = Samples->Data.get();
  uint8_t* Mirror = Samples->Mirror.get();

  // Commit the written bytes, a piece at a time under the lock the mixer reads under.
  auto Commit = [&](uint32_t At, uint32_t Len) -> bool {
    // A commit of 150 KiB goes as 64, 64 and 22 KiB. The guard ends with each pass, so the mixer
    // can run between pieces and may play a mix of new and old bytes.
    while (Len > 0) {
      const uint32_t N = std::min(Len, kCommitPiece);
      std::lock_guard<std::mutex> Guard(B.Core->Lock);
      // Tested again for each piece because the buffer can be lost whenever the lock is let go.
      if (B.Lost) {
        return false;
      }
      std::memcpy(Data + At, Mirror + At, N);
      At += N;
      Len -= N;
    }
    return true;
  };
  // The second part starts at 0 because it is the piece that wrapped round to the start of the
  // buffer.
  if (!Commit(Off1, Bytes1) || !Commit(0, Ptr2 ? Bytes2 : 0)) {
    return DSERR_BUFFERLOST;
  }
  // Bytes locked but not committed get their old contents back, so that the mirror equals the
  // data again. Only the lock holder writes Data (under the lock) or the mirror, so reading Data
  // here needs no lock.
  const uint32_t Committed2 = Ptr2 ? Bytes2 : 0;
  // If 200 bytes were locked at 800 and 150 committed, bytes 950 to 999 are restored.
  std::memcpy(Mirror + Off1 + Bytes1, Data + Off1 + Bytes1, Len1 - Bytes1);
  std::memcpy(Mirror + Committed2, Data + Committed2, Len2 - Committed2);

  // Ownership is given up last: until then another Lock on these samples is refused, so nobody
  // writes the mirror while it is being restored.
  std::lock_guard<std::mutex> Guard(B.Core->Lock);
  B.LockHeld = false;
  B.LockPtr1 = B.LockPtr2 = nullptr;
  B.LockLen1 = B.LockLen2 = 0;
  if (Samples->LockedBy == &B) {
    Samples->LockedBy = nullptr;
  }
  return B.Lost ? DSERR_BUFFERLOST : DS_OK;
}

DSRESULT TBufferItf::Play(uint32_t Reserved, uint32_t /*Priority*/, uint32_t Flags) {
  if (Reserved != 0) {
    return DSERR_INVALIDPARAM;
  }
  TSecondary& B = *FOwner;
  std::lock_guard<std::mutex> Guard(B.Core->Lock);
  if (B.Lost) {
    return DSERR_BUFFERLOST;
  }
  // Playing a buffer that is already playing changes just the looping mode; it neither restarts
  // nor signals again.
  B.Looping = (Flags & DSBPLAY_LOOPING) != 0;
  if (!B.Playing) {
    B.Playing = true;
    B.NotifyAtCursor();  // starting at an offset reaches it
  }
  return DS_OK;
}

DSRESULT TBufferItf::Stop() {
  TSecondary& B = *FOwner;
  std::lock_guard<std::mutex> Guard(B.Core->Lock);
  if (B.Lost) {
    return DSERR_BUFFERLOST;
  }
  // Stop events fire on the change from playing to stopped, so a second Stop signals nothing. Pos
  // is kept, and a later Play continues from there.
  if (B.Playing) {
    B.Playing = false;
    B.SetStopEvents();
  }
  return DS_OK;
}

// ---- IDirectSoundNotify -----------------------------------------------------------------------


DSRESULT TNotifyItf::SetNotificationPositions(uint32_t Count, const DSBPOSITIONNOTIFY* Positions) {
  TSecondary& B = *FOwner;
  if ((Count > 0 && !Positions) || Count > kMaxNotifications) {
    return DSERR_INVALIDPARAM;
  }
  // Every entry is checked before anything changes, so one bad entry leaves the old positions in
  // force. The stop marker is exempt from the range test because it is not an offset.
  for (uint32_t I = 0; I < Count; ++I) {
    if (!Positions[I].hEventNotify ||
        (Positions[I].dwOffset != DSBPN_OFFSETSTOP && Positions[I].dwOffset >= B.BufferBytes)) {
      return DSERR_INVALIDPARAM;
    }
  }
  // Built before the lock and freed after it (locals die in reverse order), so the mixer never
  // waits for an allocation.
  std::vector<TNotifyEntry> Notify;
  std::vector<TEvent*> Stops;
  try {
    for (uint32_t I = 0; I < Count; ++I) {
      if (Positions[I].dwOffset == DSBPN_OFFSETSTOP) {
        Stops.push_back(Positions[I].hEventNotify);
      } else {
        Notify.push_back({Positions[I].dwOffset, Positions[I].hEventNotify});
      }
    }
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
  std::lock_guard<std::mutex> Guard(B.Core->Lock);
  if (B.Lost) {
    return DSERR_BUFFERLOST;
  }
  // Positions can be replaced only while the buffer is stopped.
  if (B.Playing) {
    return DSERR_INVALIDCALL;
  }
  // Swapping allocates nothing, so both lists change together. The new set replaces the old one
  // entirely, and a Count of 0 clears it.
  B.Notify.swap(Notify);
  B.StopEvents.swap(Stops);
  return DS_OK;
}

// ---- IDirectSound3DBuffer8 --------------------------------------------------------------------


DSRESULT T3DBufferItf::GetAllParameters(DS3DBUFFER* Params) {
  if (!Params) {
    return DSERR_INVALIDPARAM;
  }
  TSecondary& B = *FOwner;
  std::lock_guard<std::mutex> Guard(B.Core->Lock);
  if (B.Lost) {
    return DSERR_BUFFERLOST;
  }
  *Params = B.Params3D;
  return DS_OK;
}

DSRESULT T3DBufferItf::SetAllParameters(const DS3DBUFFER* Params, uint32_t Apply) {
  // Arguments are judged before the lock is taken, so bad ones give DSERR_INVALIDPARAM even on a
  // lost buffer.
  if (!Params || Apply > DS3D_DEFERRED || !Valid3DBuffer(*Params)) {
    return DSERR_INVALIDPARAM;
  }
  TSecondary& B = *FOwner;
  std::lock_guard<std::mutex> Guard(B.Core->Lock);
  if (B.Lost) {
    return DSERR_BUFFERLOST;
  }
  // Stored whole under the lock, so a reader that holds it never sees half of an update.
  B.Params3D = *Params;
  return DS_OK;
}

// ---- The primary buffer and the listener ------------------------------------------------------

void* TPrimary::FindInterface(TIID Iid, TRefCount*& Refs) {
  switch (Iid) {
    case TIID::DirectSoundBuffer:
    case TIID::DirectSoundBuffer8:
      Refs = &BufferItf.Refs;
      return static_cast<IDirectSoundBuffer*>(&BufferItf);
    case TIID::DirectSound3DListener:
      // A primary buffer without 3D has no listener to offer.
      if (!Has3D) {
        return nullptr;
      }
      Refs = &ListenerItf.Refs;
      return static_cast<IDirectSound3DListener*>(&ListenerItf);
    default:
      return nullptr;
  }
}

void TPrimary::Detach() {
  // The core's pointer is cleared only if it still names this object, so releasing an old primary
  // buffer cannot unhook a newer one.
  if (!Lost && Core->Primary == this) {
    Core->Primary = nullptr;
  }
}


DSRESULT TPrimaryItf::GetCurrentPosition(uint32_t* PlayCursor, uint32_t* WriteCursor) {
  std::lock_guard<std::mutex> Guard(FOwner->Core->Lock);
  if (FOwner->Lost) {
    return DSERR_BUFFERLOST;
  }
  // The primary buffer has no memory of its own here: the mixer writes straight to the device.
  if (PlayCursor) {
    *PlayCursor = 0;
  }
  if (WriteCursor) {
    *WriteCursor = 0;
  }
  return DS_OK;
}

DSRESULT TPrimaryItf::SetCurrentPosition(uint32_t) { return DSERR_INVALIDCALL; }

DSRESULT TPrimaryItf::Lock(uint32_t, uint32_t, void** Ptr1, uint32_t* Bytes1, void** Ptr2, uint32_t* Bytes2,
                           uint32_t) {
  // Each result is cleared if its pointer was given, so a caller that ignores the error finds null
  // and zero, not stale values.
  if (Ptr1) {
    *Ptr1 = nullptr;
  }
  if (Bytes1) {
    *Bytes1 = 0;
  }
  if (Ptr2) {
    *Ptr2 = nullptr;
  }
  if (Bytes2) {
    *Bytes2 = 0;
  }
  return DSERR_PRIOLEVELNEEDED;  // writing the primary buffer is not offered
}

// Lock never succeeds on the primary buffer, so there is never a lock to end.
DSRESULT TPrimaryItf::Unlock(void*, uint32_t, void*, uint32_t) { return DSERR_INVALIDCALL; }

DSRESULT TPrimaryItf::Play(uint32_t Reserved, uint32_t, uint32_t) {
  if (Reserved != 0) {
    return DSERR_INVALIDPARAM;
  }
  std::lock_guard<std::mutex> Guard(FOwner->Core->Lock);
  return FOwner->Lost ? DSERR_BUFFERLOST : DS_OK;  // the output always runs while the device is open
}

// Changes no state: secondary buffers go on playing, and the result reports just whether the
// buffer is lost.
DSRESULT TPrimaryItf::Stop() {
  std::lock_guard<std::mutex> Guard(FOwner->Core->Lock);
  return FOwner->Lost ? DSERR_BUFFERLOST : DS_OK;
}


DSRESULT TListenerItf::GetAllParameters(DS3DLISTENER* Params) {
  if (!Params) {
    return DSERR_INVALIDPARAM;
  }
  // The listener is held by the core, not by this buffer, so the core lock guards it here and in
  // SetAllParameters.
  std::lock_guard<std::mutex> Guard(FOwner->Core->Lock);
  if (FOwner->Lost) {
    return DSERR_BUFFERLOST;
  }
  *Params = FOwner->Core->Listener;
  return DS_OK;
}

DSRESULT TListenerItf::SetAllParameters(const DS3DLISTENER* Params, uint32_t Apply) {
  // ValidListener runs before the store, so the core's listener never takes on a degenerate
  // orientation or a non-finite factor from here.
  if (!Params || Apply > DS3D_DEFERRED || !ValidListener(*Params)) {
    return DSERR_INVALIDPARAM;
  }
  std::lock_guard<std::mutex> Guard(FOwner->Core->Lock);
  if (FOwner->Lost) {
    return DSERR_BUFFERLOST;
  }
  FOwner->Core->Listener = *Params;
  return DS_OK;
}

}  // namespace zds
