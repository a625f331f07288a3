// The frame rule for loop entries.
#include "engine/LoopFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// 4·E·R exactly (24-bit mantissa times at most 33 bits fits the 64-bit extended mantissa).
long double QuarterFrames(float E, int64_t Rate) {
  return 4.0L * static_cast<long double>(E) * static_cast<long double>(Rate);
}

}  // namespace

int64_t LoopJumpFrame(float EndTime, int64_t Rate) {
  const long double q = std::nearbyint(QuarterFrames(EndTime, Rate));
  if (std::isnan(q)) return kNeverFrame;
  const long double f = std::floor(std::clamp<long double>(q, -4.0L * kNeverFrame, 4.0L * kNeverFrame) / 4);
  return static_cast<int64_t>(f);
}

int64_t LoopLandingFrame(float BeginTime, int64_t Rate) {
  const double t = static_cast<double>(BeginTime) * static_cast<double>(Rate);
  if (!(t > 0)) return 0;
  return static_cast<int64_t>(std::min(t, static_cast<double>(kNeverFrame)));
}

bool LoopEndInBlock(float EndTime, int64_t Rate, int64_t Frame, int64_t Quarters, int64_t& JumpAt) {
  const long double q = QuarterFrames(EndTime, Rate);
  const long double start = 4.0L * static_cast<long double>(Frame);
  if (!(q >= start && q <= start + static_cast<long double>(Quarters))) return false;
  JumpAt = std::clamp<int64_t>(LoopJumpFrame(EndTime, Rate) - Frame, 0, Quarters / 4);
  return true;
}

bool LoopEndBefore(float EndTime, int64_t Rate, int64_t Frame) {
  return QuarterFrames(EndTime, Rate) < 4.0L * static_cast<long double>(Frame);
}

namespace {

// Searches the floats around Frame / Rate for one that Rule maps to Frame, else the nearest.
template <class TRule> float TimeFor(int64_t Frame, int64_t Rate, TRule Rule) {
  if (Rate <= 0 || Frame <= 0) return 0;
  const float guess = static_cast<float>(static_cast<double>(Frame) / static_cast<double>(Rate));
  float best = guess;
  int64_t bestMiss = INT64_MAX;
  // Both ways from the guess; the mapping only grows with the time, so a few steps suffice.
  for (const float toward : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
    float t = guess;
    for (int step = 0; step < 64; ++step, t = std::nextafter(t, toward)) {
      const int64_t miss = Rule(t, Rate) - Frame;
      if (miss == 0) return t;
      if (std::llabs(miss) < bestMiss || (std::llabs(miss) == bestMiss && miss < 0)) {
        best = t;
        bestMiss = std::llabs(miss);
      }
      if ((toward > 0) == (miss > 0)) break;  // past the frame: further steps only go farther
    }
  }
  return best;
}

}  // namespace

float LoopBeginTimeFor(int64_t Frame, int64_t Rate) { return TimeFor(Frame, Rate, LoopLandingFrame); }
float LoopEndTimeFor(int64_t Frame, int64_t Rate) { return TimeFor(Frame, Rate, LoopJumpFrame); }
