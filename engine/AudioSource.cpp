// Telling a song's format from its bytes, and opening the source for it.
#include "engine/AudioSource.h"

#include "engine/CodecSources.h"
#include "engine/Id3v2Tag.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool StartsWith(std::span<const uint8_t> Bytes, size_t At, const char* Magic) {
  const size_t n = std::strlen(Magic);
  return Bytes.size() >= At + n && std::memcmp(Bytes.data() + At, Magic, n) == 0;
}

// The first packet of the first Ogg page starts after its segment table.
bool OggStartsWithOpus(std::span<const uint8_t> Bytes) {
  if (Bytes.size() < 27) return false;
  return StartsWith(Bytes, 27 + size_t{Bytes[26]}, "OpusHead");
}

// An MPEG audio frame header: sync, a known version and layer, a bit rate and a sample rate.
bool MpegFrameHeader(std::span<const uint8_t> Bytes, size_t At) {
  if (Bytes.size() < At + 4) return false;
  const uint8_t* h = Bytes.data() + At;
  return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 3) & 3) != 1 && ((h[1] >> 1) & 3) != 0 &&
         (h[2] >> 4) != 15 && (h[2] >> 4) != 0 && ((h[2] >> 2) & 3) != 3;
}

}  // namespace

TFormat SniffSongFormat(std::span<const uint8_t> Bytes) {
  if (StartsWith(Bytes, 0, "QUORVANE")) return TFormat::Vorbis;
  if (StartsWith(Bytes, 0, "OggS")) return OggStartsWithOpus(Bytes) ? TFormat::Opus : TFormat::Vorbis;
  if ((StartsWith(Bytes, 0, "RIFF") || StartsWith(Bytes, 0, "RF64")) && StartsWith(Bytes, 8, "WAVE"))
    return TFormat::Wav;
  if (StartsWith(Bytes, 0, "fLaC")) return TFormat::Flac;
  if (const size_t tag = Id3v2Length(Bytes); tag > 0)
    return StartsWith(Bytes, tag, "fLaC") ? TFormat::Flac : TFormat::Mp3;
  if (MpegFrameHeader(Bytes, 0)) return TFormat::Mp3;
  return TFormat::Vorbis;
}

bool StartsAsKnownFormat(std::span<const uint8_t> Bytes) {
  return SniffSongFormat(Bytes) != TFormat::Vorbis || StartsWith(Bytes, 0, "OggS") || StartsWith(Bytes, 0, "QUORVANE");
}

EError NoKnownFormat(std::span<const uint8_t> Bytes, const std::string& Path) {
  const bool empty = Bytes.empty();
  const std::string what = empty ? "empty file" : "not a WAV, FLAC, Ogg or MP3 file";
  EError error(TErrorKind::NotAudio, Path, what,
               Path.empty() ? (empty ? "the file is empty" : "the file is " + what) : "\"" + Path + "\" is " + (empty ? "an " : "") + what);
  error.Reason = empty ? TErrorReason::EmptyFile : TErrorReason::NoKnownFormat;
  return error;
}

EError InFormat(TFormat Format, EError Error) {
  Error.Format = FormatName(Format);
  return Error;
}

void RaiseNotAudio(TFormat Format, const std::string& Path, const std::string& Detail) {
  throw InFormat(Format, EError(TErrorKind::NotAudio, Path, Detail,
                                "\"" + Path + "\" cannot be read as " + FormatName(Format) + ": " + Detail));
}

EError UnusableRate(TFormat Format, int64_t Rate, const std::string& Path) {
  const std::string detail = "its sample rate of " + std::to_string(Rate) + " Hz is none that plays";
  EError error(TErrorKind::Unplayable, Path, detail);
  error.Reason = TErrorReason::UnusableRate;
  error.Format = FormatName(Format);
  error.Value = Rate;
  return error;
}

void CheckSourceFormat(TFormat Format, int64_t Rate, int64_t Channels, const std::string& Path) {
  if (Rate <= 0 || Rate > INT32_MAX) throw UnusableRate(Format, Rate, Path);
  if (Channels < 1 || Channels > 255)
    throw InFormat(Format, EError(TErrorKind::Unplayable, Path,
                                  "the stream has " + std::to_string(Channels) + " channels (1 to 255 play)"));
}

void DecodeUpTo(TAudioSource& Source, int64_t Frame, TFormat Format, const std::string& Path) {
  std::vector<float> dropped(static_cast<size_t>(4096 * Source.Channels()));
  while (Source.Position() < Frame) {
    const int64_t want = std::min<int64_t>(Frame - Source.Position(), 4096);
    if (Source.Read(dropped.data(), want) < want)
      throw InFormat(Format, DamagedAt(Frame, Path, "the decoder cannot seek to frame " + std::to_string(Frame)));
  }
}

std::unique_ptr<TAudioSource> OpenAudioSource(TFormat Format, std::shared_ptr<const std::vector<uint8_t>> File,
                                              int64_t Offset, const std::string& Path) {
  switch (Format) {
    case TFormat::Vorbis:
    case TFormat::Quorvane: return OpenVorbisSource(std::move(File), Offset, Path);  // it holds Ogg Vorbis
    case TFormat::Wav:
    case TFormat::Flac: return OpenSndfileSource(Format, std::move(File), Offset, Path);
    case TFormat::Opus: return OpenOpusSource(std::move(File), Offset, Path);
    case TFormat::Mp3: return OpenMp3Source(std::move(File), Offset, Path);
  }
  throw EError(TErrorKind::NotAudio, Path, "its format is unknown");
}

namespace {

// A source whose header claims more than decodes, cut to what does: nothing past the cut is read,
// so every reader of the song sees the one length its description gives.
class TCutSource final : public TAudioSource {
public:
  TCutSource(std::unique_ptr<TAudioSource> Source, int64_t Frames) : FSource(std::move(Source)), FFrames(Frames) {}
  int Rate() const override { return FSource->Rate(); }
  int Channels() const override { return FSource->Channels(); }
  int64_t Frames() const override { return FFrames; }
  int64_t Position() const override { return FAtEnd ? FFrames : FSource->Position(); }
  // The end itself is a place to be, though the frame there does not decode.
  void Seek(int64_t Frame) override {
    FAtEnd = Frame >= FFrames;
    if (!FAtEnd) FSource->Seek(Frame);
  }
  int64_t Read(float* Dest, int64_t Count) override {
    if (FAtEnd) return 0;
    return FSource->Read(Dest, std::clamp<int64_t>(FFrames - FSource->Position(), 0, Count));
  }
  void Describe(TSongInfo& Info) const override { FSource->Describe(Info); }

private:
  std::unique_ptr<TAudioSource> FSource;
  int64_t FFrames;
  bool FAtEnd = false;
};

// Whether Frame can be reached and read, by a source of its own: a decoder whose seek failed may
// stay broken.
bool Decodes(const TSong& Song, int64_t Frame) {
  try {
    const std::unique_ptr<TAudioSource> source = OpenAudioSource(Song.Format, Song.File, Song.DataOffset, Song.Path);
    std::vector<float> one(static_cast<size_t>(std::max(source->Channels(), 1)));
    source->Seek(Frame);
    return source->Read(one.data(), 1) == 1;
  } catch (const EError&) {
    return false;
  }
}

// The first frame in (Good, Bad) that does not decode, given that frame Good - 1 does (or Good is
// 0) and frame Bad does not.
int64_t FirstUndecodable(const TSong& Song, int64_t Good, int64_t Bad) {
  while (Good < Bad) {
    const int64_t mid = Good + (Bad - Good) / 2;
    if (Decodes(Song, mid))
      Good = mid + 1;
    else
      Bad = mid;
  }
  return Good;
}

}  // namespace

int64_t DecodableFrames(const TSong& Song, int64_t Frames) {
  if (Frames <= 0 || Decodes(Song, Frames - 1)) return std::max<int64_t>(Frames, 0);
  if (!Decodes(Song, 0)) return 0;
  // Frames below the cut decode and those past it do not.
  return FirstUndecodable(Song, 1, Frames - 1);
}

std::unique_ptr<TAudioSource> OpenAudioSource(const TSong& Song) {
  if (Song.Format == TFormat::Vorbis) return OpenVorbisSource(Song);
  std::unique_ptr<TAudioSource> source = OpenAudioSource(Song.Format, Song.File, Song.DataOffset, Song.Path);
  if (Song.Info.Frames != source->Frames())
    return std::make_unique<TCutSource>(std::move(source), Song.Info.Frames);
  return source;
}
