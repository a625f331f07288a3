// The player's fill through a whole song, as render and play drive it: what the benchmarks of
// playback time.
#pragma once

#include "engine/OggDataLib.h"

#include <benchmark/benchmark.h>

inline void PlayThrough(benchmark::State& State, const TSong& Song) {
  TOggData data(kRingSize);
  data.LoadSong(Song);
  for (auto _ : State) {
    data.Stop();
    data.Play(false);
    while (data.Playing()) data.FillNextHalf();
    benchmark::DoNotOptimize(data.GetCurrentHalf());
  }
}
