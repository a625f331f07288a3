// The Quorvane file format: reading a header's loop table, writing header plus Ogg data.
#include "engine/Quorvane.h"

#include "platform/LittleEndian.h"
#include "platform/ReplaceFile.h"

#include <bit>
#include <cstring>

// Converts a loop table to and from a fixed 200-byte header, with reader and writer using the same
// byte offsets, so a change to the layout on one side must be matched on the other.
std::optional<TLoopTable> ReadQuorvaneTable(std::span<const uint8_t> File) {
  if (File.size() < static_cast<size_t>(kQuorvaneHeaderSize)) return std::nullopt;
  if (std::memcmp(File.data(), kQuorvaneMagic, sizeof kQuorvaneMagic) != 0) return std::nullopt;
  TLoopTable table{};
  for (int i = 0; i < kLoopEntryCount; ++i) {
    // Entries follow the 8 magic bytes at 12 bytes each: entry 2 starts at 32, and the last, 15,
    // covers 188 to 199, which the size check above guarantees exist.
    const uint8_t* p = File.data() + 8 + 12 * i;
    table[i].BeginTime = std::bit_cast<float>(GetLE32(p));
    table[i].EndTime = std::bit_cast<float>(GetLE32(p + 4));
    table[i].LoopCount = std::bit_cast<int32_t>(GetLE32(p + 8));
  }
  return table;
}

TQuorvaneHeader QuorvaneHeader(const TLoopTable& Table) {
  TQuorvaneHeader header{};
  std::memcpy(header.data(), kQuorvaneMagic, sizeof kQuorvaneMagic);
  for (int i = 0; i < kLoopEntryCount; ++i) {
    uint8_t* p = header.data() + 8 + 12 * i;
    PutLE32(p, std::bit_cast<uint32_t>(Table[i].BeginTime));
    PutLE32(p + 4, std::bit_cast<uint32_t>(Table[i].EndTime));
    PutLE32(p + 8, std::bit_cast<uint32_t>(Table[i].LoopCount));
  }
  return header;
}

void SaveQuorvane(const std::string& FileName, const TLoopTable& Table, std::span<const uint8_t> Ogg) {
  const TQuorvaneHeader header = QuorvaneHeader(Table);
  // The header goes first because readers look for the audio at byte 200.
  ReplaceFile(FileName, {{header.data(), header.size()}, {Ogg.data(), Ogg.size()}});
}
