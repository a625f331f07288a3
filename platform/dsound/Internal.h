// Internal objects of the sound service: the mixing core shared by a device and its buffers, the
// secondary and primary buffer objects with their per-interface reference counts.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Events.h"
#include "platform/dsound/Backend.h"
#include "platform/dsound/dsound.h"

namespace zds {

class TCore;
class TSecondary;
class TPrimary;

// Sample memory shared by a buffer and its duplicates. Data is what the mixer reads; Mirror is
// what Lock hands out. Outside a Lock they hold the same bytes; Unlock copies the written ranges
// from Mirror to Data under the core lock, so the mixer never sees a half-made copy of a range
// and Lock never allocates or blocks the mixer.
struct TSamples {
  std::unique_ptr<uint8_t[]> Data;
  std::unique_ptr<uint8_t[]> Mirror;
  uint32_t Size = 0;
  // The buffer that holds the one outstanding Lock on this memory, or null. Under the core lock.
  const TSecondary* LockedBy = nullptr;
};

// An object that can outlive its device as a "lost" shell (when the device's last reference
// goes while interfaces on it are still held). Such shells are kept on a process-wide list so
// that they stay reachable, and are freed at their last Release or at SoundServiceShutdown.
class TObject {
public:
  TObject();
  virtual ~TObject();
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  TObject* ZombiePrev = nullptr;
  TObject* ZombieNext = nullptr;
  bool Zombie = false;  // under the zombie list's lock
};

// Buffer objects (primary and secondary, live or lost) and cores that exist now; for tests.
int LiveObjects();
int LiveCores();

// Frees the object: unlinks it from the zombie list when it is on it. Never under the core lock.
void DestroyObject(TObject* Object);
// Puts an object on the zombie list. Called under the core lock during disposal.
void AddZombie(TObject* Object);

// A per-interface reference count; every count of a core's objects is read and written under
// that core's lock.
struct TRefCount {
  uint32_t Count = 0;
};

struct TNotifyEntry {
  uint32_t Offset;
  TEvent* Event;
};

// Interface implementations: each carries its own reference count and forwards identity,
// counting and release to the object it belongs to.
template <class Interface, class TOwner>
class TOwnedItf : public Interface {
public:
  explicit TOwnedItf(TOwner* O) : FOwner(O) {}
  DSRESULT QueryInterface(TIID Iid, void** Out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  TOwner* Owner() const { return FOwner; }
  TRefCount Refs;

protected:
  TOwner* FOwner;
};

class TBufferItf final : public TOwnedItf<IDirectSoundBuffer, TSecondary> {
public:
  using TOwnedItf::TOwnedItf;
  DSRESULT GetCurrentPosition(uint32_t* PlayCursor, uint32_t* WriteCursor) override;
  DSRESULT SetCurrentPosition(uint32_t Position) override;
  DSRESULT Lock(uint32_t Offset, uint32_t Bytes, void** Ptr1, uint32_t* Bytes1, void** Ptr2, uint32_t* Bytes2,
                uint32_t Flags) override;
  DSRESULT Unlock(void* Ptr1, uint32_t Bytes1, void* Ptr2, uint32_t Bytes2) override;
  DSRESULT Play(uint32_t Reserved, uint32_t Priority, uint32_t Flags) override;
  DSRESULT Stop() override;
};

class TNotifyItf final : public TOwnedItf<IDirectSoundNotify, TSecondary> {
public:
  using TOwnedItf::TOwnedItf;
  DSRESULT SetNotificationPositions(uint32_t Count, const DSBPOSITIONNOTIFY* Positions) override;
};

class T3DBufferItf final : public TOwnedItf<IDirectSound3DBuffer8, TSecondary> {
public:
  using TOwnedItf::TOwnedItf;
  DSRESULT GetAllParameters(DS3DBUFFER* Params) override;
  DSRESULT SetAllParameters(const DS3DBUFFER* Params, uint32_t Apply) override;
};

// What the primary and secondary buffer objects share: the core, and reference counting under
// the core lock. When the counts of all its interfaces reach 0 the object detaches itself and is
// destroyed.
class TBufferObject : public TObject {
public:
  explicit TBufferObject(std::shared_ptr<TCore> CoreIn) : Core(std::move(CoreIn)) {}
  DSRESULT QueryInterface(TIID Iid, void** Out);
  uint32_t AddRef(TRefCount& Refs);
  uint32_t Release(TRefCount& Refs);

  const std::shared_ptr<TCore> Core;

protected:
  // Under the core lock: the interface Iid names, with its count, or null when there is none.
  virtual void* FindInterface(TIID Iid, TRefCount*& Refs) = 0;
  virtual uint32_t TotalRefs() const = 0;
  // Under the core lock, once the last reference has gone: leave the core's lists.
  virtual void Detach() = 0;
};

// A secondary buffer. Everything below the constructor's arguments is guarded by the core lock.
class TSecondary final : public TBufferObject {
public:
  TSecondary(std::shared_ptr<TCore> Core, const WAVEFORMATEX& Format, uint32_t Flags, uint32_t BufferBytes);


  // The mixer's part, under the core lock: adds Count device frames of this buffer to Acc
  // (interleaved stereo), advances the cursor and sets the events whose offsets it passed.
  void Mix(int32_t* Acc, int Count, const DS3DLISTENER& Listener);
  // Sets the events at exactly the current cursor (start of play). Under the core lock.
  void NotifyAtCursor();
  void SetStopEvents();

  const WAVEFORMATEX Format;
  const uint32_t Flags;
  const uint32_t BufferBytes;
  const uint32_t BlockAlign;
  const uint32_t Frames;     // whole frames in the buffer; a trailing partial frame is never played
  const uint32_t PlayBytes;  // Frames * BlockAlign: where the cursor wraps
  const uint64_t Step;       // source frames per device frame, 32.32 fixed point

  TBufferItf BufferItf{this};
  TNotifyItf NotifyItf{this};
  T3DBufferItf Buffer3DItf{this};

  std::shared_ptr<TSamples> Samples;  // null once lost
  bool Lost = false;
  bool Playing = false;
  bool Looping = false;
  uint32_t Pos = 0;   // play cursor in frames
  uint32_t Frac = 0;  // fraction of a source frame, 0.32
  std::vector<TNotifyEntry> Notify;  // offsets below the buffer size
  std::vector<TEvent*> StopEvents;   // DSBPN_OFFSETSTOP entries
  DS3DBUFFER Params3D;
  // The outstanding Lock of this buffer, to check Unlock against.
  bool LockHeld = false;
  uint8_t* LockPtr1 = nullptr;
  uint32_t LockLen1 = 0;
  uint8_t* LockPtr2 = nullptr;
  uint32_t LockLen2 = 0;

private:
  template <int Bits, int Channels, bool Unity>
  uint64_t MixFrames(int32_t* Acc, int Count, float GainL, float GainR, bool& Ended);
  void* FindInterface(TIID Iid, TRefCount*& Refs) override;
  uint32_t TotalRefs() const override {
    return BufferItf.Refs.Count + NotifyItf.Refs.Count + Buffer3DItf.Refs.Count;
  }
  void Detach() override;
};

class TPrimaryItf final : public TOwnedItf<IDirectSoundBuffer, TPrimary> {
public:
  using TOwnedItf::TOwnedItf;
  DSRESULT GetCurrentPosition(uint32_t* PlayCursor, uint32_t* WriteCursor) override;
  DSRESULT SetCurrentPosition(uint32_t Position) override;
  DSRESULT Lock(uint32_t Offset, uint32_t Bytes, void** Ptr1, uint32_t* Bytes1, void** Ptr2, uint32_t* Bytes2,
                uint32_t Flags) override;
  DSRESULT Unlock(void* Ptr1, uint32_t Bytes1, void* Ptr2, uint32_t Bytes2) override;
  DSRESULT Play(uint32_t Reserved, uint32_t Priority, uint32_t Flags) override;
  DSRESULT Stop() override;
};

class TListenerItf final : public TOwnedItf<IDirectSound3DListener, TPrimary> {
public:
  using TOwnedItf::TOwnedItf;
  DSRESULT GetAllParameters(DS3DLISTENER* Params) override;
  DSRESULT SetAllParameters(const DS3DLISTENER* Params, uint32_t Apply) override;
};

// The primary buffer: the device's output, and the listener when made with DSBCAPS_CTRL3D.
class TPrimary final : public TBufferObject {
public:
  explicit TPrimary(std::shared_ptr<TCore> Core) : TBufferObject(std::move(Core)) {}

  TPrimaryItf BufferItf{this};
  TListenerItf ListenerItf{this};
  bool Has3D = false;  // under the core lock
  bool Lost = false;   // under the core lock

private:
  void* FindInterface(TIID Iid, TRefCount*& Refs) override;
  uint32_t TotalRefs() const override { return BufferItf.Refs.Count + ListenerItf.Refs.Count; }
  void Detach() override;
};

template <class Interface, class TOwner>
DSRESULT TOwnedItf<Interface, TOwner>::QueryInterface(TIID Iid, void** Out) {
  return FOwner->QueryInterface(Iid, Out);
}
template <class Interface, class TOwner>
uint32_t TOwnedItf<Interface, TOwner>::AddRef() {
  return FOwner->AddRef(Refs);
}
template <class Interface, class TOwner>
uint32_t TOwnedItf<Interface, TOwner>::Release() {
  return FOwner->Release(Refs);
}

// What a device and all its buffers share: the lock, the list of live buffers, the listener and
// the mixer. Lives while the device or any buffer object made from it lives.
class TCore {
public:
  // The one lock of the device: buffer state, sample Data, reference counts, lists, listener.
  // Held by the mixer while it mixes one block; never held while calling into the backend or
  // into user code other than TEvent::Set.
  std::mutex Lock;
  std::vector<TSecondary*> Buffers;  // live secondary buffers, in creation order
  TPrimary* Primary = nullptr;
  DS3DLISTENER Listener;
  bool Disposed = false;

  TCore();
  ~TCore();
  TCore(const TCore&) = delete;
  TCore& operator=(const TCore&) = delete;
  // The backend's mix callback: fills Frames stereo frames at Out. Called on the backend's
  // thread, never concurrently with itself.
  void Mix(int16_t* Out, int Frames);
  // Marks every buffer lost, frees their sample memory and moves those still referenced to the
  // zombie list. Called once, with the backend already closed.
  void Dispose();

private:
  static constexpr int kBlockFrames = 256;
  int32_t FAcc[kBlockFrames * kDeviceChannels];  // mixer thread only
};

// The factory SetSoundBackendFactory installed, or the SDL one.
TBackendFactory CurrentBackendFactory();

// Default parameter records.
DS3DBUFFER Default3DBuffer();
DS3DLISTENER DefaultListener();
bool Valid3DBuffer(const DS3DBUFFER& P);
bool ValidListener(const DS3DLISTENER& P);

}  // namespace zds
