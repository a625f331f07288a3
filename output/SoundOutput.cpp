// The sound output's wiring, refill and teardown.
#include "output/SoundOutput.h"

#include <algorithm>
#include <exception>

TSoundOutput::TSoundOutput(TVexa& Vexa, TOggData& Engine, int Channel, int64_t Limit)
    : FVexa(Vexa), FEngine(Engine), FChannel(Channel) {
  if (Limit >= 0) {
    FLimitBytes = Limit * 4;
    FSilence.assign(kRingSize / 2, 0);
  }
  FWaveData = new TVexaWaveData(&FVexa, 44100, 16, true, kRingSize, false);
  try {
    FWaveData->SetOnBufferUpdate(TVexaBufferUpdateEvent::Of<&TSoundOutput::Refill>(this));
    if (TVexaChannel* channel = FVexa.GetChannel(FChannel)) {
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
    // Detached as well as stopped: the channel would otherwise keep the freed wave's address and
    // buffer, and a later wave made at that same address would find the channel already "set".
    if (TVexaChannel* channel = FVexa.GetChannel(FChannel)) {
      channel->Stop();
      channel->setWaveData(nullptr);
    }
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
  if (FLimitBytes == kEndless) {
    Sender->WriteData(Offset, FEngine.GetCurrentHalf(), Size);
  } else {
    const auto played = static_cast<uint32_t>(std::clamp<int64_t>(FLimitBytes, 0, Size));
    FLimitBytes -= played;
    if (played > 0) Sender->WriteData(Offset, FEngine.GetCurrentHalf(), played);
    // Halves are never larger than the ring's half, which the silence covers.
    for (uint32_t done = played; done < Size;) {
      const auto n = static_cast<uint32_t>(std::min<size_t>(Size - done, FSilence.size()));
      Sender->WriteData(Offset + done, FSilence.data(), n);
      done += n;
    }
  }
  FRefills.fetch_add(1);  // publishes the refill to whoever reads Refills()
}
