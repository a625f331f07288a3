#include "session/Transport.h"

#include <exception>

TTransport::TTransport(TLoopDocument& Document, void* OwnerWindow)
    : FDocument(Document), FDevice(new TVexa(OwnerWindow)) {
  try {
    FDevice->SetDebugOption(TVexaDebugOption{dsoHaltOnError});
    FDevice->Loaded();
  } catch (...) {
    delete FDevice;
    throw;
  }
}

TTransport::~TTransport() {
  try {
    Close();
  } catch (const std::exception&) {
  }
  try {
    delete FDevice;
  } catch (const std::exception&) {
    // Reported already through the family's own path; nothing is left to show it in.
  }
}

void TTransport::Open() {
  if (FPlayer) return;
  FPlayer = new TOggData(kRingSize);
  FOutput = new TSoundOutput(*FDevice, *FPlayer);
}

void TTransport::Close() {
  // The refill uses the player: the output goes first, and waits for a refill under way.
  TSoundOutput* output = FOutput;
  FOutput = nullptr;
  struct TFreePlayer {
    TOggData*& Player;
    ~TFreePlayer() {
      delete Player;
      Player = nullptr;
    }
  } freePlayer{FPlayer};
  delete output;
}

void TTransport::Follow(unsigned Changes) {
  if (!FPlayer) return;
  if (Changes & kSongChanged) {
    if (FDocument.Song())
      FPlayer->LoadSong(*FDocument.Song());
    else
      FPlayer->Close();
  }
  if (Changes & (kSongChanged | kTableChanged)) FPlayer->TakeLoopTable(FDocument.Table());
}

void TTransport::Play() {
  if (FPlayer) FPlayer->Play(true);
}

void TTransport::Pause() {
  if (FPlayer) FPlayer->Pause();
}

void TTransport::Stop() {
  if (FPlayer) FPlayer->Stop();
}

void TTransport::Silence() {
  if (!FPlayer) return;
  const float position = FPlayer->GetPosition();
  FPlayer->Stop();
  FPlayer->Seek(position);
}

void TTransport::Seek(double Seconds) {
  if (FPlayer) FPlayer->Seek(static_cast<float>(Seconds));
}

float TTransport::Position() const { return FPlayer && FDocument.Loaded() ? FPlayer->GetPosition() : -1; }

bool TTransport::Running() const { return FPlayer && FPlayer->Playing(); }

void TTransport::SelectEntry(int Index) { FDocument.Select(Index); }
