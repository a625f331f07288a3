// A FLAC's length checked against its frames: the STREAMINFO sample count is only a claim.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// The STREAMINFO sample count of Flac (the bytes of a FLAC file, an ID3v2 tag allowed before it).
struct TFlacCount {
  int64_t At = -1;    // where its 36 bits lie (the low 4 bits of this byte and the 4 after it); -1: no STREAMINFO first
  int64_t Total = 0;  // what it says; 0 names no length
};
TFlacCount FlacCountOf(std::span<const uint8_t> Flac);

// The 36-bit count Total written into the 5 bytes at Field, the 4 bits above it kept. Total must
// be below 2^36.
void PutFlacCount(uint8_t* Field, int64_t Total);
inline constexpr int64_t kFlacCountLimit = int64_t{1} << 36;

// Where a straight decode of Flac ends, whatever its STREAMINFO claims: the sample after the last
// frame that libFLAC decodes before the end of the data. Only the last frames are decoded: the
// decoder is set at a byte near the end, finds the next frame there by its header, and decodes on
// to the end (further back while nothing decodes there), so the cost does not grow with the
// file's length. Nothing when the data has no STREAMINFO first, or no frame decodes at all.
std::optional<int64_t> FlacDecodedEnd(std::span<const uint8_t> Flac);
