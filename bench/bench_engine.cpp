// Engine speed against the physical limit: libvorbisfile decoding the same data into memory.
// Prints each case's real-time factor and its ratio to the raw decode.
#include "bench/RatioReporter.h"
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

// The usual rate of game music today, which the engine resamples.
const Bytes& Music48() {
  static const Bytes ogg = EncodeOgg(Fixture(48000, 2, kSeconds));
  return ogg;
}

void SetRealTime(benchmark::State& State, double AudioSecondsPerIteration) {
  State.counters["x_realtime"] = benchmark::Counter(
      AudioSecondsPerIteration * static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

// The limit: libvorbisfile straight into memory, no engine, no loops, no volume.
void RawDecode(benchmark::State& State, const Bytes& Ogg, int Rate) {
  std::vector<char> out(static_cast<size_t>(kSeconds * Rate * 4) + 65536);
  for (auto _ : State) {
    TByteReader reader{&Ogg};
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

void BM_RawDecode(benchmark::State& State) { RawDecode(State, Music(), 44100); }
void BM_RawDecode48(benchmark::State& State) { RawDecode(State, Music48(), 48000); }

std::unique_ptr<TOggData> LoadedEngine(const Bytes& Ogg = Music()) {
  auto data = std::make_unique<TOggData>(kRingSize);
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(Ogg.data(), static_cast<int64_t>(Ogg.size()));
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

// 48000 Hz stereo: decoded, looped once (0 → 40 s, back to 10 s, on to the end: 90 s heard),
// resampled to the ring's 44100 Hz.
void BM_Fill48Resampled(benchmark::State& State) {
  auto data = LoadedEngine(Music48());
  data->LoopData[0] = {10.0f, 40.0f, 1};
  int halves = 0;
  for (auto _ : State) {
    data->Stop();
    data->Play(false);
    halves = 0;
    while (data->FillNextHalf() > 0) ++halves;
    benchmark::DoNotOptimize(data->GetCurrentHalf());
  }
  SetRealTime(State, halves * 0.5);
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
BENCHMARK(BM_RawDecode48)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Fill48Resampled)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FFT256)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  LoadVorbisFileDLL(DecoderModulePath());
  Music();  // encode once, outside any timing
  Music48();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Each case against the raw decode of its own stream: the 48000 Hz cases against BM_RawDecode48.
  std::printf("\nreal-time factor and ratio to raw libvorbisfile decoding of the same stream:\n");
  for (const auto& [name, factor] : reporter.Factors) {
    const auto raw = reporter.Factors.find(name.find("48") != std::string::npos ? "BM_RawDecode48" : "BM_RawDecode");
    if (raw == reporter.Factors.end()) continue;
    std::printf("  %-20s %8.0fx real time   %.2f x %s\n", name.c_str(), factor, factor / raw->second,
                raw->first.c_str());
  }
  benchmark::Shutdown();
  FreeVorbisFileDLL();
  return 0;
}
