// The WAV and FLAC source: libsndfile over the song's bytes in memory; FLAC's Vorbis comments
// through libFLAC's metadata interface, WAV's `smpl` loops and `cue ` points through libsndfile.
#include "engine/CodecSources.h"

#include "engine/FlacLength.h"
#include "platform/Errors.h"

#include <FLAC/metadata.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

namespace {

// Bytes in memory read as a file: the callbacks libsndfile and libFLAC ask for. The 5 bytes from
// PatchAt on read as Patch says (a FLAC's sample count, made the count of what decodes).
struct TMemoryFile {
  TSharedBytes Bytes;
  int64_t Begin = 0;
  int64_t Position = 0;
  int64_t PatchAt = -1;
  uint8_t Patch[5] = {};
  int64_t Size() const { return static_cast<int64_t>(Bytes->size()) - Begin; }
  const uint8_t* Data() const { return Bytes->data() + Begin; }
  size_t ReadInto(void* Dest, size_t Count) {
    const int64_t n = std::clamp<int64_t>(Size() - Position, 0, static_cast<int64_t>(Count));
    if (n > 0) std::memcpy(Dest, Data() + Position, static_cast<size_t>(n));
    if (PatchAt >= 0)
      for (int64_t at = std::max(PatchAt, Position); at < std::min(PatchAt + 5, Position + n); ++at)
        static_cast<uint8_t*>(Dest)[at - Position] = Patch[at - PatchAt];
    Position += n;
    return static_cast<size_t>(n);
  }
  int64_t SeekTo(int64_t Offset, int Whence) {
    const int64_t base = Whence == SEEK_CUR ? Position : Whence == SEEK_END ? Size() : 0;
    if (Offset < -base) return -1;
    Position = base + Offset;
    return Position;
  }
};

sf_count_t VioLength(void* User) { return static_cast<TMemoryFile*>(User)->Size(); }
sf_count_t VioSeek(sf_count_t Offset, int Whence, void* User) {
  return static_cast<TMemoryFile*>(User)->SeekTo(Offset, Whence);
}
sf_count_t VioRead(void* Dest, sf_count_t Count, void* User) {
  return static_cast<sf_count_t>(static_cast<TMemoryFile*>(User)->ReadInto(Dest, static_cast<size_t>(Count)));
}
sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VioTell(void* User) { return static_cast<TMemoryFile*>(User)->Position; }

size_t FlacRead(void* Dest, size_t Size, size_t Count, FLAC__IOHandle User) {
  return Size ? static_cast<TMemoryFile*>(User)->ReadInto(Dest, Size * Count) / Size : 0;
}
int FlacSeek(FLAC__IOHandle User, FLAC__int64 Offset, int Whence) {
  return static_cast<TMemoryFile*>(User)->SeekTo(Offset, Whence) < 0 ? -1 : 0;
}
FLAC__int64 FlacTell(FLAC__IOHandle User) { return static_cast<TMemoryFile*>(User)->Position; }
int FlacEof(FLAC__IOHandle User) {
  const auto* f = static_cast<TMemoryFile*>(User);
  return f->Position >= f->Size();
}

// FLAC's comment block, read without decoding any audio. A file whose metadata libFLAC refuses
// simply has no comments here; the audio decides whether it opens.
void ReadFlacComments(TSharedBytes Bytes, int64_t Begin, TSongInfo& Info) {
  TMemoryFile file{std::move(Bytes), Begin, 0};
  FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
  if (!chain) return;
  const FLAC__IOCallbacks io{FlacRead, nullptr, FlacSeek, FlacTell, FlacEof, nullptr};
  if (FLAC__metadata_chain_read_with_callbacks(chain, &file, io)) {
    FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
    if (it) {
      FLAC__metadata_iterator_init(it, chain);
      do {
        const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it);
        if (!block || block->type != FLAC__METADATA_TYPE_VORBIS_COMMENT) continue;
        const auto& vc = block->data.vorbis_comment;
        Info.Vendor.assign(reinterpret_cast<const char*>(vc.vendor_string.entry), vc.vendor_string.length);
        for (FLAC__uint32 i = 0; i < vc.num_comments; ++i)
          Info.Comments.emplace_back(reinterpret_cast<const char*>(vc.comments[i].entry), vc.comments[i].length);
        break;
      } while (FLAC__metadata_iterator_next(it));
      FLAC__metadata_iterator_delete(it);
    }
  }
  FLAC__metadata_chain_delete(chain);
}

class TSndfileSource final : public TAudioSource {
public:
  TSndfileSource(TFormat Format, TSharedBytes File, int64_t Offset, const std::string& Path)
      : FFormat(Format), FFile{File, Offset, 0}, FPath(Path) {
    // libsndfile reads many formats; it only ever gets the two it is here for.
    if (SniffSongFormat({FFile.Data(), static_cast<size_t>(FFile.Size())}) != Format)
      RaiseNotAudio(Format, Path, std::string("it does not start as ") + FormatName(Format) + " does");
    // A FLAC's sample count is only a claim (0: none), and libsndfile reads and seeks by it: it
    // reads the count of what decodes instead, so that it reads and seeks over all of it.
    bool counted = false;
    if (Format == TFormat::Flac) {
      const std::span<const uint8_t> flac(FFile.Data(), static_cast<size_t>(FFile.Size()));
      const TFlacCount count = FlacCountOf(flac);
      if ((counted = count.At >= 0)) {
        FClaimed = count.Total > 0 ? count.Total : -1;
        const std::optional<int64_t> end = FlacDecodedEnd(flac);
        if (end && *end != count.Total && *end < kFlacCountLimit) {
          FFile.PatchAt = count.At;
          std::memcpy(FFile.Patch, flac.data() + count.At, sizeof FFile.Patch);
          PutFlacCount(FFile.Patch, *end);
        }
      }
    }
    SF_VIRTUAL_IO io{VioLength, VioSeek, VioRead, VioWrite, VioTell};
    SF_INFO info{};
    FSnd = sf_open_virtual(&io, SFM_READ, &info, &FFile);
    if (!FSnd) RaiseNotAudio(Format, Path, std::string("libsndfile cannot read it: ") + sf_strerror(nullptr));
    try {
      const int major = info.format & SF_FORMAT_TYPEMASK;
      const bool wav = major == SF_FORMAT_WAV || major == SF_FORMAT_RF64 || major == SF_FORMAT_WAVEX;
      if (Format == TFormat::Wav ? !wav : major != SF_FORMAT_FLAC)
        RaiseNotAudio(Format, Path, std::string("it is not the ") + FormatName(Format) + " it starts as");
      CheckSourceFormat(Format, info.samplerate, info.channels, Path);
    } catch (...) {
      sf_close(FSnd);
      throw;
    }
    FRate = info.samplerate;
    FChannels = info.channels;
    FFrames = std::clamp<int64_t>(info.frames, 0, kMaxSourceFrames);
    if (!counted) FClaimed = FFrames;
  }
  ~TSndfileSource() override { sf_close(FSnd); }

  int Rate() const override { return FRate; }
  int Channels() const override { return FChannels; }
  int64_t Frames() const override { return FFrames; }
  int64_t ClaimedFrames() const override { return FClaimed; }
  int64_t Position() const override { return FPosition; }

  void Seek(int64_t Frame) override {
    if (sf_seek(FSnd, Frame, SEEK_SET) < 0)
      throw InFormat(FFormat, DamagedAt(Frame, FPath, "the decoder cannot seek to frame " + std::to_string(Frame)));
    FPosition = Frame;
  }

  int64_t Read(float* Dest, int64_t Count) override {
    int64_t done = 0;
    while (done < Count) {
      const sf_count_t got = sf_readf_float(FSnd, Dest + done * FChannels, Count - done);
      if (got <= 0) break;
      done += got;
      FPosition += got;
    }
    // Less than the header promised: the data is cut short or damaged there.
    if (done < Count && FPosition < FFrames)
      throw InFormat(FFormat, DamagedAt(FPosition, FPath, "the audio breaks off at frame " + std::to_string(FPosition) +
                                                              " of " + std::to_string(FFrames)));
    return done;
  }

  void Describe(TSongInfo& Info) const override {
    if (FFormat == TFormat::Flac) {
      ReadFlacComments(FFile.Bytes, FFile.Begin, Info);
      return;
    }
    SF_INSTRUMENT inst{};
    if (sf_command(FSnd, SFC_GET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE) {
      const int n = std::clamp(inst.loop_count, 0, static_cast<int>(std::size(inst.loops)));
      for (int i = 0; i < n; ++i)
        Info.SampleLoops.push_back({inst.loops[i].start, inst.loops[i].end, inst.loops[i].count});
    }
    uint32_t cues = 0;
    if (sf_command(FSnd, SFC_GET_CUE_COUNT, &cues, sizeof cues) == SF_TRUE && cues > 0) {
      auto list = std::make_unique<SF_CUES>();
      if (sf_command(FSnd, SFC_GET_CUE, list.get(), sizeof *list) == SF_TRUE) {
        const uint32_t n = std::min<uint32_t>(list->cue_count, std::size(list->cue_points));
        for (uint32_t i = 0; i < n; ++i) Info.CuePoints.push_back(list->cue_points[i].sample_offset);
      }
    }
  }

private:
  TFormat FFormat;
  TMemoryFile FFile;  // libsndfile reads through it until sf_close
  std::string FPath;
  SNDFILE* FSnd = nullptr;
  int FRate = 0;
  int FChannels = 0;
  int64_t FFrames = 0;   // a WAV's data size; a FLAC's frames that decode, where they can be told
  int64_t FClaimed = -1;  // what the header states
  int64_t FPosition = 0;
};

}  // namespace

std::unique_ptr<TAudioSource> OpenSndfileSource(TFormat Format, TSharedBytes File, int64_t Offset,
                                                const std::string& Path) {
  return std::make_unique<TSndfileSource>(Format, std::move(File), Offset, Path);
}
