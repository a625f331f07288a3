// The FFT equalizer: 256 band gains applied to overlapping 256-point transforms of each block.
#include "engine/OggDataLib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kSize = 256;              // transform size
constexpr int kHistory = kSize / 4;     // 64 frames of context before each pass
constexpr int kMaxNew = 3 * kHistory;   // frames loaded by a full pass
constexpr int kEmitted = 2 * kHistory;  // frames written back by a full pass

// Bands pair up on mirror bins: band 2j drives bin j, band 2j − 1 drives bin 256 − j.
int BinOfBand(int Band) { return Band % 2 == 0 ? Band / 2 : 255 - Band / 2; }

}  // namespace

void TOggData::SetBandGain(int32_t Band, float Gain) { FadeBandGain(Band, Gain, 0); }

void TOggData::FadeBandGain(int32_t Band, float Gain, float Time) {
  if (Band < 0 || Band >= kBandCount) return;
  std::lock_guard<std::mutex> lock(FBandLock);
  TBandGain& b = FBands[Band];
  b.Target = Gain;
  // A time that is not a number counts as no time at all.
  if (!(Time >= 0.001f)) {
    b.Current = Gain;
    b.Step = 0;
  } else {
    b.Step = static_cast<float>((static_cast<double>(Gain) - b.Current) / (static_cast<double>(Time) * 44100));
  }
}

float TOggData::GetBandGain(int32_t Band) {
  if (Band < 0 || Band >= kBandCount) return 0;
  std::lock_guard<std::mutex> lock(FBandLock);
  return FBands[Band].Current;
}

float TOggData::GetBandTarget(int32_t Band) {
  if (Band < 0 || Band >= kBandCount) return 0;
  std::lock_guard<std::mutex> lock(FBandLock);
  return FBands[Band].Target;
}

bool TOggData::EqualizerActive() {
  std::lock_guard<std::mutex> lock(FBandLock);
  return EqualizerActiveLocked();
}

bool TOggData::EqualizerActiveLocked() const {
  for (const auto& b : FBands)
    if (std::fabs(b.Current - 1.0f) + std::fabs(b.Target - 1.0f) > 0.01f) return true;
  return false;
}

void TOggData::ApplyEqualizer(uint8_t* Dest, int32_t N) {
  std::lock_guard<std::mutex> lock(FBandLock);
  if (!EqualizerActiveLocked()) return;

  float* re = FFFT->Re.data();
  float* im = FFFT->Im.data();
  float gain[kSize];
  bool fading = false;
  uint8_t* p = Dest;
  int32_t remaining = N / 4;
  while (remaining > 0) {
    const uint8_t* start = p;
    const int cnt = std::min<int32_t>(remaining, kMaxNew);
    const int histOff = cnt < kMaxNew ? cnt : kEmitted;

    // While no band fades the gains stay as they are: the table from the last pass serves.
    if (fading || p == Dest) {
      fading = false;
      for (int band = 0; band < kBandCount; ++band) {
        TBandGain& b = FBands[band];
        const float a = static_cast<float>(cnt) * b.Step;
        if (std::fabs(b.Current - b.Target) >= std::fabs(a)) {
          b.Current += a;
        } else {
          b.Current = b.Target;
          b.Step = 0;
        }
        fading = fading || b.Step != 0;
        gain[BinOfBand(band)] = b.Current;
      }
    }

    std::memcpy(re, FHistoryL, sizeof FHistoryL);
    std::memcpy(im, FHistoryR, sizeof FHistoryR);
    int16_t s[2] = {0, 0};
    for (int j = 0; j < cnt; ++j) {
      std::memcpy(s, start + 4 * j, 4);
      re[kHistory + j] = s[0];
      im[kHistory + j] = s[1];
    }
    // A short pass pads its right-hand context with the last frame it loaded.
    for (int j = cnt; j < kMaxNew; ++j) {
      re[kHistory + j] = s[0];
      im[kHistory + j] = s[1];
    }
    std::memcpy(FHistoryL, re + histOff, sizeof FHistoryL);
    std::memcpy(FHistoryR, im + histOff, sizeof FHistoryR);

    FFFT->ApplyWindow();
    FFFT->FFT();
    for (int k = 0; k < kSize; ++k) {
      re[k] *= gain[k];
      im[k] *= gain[k];
    }
    FFFT->IFFT();
    FFFT->RemoveWindow();
    FFFT->ClipSamples();

    const int emit = cnt < kMaxNew ? cnt : kEmitted;
    for (int j = 0; j < emit; ++j) {
      // ClipSamples has bounded every value, so the conversion is safe; lrint rounds half to even
      // in the default rounding mode, in one instruction.
      const int16_t out[2] = {static_cast<int16_t>(std::lrint(re[kHistory + j])),
                              static_cast<int16_t>(std::lrint(im[kHistory + j]))};
      std::memcpy(p, out, 4);
      p += 4;
    }
    remaining -= emit;
  }
}
