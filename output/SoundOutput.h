// The sound output: one engine wired to a streaming wave played on channel 0 of a sound device
// component, and taken down again in order. The window and the command line both use it.
#pragma once

#include "engine/OggDataLib.h"
#include "sound/vexa.h"

#include <atomic>
#include <cstdint>

// Threads and ownership:
// - Construct and destroy on one thread (the window's, or the command line's main thread).
// - Refill runs on the wave's notification thread, one call at a time. It takes no lock of its
//   own and never waits for the owning thread, since the destructor waits for it.
// - The device component and the engine must outlive this object. The destructor returns only
//   when no refill runs any more, so the engine may be freed right after it.
// - Without a usable device the wave has no buffer and no thread: nothing is ever refilled and
//   the channel calls do nothing.
class TSoundOutput {
public:
  // Makes the wave (44100 Hz, 16-bit stereo, the engine's ring size), binds Refill, attaches the
  // wave to channel 0 and starts it looping.
  TSoundOutput(TVexa& Vexa, TOggData& Engine);
  // Stops channel 0, unbinds Refill and frees the wave, which waits for a refill under way.
  // May raise what freeing the wave raises (the device's error options).
  ~TSoundOutput() noexcept(false);
  TSoundOutput(const TSoundOutput&) = delete;
  TSoundOutput& operator=(const TSoundOutput&) = delete;

  TVexaWaveData* WaveData() const { return FWaveData; }
  // Refills completed so far; any thread. Reading a count orders the reader after those refills.
  int64_t Refills() const { return FRefills.load(); }

  // The engine fills its next half, which is copied into the half of Sender just played (Offset,
  // Size). Both alternate from the second half on, so they stay in step. Called on the
  // notification thread only. Must never free Sender or anything it refills from: freeing the
  // wave waits for this call to return.
  void Refill(TVexaGenWave* Sender, TVexaChannel* Channel, uint32_t Offset, uint32_t Size);

private:
  TVexa& FVexa;
  TOggData& FEngine;
  TVexaWaveData* FWaveData = nullptr;
  std::atomic<int64_t> FRefills{0};
};
