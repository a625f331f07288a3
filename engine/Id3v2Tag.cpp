// Walking an ID3v2 tag's frame headers in place.
#include "engine/Id3v2Tag.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kHeader = 10;
constexpr uint8_t kUnsynchronised = 0x80, kExtendedHeader = 0x40, kFooter = 0x10;

size_t SyncSafe(const uint8_t* P) {
  size_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 7 | (P[i] & 0x7F);
  return v;
}

size_t BigEndian(const uint8_t* P, int Bytes) {
  size_t v = 0;
  for (int i = 0; i < Bytes; ++i) v = v << 8 | P[i];
  return v;
}

}  // namespace

size_t Id3v2Length(std::span<const uint8_t> Bytes) {
  if (Bytes.size() < kHeader || std::memcmp(Bytes.data(), "ID3", 3) != 0) return 0;
  return kHeader + SyncSafe(Bytes.data() + 6) + ((Bytes[5] & kFooter) ? 10 : 0);
}

std::vector<uint8_t> Id3v2TextFrames(std::span<const uint8_t> Bytes) {
  const size_t length = std::min(Id3v2Length(Bytes), Bytes.size());
  if (length == 0) return {};
  const uint8_t version = Bytes[3], flags = Bytes[5];
  if ((flags & (kUnsynchronised | kExtendedHeader)) || version < 2 || version > 4)
    return {Bytes.begin(), Bytes.begin() + static_cast<long>(length)};
  const size_t body = std::min(length, kHeader + SyncSafe(Bytes.data() + 6));
  const size_t frameHeader = version == 2 ? 6 : 10;
  const char* wanted = version == 2 ? "TXX" : "TXXX";
  const size_t idLength = version == 2 ? 3 : 4;

  std::vector<uint8_t> out(Bytes.begin(), Bytes.begin() + kHeader);
  out[5] = static_cast<uint8_t>(flags & ~kFooter);
  for (size_t at = kHeader; body - at >= frameHeader && at < body;) {
    const uint8_t* f = Bytes.data() + at;
    if (f[0] == 0) break;  // padding
    const size_t size = version == 2 ? BigEndian(f + 3, 3) : version == 3 ? BigEndian(f + 4, 4) : SyncSafe(f + 4);
    if (size > body - at - frameHeader) break;  // a frame past the tag: nothing after it is read
    if (std::memcmp(f, wanted, idLength) == 0) out.insert(out.end(), f, f + frameHeader + size);
    at += frameHeader + size;
  }
  const size_t kept = out.size() - kHeader;
  for (int i = 0; i < 4; ++i) out[6 + static_cast<size_t>(i)] = static_cast<uint8_t>((kept >> (7 * (3 - i))) & 0x7F);
  return out;
}
