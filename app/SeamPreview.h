// "Play the seam": a loop entry's seam played on its own — from a little before its end, through
// the jump, to a little after its begin — then silence, or again until stopped.
#pragma once

#include "engine/OggDataLib.h"
#include "output/SoundOutput.h"
#include "sound/vexa.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

// Wiring: an engine of its own, loaded from a copy of the stream's Ogg bytes, whose table holds
// only this entry with a count of 1, played by a TSoundOutput (the wiring PLAY uses) on channel 1
// of the same device, with a frame limit so that the clip ends on its last frame. The window's
// engine, its table, position and edit history are never touched, so nothing needs restoring and
// an edit made meanwhile cannot be lost; the caller silences the window's own playback.
//
// Threads: Start, Stop, Poll and the destructor on the window's thread. The output's refill runs
// on its notification thread and uses only this object's engine; Stop frees the output (waiting
// for a refill under way) before the engine. The device must outlive this object.
class TSeamPreview {
public:
  static constexpr int kChannel = 1;

  // The frames one pass plays, at the stream's rate.
  struct TClip {
    int64_t Start = 0;    // the first frame played, before the jump
    int64_t Jump = 0;     // E: the first frame not played before the jump
    int64_t Landing = 0;  // B: the first frame after the jump
    int64_t End = 0;      // the first frame not played after it (B + M, or the stream's end)
    int64_t OutputFrames = 0;  // what the output plays, at 44100 Hz
  };

  explicit TSeamPreview(TVexa& Vexa);
  ~TSeamPreview();
  TSeamPreview(const TSeamPreview&) = delete;
  TSeamPreview& operator=(const TSeamPreview&) = delete;

  // Plays Entry's seam from Before seconds ahead of its end to After seconds past its begin, once
  // or (Repeat) again and again; replaces a preview under way. The preview plays Song's bytes
  // (shared, not copied). Throws std::invalid_argument when the entry's seam is not within the stream, and
  // what loading raises.
  TClip Start(const TSong& Song, const TLoopEntry& Entry, double Before, double After, bool Repeat);
  void Stop();
  bool Playing() const { return FOutput != nullptr; }
  bool Repeating() const { return Playing() && FRepeat; }
  // On a timer: ends the pass once all of it has been heard, then starts the next when repeating.
  // A device that takes nothing for two seconds (none, or gone) ends the preview.
  void Poll();

  const TClip& Clip() const { return FClip; }
  // The output while playing; for tests.
  const TSoundOutput* Output() const { return FOutput.get(); }

private:
  void StartPass();

  TVexa& FVexa;
  std::unique_ptr<TOggData> FEngine;
  std::unique_ptr<TSoundOutput> FOutput;
  TLoopEntry FEntry{};
  float FStartTime = 0;
  TClip FClip;
  int64_t FHalves = 0;  // refills that carry the clip
  bool FRepeat = false;
  int64_t FSeenRefills = 0;
  std::chrono::steady_clock::time_point FSeenAt;
};
