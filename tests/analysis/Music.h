// Generated music for the loop finder: intro + body + body + ending, or with a second body that
// differs (music that never repeats). Chords every second, a melody in eighth notes, a kick on
// every beat and hi-hat noise between, over a faint hiss that never repeats (as a recording's).
// Every section is a pure function of its own frame, so the second body is the first to the frame.
#pragma once

#include "tests/support/Fixtures.h"

#include <cmath>
#include <cstdint>

struct MusicSpec {
  int Rate = 44100;
  int Channels = 2;
  double IntroSeconds = 2.5;
  double BodySeconds = 7.77;  // not a whole number of beats or of analysis hops
  double EndingSeconds = 3;
  bool Repeats = true;        // false: the second body is other music
  float Quality = 0.3f;

  int64_t IntroFrames() const { return std::llround(IntroSeconds * Rate); }
  int64_t BodyFrames() const { return std::llround(BodySeconds * Rate); }
  int64_t EndingFrames() const { return std::llround(EndingSeconds * Rate); }
  int64_t Frames() const { return IntroFrames() + 2 * BodyFrames() + EndingFrames(); }
};

namespace music_detail {

inline uint64_t Hash(uint64_t A, uint64_t B) {
  uint64_t z = A * 0x9E3779B97F4A7C15ull + B + 0x632BE59BD9B4E5ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
// −1 … 1
inline double Noise(uint64_t A, uint64_t B) { return double(Hash(A, B) >> 11) / double(1ull << 52) - 1; }

inline double Tone(double Hz, double T, int Harmonics) {
  double s = 0;
  for (int h = 1; h <= Harmonics; ++h) s += std::sin(2 * M_PI * Hz * h * T) / (h * h);
  return s;
}
inline double Midi(int Note) { return 440 * std::pow(2.0, (Note - 69) / 12.0); }

// Frame F of a section whose material is chosen by Seed.
inline float Section(uint64_t Seed, int64_t F, int Channel, int Rate) {
  const double t = double(F) / Rate;
  const double beat = 0.5, eighth = 0.25, bar = 1.0;
  // Chords: a major or minor triad on any of twelve roots, changing every second, 0.05 s fades.
  const auto chord = static_cast<int64_t>(t / bar);
  const double tc = t - double(chord) * bar;
  const int root = 48 + static_cast<int>(Hash(Seed, 1000 + chord) % 12);
  const bool minor = Hash(Seed, 2000 + chord) % 2;
  const double fade = std::min({1.0, tc / 0.05, (bar - tc) / 0.05});
  double s = 0.08 * fade * (Tone(Midi(root), tc, 3) + Tone(Midi(root + (minor ? 3 : 4)), tc, 3) + Tone(Midi(root + 7), tc, 3));
  // Melody: a pentatonic note per eighth, plucked.
  static constexpr int kScale[5] = {0, 2, 4, 7, 9};
  const auto note = static_cast<int64_t>(t / eighth);
  const double tn = t - double(note) * eighth;
  const uint64_t pick = Hash(Seed, 3000 + note);
  const int pitch = 72 + kScale[pick % 5] + 12 * static_cast<int>((pick >> 8) % 2);
  const double pluck = std::min({1.0, tn / 0.004, (eighth - tn) / 0.004}) * std::exp(-tn / 0.12);
  const double melody = 0.18 * pluck * Tone(Midi(pitch), tn, 4);
  s += Channel % 2 ? 0.6 * melody : melody;
  // Kick on the beat, hi-hat on the off-beat.
  const auto b = static_cast<int64_t>(t / beat);
  const double tb = t - double(b) * beat;
  if (tb < 0.15) s += 0.3 * std::exp(-tb / 0.05) * std::sin(2 * M_PI * (50 * tb + 100 * 0.04 * (1 - std::exp(-tb / 0.04))));
  const double th = tb - beat / 2;
  if (th >= 0 && th < 0.06) s += 0.06 * std::exp(-th / 0.015) * Noise(Seed, static_cast<uint64_t>(F) * 2 + Channel);
  return static_cast<float>(s);
}

}  // namespace music_detail

inline float MusicSample(const MusicSpec& M, int64_t Frame, int Channel) {
  using namespace music_detail;
  const int64_t intro = M.IntroFrames(), body = M.BodyFrames();
  float s;
  if (Frame < intro)
    s = Section(11, Frame, Channel, M.Rate);
  else if (Frame < intro + body)
    s = Section(22, Frame - intro, Channel, M.Rate);
  else if (Frame < intro + 2 * body)
    s = Section(M.Repeats ? 22 : 44, Frame - intro - body, Channel, M.Rate);
  else
    s = Section(33, Frame - intro - 2 * body, Channel, M.Rate);
  return s + static_cast<float>(0.004 * Noise(99, static_cast<uint64_t>(Frame) * 2 + Channel));
}

inline Bytes MusicOgg(const MusicSpec& M) {
  OggFixture spec = Fixture(M.Rate, M.Channels, double(M.Frames()) / M.Rate);
  spec.Frames = M.Frames();
  spec.Quality = M.Quality;
  return EncodeOggSignal(spec, [M](int64_t Frame, int Channel) { return MusicSample(M, Frame, Channel); });
}

// Seconds of white noise.
inline Bytes NoiseOgg(int Rate, int Channels, double Seconds) {
  return EncodeOggSignal(Fixture(Rate, Channels, Seconds), [](int64_t Frame, int Channel) {
    return static_cast<float>(0.3 * music_detail::Noise(7, static_cast<uint64_t>(Frame) * 2 + Channel));
  });
}
