// Wording a length claim against what decodes.
#include "engine/LengthClaim.h"

#include <algorithm>
#include <cstdio>

namespace {

double Seconds(int64_t Frames, int64_t Rate) { return static_cast<double>(Frames) / static_cast<double>(Rate); }

// Seconds as every warning prints them.
std::string Tenths(double Seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", Seconds);
  return text;
}

}  // namespace

TClaimUnits ClaimUnits(int64_t Claimed, int64_t Frames, int64_t Rate) {
  if (Rate <= 0) Rate = 1;
  // A claim below 0 (an Ogg's last granule of -1) claims nothing: it reads as 0.
  const double claimed = Seconds(std::max<int64_t>(Claimed, 0), Rate);
  if (Tenths(claimed) == Tenths(Seconds(std::max<int64_t>(Frames, 0), Rate))) return TClaimUnits::Samples;
  if (claimed < 0.1) return TClaimUnits::ClaimInSamples;
  if (claimed >= 3600) return TClaimUnits::ClaimInHours;
  return TClaimUnits::Seconds;
}

std::string DescribeLengthClaim(int64_t Claimed, int64_t Frames, int64_t Rate) {
  const int64_t rate = Rate > 0 ? Rate : 1;
  Claimed = std::max<int64_t>(Claimed, 0);
  Frames = std::max<int64_t>(Frames, 0);
  const double claimed = Seconds(Claimed, rate), real = Seconds(Frames, rate);
  char text[200];
  switch (ClaimUnits(Claimed, Frames, rate)) {
    case TClaimUnits::Samples:
      std::snprintf(text, sizeof text, "the file claims %lld samples of audio (%.1f seconds) but holds %lld; the length is what decodes",
                    static_cast<long long>(Claimed), claimed, static_cast<long long>(Frames));
      break;
    case TClaimUnits::ClaimInSamples:
      std::snprintf(text, sizeof text, "the file claims %lld samples of audio but holds %.1f seconds; the length is what decodes",
                    static_cast<long long>(Claimed), real);
      break;
    case TClaimUnits::ClaimInHours:
      std::snprintf(text, sizeof text, "the file claims %.1f hours of audio but holds %.1f seconds; the length is what decodes",
                    claimed / 3600, real);
      break;
    case TClaimUnits::Seconds:
      std::snprintf(text, sizeof text, "the file claims %.1f seconds of audio but holds %.1f; the length is what decodes",
                    claimed, real);
      break;
  }
  return text;
}
