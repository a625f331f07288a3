// The sound output's wiring, refill and teardown.
#include "output/SoundOutput.h"

#include <exception>

TSoundOutput::TSoundOutput(TVexa& Vexa, TOggData& Engine) : FVexa(Vexa), FEngine(Engine) {
  FWaveData = new TVexaWaveData(&FVexa, 44100, 16, true, kRingSize, false);
  try {
    FWaveData->SetOnBufferUpdate(TVexaBufferUpdateEvent::Of<&TSoundOutput::Refill>(this));
    if (TVexaChannel* channel = FVexa.GetChannel(0)) {
      channel->setWaveData(FWaveData);
      channel->Play();
    }
  } catch (...) {
    FWaveData->SetOnBufferUpdate({});
    delete FWaveData;
    throw;
  }
}

TSoundOutput::~TSoundOutput() noexcept(false) {
  // The wave goes whatever stopping raises: the caller frees the engine next.
  std::exception_ptr stopFailed;
  try {
    if (TVexaChannel* channel = FVexa.GetChannel(0)) channel->Stop();
  } catch (...) {
    stopFailed = std::current_exception();
  }
  FWaveData->SetOnBufferUpdate({});
  // A refill that copied the binding out before it was cleared may still run: the wave's
  // destructor waits for it, and it writes through the wave it was handed, never through a
  // pointer this object clears.
  delete FWaveData;
  if (stopFailed && std::uncaught_exceptions() == 0) std::rethrow_exception(stopFailed);
}

void TSoundOutput::Refill(TVexaGenWave* Sender, TVexaChannel*, uint32_t Offset, uint32_t Size) {
  FEngine.FillNextHalf();
  Sender->WriteData(Offset, FEngine.GetCurrentHalf(), Size);
  FRefills.fetch_add(1);  // publishes the refill to whoever reads Refills()
}
