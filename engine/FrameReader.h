// A straight decode of a song at its own rate and channel count, in any format a source reads: no
// loops, no resampling, no volume stage. What analysis and exact cuts read; frame numbers are the
// ones the engine's loop rule names.
#pragma once

#include "engine/Song.h"
#include "platform/Errors.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TAudioSource;

// Owns its own source over its own copy of the data: one reader serves one thread at a time, and
// readers on different threads never meet. For Ogg Vorbis the decoder module must be loaded for
// the reader's whole life.
class TFrameReader {
public:
  // Opens a copy of Bytes (a whole file of any format the bytes name, or plain Ogg data without a
  // Quorvane header). Throws EError when the codec refuses the data, or
  // when links of a chain differ in rate or channel count (one file at one rate cannot hold them).
  explicit TFrameReader(std::span<const uint8_t> Bytes);
  // Opens Song's audio, shared rather than copied.
  explicit TFrameReader(const TSong& Song);
  ~TFrameReader();
  TFrameReader(const TFrameReader&) = delete;
  TFrameReader& operator=(const TFrameReader&) = delete;

  static constexpr float kLargestSample = 10000.0f;

  int Rate() const { return FRate; }
  int Channels() const { return FChannels; }
  int64_t Frames() const { return FFrames; }
  // The next frame Read delivers.
  int64_t Position() const { return FPosition; }

  // Moves to Frame, clamped to 0 … Frames(). Throws EError when the decoder fails.
  void Seek(int64_t Frame);
  // Up to Count frames, interleaved, into Dest (room for Count × Channels() floats). Returns the
  // frames delivered: fewer only at the end of the stream. Samples that are not finite read as 0,
  // and finite samples beyond ±kLargestSample (80 dB over full scale) as that bound.
  // Throws EError (Damaged, with the byte where the source can tell it) on a decoder error or a
  // run of holes past repair.
  int64_t Read(float* Dest, int64_t Count);
  // Frames [From, From + Count), cut short at the end of the stream, interleaved.
  std::vector<float> ReadRange(int64_t From, int64_t Count);

private:
  void Open(std::unique_ptr<TAudioSource> Source);

  std::unique_ptr<TAudioSource> FSource;
  int FRate = 0;
  int FChannels = 0;
  int64_t FFrames = 0;
  int64_t FPosition = 0;
};

// What a read that stops before Frame raises, where the stream claims to hold it: Damaged, for
// StreamEndsEarly.
EError StreamEndsBefore(int64_t Frame);
