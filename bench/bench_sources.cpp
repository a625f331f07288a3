// The other codecs' sources against their own library decoding the same file straight into
// memory: reading through the frame reader (what analysis and cuts do) and playing through the
// player (what render and play do). Prints each case's real-time factor and its ratio to the raw
// decode of its codec.
#include "bench/PlayThrough.h"
#include "bench/RatioReporter.h"
#include "bench/RawDecode.h"
#include "engine/FrameReader.h"
#include "tests/support/CodecFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int64_t kFrames = 44100 * 30;

struct TMaster {
  std::string Path;  // the same bytes on disk, for the raw decoders that read files
  std::shared_ptr<const TSong> Song;
};

TempDir& Dir() {
  static TempDir dir;
  return dir;
}

const TMaster& Master(TCodec Codec) {
  static std::map<TCodec, TMaster> masters;
  auto it = masters.find(Codec);
  if (it != masters.end()) return it->second;
  const CodecFixture spec = ::Codec(Codec, Codec == TCodec::Opus ? 48000 : 44100, 2, kFrames);
  const Bytes bytes = EncodeCodec(spec);
  TMaster m{Dir() / CodecFixtureName(spec), SongFromBytes(bytes, CodecFixtureName(spec))};
  WriteBytes(m.Path, bytes);
  return masters.emplace(Codec, m).first->second;
}

void SetRealTime(benchmark::State& State, double Seconds) {
  State.counters["x_realtime"] =
      benchmark::Counter(Seconds * static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

double Seconds(TCodec Codec) { return static_cast<double>(kFrames) / (Codec == TCodec::Opus ? 48000 : 44100); }

void Raw(benchmark::State& State, TCodec Codec) {
  const TMaster& m = Master(Codec);
  for (auto _ : State) DecodeRaw(RawCodecOf(Codec), *m.Song->File, m.Path);
  SetRealTime(State, Seconds(Codec));
}

void Read(benchmark::State& State, TCodec Codec) {
  const TMaster& m = Master(Codec);
  std::vector<float> pcm(4096 * 2);
  for (auto _ : State) {
    TFrameReader reader(*m.Song);
    while (reader.Read(pcm.data(), 4096) > 0) benchmark::DoNotOptimize(pcm.data());
  }
  SetRealTime(State, Seconds(Codec));
}

void Play(benchmark::State& State, TCodec Codec) {
  const TMaster& m = Master(Codec);
  PlayThrough(State, *m.Song);
  SetRealTime(State, Seconds(Codec));
}

const std::pair<const char*, TCodec> kCodecs[] = {
    {"Wav", TCodec::Wav16}, {"Flac", TCodec::Flac}, {"Opus", TCodec::Opus}, {"Mp3", TCodec::Mp3}};

}  // namespace

int main(int argc, char** argv) {
  mpg123_init();
  for (const auto& [name, codec] : kCodecs) {
    Master(codec);  // encode once, outside any timing
    const std::string n = name;
    benchmark::RegisterBenchmark(("BM_Raw" + n).c_str(), Raw, codec)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark(("BM_Read" + n).c_str(), Read, codec)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark(("BM_Play" + n).c_str(), Play, codec)->Unit(benchmark::kMillisecond)->MinTime(1.0);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nreal-time factor and ratio to the codec's own library decoding the same file:\n");
  for (const auto& [name, codec] : kCodecs) {
    const auto raw = reporter.Factors.find(std::string("BM_Raw") + name);
    if (raw == reporter.Factors.end()) continue;
    for (const char* kind : {"BM_Read", "BM_Play"}) {
      const auto it = reporter.Factors.find(kind + std::string(name));
      if (it == reporter.Factors.end()) continue;
      std::printf("  %-12s %8.0fx real time   %.2f x %s\n", it->first.c_str(), it->second, it->second / raw->second,
                  raw->first.c_str());
    }
  }
  benchmark::Shutdown();
  return 0;
}
