// The device component TVexa: device, primary buffer, listener and channel table.
#include "sound/vexa.h"
#include "sound/VexaInternal.h"

#include <cstdio>
#include <cstdlib>

using vexa_internal::kBufferDescSize;
using vexa_internal::RunStep;

// Opens the sound device with its primary buffer, an optional 3D listener and a table of channels,
// and tears them all down again. The constructor opens nothing; Loaded reapplies the debug option
// and calls InitDevice, which reads the channel count and FUse3D as they stand at that moment.
// Channels accept wave data only while FInitialized is true. The destructor works through FreeAll,
// which releases the device after the objects made from it and keeps the first exception until the
// remaining steps have run.
TVexa::TVexa(void* OwnerWindow) : FOwnerWindow(OwnerWindow) {
  VexaModuleStartup();
  FChannelCount = 8;
  FStickyFocus = true;
  FUse3D = false;
  SetDebugOption({dsoHaltOnError});
}

void TVexa::SetDebugOption(TVexaDebugOption Value) {
  FDebugOption = Value;
  VexaDebugMessage = Value.Contains(dsoDebugMessage);
  VexaExceptOnError = Value.Contains(dsoExceptOnError);
  VexaHaltOnError = Value.Contains(dsoHaltOnError);
}

void TVexa::Loaded() {
  SetDebugOption(FDebugOption);
  InitDevice();
}

bool TVexa::InitDevice() {
  // A fresh channel table.
  FChannels.clear();
  FChannels.reserve(FChannelCount);
  for (uint32_t I = 0; I < FChannelCount; ++I) FChannels.push_back(std::make_unique<TVexaChannel>(this));

  // Stays false on both early returns below, so the channels just built exist but ignore
  // setWaveData.
  FInitialized = false;
  IDirectSound8* Device = nullptr;
  if (DirectSoundCreate8(&Device) != 0) return false;
  FDirectSound = Device;
  // A device that will not open is not reported; FDirectSound stays held until the destructor.
  if (FDirectSound->Initialize(nullptr) != 0) return false;
  FInitialized = true;

  CheckResult(FDirectSound->SetCooperativeLevel(FOwnerWindow, DSSCL_PRIORITY),
              "DirectSoundの協調レベルの設定に失敗しました");

  DSBUFFERDESC Desc{};
  Desc.dwSize = kBufferDescSize;
  Desc.dwFlags = FUse3D ? DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D : DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* Primary = nullptr;
  const DSRESULT Created = FDirectSound->CreateSoundBuffer(&Desc, &Primary, nullptr);
  // Stored before the check, so FreeAll can still release the buffer if the check raises.
  if (Created == 0) FPrimaryBuffer = Primary;
  CheckResult(Created, "一次バッファの作成に失敗しました");

  if (FUse3D) {
    if (FPrimaryBuffer) {
      void* Listener = nullptr;
      const DSRESULT Queried = FPrimaryBuffer->QueryInterface(TIID::DirectSound3DListener, &Listener);
      if (Queried == 0) FListener3D = static_cast<IDirectSound3DListener*>(Listener);
      CheckResult(Queried, "DirectSound3D Listenerの作成に失敗しました");
    }
    FListener.reset();
    // Must follow the query above: the listener's constructor sends its defaults through
    // FListener3D.
    FListener = std::make_unique<TVexaListener>(this);
  }
  return true;
}

TVexaChannel* TVexa::GetChannel(int32_t Index) {
  // With a count of 8, indexes 0 to 7 pass, while -1 and 8 fall through to the error message.
  if (Index >= 0 && static_cast<int64_t>(Index) < static_cast<int64_t>(FChannelCount)) {
    // Never loaded, or ChannelCount changed after loading: no channel to give.
    if (static_cast<size_t>(Index) >= FChannels.size()) return nullptr;
    return FChannels[static_cast<size_t>(Index)].get();
  }
  char Msg[256];
  std::snprintf(Msg, sizeof Msg, "チャンネル番号%dは無効です、%d～%dの範囲で指定してください",
                static_cast<int>(Index), 0, static_cast<int>(static_cast<int64_t>(FChannelCount) - 1));
  DebugLog(Msg);
  if (VexaHaltOnError) VexaHalt(Msg);
  return nullptr;
}

void TVexa::FreeAll(std::exception_ptr& First) {
  if (!FChannels.empty()) {
    for (uint32_t I = 0; I < FChannelCount; ++I) {
      RunStep(First, [&] {
        // If the count was raised from 8 to 10 after loading, GetChannel gives null for 8 and 9,
        // which keeps FChannels from being indexed past its end.
        if (GetChannel(static_cast<int32_t>(I))) FChannels[I].reset();
      });
    }
  }
  FListener.reset();
  if (FListener3D) {
    IDirectSound3DListener* Listener = FListener3D;
    // Cleared before the release, so a check that raises leaves no pointer to a reference already
    // given back.
    FListener3D = nullptr;
    RunStep(First, [&] {
      CheckResult(static_cast<DSRESULT>(Listener->Release()), "DirectSound3D Listnerの解放に失敗しました");
    });
  }
  if (FPrimaryBuffer) {
    IDirectSoundBuffer* Primary = FPrimaryBuffer;
    FPrimaryBuffer = nullptr;
    RunStep(First, [&] { CheckResult(static_cast<DSRESULT>(Primary->Release()), "一次バッファの解放に失敗しました"); });
  }
  if (FDirectSound) {
    IDirectSound8* Device = FDirectSound;
    FDirectSound = nullptr;
    RunStep(First, [&] { CheckResult(static_cast<DSRESULT>(Device->Release()), "DirectSoundの解放に失敗しました"); });
  }
  FChannels.clear();
}

TVexa::~TVexa() noexcept(false) {
  const int Unwinding = std::uncaught_exceptions();
  std::exception_ptr First;
  FreeAll(First);
  // Throwing while another exception unwinds the stack would end the process, so in that case
  // First is dropped.
  if (First && Unwinding == 0) std::rethrow_exception(First);
}
