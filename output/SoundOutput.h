// The sound output: one engine wired to a streaming wave played on a channel (0 unless asked) of a
// sound device component, and taken down again in order. The window, the command line and the
// seam preview all use it.
#pragma once

#include "engine/OggDataLib.h"
#include "sound/vexa.h"

#include <atomic>
#include <cstdint>
#include <vector>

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
  // No limit: the engine's output plays for as long as the output lives.
  static constexpr int64_t kEndless = -1;

  // Makes the wave (44100 Hz, 16-bit stereo, the engine's ring size), binds Refill, attaches the
  // wave to channel Channel and starts it looping. A second output plays beside the first on
  // another channel (the seam preview uses 1; the window's output has 0).
  // With a Limit of frames, only the engine's first Limit frames of output (counted from the
  // first refill) are played; every refill after them writes silence, so a clip ends exactly on
  // its last frame whatever the halves hold.
  TSoundOutput(TVexa& Vexa, TOggData& Engine, int Channel = 0, int64_t Limit = kEndless);
  // Stops the channel, unbinds Refill and frees the wave, which waits for a refill under way.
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
  int FChannel = 0;
  TVexaWaveData* FWaveData = nullptr;
  std::atomic<int64_t> FRefills{0};
  // With a limit: bytes of the engine's output still to be played (refill only), and the
  // silence written in their place.
  int64_t FLimitBytes = kEndless;
  std::vector<uint8_t> FSilence;
};
