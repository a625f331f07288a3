// The volume stage over every block: the volume, its fades and the two gains.
#include "engine/OggDataLib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t kVolumeUnit = 5644800;  // FVolume per step of the 0 … 256 scale

// Value × 255 rounded half to even; bounded first, NaN counts as 0.
int32_t GainFromFloat(float Value) {
  const double g = static_cast<double>(Value) * 255.0;
  if (!(g == g)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::clamp(g, -2147483648.0, 2147483647.0)));
}

}  // namespace

void TOggData::SetVolume(float Volume) { FadeVolume(Volume, 0); }

void TOggData::FadeVolume(float Volume, float Time) {
  if (!(Volume >= 0)) Volume = 0;
  if (Volume > 1) Volume = 1;
  const int32_t target = static_cast<int32_t>(static_cast<double>(Volume) * kUnityVolume);
  std::lock_guard<std::mutex> lock(FVolumeLock);
  // A time that is not a number counts as no time at all.
  if (!(Time >= 0.01f)) {
    FVolume = target;
    FTargetVolume = target;
    FVolumeStep = 0;
  } else {
    FTargetVolume = target;
    const double step = (static_cast<double>(target) - FVolume) / (static_cast<double>(Time) * 44100);
    FVolumeStep = static_cast<int32_t>(step);  // |step| <= |target - FVolume|: always in range
  }
}

float TOggData::GetVolume() const { return static_cast<float>(FVolume) / kUnityVolume; }
float TOggData::GetTargetVolume() const { return static_cast<float>(FTargetVolume) / kUnityVolume; }

void TOggData::SetGain1(float Value) {
  std::lock_guard<std::mutex> lock(FVolumeLock);
  FGain1 = GainFromFloat(Value);
}

void TOggData::SetGain2(float Value) {
  std::lock_guard<std::mutex> lock(FVolumeLock);
  FGain2 = GainFromFloat(Value);
}

// Scales Frames stereo frames at Dest by volume and gains. Samples are saturated at the 16-bit
// range, which only gains above 1.0 can reach.
void TOggData::ApplyVolume(uint8_t* Dest, int32_t Frames) {
  std::lock_guard<std::mutex> lock(FVolumeLock);
  const int64_t g = int64_t{FGain1} * FGain2 / 256;
  int64_t volume = FVolume, target = FTargetVolume, step = FVolumeStep;

  auto scale = [](int16_t* s, int64_t v) {
    for (int c = 0; c < 2; ++c) {
      const int64_t x = int64_t{s[c]} * v / 256;
      s[c] = static_cast<int16_t>(std::clamp<int64_t>(x, -32768, 32767));
    }
  };
  auto factor = [g](int64_t vol) {
    // Bounded so the product with a sample cannot overflow; anything this large saturates anyway.
    return std::clamp<int64_t>(vol / kVolumeUnit * g / 256, -(int64_t{1} << 32), int64_t{1} << 32);
  };

  int16_t frame[2];
  if (step == 0) {
    // The common case: one factor for the whole block, in a loop the compiler can vectorise.
    const int64_t v = factor(volume);
    if (v == 256) return;
    int16_t* s = reinterpret_cast<int16_t*>(Dest);
    if (reinterpret_cast<uintptr_t>(Dest) % alignof(int16_t) == 0 && v >= 0 && v <= 256) {
      // At or below unity nothing can leave the 16-bit range.
      const int32_t v32 = static_cast<int32_t>(v);
      for (int32_t i = 0; i < Frames * 2; ++i) s[i] = static_cast<int16_t>(s[i] * v32 / 256);
      return;
    }
    for (int32_t i = 0; i < Frames; ++i, Dest += 4) {
      std::memcpy(frame, Dest, 4);
      scale(frame, v);
      std::memcpy(Dest, frame, 4);
    }
    return;
  }

  for (int32_t i = 0; i < Frames; ++i, Dest += 4) {
    if (step != 0) {
      if (std::llabs(target - volume) < std::llabs(step)) {
        volume = target;
        step = 0;
      }
      volume += step;
    }
    std::memcpy(frame, Dest, 4);
    scale(frame, factor(volume));
    std::memcpy(Dest, frame, 4);
  }
  FVolume = static_cast<int32_t>(volume);
  FVolumeStep = static_cast<int32_t>(step);
}
