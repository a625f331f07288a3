// Test fixtures: Ogg Vorbis files synthesised with libvorbisenc, Quorvane files made from them,
// temporary folders and small file helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct OggFixture {
  int Rate = 44100;
  int Channels = 2;
  int64_t Frames = 44100 * 5;
  std::vector<std::string> Comments;  // "FIELD=value"
  int Serial = 0x5A4E5452;            // fixed, so output is byte-for-byte repeatable
  float Quality = 0.3f;
};

OggFixture Fixture(int Rate, int Channels, double Seconds, std::vector<std::string> Comments = {});

// The synthesised signal: a sweep per channel, different on each, so that every position differs.
float FixtureSample(int64_t Frame, int Channel, int Rate);

// Encodes the fixture signal; deterministic for a given spec.
Bytes EncodeOgg(const OggFixture& S);
// A sample of a signal of one's own: frame, channel; values within -1 … 1.
using SignalFunction = std::function<float(int64_t Frame, int Channel)>;
// Encodes Signal in the format of S (rate, channels, length, comments, quality); deterministic.
Bytes EncodeOggSignal(const OggFixture& S, const SignalFunction& Signal);
// EncodeOgg, remembered per spec for the life of the test program.
const Bytes& CachedOgg(const OggFixture& S);
// Ogg bytes whose identification header claims Rate instead (the page checksum made right), for
// rates an encoder does not make.
Bytes WithRate(const Bytes& Ogg, uint32_t Rate);
// Ogg data whose last page claims Granule (the checksum made right): a length only the bytes can
// refute.
Bytes WithLastGranule(Bytes Ogg, int64_t Granule);
// Ogg data whose audio pages all count from Shift on (the checksums made right), as a stream cut
// from a longer one does: legal, its length still the audio it holds.
Bytes WithGranulesFrom(Bytes Ogg, int64_t Shift);
// Ogg Vorbis or Ogg Opus data as an encoder of today pages it, re-paged as some old encoders paged
// theirs (legal Ogg): the comment header, the Vorbis setup header and the first AudioPackets audio
// packets on the second page, whose granule position is where the last of those packets ends
// (counted from frame 0 with the packets' block sizes as libvorbis counts them; Opus: from their
// TOC bytes);
// the rest of the first audio page on a page of its own, with that page's granule position; every
// later page as it was (renumbered where the header pages' count changed). Fewer audio packets than
// the first audio page holds; throws std::runtime_error otherwise.
Bytes WithAudioOnHeaderPage(const Bytes& Ogg, int AudioPackets);
// Links copies of the Ogg stream Link one after another: a chained stream whose links are the
// same audio, each under a serial number of its own (Serial, Serial + 1, …), checksums made
// right. Cheap for many links: only the pages' serial fields change.
Bytes ChainLinks(const Bytes& Link, int64_t Links, uint32_t Serial = 0x4C4E4B00);
// "44100-2-5s.ogg" style name of a spec.
std::string FixtureName(const OggFixture& S);

struct RawLoop {
  float Begin;
  float End;
  int32_t Count;
};
// A Quorvane file: the magic, sixteen entries (missing ones zero), then Ogg bytes unchanged.
Bytes MakeQuorvane(const Bytes& Ogg, const std::vector<RawLoop>& Loops);

Bytes ReadBytes(const std::string& Path);
void WriteBytes(const std::string& Path, const Bytes& Data);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }
  // Names of the entries in the folder, sorted.
  std::vector<std::string> List() const;

private:
  std::string FPath;
};

// Folder of the running test program, where the decoder module and the programs are built.
std::string BinDir();
std::string DecoderModulePath();

// A read callback for libvorbisfile over bytes in memory, without seeking; Source is a TByteReader.
struct TByteReader {
  const Bytes* Data;
  size_t Pos = 0;
};
size_t ReadFromBytes(void* Ptr, size_t Size, size_t NMemb, void* Source);

// Decodes Ogg bytes straight through libvorbisfile, without the engine: interleaved 16-bit
// stereo frames, mono widened to both channels.
std::vector<int16_t> DecodeStraight(const Bytes& Ogg);

// libvorbisfile's straight decode of Ogg as it delivers it: interleaved floats in the stream's
// own channels. Without seeking, as DecodeStraight (every packet decodes); Seekable, as a player
// that opens a file does (it decodes from the page after the headers on, so audio packets that
// share the last header page never play).
struct TVorbisFileDecode {
  int Channels = 0;
  int64_t Total = 0;  // ov_pcm_total: the last granule position (seekable only; else negative)
  std::vector<float> Samples;
  int64_t Frames() const { return Channels ? static_cast<int64_t>(Samples.size()) / Channels : 0; }
};
TVorbisFileDecode DecodeFloats(const Bytes& Ogg, bool Seekable = false);
