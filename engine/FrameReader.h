// A straight decode of an Ogg Vorbis stream at its own rate and channel count: no loops, no
// resampling, no volume stage. What analysis and exact cuts read; frame numbers are the ones the
// engine's loop rule names.
#pragma once

#include "decoder/WuvorbisApi.h"
#include "engine/Song.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Owns its own decoder state over its own copy of the data: one reader serves one thread at a
// time, and readers on different threads never meet. The decoder module must be loaded for the
// reader's whole life.
class TMemoryStream;

class TFrameReader {
public:
  // Opens a copy of Ogg (plain Ogg data, no Quorvane header). Throws std::runtime_error when the
  // decoder refuses the data, or when links of a chain differ in rate or channel count (one file
  // at one rate cannot hold them).
  explicit TFrameReader(std::span<const uint8_t> Ogg);
  // Opens Song's Ogg data, shared rather than copied.
  explicit TFrameReader(const TSong& Song);
  ~TFrameReader();
  TFrameReader(const TFrameReader&) = delete;
  TFrameReader& operator=(const TFrameReader&) = delete;

  int Rate() const { return FRate; }
  int Channels() const { return FChannels; }
  int64_t Frames() const { return FFrames; }
  // The next frame Read delivers.
  int64_t Position() const { return FPosition; }

  // Moves to Frame, clamped to 0 … Frames(). Throws std::runtime_error when the decoder fails.
  void Seek(int64_t Frame);
  // Up to Count frames, interleaved, into Dest (room for Count × Channels() floats). Returns the
  // frames delivered: fewer only at the end of the stream. Throws EError (Damaged, with the byte)
  // on a decoder error or a run of holes past repair.
  int64_t Read(float* Dest, int64_t Count);
  // Frames [From, From + Count), cut short at the end of the stream, interleaved.
  std::vector<float> ReadRange(int64_t From, int64_t Count);

private:
  void Open(std::unique_ptr<TMemoryStream> Stream);
  [[noreturn]] void RaiseDamage();
  OggVorbis_File* File() { return reinterpret_cast<OggVorbis_File*>(FState); }

  alignas(16) unsigned char FState[960] = {};
  int FRate = 0;
  int FChannels = 0;
  int64_t FFrames = 0;
  int64_t FPosition = 0;
  int64_t FDataOffset = 0;  // where the Ogg data starts in its file, for the bytes damage names
  std::span<const uint8_t> FOgg;  // the data the decoder state owns
};
