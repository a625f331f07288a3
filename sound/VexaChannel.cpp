// Channels: a playback slot playing a duplicate of a wave or the wave's own buffer.
#include "sound/vexa.h"

namespace {

// Binds waves to playback slots. setWaveData gives back the old interfaces, then either shares the
// wave's own buffer, when FNotify or FUseFX is set, or duplicates it to get a separate cursor over
// the same samples; for a 3D wave it also fetches the 3D interface and copies the parameters. Play
// and Stop act on the resulting buffer and do nothing without one. TReleaseOnExit gives back the
// duplicate's first reference on every way out, exceptions included.
struct TReleaseOnExit {
  IUnknown* Interface;
  ~TReleaseOnExit() {
    if (Interface) Interface->Release();
  }
};

}  // namespace

TVexaChannel::TVexaChannel(TVexa* Owner) : FOwner(Owner), FParams3D(std::make_unique<TVexaParams3D>(this)) {}

TVexaChannel::~TVexaChannel() {
  // Results not looked at.
  ReleaseBuffers();
}

void TVexaChannel::ReleaseBuffers() {
  if (FBuffer3D) {
    FBuffer3D->Release();
    FBuffer3D = nullptr;
  }
  if (FBuffer) {
    FBuffer->Release();
    FBuffer = nullptr;
  }
}

void TVexaChannel::setWaveData(TVexaGenWave* Wave) {
  if (!FOwner->FInitialized) return;
  if (!FShared) {
    ReleaseBuffers();
  } else {
    if (Wave == FWave) return;
    // Releasing alone would not silence a shared buffer, because the wave still holds it.
    Stop();
    // Our choice: the channel's references to the old shared buffer go
    // back here, so nothing leaks and a detached channel plays nothing.
    ReleaseBuffers();
    FShared = false;
  }
  if (!Wave) {
    FWave = nullptr;
    FIs3D = false;
    return;
  }

  if (Wave->FNotify || Wave->FUseFX) {
    if (Wave->FBuffer) {
      FBuffer = Wave->FBuffer;
      FBuffer->AddRef();
    }
    Wave->FChannel = this;
  } else if (Wave->FBuffer) {
    IDirectSoundBuffer* Duplicate = nullptr;
    const DSRESULT Duplicated = FOwner->FDirectSound->DuplicateSoundBuffer(Wave->FBuffer, &Duplicate);
    if (Duplicated != 0) Duplicate = nullptr;
    TReleaseOnExit ReleaseDuplicate{Duplicate};
    CheckResult(Duplicated, "setWaveData サウンドバッファの複製に失敗しました");
    if (Duplicate) {
      void* Buffer8 = nullptr;
      const DSRESULT Queried = Duplicate->QueryInterface(TIID::DirectSoundBuffer8, &Buffer8);
      // The query adds a second reference; the guard drops the first, leaving the one FBuffer
      // owns.
      if (Queried == 0) FBuffer = static_cast<IDirectSoundBuffer8*>(Buffer8);
      CheckResult(Queried, "setWaveData QueryInterfaceに失敗しました");
    }
  }
  FShared = Wave->FNotify;

  if (auto* Wave3D = dynamic_cast<TVexaWave3D*>(Wave)) {
    FIs3D = true;
    if (FBuffer) {
      void* Buffer3D = nullptr;
      const DSRESULT Queried = FBuffer->QueryInterface(TIID::DirectSound3DBuffer8, &Buffer3D);
      if (Queried == 0) FBuffer3D = static_cast<IDirectSound3DBuffer8*>(Buffer3D);
      CheckResult(Queried, "setWaveData 3Dサウンドバッファの作成に失敗しました");
    }
    // Comes after the query because Assign writes to FBuffer3D only if it is already set.
    SetParams3D(*Wave3D->FParams3D);
  } else {
    FIs3D = false;
  }
  FWave = Wave;
}

void TVexaChannel::Play() {
  if (!FBuffer) return;
  // Stop keeps the position, so without this rewind a replay would resume midway.
  FBuffer->SetCurrentPosition(0);
  FBuffer->Play(0, 0, DSBPLAY_LOOPING);
}

void TVexaChannel::Stop() {
  if (FBuffer) FBuffer->Stop();
}

void TVexaChannel::SetParams3D(TVexaParams3D& Params) { FParams3D->Assign(Params); }
