// Engine speed against the physical limit: libvorbisfile decoding the same data into memory.
// Prints each case's real-time factor and its ratio to the raw decode.
#include "decoder/OggWuvorbisLib.h"
#include "dsp/FFTLib.h"
#include "engine/OggDataLib.h"
#include "tests/support/Fixtures.h"

#include <benchmark/benchmark.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>

namespace {

constexpr double kSeconds = 60.0;

const Bytes& Music() {
  static const Bytes ogg = EncodeOgg(Fixture(44100, 2, kSeconds));
  return ogg;
}

void SetRealTime(benchmark::State& State, double AudioSecondsPerIteration) {
  State.counters["x_realtime"] = benchmark::Counter(
      AudioSecondsPerIteration * static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

// The limit: libvorbisfile straight into memory, no engine, no loops, no volume.
void BM_RawDecode(benchmark::State& State) {
  std::vector<char> out(static_cast<size_t>(kSeconds * 176400) + 65536);
  for (auto _ : State) {
    TByteReader reader{&Music()};
    OggVorbis_File vf;
    ov_open_callbacks(&reader, &vf, nullptr, 0, {ReadFromBytes, nullptr, nullptr, nullptr});
    size_t at = 0;
    int bitstream = 0;
    for (long r; (r = ov_read(&vf, out.data() + at, 4096, 0, 2, 1, &bitstream)) > 0;) at += static_cast<size_t>(r);
    ov_clear(&vf);
    benchmark::DoNotOptimize(out.data());
  }
  SetRealTime(State, kSeconds);
}

std::unique_ptr<TOggData> LoadedEngine() {
  auto data = std::make_unique<TOggData>(kRingSize);
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(Music().data(), static_cast<int64_t>(Music().size()));
  stream->SetPosition(0);
  data->LoadFromStream(std::move(stream));
  return data;
}

// The whole stream, half by half, as the sound output asks for it.
void FillWholeStream(benchmark::State& State, TOggData& Data) {
  const int halves = static_cast<int>(kSeconds * 2);
  for (auto _ : State) {
    Data.Stop();
    Data.Play(false);
    for (int i = 0; i < halves; ++i) Data.FillNextHalf();
    benchmark::DoNotOptimize(Data.GetCurrentHalf());
  }
  SetRealTime(State, kSeconds);
}

void BM_FillFlat(benchmark::State& State) {
  auto data = LoadedEngine();
  FillWholeStream(State, *data);
}

void BM_FillEqualizer(benchmark::State& State) {
  auto data = LoadedEngine();
  for (int band = 0; band < kBandCount; ++band) data->SetBandGain(band, band < 40 ? 1.5f : 0.8f);
  FillWholeStream(State, *data);
}

// Every block holds a seam: the entry ends 0.4 s after its begin, inside each half-second block.
void BM_FillLoopJump(benchmark::State& State) {
  auto data = LoadedEngine();
  data->LoopData[0] = {20.0f, 20.4f, -1};
  data->Play(true);
  data->Seek(20.0f);
  for (auto _ : State) {
    data->FillNextHalf();
    benchmark::DoNotOptimize(data->GetCurrentHalf());
  }
  SetRealTime(State, 0.5);
}

void BM_FFT256(benchmark::State& State) {
  TFFT fft(256);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-32768, 32767);
  for (int i = 0; i < 256; ++i) fft.Re[i] = dist(rng), fft.Im[i] = dist(rng);
  for (auto _ : State) {
    fft.FFT();
    fft.IFFT();
    benchmark::DoNotOptimize(fft.Re.data());
  }
}

BENCHMARK(BM_RawDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FillFlat)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FillEqualizer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FillLoopJump)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_FFT256)->Unit(benchmark::kMicrosecond);

// Collects the real-time factors so that the ratios can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  // With --benchmark_repetitions the medians are kept, otherwise the single runs.
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const auto& run : Runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      auto it = run.counters.find("x_realtime");
      if (it != run.counters.end()) Factors[run.run_name.function_name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(Runs);
  }
  std::map<std::string, double> Factors;
};

}  // namespace

int main(int argc, char** argv) {
  LoadVorbisFileDLL(DecoderModulePath());
  Music();  // encode once, outside any timing
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto raw = reporter.Factors.find("BM_RawDecode");
  if (raw != reporter.Factors.end()) {
    std::printf("\nreal-time factor and ratio to raw libvorbisfile decoding (%.0fx real time):\n", raw->second);
    for (const auto& [name, factor] : reporter.Factors)
      std::printf("  %-18s %8.0fx real time   %.2f x raw decode\n", name.c_str(), factor, factor / raw->second);
  }
  benchmark::Shutdown();
  FreeVorbisFileDLL();
  return 0;
}
