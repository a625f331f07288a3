// Speed of the loop finder on a six-minute 44100 Hz stereo piece (36 s intro, a 144 s body played
// twice, 36 s ending) against raw libvorbisfile decoding of the same data to float. Prints the
// finder's real-time factor and its time as a multiple of the raw decode's (the goal: at most 2).
// Also a 20 s piece whose last granule claims five hours against the same piece as it is: the
// search takes time in proportion to the audio that decodes, not to the claim, 900 times as long
// (the goal: the search's own time plus one decode that counts the frames, about 2 x).
//
// bench_finder --write-piece OUT.ogg --seconds S writes such a piece of S seconds instead (a tenth
// intro, two bodies of two fifths, a tenth ending), for measuring the command's memory.
//
// bench_finder --scaling [MINUTES...] times, in CPU seconds of the whole process (every thread),
// the finder with its defaults (loops up to the whole piece) against a raw decode of the same
// piece at each length (default 3, 12, 48 and 96 minutes), and prints the ratios: a search whose
// cost grew with the square of the length would show a ratio growing with it.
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
#include <vector>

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

// The limit: libvorbisfile decoding every frame of Ogg to float, nothing kept; and the finder with
// its defaults over the same piece.
void RawDecodeOf(benchmark::State& State, const Bytes* Ogg, double Seconds) {
  for (auto _ : State) {
    TByteReader reader{Ogg};
    OggVorbis_File vf;
    ov_open_callbacks(&reader, &vf, nullptr, 0, {ReadFromBytes, nullptr, nullptr, nullptr});
    float** pcm = nullptr;
    int bitstream = 0;
    for (long r; (r = ov_read_float(&vf, &pcm, 4096, &bitstream)) > 0;) benchmark::DoNotOptimize(pcm[0][r - 1]);
    ov_clear(&vf);
  }
  SetRealTime(State, Seconds);
}
void FindLoopsOf(benchmark::State& State, const Bytes* Ogg, double Seconds) {
  std::atomic<bool> cancel{false};
  const TSong song = OggSong(*Ogg);
  for (auto _ : State) benchmark::DoNotOptimize(FindLoops(song, {}, {{}, &cancel}));
  SetRealTime(State, Seconds);
}

void BM_RawDecode(benchmark::State& State) { RawDecodeOf(State, &Music(), kSeconds); }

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

constexpr double kShortSeconds = 20.0;

const Bytes& ShortPiece() {
  static const Bytes ogg = MusicOgg(Piece(kShortSeconds));
  return ogg;
}
const Bytes& ForgedPiece() {
  static const Bytes ogg = WithLastGranule(ShortPiece(), int64_t{5} * 3600 * 44100);
  return ogg;
}

void BM_FindHonestLength(benchmark::State& State) { FindLoopsOf(State, &ShortPiece(), kShortSeconds); }
void BM_FindForgedLength(benchmark::State& State) { FindLoopsOf(State, &ForgedPiece(), kShortSeconds); }

BENCHMARK(BM_RawDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
// Wall-clock time: the work runs on threads of its own.
BENCHMARK(BM_FindLoops)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_FindHonestLength)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_FindForgedLength)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int Scaling(int argc, char** argv) {
  std::vector<int> minutes;
  for (int i = 2; i < argc && argv[i][0] != '-'; ++i) minutes.push_back(std::atoi(argv[i]));
  if (minutes.empty()) minutes = {3, 12, 48, 96};
  std::map<int, Bytes> pieces;
  for (int m : minutes) {
    std::fprintf(stderr, "encoding a %d-minute piece\n", m);
    pieces[m] = MusicOgg(Piece(60.0 * m));
  }
  for (int m : minutes) {
    const double seconds = 60.0 * m;
    const std::string n = std::to_string(m);
    benchmark::RegisterBenchmark(("RawDecode_" + n + "min").c_str(), RawDecodeOf, &pieces[m], seconds)
        ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(m >= 48 ? 1 : 3);
    benchmark::RegisterBenchmark(("FindLoops_" + n + "min").c_str(), FindLoopsOf, &pieces[m], seconds)
        ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(m >= 48 ? 1 : 3);
  }
  int rest = 1;
  benchmark::Initialize(&rest, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nthe finder's CPU time (all threads) against a raw decode's, loops up to the whole piece:\n");
  for (int m : minutes) {
    const auto raw = reporter.Factors.find("RawDecode_" + std::to_string(m) + "min");
    const auto find = reporter.Factors.find("FindLoops_" + std::to_string(m) + "min");
    if (raw != reporter.Factors.end() && find != reporter.Factors.end())
      std::printf("  %3d minutes: %.2f x (goal: at most 1.5 x at 6 minutes, 2 x at 96)\n", m, raw->second / find->second);
  }
  benchmark::Shutdown();
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--scaling") == 0) {
    LoadVorbisFileDLL(DecoderModulePath());
    const int status = Scaling(argc, argv);
    FreeVorbisFileDLL();
    return status;
  }
  if (argc == 5 && std::strcmp(argv[1], "--write-piece") == 0 && std::strcmp(argv[3], "--seconds") == 0) {
    WriteBytes(argv[2], MusicOgg(Piece(std::atof(argv[4]))));
    return 0;
  }
  LoadVorbisFileDLL(DecoderModulePath());
  Music();  // encode once, outside any timing
  ForgedPiece();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto raw = reporter.Factors.find("BM_RawDecode"), find = reporter.Factors.find("BM_FindLoops");
  if (raw != reporter.Factors.end() && find != reporter.Factors.end())
    std::printf("\nloop finder: %.0fx real time; %.2f x the time of raw libvorbisfile decoding (%.0fx real "
                "time) of the same stream (goal: at most 2 x)\n",
                find->second, raw->second / find->second, raw->second);
  const auto honest = reporter.Factors.find("BM_FindHonestLength"), forged = reporter.Factors.find("BM_FindForgedLength");
  if (honest != reporter.Factors.end() && forged != reporter.Factors.end())
    std::printf("a 20 s stream that claims 5 hours: %.2f x the search time of the same stream as it is "
                "(goal: about 2 x, one decode more; the claim is 900 x the audio)\n",
                honest->second / forged->second);
  benchmark::Shutdown();
  FreeVorbisFileDLL();
  return 0;
}
