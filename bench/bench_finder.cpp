// Speed of the loop finder on a six-minute 44100 Hz stereo piece (36 s intro, a 144 s body played
// twice, 36 s ending) against raw libvorbisfile decoding of the same data to float. Prints the
// finder's real-time factor and its time as a multiple of the raw decode's (the goal: at most 2).
//
// bench_finder --write-piece OUT.ogg --seconds S writes such a piece of S seconds instead (a tenth
// intro, two bodies of two fifths, a tenth ending), for measuring the command's memory.
#include "analysis/LoopFinder.h"
#include "bench/RatioReporter.h"
#include "decoder/OggWuvorbisLib.h"
#include "tests/analysis/Music.h"
#include "tests/support/OggSong.h"

#include <benchmark/benchmark.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

MusicSpec Piece(double Seconds) {
  MusicSpec m;
  m.IntroSeconds = Seconds / 10;
  m.BodySeconds = Seconds * 2 / 5;
  m.EndingSeconds = Seconds / 10;
  return m;
}

constexpr double kSeconds = 360.0;

const Bytes& Music() {
  static const Bytes ogg = MusicOgg(Piece(kSeconds));
  return ogg;
}

void SetRealTime(benchmark::State& State, double AudioSecondsPerIteration) {
  State.counters["x_realtime"] = benchmark::Counter(
      AudioSecondsPerIteration * static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

// The limit: libvorbisfile decoding every frame to float, nothing kept.
void BM_RawDecode(benchmark::State& State) {
  for (auto _ : State) {
    TByteReader reader{&Music()};
    OggVorbis_File vf;
    ov_open_callbacks(&reader, &vf, nullptr, 0, {ReadFromBytes, nullptr, nullptr, nullptr});
    float** pcm = nullptr;
    int bitstream = 0;
    for (long r; (r = ov_read_float(&vf, &pcm, 4096, &bitstream)) > 0;) benchmark::DoNotOptimize(pcm[0][r - 1]);
    ov_clear(&vf);
  }
  SetRealTime(State, kSeconds);
}

// The whole search with its defaults, the threads it picks included.
void BM_FindLoops(benchmark::State& State) {
  const MusicSpec m = Piece(kSeconds);
  std::atomic<bool> cancel{false};
  int64_t length = 0;
  const TSong song = OggSong(Music());
  for (auto _ : State) {
    const auto found = FindLoops(song, {}, {{}, &cancel});
    length = found && !found->empty() ? found->front().LengthFrames() : -1;
  }
  SetRealTime(State, kSeconds);
  State.counters["body_error_ms"] = double(length - m.BodyFrames()) * 1000.0 / m.Rate;
}

BENCHMARK(BM_RawDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
// Wall-clock time: the work runs on threads of its own.
BENCHMARK(BM_FindLoops)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--write-piece") == 0 && std::strcmp(argv[3], "--seconds") == 0) {
    WriteBytes(argv[2], MusicOgg(Piece(std::atof(argv[4]))));
    return 0;
  }
  LoadVorbisFileDLL(DecoderModulePath());
  Music();  // encode once, outside any timing
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto raw = reporter.Factors.find("BM_RawDecode"), find = reporter.Factors.find("BM_FindLoops");
  if (raw != reporter.Factors.end() && find != reporter.Factors.end())
    std::printf("\nloop finder: %.0fx real time; %.2f x the time of raw libvorbisfile decoding (%.0fx real "
                "time) of the same stream (goal: at most 2 x)\n",
                find->second, raw->second / find->second, raw->second);
  benchmark::Shutdown();
  FreeVorbisFileDLL();
  return 0;
}
