// One small interface for decoding any format a song may come in, with one implementation per
// codec: Ogg Vorbis through the decoder module, WAV and FLAC through libsndfile, Ogg Opus through
// libopusfile, MP3 through libmpg123. Frame numbers are the stream's own sample frames at its own
// rate, the ones the loop rule names.
#pragma once

#include "engine/Song.h"
#include "platform/Errors.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Each source owns its own decoder state: one source serves one thread at a time, and sources on
// different threads never meet. A source over a song's bytes shares them without copying.
class TAudioSource {
public:
  virtual ~TAudioSource() = default;
  virtual int Rate() const = 0;
  virtual int Channels() const = 0;
  virtual int64_t Frames() const = 0;
  // The length the file's header states, which its audio may not bear out; -1 when it states none.
  virtual int64_t ClaimedFrames() const { return Frames(); }
  // The next frame Read delivers (a hole in damaged data may skip some).
  virtual int64_t Position() const = 0;
  // Moves to Frame (0 … Frames()): the next Read starts there. Raises EError (Damaged) when the
  // decoder cannot get there.
  virtual void Seek(int64_t Frame) = 0;
  // Up to Count frames, interleaved, into Dest (room for Count × Channels() floats). Returns the
  // frames delivered: fewer only at the end of the stream. Raises EError (Damaged) on bad audio.
  virtual int64_t Read(float* Dest, int64_t Count) = 0;
  // What the file says of itself beyond rate, channels and length: vendor, comments ("NAME=value"),
  // sampler loops and cue points. Nothing by default.
  virtual void Describe(TSongInfo& Info) const { (void)Info; }
};

// The format File's bytes are in, from their first bytes (never the file's name; the first 64 KiB
// are enough but for a longer ID3v2 tag): a Quorvane header means Ogg Vorbis; an Ogg stream
// whose first packet is an Opus header is Opus, any other Ogg Vorbis; RIFF/RF64 WAVE is WAV; fLaC
// is FLAC; an ID3v2 tag or an MPEG audio frame header is MP3. Anything else is taken as Ogg
// Vorbis, for the decoder to judge.
TFormat SniffSongFormat(std::span<const uint8_t> Bytes);

// Whether Bytes start as one of those formats (SniffSongFormat's Ogg Vorbis stands for none too).
bool StartsAsKnownFormat(std::span<const uint8_t> Bytes);
// NotAudio for a file in none of them, which the Ogg Vorbis decoder refused too: "empty file" or
// "not a WAV, FLAC, Ogg or MP3 file" (its reason EmptyFile or NoKnownFormat).
EError NoKnownFormat(std::span<const uint8_t> Bytes, const std::string& Path);
// Unplayable for a sample rate nothing plays (reason UnusableRate, Value the rate).
EError UnusableRate(TFormat Format, int64_t Rate, const std::string& Path);

// Error with the format it concerns named (its Format), as sources and loading raise theirs.
EError InFormat(TFormat Format, EError Error);

// A source over File from Offset on, in Format. Raises EError: NotAudio when the codec refuses the
// data, Unplayable when it names no rate or no channels or more channels than anything plays
// (255), or links of a chain that differ in rate or channels; Path names the file in the errors.
// Ogg Vorbis needs the decoder module loaded for the source's whole life.
std::unique_ptr<TAudioSource> OpenAudioSource(TFormat Format, std::shared_ptr<const std::vector<uint8_t>> File,
                                              int64_t Offset, const std::string& Path);
// The source of a song's audio: no longer than the song's description says (a header that
// claims more than decodes is cut to what does).
std::unique_ptr<TAudioSource> OpenAudioSource(const TSong& Song);

// How many of the first Frames frames of Song's audio decode: all of them, or (a file cut short or
// damaged towards its end) those before the first frame that cannot be reached and read, found by
// halving. Each try opens a source of its own.
int64_t DecodableFrames(const TSong& Song, int64_t Frames);
