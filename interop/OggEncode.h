// Decoded audio encoded anew into Ogg Vorbis (libvorbisenc) or Ogg Opus (libopusenc, at 48 kHz
// through libsoxr), in memory, with the comments given. Frame n of the input is frame n of the
// Vorbis output, and frame round(n × 48000 / rate) of the Opus output after its pre-skip.
#pragma once

#include "platform/JobControl.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TFrameReader;

struct TOggEncodeSpec {
  double Quality = 0.5;               // 0 … 1
  std::vector<std::string> Comments;  // "NAME=value", in order
  // Opus: the frame (48 kHz, after the pre-skip) on which an audio packet is to end, for a loop's
  // end that readers check once per packet. The pre-skip grows by up to one packet to put it there.
  std::optional<int64_t> OpusPacketEndAt;
};

inline constexpr int kOpusRate = 48000;

// Frame Frame of a stream at Rate, at 48 kHz: round(Frame × 48000 / Rate), exact in integers.
int64_t OpusFrameFor(int64_t Frame, int64_t Rate);
// The Opus bit rate for Quality: 32 + 96 × Quality kbit/s per channel.
int32_t OpusBitrateFor(double Quality, int Channels);

// Reader from its frame 0 to its end, encoded; progress goes from 0 to Share through Control.
// Nothing when cancelled. Throws EError (BadValue) when the encoder refuses the format, and
// whatever the reader throws.
std::optional<std::vector<uint8_t>> EncodeVorbis(TFrameReader& Reader, const TOggEncodeSpec& Spec,
                                                 const TJobControl& Control, double Share = 1);
std::optional<std::vector<uint8_t>> EncodeOpus(TFrameReader& Reader, const TOggEncodeSpec& Spec,
                                               const TJobControl& Control, double Share = 1);
