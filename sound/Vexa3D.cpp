// 3D parameters and listener, and the 3D kind of sound buffer TVexaWave3D.
#include "sound/vexa.h"

#include <cstring>

// Keeps the 3D parameter records of channels, 3D waves and the listener, and passes them on to the
// sound interfaces. A record tied to a channel refreshes itself from that channel's FBuffer3D when
// read and writes to it when assigned. One built with a null channel, as in TVexaWave3D, only
// stores values until a channel copies them through Assign.
TVexaParams3D::TVexaParams3D(TVexaChannel* Channel) : FChannel(Channel) {
  std::memset(&FParams, 0, sizeof FParams);
  FParams.dwSize = sizeof(DS3DBUFFER);
  FParams.vPosition = {0, 0, 0};
  FParams.vVelocity = {0, 0, 0};
  FParams.dwInsideConeAngle = 360;
  FParams.dwOutsideConeAngle = 360;
  FParams.vConeOrientation = {0, 0, 1};
  FParams.lConeOutsideVolume = 0;
  // With rolloff 1, the mixer's gain at distance 10 is 5 / (5 + 5) = 0.5; from 100 outwards it
  // stays at 5 / 100 = 0.05.
  FParams.flMinDistance = 5.0f;
  FParams.flMaxDistance = 100.0f;
  FParams.dwMode = DS3DMODE_NORMAL;
}

TVexaParams3D::~TVexaParams3D() = default;

DS3DBUFFER TVexaParams3D::GetParams() {
  if (FChannel && FChannel->FBuffer3D) {
    // Result not looked at; the service leaves the record as it was on failure.
    DS3DBUFFER Current = FParams;
    if (FChannel->FBuffer3D->GetAllParameters(&Current) == 0) FParams = Current;
  }
  return FParams;
}

void TVexaParams3D::Assign(TVexaParams3D& Source) {
  // Stored before the interface is tried, so without a buffer the values are simply kept, and
  // GetParams on the source picks up its live values first.
  FParams = Source.GetParams();
  if (FChannel && FChannel->FBuffer3D)
    CheckResult(FChannel->FBuffer3D->SetAllParameters(&FParams, DS3D_IMMEDIATE),
                "Params3Dに指定されたパラメータが不適切です");
}

TVexaListener::TVexaListener(TVexa* Owner) : FOwner(Owner) {
  std::memset(&FParams, 0, sizeof FParams);
  FParams.dwSize = sizeof(DS3DLISTENER);
  FParams.vPosition = {0, 0, 0};
  FParams.vVelocity = {0, 0, 0};
  FParams.vOrientFront = {0, 0, 1};
  FParams.vOrientTop = {0, 1, 0};
  FParams.flDistanceFactor = 1.0f;
  FParams.flRolloffFactor = 1.0f;
  FParams.flDopplerFactor = 1.0f;
  // Without a listener interface the defaults are only stored.
  if (FOwner->FListener3D)
    CheckResult(FOwner->FListener3D->SetAllParameters(&FParams, DS3D_IMMEDIATE),
                "Listenerに指定されたパラメータが不適切です");
}

TVexaListener::~TVexaListener() = default;

TVexaWave3D::TVexaWave3D(TVexa* Owner, int32_t SampleRate, int32_t BitsPerSample, bool Stereo,
                         uint32_t BufferBytes, bool UseFX, bool Notify)
    : TVexaGenWave(Owner, SampleRate, BitsPerSample, Stereo, BufferBytes, true, UseFX, Notify),
      FParams3D(std::make_unique<TVexaParams3D>(nullptr)) {}

// FParams3D goes first (member), then the base destructor runs.
TVexaWave3D::~TVexaWave3D() noexcept(false) = default;
