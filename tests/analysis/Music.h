// Generated music for the loop finder: intro + body (copies of it) + the body's start again + ending,
// or with later bodies that differ (music that never repeats). Chords every second, a melody in
// eighth notes, a kick on every beat and hi-hat noise between, over a faint hiss that never repeats
// (as a recording's). Every section is a pure function of its own time, so later bodies are the
// first to the frame, unless they are played a little slower (notes later and later, at the same
// pitch: a live player's drift) or resampled by a tiny factor (pitch and time: a chiptune's clock).
// A drone whose whole cycles fill the body runs over every seam: a body of whole bars then runs
// on from its end into its start, as a piece made to loop as a whole file does.
#pragma once

#include "tests/support/Fixtures.h"

#include <cmath>
#include <cstdint>

struct MusicSpec {
  int Rate = 44100;
  int Channels = 2;
  double IntroSeconds = 2.5;
  double BodySeconds = 7.77;  // not a whole number of beats or of analysis hops
  double EndingSeconds = 3.45;  // it stops in a chord: the end does not run on into the start
  bool Repeats = true;        // false: the bodies after the first are other music
  float Quality = 0.3f;
  int Copies = 2;             // of the body
  double TailSeconds = 0;     // of the body's start again after the copies
  // Bodies after the first (and the tail): Tempo > 1 plays their notes later and later at the
  // same pitch; Resample ≠ 1 plays body time Resample·t at time t.
  double Tempo = 1;
  double Resample = 1;
  double DroneLevel = 0;      // a sine whose whole cycles fill the body, from the intro on

  int64_t IntroFrames() const { return std::llround(IntroSeconds * Rate); }
  int64_t BodyFrames() const { return std::llround(BodySeconds * Rate); }
  int64_t TailFrames() const { return std::llround(TailSeconds * Rate); }
  int64_t EndingFrames() const { return std::llround(EndingSeconds * Rate); }
  int64_t Frames() const { return IntroFrames() + Copies * BodyFrames() + TailFrames() + EndingFrames(); }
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

// Time T (seconds) of a section whose material is chosen by Seed, its notes Tempo times later
// (at their own pitch and length).
inline float Section(uint64_t Seed, double T, int Channel, int Rate, double Tempo = 1) {
  const double t = T;
  const double beat = 0.5 * Tempo, eighth = 0.25 * Tempo, bar = 1.0 * Tempo;
  // Chords: a major or minor triad on any of twelve roots, changing every second, 0.05 s fades.
  const auto chord = static_cast<int64_t>(t / bar);
  const double tc = t - double(chord) * bar;
  const int root = 48 + static_cast<int>(Hash(Seed, 1000 + chord) % 12);
  const bool minor = Hash(Seed, 2000 + chord) % 2;
  const double fade = std::max(0.0, std::min({1.0, tc / 0.05, (1.0 - tc) / 0.05}));
  double s = 0.08 * fade * (Tone(Midi(root), tc, 3) + Tone(Midi(root + (minor ? 3 : 4)), tc, 3) + Tone(Midi(root + 7), tc, 3));
  // Melody: a pentatonic note per eighth, plucked.
  static constexpr int kScale[5] = {0, 2, 4, 7, 9};
  const auto note = static_cast<int64_t>(t / eighth);
  const double tn = t - double(note) * eighth;
  const uint64_t pick = Hash(Seed, 3000 + note);
  const int pitch = 72 + kScale[pick % 5] + 12 * static_cast<int>((pick >> 8) % 2);
  const double pluck = std::max(0.0, std::min({1.0, tn / 0.004, (0.25 - tn) / 0.004})) * std::exp(-tn / 0.12);
  const double melody = 0.18 * pluck * Tone(Midi(pitch), tn, 4);
  s += Channel % 2 ? 0.6 * melody : melody;
  // Kick on the beat, hi-hat on the off-beat (its noise numbered as at Tempo 1).
  const auto b = static_cast<int64_t>(t / beat);
  const double tb = t - double(b) * beat;
  if (tb < 0.15) s += 0.3 * std::exp(-tb / 0.05) * std::sin(2 * M_PI * (50 * tb + 100 * 0.04 * (1 - std::exp(-tb / 0.04))));
  const double th = tb - beat / 2;
  const auto hiss = static_cast<uint64_t>(std::llround((double(b) * 0.5 + 0.25 + th) * Rate));
  if (th >= 0 && th < 0.06) s += 0.06 * std::exp(-th / 0.015) * Noise(Seed, hiss * 2 + Channel);
  return static_cast<float>(s);
}

}  // namespace music_detail

inline float MusicSample(const MusicSpec& M, int64_t Frame, int Channel) {
  using namespace music_detail;
  const int64_t intro = M.IntroFrames(), body = M.BodyFrames(), bodies = intro + M.Copies * body;
  auto seconds = [&](int64_t F) { return double(F) / M.Rate; };
  // A later body (or the tail), F frames into it.
  auto later = [&](uint64_t Seed, int64_t F) {
    return Section(Seed, seconds(F) * M.Resample, Channel, M.Rate, M.Tempo);
  };
  float s;
  if (Frame < intro) {
    s = Section(11, seconds(Frame), Channel, M.Rate);
  } else if (Frame < intro + body) {
    s = Section(22, seconds(Frame - intro), Channel, M.Rate);
  } else if (Frame < bodies) {
    const int64_t copy = (Frame - intro) / body;
    s = later(M.Repeats ? 22 : 43 + static_cast<uint64_t>(copy), Frame - intro - copy * body);
  } else if (Frame < bodies + M.TailFrames()) {
    s = later(22, Frame - bodies);
  } else {
    s = Section(33, seconds(Frame - bodies - M.TailFrames()), Channel, M.Rate);
  }
  if (M.DroneLevel > 0) {
    // Whole cycles in the body, but not in a bar: only a whole body keeps its phase.
    const double hz = double(std::llround(55 * M.BodySeconds) | 1) / M.BodySeconds;
    s += static_cast<float>(M.DroneLevel * std::sin(2 * M_PI * hz * seconds(Frame - intro)));
  }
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
