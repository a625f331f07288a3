// Speed of the seam tools on a three-minute 44100 Hz stereo stream: the overview (one decode of the
// whole stream) against the raw float decode of the same data, and the per-seam work that the
// inspector repeats on every edit (score, Snap, Match ±20 ms).
#include "analysis/Overview.h"
#include "analysis/SeamFix.h"
#include "analysis/SeamScore.h"
#include "decoder/OggWuvorbisLib.h"
#include "tests/support/Fixtures.h"
#include "tests/support/OggSong.h"
#include "tests/analysis/Phrase.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double kSeconds = 180.0;

const Bytes& Music() {
  static const Bytes ogg = EncodeOgg(Fixture(44100, 2, kSeconds));
  return ogg;
}

const TSong& MusicSong() {
  static const TSong song = OggSong(Music());
  return song;
}

void SetRealTime(benchmark::State& State, double AudioSecondsPerIteration) {
  State.counters["x_realtime"] = benchmark::Counter(
      AudioSecondsPerIteration * static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

// The limit: the same reader decoding every frame, nothing kept.
void BM_FloatDecode(benchmark::State& State) {
  std::vector<float> block(65536 * 2);
  for (auto _ : State) {
    TFrameReader reader(Music());
    while (reader.Read(block.data(), 65536) > 0) benchmark::DoNotOptimize(block.data());
  }
  SetRealTime(State, kSeconds);
}

void BM_Overview(benchmark::State& State) {
  std::atomic<bool> cancel{false};
  for (auto _ : State) benchmark::DoNotOptimize(ComputeOverview(MusicSong(), {[](double) {}, &cancel}));
  SetRealTime(State, kSeconds);
}

// One repaint of a 1920-pixel overview of the whole stream.
void BM_OverviewColumns(benchmark::State& State) {
  std::atomic<bool> cancel{false};
  const TOverview overview = *ComputeOverview(MusicSong(), {{}, &cancel});
  for (auto _ : State) benchmark::DoNotOptimize(overview.Columns(0, overview.Frames(), 1920));
}

const int64_t kB = 44100 * 40 + 123, kE = 44100 * 150 + 4567;

void BM_SeamScore(benchmark::State& State) {
  TFrameReader reader(Music());
  for (auto _ : State) benchmark::DoNotOptimize(ScoreSeam(reader, {kB, kE}));
}

// A seam that lands where the music goes (a phrase repeating every second, B and E whole seconds
// apart): the two passes are compared further on as well.
void BM_SeamScoreInStep(benchmark::State& State) {
  static const Bytes phrase = PhraseOgg(44100, 2, 12.0);
  TFrameReader reader(phrase);
  for (auto _ : State) benchmark::DoNotOptimize(ScoreSeam(reader, {44100 * 3 + 123, 44100 * 9 + 123}));
}

// A seam at the stream's end (a tail loop): nothing to compare with, so the music's own
// roughness and its earlier passes judge it.
void BM_SeamScoreAtTheEnd(benchmark::State& State) {
  TFrameReader reader(Music());
  for (auto _ : State) benchmark::DoNotOptimize(ScoreSeam(reader, {kB, reader.Frames()}));
}

void BM_Snap(benchmark::State& State) {
  TFrameReader reader(Music());
  for (auto _ : State) benchmark::DoNotOptimize(SnapToZeroCrossings(reader, {kB, kE}));
}

void BM_Match(benchmark::State& State) {
  TFrameReader reader(Music());
  for (auto _ : State) benchmark::DoNotOptimize(MatchJumpFrame(reader, {kB, kE}, kMatchRangeMs));
}

BENCHMARK(BM_FloatDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Overview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewColumns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeamScore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeamScoreInStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeamScoreAtTheEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Match)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  LoadVorbisFileDLL(DecoderModulePath());
  Music();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FreeVorbisFileDLL();
  return 0;
}
