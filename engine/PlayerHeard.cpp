// What is being heard, estimated from the time since the last fill that produced audio: the play
// cursor in the ring, the levels there, the stream's time.
#include "engine/OggDataLib.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

int32_t TOggData::GetPlayOffset() {
  const int64_t size = FRing.Size();
  const float elapsed = static_cast<float>(static_cast<double>(Tick() - FLastFillTick) / 1000.0);
  if (!(elapsed >= 0) || elapsed > static_cast<float>(size) / kBytesPerSecond) return -1;
  int64_t off = static_cast<int64_t>(std::nearbyint(static_cast<double>(elapsed) * kBytesPerSecond)) & ~int64_t{3};
  if (off > size) return -1;
  if (FHalfOffset == 0) off += size / 2;
  return size > 0 ? static_cast<int32_t>(off % size) : -1;
}

float TOggData::GetLevel(int32_t Channel) {
  int64_t off = GetPlayOffset();
  if (off < 0) return 0;
  int64_t sumL = 0, sumR = 0;
  {
    std::lock_guard<std::mutex> lock(FFillLock);
    if (FZeroRing) return 0;  // Stop silenced the ring; the next fill makes that so in memory
    const int64_t size = FRing.Size();
    const uint8_t* ring = FRing.Memory();
    for (int i = 0; i < 256; ++i, off += 4) {
      off %= size;
      if (off + 4 > size) continue;
      int16_t s[2];
      std::memcpy(s, ring + off, 4);
      sumL += std::abs(int32_t{s[0]});
      sumR += std::abs(int32_t{s[1]});
    }
  }
  const int64_t mL = sumL / 256, mR = sumR / 256;
  if (Channel == 0) return static_cast<float>(mL) / 32768;
  if (Channel == 1) return static_cast<float>(mR) / 32768;
  return static_cast<float>(mL + mR) / 65536;
}

float TOggData::GetPlayTime() {
  float elapsed = static_cast<float>(static_cast<double>(Tick() - FLastFillTick) / 1000.0);
  if (elapsed > 1.0f) elapsed = 1.0f;
  float t = static_cast<float>(static_cast<double>(GetPosition()) -
                               static_cast<double>(FRing.Size()) / kBytesPerSecond + elapsed);
  if (t < 0) t = 0;
  return t;
}
