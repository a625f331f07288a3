// Test fixtures in the formats other than Ogg Vorbis, synthesised at test time from the fixture
// signal: WAV and FLAC and MP3 through libsndfile (MP3 through its LAME encoder, with the gapless
// header), Ogg Opus through libopusenc; loop metadata as each format carries it.
#pragma once

#include "tests/support/Fixtures.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class TCodec { Wav16, Wav24, WavFloat, Flac, Opus, Mp3 };

struct TSmplLoop {
  uint32_t Start = 0;
  uint32_t End = 0;    // first frame after the loop; the chunk stores End − 1
  uint32_t Count = 0;  // 0 endless
};

struct CodecFixture {
  TCodec Codec = TCodec::Wav16;
  int Rate = 44100;   // Opus: the rate of the signal handed to the encoder (it always decodes at 48 kHz)
  int Channels = 2;
  int64_t Frames = 44100;
  std::vector<std::string> Comments;  // FLAC and Opus: Vorbis comments; MP3: ID3v2 TXXX frames ("NAME=value")
  std::vector<TSmplLoop> Loops;       // WAV: the `smpl` chunk
  std::vector<uint32_t> Cues;         // WAV: the `cue ` chunk, in frames
  std::function<float(int64_t Frame, int Channel)> Sample;  // the signal, when not the fixture's tone
};

inline CodecFixture Codec(TCodec Codec, int Rate, int Channels, int64_t Frames) {
  CodecFixture s;
  s.Codec = Codec;
  s.Rate = Rate;
  s.Channels = Channels;
  s.Frames = Frames;
  return s;
}

// The file's bytes; deterministic for a given spec.
Bytes EncodeCodec(const CodecFixture& S);
// "44100-2-1s.flac" style name, with the codec's extension.
std::string CodecFixtureName(const CodecFixture& S);
const char* CodecName(TCodec Codec);
// An Ogg Opus stream whose pages from the middle on have their granule positions moved on by Ahead
// frames (the checksums made right).
Bytes WithClockAhead(Bytes Opus, int64_t Ahead);
// A FLAC (as EncodeCodec writes it, STREAMINFO first) whose STREAMINFO claims Total samples; 0 names
// no length.
Bytes WithFlacTotal(Bytes Flac, uint64_t Total);
