// How finely a loop point was written: as a frame count, or as a time to so many decimals of a
// second. A time typed to the whole second may be up to a second from the frame it was meant for.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

struct TPointPrecision {
  static constexpr int kFrames = -1;
  // Decimals of a second the time was written with (0: whole seconds); kFrames: a frame count.
  int Decimals = kFrames;

  bool Exact() const { return Decimals == kFrames; }
  // How many frames at Rate the point may lie from the one meant: one unit of its last decimal
  // (a time rounded down is off by up to that, one rounded to the nearest by half). 0 for a frame
  // count, or where a unit is less than a frame.
  int64_t Frames(int64_t Rate) const {
    if (Exact() || Rate <= 0 || Decimals > 9) return 0;
    const double frames = std::ceil(static_cast<double>(Rate) / std::pow(10.0, Decimals));
    if (!(frames > 1)) return 0;
    return frames < 1e15 ? static_cast<int64_t>(frames) : int64_t{1'000'000'000'000'000};
  }
  // The coarser of the two: what a sum of points written so is known to.
  TPointPrecision Coarser(TPointPrecision Other) const {
    if (Exact()) return Other;
    if (Other.Exact()) return *this;
    return {Decimals < Other.Decimals ? Decimals : Other.Decimals};
  }
  bool operator==(const TPointPrecision&) const = default;
};

// The precision of a time as written: the digits after its decimal point ('.' or ','), 0 without
// one ("96" → whole seconds, "1:36.250" → 3 decimals).
inline TPointPrecision PrecisionOfTimeText(std::string_view Text) {
  const size_t point = Text.find_last_of(".,");
  if (point == std::string_view::npos) return {0};
  int decimals = 0;
  for (size_t i = point + 1; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i) ++decimals;
  return {decimals};
}

// The precision a stored time shows: the fewest decimals (0 … 3) whose rounded value is that
// float, else a frame count (a time made from a frame, as every tool of ours stores one). A frame
// that happens to fall on a round time looks rounded; a repair then finds nothing better.
inline TPointPrecision PrecisionOfSeconds(float Seconds) {
  if (!std::isfinite(Seconds) || std::fabs(Seconds) > 1e7f) return {};
  for (int d = 0; d <= 3; ++d) {
    const double unit = std::pow(10.0, d);
    if (static_cast<float>(std::nearbyint(double(Seconds) * unit) / unit) == Seconds) return {d};
  }
  return {};
}
