// The device object, buffer creation and duplication, disposal at the device's last release,
// the list of lost buffer shells, and the service's start-up and shutdown.
#include <atomic>
#include <cstring>
#include <new>

#include <SDL.h>

#include "platform/dsound/Internal.h"

namespace zds {

namespace {

// Buffers left referenced when their device went ("lost"), kept reachable until their last
// Release or SoundServiceShutdown. Trivially destructible, so they stay reachable at exit too.
std::mutex GZombieLock;
TObject* GZombies = nullptr;

std::atomic<int> GLiveObjects{0};
std::atomic<int> GLiveCores{0};

constexpr uint32_t kMinRate = 1000;
constexpr uint32_t kMaxRate = 192000;
constexpr uint32_t kMaxBufferBytes = 64u << 20;
// The published DSBUFFERDESC is 36 bytes (32-bit pointers); ours is sizeof(DSBUFFERDESC).
constexpr uint32_t kDescSize32 = 36;

bool ValidSecondaryFormat(const WAVEFORMATEX& F) {
  return F.wFormatTag == WAVE_FORMAT_PCM && (F.nChannels == 1 || F.nChannels == 2) &&
         (F.wBitsPerSample == 8 || F.wBitsPerSample == 16) && F.nSamplesPerSec >= kMinRate &&
         F.nSamplesPerSec <= kMaxRate && F.nBlockAlign == F.nChannels * F.wBitsPerSample / 8 &&
         F.nAvgBytesPerSec == uint32_t(F.nBlockAlign) * F.nSamplesPerSec;
}

bool IsNullGuid(const TGuid& G) {
  static const TGuid Zero{};
  return std::memcmp(&G, &Zero, sizeof(TGuid)) == 0;
}

class TDevice final : public IDirectSound8 {
public:
  TDevice() : FCore(std::make_shared<TCore>()) {}

  DSRESULT QueryInterface(TIID Iid, void** Out) override {
    if (!Out) {
      return DSERR_INVALIDPARAM;
    }
    *Out = nullptr;
    if (Iid != TIID::DirectSound8) {
      return DSERR_NOINTERFACE;
    }
    AddRef();
    *Out = static_cast<IDirectSound8*>(this);
    return DS_OK;
  }

  uint32_t AddRef() override {
    std::lock_guard<std::mutex> Guard(FCore->Lock);
    return ++FRefs;
  }

  uint32_t Release() override {
    {
      std::lock_guard<std::mutex> Guard(FCore->Lock);
      if (FRefs == 0) {
        return 0;
      }
      if (--FRefs > 0) {
        return FRefs;
      }
    }
    // Last reference: close the output first (no mix call runs after Close returns, and it must
    // not be called under the core lock, which the mix callback takes), then dispose.
    if (FBackend) {
      FBackend->Close();
      FBackend.reset();
    }
    FCore->Dispose();
    delete this;
    return 0;
  }

  DSRESULT Initialize(const TGuid* Device) override {
    if (Device && !IsNullGuid(*Device)) {
      return DSERR_NODRIVER;  // only the default device exists
    }
    {
      std::lock_guard<std::mutex> Guard(FCore->Lock);
      if (FInitialized) {
        return DSERR_ALREADYINITIALIZED;
      }
    }
    std::unique_ptr<TSoundBackend> Backend;
    try {
      TBackendFactory Factory = CurrentBackendFactory();
      if (Factory) {
        Backend = Factory();
      }
      if (!Backend) {
        return DSERR_NODRIVER;
      }
      TCore* Core = FCore.get();  // outlives the backend: the device closes it before letting go
      if (!Backend->Open([Core](int16_t* Out, int Frames) { Core->Mix(Out, Frames); })) {
        return DSERR_NODRIVER;
      }
    } catch (const std::bad_alloc&) {
      return DSERR_OUTOFMEMORY;
    }
    FBackend = std::move(Backend);
    std::lock_guard<std::mutex> Guard(FCore->Lock);
    FInitialized = true;
    return DS_OK;
  }

  DSRESULT SetCooperativeLevel(void*, uint32_t) override {
    std::lock_guard<std::mutex> Guard(FCore->Lock);
    return FInitialized ? DS_OK : DSERR_UNINITIALIZED;  // nothing to share on this platform
  }

  DSRESULT CreateSoundBuffer(const DSBUFFERDESC* Desc, IDirectSoundBuffer** Buffer, IUnknown* Outer) override {
    if (!Buffer) {
      return DSERR_INVALIDPARAM;
    }
    *Buffer = nullptr;
    if (Outer) {
      return DSERR_NOAGGREGATION;
    }
    if (!Desc || (Desc->dwSize != kDescSize32 && Desc->dwSize != sizeof(DSBUFFERDESC))) {
      return DSERR_INVALIDPARAM;
    }
    {
      std::lock_guard<std::mutex> Guard(FCore->Lock);
      if (!FInitialized) {
        return DSERR_UNINITIALIZED;
      }
    }
    try {
      if (Desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        return CreatePrimary(*Desc, Buffer);
      }
      return CreateSecondary(*Desc, Buffer);
    } catch (const std::bad_alloc&) {
      return DSERR_OUTOFMEMORY;
    }
  }

  DSRESULT DuplicateSoundBuffer(IDirectSoundBuffer* Original, IDirectSoundBuffer** Duplicate) override {
    if (!Duplicate) {
      return DSERR_INVALIDPARAM;
    }
    *Duplicate = nullptr;
    if (!Original) {
      return DSERR_INVALIDPARAM;
    }
    auto* Source = dynamic_cast<TBufferItf*>(Original);
    if (!Source) {
      return DSERR_INVALIDCALL;  // the primary buffer cannot be duplicated
    }
    TSecondary* Src = Source->Owner();
    if (Src->Core != FCore) {
      return DSERR_INVALIDPARAM;
    }
    {
      std::lock_guard<std::mutex> Guard(FCore->Lock);
      if (!FInitialized) {
        return DSERR_UNINITIALIZED;
      }
    }
    TSecondary* Dup;
    try {
      Dup = new TSecondary(FCore, Src->Format, Src->Flags, Src->BufferBytes);
      std::lock_guard<std::mutex> Guard(FCore->Lock);
      if (Src->Lost) {
        delete Dup;
        return DSERR_BUFFERLOST;
      }
      FCore->Buffers.push_back(Dup);
      Dup->Samples = Src->Samples;
      Dup->Params3D = Src->Params3D;
      Dup->BufferItf.Refs.Count = 1;
    } catch (const std::bad_alloc&) {
      return DSERR_OUTOFMEMORY;
    }
    *Duplicate = &Dup->BufferItf;
    return DS_OK;
  }

private:
  DSRESULT CreatePrimary(const DSBUFFERDESC& Desc, IDirectSoundBuffer** Buffer) {
    constexpr uint32_t kNotForPrimary = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLFX;
    if (Desc.dwBufferBytes != 0 || Desc.lpwfxFormat || (Desc.dwFlags & kNotForPrimary)) {
      return DSERR_INVALIDPARAM;
    }
    auto Fresh = std::make_unique<TPrimary>(FCore);
    std::lock_guard<std::mutex> Guard(FCore->Lock);
    // One primary buffer per device: asking again hands out the same one.
    TPrimary* P = FCore->Primary;
    if (!P) {
      P = Fresh.release();
      FCore->Primary = P;
    }
    if (Desc.dwFlags & DSBCAPS_CTRL3D) {
      P->Has3D = true;
    }
    ++P->BufferItf.Refs.Count;
    *Buffer = &P->BufferItf;
    return DS_OK;
    // An unused Fresh is freed here, after the lock.
  }

  DSRESULT CreateSecondary(const DSBUFFERDESC& Desc, IDirectSoundBuffer** Buffer) {
    if (!Desc.lpwfxFormat || !ValidSecondaryFormat(*Desc.lpwfxFormat)) {
      return DSERR_INVALIDPARAM;
    }
    const WAVEFORMATEX& F = *Desc.lpwfxFormat;
    if (Desc.dwBufferBytes < F.nBlockAlign || Desc.dwBufferBytes > kMaxBufferBytes) {
      return DSERR_INVALIDPARAM;
    }
    auto Samples = std::make_shared<TSamples>();
    Samples->Size = Desc.dwBufferBytes;
    Samples->Data.reset(new uint8_t[Desc.dwBufferBytes]);
    Samples->Mirror.reset(new uint8_t[Desc.dwBufferBytes]);
    const uint8_t Silence = F.wBitsPerSample == 8 ? 0x80 : 0x00;
    std::memset(Samples->Data.get(), Silence, Desc.dwBufferBytes);
    std::memset(Samples->Mirror.get(), Silence, Desc.dwBufferBytes);

    auto B = std::make_unique<TSecondary>(FCore, F, Desc.dwFlags, Desc.dwBufferBytes);
    B->Samples = std::move(Samples);
    B->BufferItf.Refs.Count = 1;
    std::lock_guard<std::mutex> Guard(FCore->Lock);
    FCore->Buffers.push_back(B.get());
    *Buffer = &B.release()->BufferItf;
    return DS_OK;
  }

  std::shared_ptr<TCore> FCore;
  std::unique_ptr<TSoundBackend> FBackend;  // set by a successful Initialize; main thread only
  uint32_t FRefs = 1;                      // under the core lock
  bool FInitialized = false;               // under the core lock
};

}  // namespace

TObject::TObject() { ++GLiveObjects; }
TObject::~TObject() { --GLiveObjects; }
int LiveObjects() { return GLiveObjects.load(); }

TCore::TCore() : Listener(DefaultListener()) { ++GLiveCores; }
TCore::~TCore() { --GLiveCores; }
int LiveCores() { return GLiveCores.load(); }

void AddZombie(TObject* Object) {
  std::lock_guard<std::mutex> Guard(GZombieLock);
  Object->Zombie = true;
  Object->ZombiePrev = nullptr;
  Object->ZombieNext = GZombies;
  if (GZombies) {
    GZombies->ZombiePrev = Object;
  }
  GZombies = Object;
}

void DestroyObject(TObject* Object) {
  {
    std::lock_guard<std::mutex> Guard(GZombieLock);
    if (Object->Zombie) {
      if (Object->ZombiePrev) {
        Object->ZombiePrev->ZombieNext = Object->ZombieNext;
      } else {
        GZombies = Object->ZombieNext;
      }
      if (Object->ZombieNext) {
        Object->ZombieNext->ZombiePrev = Object->ZombiePrev;
      }
      Object->Zombie = false;
    }
  }
  delete Object;
}

void TCore::Dispose() {
  std::lock_guard<std::mutex> Guard(Lock);
  Disposed = true;
  // Every buffer still listed is referenced (a buffer leaves the list at its last Release).
  for (TSecondary* B : Buffers) {
    B->Lost = true;
    B->Playing = false;
    B->LockHeld = false;
    B->Samples.reset();
    B->Notify.clear();
    B->StopEvents.clear();
    AddZombie(B);
  }
  Buffers.clear();
  if (Primary) {
    Primary->Lost = true;
    AddZombie(Primary);
    Primary = nullptr;
  }
}

// Frees every lost shell. Their interfaces must not be used afterwards.
static void FreeZombies() {
  TObject* List;
  {
    std::lock_guard<std::mutex> Guard(GZombieLock);
    List = GZombies;
    GZombies = nullptr;
    for (TObject* O = List; O; O = O->ZombieNext) {
      O->Zombie = false;
    }
  }
  while (List) {
    TObject* Next = List->ZombieNext;
    delete List;
    List = Next;
  }
}

}  // namespace zds

DSRESULT DirectSoundCreate8(IDirectSound8** Device) {
  if (!Device) {
    return DSERR_INVALIDPARAM;
  }
  *Device = nullptr;
  try {
    *Device = new zds::TDevice();
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
  return DS_OK;
}

namespace {
std::mutex GServiceLock;
bool GStarted = false;
bool GShutDown = false;
}  // namespace

void SoundServiceStartup() {
  std::lock_guard<std::mutex> Guard(GServiceLock);
  if (GStarted) {
    return;
  }
  GStarted = true;
  // SDL itself is started only when a device opens; the hint must be in place before that, or
  // SDL would take over SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

void SoundServiceShutdown() {
  std::lock_guard<std::mutex> Guard(GServiceLock);
  if (GShutDown) {
    return;
  }
  GShutDown = true;
  zds::FreeZombies();
}
