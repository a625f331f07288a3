// A repeating phrase for the seam tests: four notes a second, the same every second to the frame,
// so a loop of whole seconds is perfect and anything else is not.
#pragma once

#include "tests/support/Fixtures.h"

#include <cmath>
#include <cstdint>

// A second of four plucked notes with a few harmonics; the second channel plays other notes.
inline float PhraseSample(int64_t Frame, int Channel, int Rate) {
  static constexpr double kNotes[2][4] = {{262, 330, 392, 523}, {196, 247, 294, 349}};
  const int64_t inPeriod = Frame % Rate;
  const int64_t noteFrames = Rate / 4;
  const int note = static_cast<int>(std::min<int64_t>(inPeriod / noteFrames, 3));
  const double t = static_cast<double>(inPeriod - note * noteFrames) / Rate;
  const double left = static_cast<double>(noteFrames) / Rate - t;
  const double envelope = std::min({1.0, t / 0.005, left / 0.005}) * std::exp(-t / 0.2);
  const double f = kNotes[Channel % 2][note];
  double s = 0;
  for (int h = 1; h <= 4; ++h) s += std::sin(2 * M_PI * f * h * t) / h;
  return static_cast<float>(0.3 * envelope * s);
}

// Seconds of the phrase at Rate with Channels, encoded at Quality.
inline Bytes PhraseOgg(int Rate, int Channels, double Seconds, float Quality = 0.3f) {
  OggFixture spec = Fixture(Rate, Channels, Seconds);
  spec.Quality = Quality;
  return EncodeOggSignal(spec, [Rate](int64_t Frame, int Channel) { return PhraseSample(Frame, Channel, Rate); });
}
