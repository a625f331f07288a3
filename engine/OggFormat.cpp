// The Quorvane file format: recognising the header on load, writing header plus Ogg data on save.
#include "engine/OggDataLib.h"

#include "platform/ReplaceFile.h"

#include <bit>
#include <cstring>

namespace {

uint32_t GetLE32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

bool TOggData::ReadHeader(TMemoryStream* Stream) {
  if (!Stream) return false;
  if (Stream->Size() < kQuorvaneHeaderSize) return false;
  const int64_t start = Stream->Position();
  char magic[9] = {};
  Stream->Read(magic, 8);
  Stream->SetPosition(start);
  if (std::memcmp(magic, kQuorvaneMagic, 8) != 0) return false;
  // A stream positioned so that fewer than 200 bytes follow is taken as plain Ogg data.
  if (Stream->Size() - start < kQuorvaneHeaderSize) return false;

  unsigned char header[kQuorvaneHeaderSize];
  Stream->Read(header, kQuorvaneHeaderSize);
  for (int i = 0; i < kLoopEntryCount; ++i) {
    const unsigned char* p = header + 8 + 12 * i;
    LoopData[i].BeginTime = std::bit_cast<float>(GetLE32(p));
    LoopData[i].EndTime = std::bit_cast<float>(GetLE32(p + 4));
    LoopData[i].LoopCount = std::bit_cast<int32_t>(GetLE32(p + 8));
  }
  return true;
}

std::span<const uint8_t> TOggData::OggBytes() const {
  if (!FSource) return {};
  return {FSource->Memory(), static_cast<size_t>(FSource->Size())};
}

bool TOggData::SaveToFile(const std::string& FileName) {
  if (!FSource) return false;

  unsigned char header[kQuorvaneHeaderSize];
  std::memcpy(header, kQuorvaneMagic, 8);
  for (int i = 0; i < kLoopEntryCount; ++i) {
    unsigned char* p = header + 8 + 12 * i;
    PutLE32(p, std::bit_cast<uint32_t>(LoopData[i].BeginTime));
    PutLE32(p + 4, std::bit_cast<uint32_t>(LoopData[i].EndTime));
    PutLE32(p + 8, std::bit_cast<uint32_t>(LoopData[i].LoopCount));
  }

  // The source bytes are read straight from memory: the decoder may be moving the stream's
  // position on the fill thread, but never changes its bytes.
  // FSource holds the Ogg data alone (the loaded file from FDataOffset on).
  ReplaceFile(FileName, {{header, sizeof header},
                         {FSource->Memory(), static_cast<size_t>(FSource->Size())}});
  return true;
}
