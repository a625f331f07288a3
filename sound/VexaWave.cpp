// Sound buffers: TVexaGenWave and the streaming kind TVexaWaveData.
#include "sound/vexa.h"
#include "sound/VexaInternal.h"

#include <cstring>

using vexa_internal::kBufferDescSize;
using vexa_internal::RunStep;

namespace {

// Gives back one reference when it goes, also when a report raises on the way.
struct TReleaseOnExit {
  IUnknown* Interface;
  ~TReleaseOnExit() {
    if (Interface) Interface->Release();
  }
};

// Events that a still-playing buffer may set after their wave has gone: kept, reachable, for
// the rest of the process (never destroyed, so not even at exit while a device still mixes).
void KeepForever(std::unique_ptr<TEvent> Event) {
  static std::mutex Lock;
  static auto* Kept = new std::vector<std::unique_ptr<TEvent>>;
  std::lock_guard<std::mutex> Guard(Lock);
  Kept->push_back(std::move(Event));
}

}  // namespace

uint32_t TVexaGenWave::CreationFlags(bool Notify, bool UseFX, bool Is3D, bool StickyFocus) {
  uint32_t Flags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
  if (Notify) Flags |= DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2;
  if (UseFX) Flags = DSBCAPS_CTRLFX | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
  if (Is3D) Flags = (Flags | DSBCAPS_CTRL3D) & ~DSBCAPS_CTRLPAN;
  if (StickyFocus) Flags |= DSBCAPS_STICKYFOCUS;
  return Flags;
}

TVexaGenWave::TVexaGenWave(TVexa* Owner, int32_t SampleRate, int32_t BitsPerSample, bool Stereo,
                           uint32_t BufferBytes, bool Is3D, bool UseFX, bool Notify)
    : FBufferBytes(BufferBytes), FOwner(Owner), FNotify(Notify), FUseFX(UseFX) {
  if (!FOwner->FInitialized) return;

  FFormat.wFormatTag = WAVE_FORMAT_PCM;
  FFormat.nChannels = Stereo ? 2 : 1;
  FFormat.nSamplesPerSec = static_cast<uint32_t>(SampleRate);
  FFormat.nBlockAlign = static_cast<uint16_t>((FFormat.nChannels * static_cast<uint32_t>(BitsPerSample)) >> 3);
  FFormat.nAvgBytesPerSec = FFormat.nBlockAlign * static_cast<uint32_t>(SampleRate);
  FFormat.wBitsPerSample = static_cast<uint16_t>(BitsPerSample);
  FFormat.cbSize = 0;

  // A report that raises leaves a half-made wave: give back what it holds, as its destructor
  // would, before the exception leaves the constructor.
  try {
    DSBUFFERDESC Desc{};
    Desc.dwSize = kBufferDescSize;
    Desc.dwFlags = CreationFlags(Notify, UseFX, Is3D, FOwner->FStickyFocus);
    Desc.dwBufferBytes = BufferBytes;
    Desc.dwReserved = 0;
    Desc.lpwfxFormat = &FFormat;

    IDirectSoundBuffer* First = nullptr;
    const DSRESULT Created = FOwner->FDirectSound->CreateSoundBuffer(&Desc, &First, nullptr);
    if (Created != 0) First = nullptr;
    CheckResult(Created, "サウンドバッファの作成に失敗しました");
    if (First) {
      TReleaseOnExit ReleaseFirst{First};
      void* Buffer8 = nullptr;
      const DSRESULT Queried = First->QueryInterface(TIID::DirectSoundBuffer8, &Buffer8);
      if (Queried == 0) FBuffer = static_cast<IDirectSoundBuffer8*>(Buffer8);
      CheckResult(Queried, "サウンドバッファのQueryInterfaceに失敗しました");
    }

    if (FNotify && FBuffer) {
      FHalfBytes = FBufferBytes >> 1;
      FStartEvent = std::make_unique<TEvent>();
      FHalfEvent = std::make_unique<TEvent>();
      FStopEvent = std::make_unique<TEvent>();
      const DSBPOSITIONNOTIFY Positions[3] = {
          {0, FStartEvent.get()},
          {FHalfBytes, FHalfEvent.get()},
          {DSBPN_OFFSETSTOP, FStopEvent.get()},
      };
      void* Notify8 = nullptr;
      const DSRESULT Queried = FBuffer->QueryInterface(TIID::DirectSoundNotify, &Notify8);
      if (Queried == 0) FDSNotify = static_cast<IDirectSoundNotify*>(Notify8);
      CheckResult(Queried, "DirectSoundNotifyオブジェクトの作成に失敗しました");
      if (FDSNotify) CheckResult(FDSNotify->SetNotificationPositions(3, Positions), "NotifyPositionの設定に失敗しました");
      FThread = std::make_unique<TVexaNotifyThread>(this);
    }
  } catch (...) {
    std::exception_ptr Ignored;
    FreeAll(Ignored);
    throw;
  }
}

void TVexaGenWave::FreeAll(std::exception_ptr& First) {
  if (!(FOwner->FInitialized && FBuffer)) return;
  // FBuffer itself stays as it is: the notification thread may still read it until it has ended,
  // and FDSNotify (never given back) keeps the buffer object alive until the device goes.
  RunStep(First, [&] {
    const uint32_t Left = FBuffer->Release();
    if (Left > 0x80000000u) CheckResult(static_cast<DSRESULT>(Left), "二次バッファの解放に失敗しました");
  });
  if (FNotify && FThread) {
    FThread->Terminate();
    FThread->WaitFor();
    FThread.reset();
    // Our addition for this platform: an event must outlive every notification that names it,
    // and the buffer object outlives this wave (FDSNotify). Withdraw the notifications first; a
    // buffer that still plays (its channel was not stopped) refuses that, and then the three
    // events are left allocated rather than freed under the mixer.
    const DSRESULT Withdrawn = FDSNotify ? FDSNotify->SetNotificationPositions(0, nullptr) : DS_OK;
    if (Withdrawn == DS_OK || Withdrawn == DSERR_BUFFERLOST) {
      FStartEvent.reset();
      FHalfEvent.reset();
      FStopEvent.reset();
    } else {
      KeepForever(std::move(FStartEvent));
      KeepForever(std::move(FHalfEvent));
      KeepForever(std::move(FStopEvent));
    }
  }
}

TVexaGenWave::~TVexaGenWave() noexcept(false) {
  const int Unwinding = std::uncaught_exceptions();
  std::exception_ptr First;
  FreeAll(First);
  if (First && Unwinding == 0) std::rethrow_exception(First);
}

TVexaBufferUpdateEvent TVexaGenWave::GetOnBufferUpdate() const {
  std::lock_guard<std::mutex> Guard(FOnBufferUpdateLock);
  return FOnBufferUpdate;
}

void TVexaGenWave::SetOnBufferUpdate(const TVexaBufferUpdateEvent& Value) {
  std::lock_guard<std::mutex> Guard(FOnBufferUpdateLock);
  FOnBufferUpdate = Value;
}

void TVexaGenWave::WriteData(uint32_t Offset, const void* Data, uint32_t Size) {
  if (!FOwner->FInitialized || !FBuffer) return;
  void* Ptr1 = nullptr;
  void* Ptr2 = nullptr;
  uint32_t Bytes1 = 0;
  uint32_t Bytes2 = 0;
  const DSRESULT Locked = FBuffer->Lock(Offset, Size, &Ptr1, &Bytes1, &Ptr2, &Bytes2, 0);
  if (Locked != 0) {
    // Nothing was delivered: nothing to copy, nothing to unlock.
    CheckResult(Locked, "DirectSoundBufferのロックに失敗しました");
    return;
  }
  const auto* Source = static_cast<const uint8_t*>(Data);
  // The copies never read past the Size bytes given, whatever lengths the lock reports.
  const uint32_t First = Bytes1 < Size ? Bytes1 : Size;
  if (First > 0 && Ptr1) std::memcpy(Ptr1, Source, First);
  if (Size > Bytes1 && Bytes2 > 0 && Ptr2) {
    const uint32_t Second = Bytes2 < Size - Bytes1 ? Bytes2 : Size - Bytes1;
    std::memcpy(Ptr2, Source + Bytes1, Second);
  }
  FBuffer->Unlock(Ptr1, Bytes1, Ptr2, Bytes2);
}

TVexaWaveData::TVexaWaveData(TVexa* Owner, int32_t SampleRate, int32_t BitsPerSample, bool Stereo,
                             uint32_t BufferBytes, bool UseFX)
    : TVexaGenWave(Owner, SampleRate, BitsPerSample, Stereo, BufferBytes, false, UseFX, true) {}
