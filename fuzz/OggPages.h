// Ogg page checksums, for the fuzz targets' mutator.
// A mutated page keeps a valid checksum, so the decoder reads its contents rather than dropping it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint32_t OggChecksum(const uint8_t* Data, size_t Size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (size_t i = 0; i < Size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ Data[i]) & 0xFF];
  return crc;
}

// Rewrites the checksum of every complete page in Data, wherever it starts.
inline void FixOggChecksums(uint8_t* Data, size_t Size) {
  constexpr size_t kHeader = 27;  // up to and including the segment count
  size_t at = 0;
  while (at + kHeader <= Size) {
    if (std::memcmp(Data + at, "OggS", 4) != 0) {
      ++at;
      continue;
    }
    const size_t segments = Data[at + 26];
    size_t length = kHeader + segments;
    if (at + length > Size) break;
    for (size_t k = 0; k < segments; ++k) length += Data[at + kHeader + k];
    if (at + length > Size) {
      ++at;
      continue;
    }
    std::memset(Data + at + 22, 0, 4);
    const uint32_t crc = OggChecksum(Data + at, length);
    for (int k = 0; k < 4; ++k) Data[at + 22 + k] = static_cast<uint8_t>(crc >> (8 * k));
    at += length;
  }
}

// For LLVMFuzzerCustomMutator: libFuzzer's own mutation, then mostly valid checksums (an eighth
// of the inputs keep theirs as mutated, so damaged pages stay covered too).
extern "C" size_t LLVMFuzzerMutate(uint8_t* Data, size_t Size, size_t MaxSize);
inline size_t MutateOggInput(uint8_t* Data, size_t Size, size_t MaxSize, unsigned Seed) {
  Size = LLVMFuzzerMutate(Data, Size, MaxSize);
  if (Seed % 8 != 0) FixOggChecksums(Data, Size);
  return Size;
}
