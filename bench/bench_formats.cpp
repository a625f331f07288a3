// Opening, finding and rendering the same music in each format, each against the codec's own
// library decoding the same file straight into memory: the ratios say whether a format's source
// costs what the Ogg Vorbis path costs. The music is the loop finder's piece (an intro, a body
// played twice, an ending), 44100 Hz stereo (Opus: encoded from it, decoded at 48 kHz).
// Prints each case's time as a multiple of its codec's raw decode, and in milliseconds per minute
// of music.
#include "analysis/LoopFinder.h"
#include "bench/PlayThrough.h"
#include "bench/RatioReporter.h"
#include "bench/RawDecode.h"
#include "decoder/OggWuvorbisLib.h"
#include "engine/Song.h"
#include "tests/analysis/Music.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr double kSeconds = 120.0;

MusicSpec Piece() {
  MusicSpec m;
  m.IntroSeconds = kSeconds / 10;
  m.BodySeconds = kSeconds * 2 / 5;
  m.EndingSeconds = kSeconds / 10;
  return m;
}

struct TBenchFormat {
  const char* Name;
  bool Vorbis;
  TCodec Codec;  // when not Vorbis
};

const TBenchFormat kFormats[] = {{"Vorbis", true, TCodec::Wav16},
                            {"Wav", false, TCodec::Wav16},
                            {"Flac", false, TCodec::Flac},
                            {"Opus", false, TCodec::Opus},
                            {"Mp3", false, TCodec::Mp3}};

struct TMaster {
  std::string Path;
  Bytes File;
  TRawCodec Raw;
  std::shared_ptr<const TSong> Song;
};

TempDir& Dir() {
  static TempDir dir;
  return dir;
}

const TMaster& Master(const TBenchFormat& F) {
  static std::map<std::string, TMaster> masters;
  auto it = masters.find(F.Name);
  if (it != masters.end()) return it->second;
  const MusicSpec m = Piece();
  TMaster master;
  if (F.Vorbis) {
    master.File = MusicOgg(m);
    master.Path = Dir() / "piece.ogg";
    master.Raw = TRawCodec::Vorbis;
  } else {
    CodecFixture spec = Codec(F.Codec, m.Rate, m.Channels, m.Frames());
    spec.Sample = [m](int64_t Frame, int Channel) { return MusicSample(m, Frame, Channel); };
    master.File = EncodeCodec(spec);
    master.Path = Dir() / CodecFixtureName(spec);
    master.Raw = RawCodecOf(F.Codec);
  }
  WriteBytes(master.Path, master.File);
  master.Song = LoadSong(master.Path);
  return masters.emplace(F.Name, std::move(master)).first->second;
}

double Seconds(const TMaster& M) { return static_cast<double>(M.Song->Info.Frames) / M.Song->Info.Rate; }

void SetRealTime(benchmark::State& State, double Seconds) {
  State.counters["x_realtime"] =
      benchmark::Counter(Seconds * static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

void Raw(benchmark::State& State, const TBenchFormat* F) {
  const TMaster& m = Master(*F);
  for (auto _ : State) DecodeRaw(m.Raw, m.File, m.Path);
  SetRealTime(State, Seconds(m));
}

// What opening a file in the window or any command costs: the bytes read, the stream described.
void Open(benchmark::State& State, const TBenchFormat* F) {
  const TMaster& m = Master(*F);
  for (auto _ : State) {
    const auto song = LoadSong(m.Path);
    benchmark::DoNotOptimize(song->Info.Frames);
  }
  SetRealTime(State, Seconds(m));
}

void Find(benchmark::State& State, const TBenchFormat* F) {
  const TMaster& m = Master(*F);
  std::atomic<bool> cancel{false};
  for (auto _ : State) {
    const auto found = FindLoops(*m.Song, {}, {{}, &cancel});
    benchmark::DoNotOptimize(found);
  }
  SetRealTime(State, Seconds(m));
}

// The player's fill through the whole stream once, as render and play drive it.
void Render(benchmark::State& State, const TBenchFormat* F) {
  const TMaster& m = Master(*F);
  PlayThrough(State, *m.Song);
  SetRealTime(State, Seconds(m));
}

const std::pair<const char*, void (*)(benchmark::State&, const TBenchFormat*)> kKinds[] = {
    {"Open", Open}, {"Find", Find}, {"Render", Render}};

}  // namespace

int main(int argc, char** argv) {
  LoadVorbisFileDLL(DecoderModulePath());
  mpg123_init();
  for (const TBenchFormat& f : kFormats) {
    Master(f);  // encode once, outside any timing
    const std::string n = f.Name;
    benchmark::RegisterBenchmark(("BM_Raw" + n).c_str(), Raw, &f)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    // Wall-clock time: the finder runs on threads of its own.
    for (const auto& [kind, run] : kKinds)
      benchmark::RegisterBenchmark(("BM_" + std::string(kind) + n).c_str(), run, &f)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0)
          ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A cheap decode makes the same fixed work a larger multiple: the milliseconds show that work.
  for (const bool multiples : {true, false}) {
    std::printf(multiples ? "\ntime as a multiple of the codec's own library decoding the same file (%.0f s of music):\n"
                          : "\nmilliseconds per minute of music (%.0f s of music):\n",
                kSeconds);
    std::printf("  %-8s %12s %8s %8s %8s\n", "format", "raw decode", "open", "find", "render");
    for (const TBenchFormat& f : kFormats) {
      const auto raw = reporter.Factors.find(std::string("BM_Raw") + f.Name);
      if (raw == reporter.Factors.end()) continue;
      if (multiples) std::printf("  %-8s %10.0fx ", f.Name, raw->second);
      else std::printf("  %-8s %12.1f ", f.Name, 60000 / raw->second);
      for (const auto& [kind, run] : kKinds) {
        const auto it = reporter.Factors.find("BM_" + std::string(kind) + f.Name);
        if (it == reporter.Factors.end()) std::printf(" %8s", "-");
        else std::printf(" %8.2f", multiples ? raw->second / it->second : 60000 / it->second);
      }
      std::printf("\n");
    }
  }
  benchmark::Shutdown();
  FreeVorbisFileDLL();
  return 0;
}
