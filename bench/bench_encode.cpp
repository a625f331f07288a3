// Encoding a master with its loop against a plain encode of the same audio with the codec's own
// library: Ogg Vorbis through libvorbisenc at the master's rate, Ogg Opus through libopusenc (which
// resamples 44100 Hz itself). Prints each real-time factor and the ratio to the plain encode.
#include "bench/RatioReporter.h"
#include "decoder/OggWuvorbisLib.h"
#include "engine/FrameReader.h"
#include "interop/LoopEncode.h"
#include "tests/support/CodecFixtures.h"

#include <benchmark/benchmark.h>
#include <ogg/ogg.h>
#include <opusenc.h>
#include <vorbis/vorbisenc.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int64_t kFrames = 44100 * 30;

struct TMaster {
  std::shared_ptr<const TSong> Song;
  std::vector<float> Pcm;  // interleaved stereo, decoded once
  TLoopTable Table{};
};

const TMaster& Master() {
  static const TMaster m = [] {
    TMaster r;
    const CodecFixture spec = Codec(TCodec::Wav16, 44100, 2, kFrames);
    r.Song = SongFromBytes(EncodeCodec(spec), CodecFixtureName(spec));
    TFrameReader reader(*r.Song);
    r.Pcm = reader.ReadRange(0, kFrames);
    r.Table[0] = {1.0f, 25.0f, -1};
    return r;
  }();
  return m;
}

void SetRealTime(benchmark::State& State) {
  State.counters["x_realtime"] = benchmark::Counter(static_cast<double>(kFrames) / 44100 * static_cast<double>(State.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void PlainVorbis(benchmark::State& State) {
  const TMaster& m = Master();
  for (auto _ : State) {
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, 2, 44100, 0.5f);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1);
    ogg_packet h[3], op;
    ogg_page og;
    vorbis_analysis_headerout(&vd, &vc, &h[0], &h[1], &h[2]);
    for (ogg_packet& p : h) ogg_stream_packetin(&os, &p);
    auto page = [&] { out.insert(out.end(), og.header, og.header + og.header_len), out.insert(out.end(), og.body, og.body + og.body_len); };
    while (ogg_stream_flush(&os, &og)) page();
    for (int64_t at = 0; at <= kFrames; at += 4096) {
      const int n = static_cast<int>(std::min<int64_t>(4096, kFrames - at));
      if (n > 0) {
        float** b = vorbis_analysis_buffer(&vd, n);
        for (int f = 0; f < n; ++f)
          for (int c = 0; c < 2; ++c) b[c][f] = m.Pcm[size_t((at + f) * 2 + c)];
      }
      vorbis_analysis_wrote(&vd, n);
      while (vorbis_analysis_blockout(&vd, &vb) == 1) {
        vorbis_analysis(&vb, nullptr);
        vorbis_bitrate_addblock(&vb);
        while (vorbis_bitrate_flushpacket(&vd, &op)) {
          ogg_stream_packetin(&os, &op);
          while (ogg_stream_pageout(&os, &og)) page();
        }
      }
      if (n <= 0) break;
    }
    while (ogg_stream_flush(&os, &og)) page();
    benchmark::DoNotOptimize(out.data());
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
  }
  SetRealTime(State);
}

int Sink(void* User, const unsigned char* Data, opus_int32 Length) {
  static_cast<std::vector<uint8_t>*>(User)->insert(static_cast<std::vector<uint8_t>*>(User)->end(), Data, Data + Length);
  return 0;
}
int Close(void*) { return 0; }

void PlainOpus(benchmark::State& State) {
  const TMaster& m = Master();
  const OpusEncCallbacks callbacks{Sink, Close};
  for (auto _ : State) {
    std::vector<uint8_t> out;
    OggOpusComments* comments = ope_comments_create();
    int error = 0;
    OggOpusEnc* enc = ope_encoder_create_callbacks(&callbacks, &out, comments, 44100, 2, 0, &error);
    ope_encoder_ctl(enc, OPUS_SET_BITRATE(160000));
    ope_encoder_write_float(enc, m.Pcm.data(), static_cast<int>(kFrames));
    ope_encoder_drain(enc);
    ope_encoder_destroy(enc);
    ope_comments_destroy(comments);
    benchmark::DoNotOptimize(out.data());
  }
  SetRealTime(State);
}

void Encode(benchmark::State& State, TFormat Format) {
  const TMaster& m = Master();
  for (auto _ : State) benchmark::DoNotOptimize(EncodeWithLoop(*m.Song, m.Table, Format, {}, {})->File.data());
  SetRealTime(State);
}

}  // namespace

int main(int argc, char** argv) {
  LoadVorbisFileDLL(DecoderModulePath());  // the Vorbis output is read back once
  Master();  // made once, outside any timing
  benchmark::RegisterBenchmark("BM_PlainVorbis", PlainVorbis)->Unit(benchmark::kMillisecond)->MinTime(2.0);
  benchmark::RegisterBenchmark("BM_EncodeVorbis", Encode, TFormat::Vorbis)->Unit(benchmark::kMillisecond)->MinTime(2.0);
  benchmark::RegisterBenchmark("BM_PlainOpus", PlainOpus)->Unit(benchmark::kMillisecond)->MinTime(2.0);
  benchmark::RegisterBenchmark("BM_EncodeOpus", Encode, TFormat::Opus)->Unit(benchmark::kMillisecond)->MinTime(2.0);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nreal-time factor and ratio to the plain encode (the master's decode and the check of the output included):\n");
  for (const char* codec : {"Vorbis", "Opus"}) {
    const auto plain = reporter.Factors.find(std::string("BM_Plain") + codec);
    const auto ours = reporter.Factors.find(std::string("BM_Encode") + codec);
    if (plain == reporter.Factors.end() || ours == reporter.Factors.end()) continue;
    std::printf("  %-16s %6.0fx real time   %.2f x %s\n", ours->first.c_str(), ours->second, ours->second / plain->second,
                plain->first.c_str());
  }
  benchmark::Shutdown();
  FreeVorbisFileDLL();
  return 0;
}
