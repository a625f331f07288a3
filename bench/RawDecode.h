// The limit the benchmarks measure against: a codec's own library decoding a whole file to float
// straight into memory, nothing kept.
#pragma once

#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"

#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <opusfile.h>
#include <sndfile.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <string>
#include <vector>

enum class TRawCodec { Vorbis, Sndfile, Opus, Mp3 };

inline TRawCodec RawCodecOf(TCodec Codec) {
  return Codec == TCodec::Opus ? TRawCodec::Opus : Codec == TCodec::Mp3 ? TRawCodec::Mp3 : TRawCodec::Sndfile;
}

// File is Path's bytes; the decoders that read memory take those, the others the file. MP3 needs
// mpg123_init() first.
inline void DecodeRaw(TRawCodec Codec, const Bytes& File, const std::string& Path) {
  std::vector<float> pcm(4096 * 2);
  switch (Codec) {
    case TRawCodec::Vorbis: {
      TByteReader reader{&File};
      OggVorbis_File vf;
      ov_open_callbacks(&reader, &vf, nullptr, 0, {ReadFromBytes, nullptr, nullptr, nullptr});
      float** out = nullptr;
      int bitstream = 0;
      for (long r; (r = ov_read_float(&vf, &out, 4096, &bitstream)) > 0;) benchmark::DoNotOptimize(out[0][r - 1]);
      ov_clear(&vf);
      break;
    }
    case TRawCodec::Opus: {
      OggOpusFile* f = op_open_memory(File.data(), File.size(), nullptr);
      while (op_read_float(f, pcm.data(), static_cast<int>(pcm.size()), nullptr) > 0) benchmark::DoNotOptimize(pcm.data());
      op_free(f);
      break;
    }
    case TRawCodec::Mp3: {
      mpg123_handle* h = mpg123_new(nullptr, nullptr);
      mpg123_param(h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_FORCE_FLOAT | MPG123_QUIET, 0);
      mpg123_open(h, Path.c_str());
      size_t done = 0;
      for (int r = MPG123_OK; r == MPG123_OK || r == MPG123_NEW_FORMAT;
           r = mpg123_read(h, reinterpret_cast<unsigned char*>(pcm.data()), pcm.size() * sizeof(float), &done))
        benchmark::DoNotOptimize(pcm.data());
      mpg123_delete(h);
      break;
    }
    case TRawCodec::Sndfile: {
      SF_INFO info{};
      SNDFILE* f = sf_open(Path.c_str(), SFM_READ, &info);
      while (sf_readf_float(f, pcm.data(), 4096) > 0) benchmark::DoNotOptimize(pcm.data());
      sf_close(f);
      break;
    }
  }
}
