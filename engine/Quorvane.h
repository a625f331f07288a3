// The Quorvane file format as pure functions over bytes: a 200-byte header holding the loop table,
// then the Ogg data byte for byte.
#pragma once

#include "engine/LoopTable.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

inline constexpr int kQuorvaneHeaderSize = 8 + kLoopEntryCount * 12;  // 200
inline constexpr char kQuorvaneMagic[8] = {'Q', 'U', 'O', 'R', 'V', 'A', 'N', 'E'};

using TQuorvaneHeader = std::array<uint8_t, kQuorvaneHeaderSize>;

// The table of File's Quorvane header; nothing when File does not start with one (fewer than 200
// bytes, or another magic): it is then plain Ogg data.
std::optional<TLoopTable> ReadQuorvaneTable(std::span<const uint8_t> File);
// The header for Table, each value's bits little-endian as stored.
TQuorvaneHeader QuorvaneHeader(const TLoopTable& Table);
// Writes the header for Table followed by Ogg to FileName, whole or not at all (platform/ReplaceFile).
// Raises EError (Unwritable) and leaves any existing file untouched.
void SaveQuorvane(const std::string& FileName, const TLoopTable& Table, std::span<const uint8_t> Ogg);
