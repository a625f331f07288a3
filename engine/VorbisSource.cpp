// The Ogg Vorbis source: a straight decode through the decoder module.
#include "engine/CodecSources.h"

#include "decoder/OggWuvorbisLib.h"
#include "engine/FreshAudioPage.h"
#include "engine/OggLinks.h"
#include "engine/StreamLength.h"
#include "platform/Errors.h"
#include "platform/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

static_assert(sizeof(OggVorbis_File) <= kVorbisFileStateSize);

namespace {

// The reader's messages stand alone, as they always have; whoever reports them names the file.
[[noreturn]] void Fail(TErrorKind Kind, const std::string& Detail) {
  throw InFormat(TFormat::Vorbis, EError(Kind, {}, Detail, Detail));
}

class TVorbisSource final : public TAudioSource {
public:
  // Frames: the stream's length where it is known already (a song's, whose links were counted
  // too), else -1: then it is found here.
  TVorbisSource(TSharedBytes File, int64_t Offset, int64_t Frames) : FDataOffset(Offset) {
    if (!VorbisFileDLL) throw EError(TErrorKind::Decoder, {}, "is not loaded");
    if (Frames < 0 && Offset >= 0 && static_cast<size_t>(Offset) <= File->size())
      CheckOggLinks({File->data() + Offset, File->size() - static_cast<size_t>(Offset)}, TFormat::Vorbis, {});
    auto stream = std::make_unique<TMemoryStream>();
    // Audio that shares the last header page is decoded from a page of its own: over the data as
    // it is, the decoder would pass it over and seek wrongly near the start.
    std::optional<TFreshAudioPage> fresh;
    if (Offset >= 0 && static_cast<size_t>(Offset) <= File->size())
      fresh = DecodableVorbis({File->data() + Offset, File->size() - static_cast<size_t>(Offset)});
    if (fresh) {
      FRepaged = fresh->Map;
      stream->ShareReadOnly(std::make_shared<const std::vector<uint8_t>>(std::move(fresh->Ogg)), 0);
    } else {
      stream->ShareReadOnly(std::move(File), Offset);
    }
    if (VorbisFileDLL->ov_open_callbacks(stream.get(), State(), nullptr, 0) < 0) {
      std::memset(FState, 0, sizeof FState);
      Fail(TErrorKind::NotAudio, "not an Ogg Vorbis stream the decoder can read");
    }
    // The decoder state owns the stream now; its bytes stay readable here.
    const TMemoryStream& source = *stream.release();
    const std::span<const uint8_t> ogg(std::as_const(source).Memory(), static_cast<size_t>(source.Size()));
    FOgg = ogg;
    const long links = VorbisFileDLL->ov_streams(State());
    for (long i = 0; i < links; ++i) {
      const vorbis_info* info = VorbisFileDLL->ov_info(State(), static_cast<int>(i));
      if (!info) continue;
      if (info->rate > INT32_MAX) {
        const long rate = info->rate;
        VorbisFileDLL->ov_clear(State());
        throw UnusableRate(TFormat::Vorbis, rate, {});
      }
      if (i == 0) {
        FRate = static_cast<int>(std::clamp<long>(info->rate, 0, INT32_MAX));
        FChannels = info->channels;
      } else if (info->rate != FRate || info->channels != FChannels) {
        VorbisFileDLL->ov_clear(State());
        Fail(TErrorKind::Unplayable, "the links of this chained stream differ in rate or channel count");
      }
    }
    if (FRate <= 0 || FChannels <= 0) {
      VorbisFileDLL->ov_clear(State());
      Fail(TErrorKind::Unplayable, "the stream names no rate or channel count");
    }
    // Opened over a chain, the decoder is left in its last link and its first read skips the
    // first link; a seek to the start puts it there.
    if (links > 1 && VorbisFileDLL->ov_pcm_seek(State(), 0) < 0) {
      VorbisFileDLL->ov_clear(State());
      Fail(TErrorKind::NotAudio, "not an Ogg Vorbis stream the decoder can read");
    }
    // Where the straight decode ends; no read goes past it.
    FClaimed = VorbisFileDLL->ov_pcm_total(State(), -1);
    // Checking the length opens a second decoder over every link: once per song is enough.
    FFrames = Frames >= 0 ? Frames : CheckStreamLength(ogg, FClaimed).Frames;
  }
  ~TVorbisSource() override { VorbisFileDLL->ov_clear(State()); }

  int Rate() const override { return FRate; }
  int Channels() const override { return FChannels; }
  int64_t Frames() const override { return FFrames; }
  int64_t Position() const override { return FPosition; }

  void Seek(int64_t Frame) override {
    // The decoder seeks no further than its total (the last granule); where its decode runs on
    // past that (a last granule that trims more than the last packet holds), the frames after it
    // are reached by reading on.
    const int64_t to = std::min(Frame, std::max<int64_t>(FClaimed, 0));
    if (VorbisFileDLL->ov_pcm_seek(State(), to) < 0)
    {
      const std::string detail = "the decoder cannot seek to frame " + std::to_string(Frame);
      throw InFormat(TFormat::Vorbis, DamagedAt(Frame, {}, detail, detail));
    }
    FPosition = to;
    if (to < Frame) DecodeUpTo(*this, Frame, TFormat::Vorbis, {});
    FPosition = Frame;
  }

  int64_t Read(float* Dest, int64_t Count) override {
    int64_t done = 0;
    int holes = 0;
    while (done < Count && FPosition < FFrames) {
      float** pcm = nullptr;
      int link = 0;
      const int want = static_cast<int>(std::min<int64_t>({Count - done, FFrames - FPosition, 4096}));
      const long got = VorbisFileDLL->ov_read_float(State(), &pcm, want, &link);
      if (got == 0) break;
      // A hole in the data (OV_HOLE) is skipped as playback skips it; anything else is damage.
      if (got == OV_HOLE && ++holes <= 64) continue;
      if (got < 0) RaiseDamage();
      for (long f = 0; f < got; ++f)
        for (int c = 0; c < FChannels; ++c) Dest[(done + f) * FChannels + c] = pcm[c][f];
      done += got;
      // The decoder's own count stays right across holes.
      FPosition = VorbisFileDLL->ov_pcm_tell(State());
    }
    return done;
  }

private:
  [[noreturn]] void RaiseDamage() {
    int64_t page = LastPageStart(FOgg, VorbisFileDLL->ov_raw_tell(State()));
    if (FRepaged) page = FRepaged->OriginalByte(page);
    const int64_t byte = FDataOffset + page;
    const std::string detail = "its audio is damaged at byte " + std::to_string(byte) + " (frame " +
                               std::to_string(FPosition) + "); nothing decodes past there";
    EError error = InFormat(TFormat::Vorbis, DamagedAt(FPosition, {}, detail, detail));
    error.AtByte = byte;
    throw error;
  }

  OggVorbis_File* State() { return reinterpret_cast<OggVorbis_File*>(FState); }

  alignas(16) unsigned char FState[kVorbisFileStateSize] = {};
  int FRate = 0;
  int FChannels = 0;
  int64_t FFrames = 0;
  int64_t FClaimed = 0;  // the decoder's total: the last granule
  int64_t FPosition = 0;
  int64_t FDataOffset = 0;        // where the Ogg data starts in its file, for the bytes damage names
  std::span<const uint8_t> FOgg;  // the data the decoder state owns
  // Where the data was re-paged for the decoder (FOgg is then the re-paged stream): how its bytes
  // map back to the file's.
  std::optional<TRepaging> FRepaged;
};

}  // namespace

std::unique_ptr<TAudioSource> OpenVorbisSource(TSharedBytes File, int64_t Offset, const std::string& Path) {
  (void)Path;  // its messages name no file, as the reader's always have
  return std::make_unique<TVorbisSource>(std::move(File), Offset, -1);
}

std::unique_ptr<TAudioSource> OpenVorbisSource(const TSong& Song) {
  // A song that loading described (its rate is known) has its links counted and its length found.
  const bool described = Song.Info.Rate > 0;
  return std::make_unique<TVorbisSource>(Song.File, Song.DataOffset, described ? Song.Info.Frames : -1);
}
