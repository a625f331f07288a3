// Straight decoding through the decoder module.
#include "engine/FrameReader.h"

#include "decoder/OggWuvorbisLib.h"
#include "engine/StreamLength.h"
#include "platform/Errors.h"
#include "platform/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

static_assert(sizeof(OggVorbis_File) <= 960);

TFrameReader::TFrameReader(std::span<const uint8_t> Ogg) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(Ogg.data(), static_cast<int64_t>(Ogg.size()));
  stream->SetPosition(0);
  Open(std::move(stream));
}

TFrameReader::TFrameReader(const TSong& Song) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->ShareReadOnly(Song.File, Song.DataOffset);
  FDataOffset = Song.DataOffset;
  Open(std::move(stream));
}

void TFrameReader::Open(std::unique_ptr<TMemoryStream> stream) {
  if (!VorbisFileDLL) throw std::runtime_error("the decoder module is not loaded");
  if (VorbisFileDLL->ov_open_callbacks(stream.get(), File(), nullptr, 0) < 0) {
    std::memset(FState, 0, sizeof FState);
    throw std::runtime_error("not an Ogg Vorbis stream the decoder can read");
  }
  // The decoder state owns the stream now; its bytes stay readable here.
  const TMemoryStream& source = *stream.release();
  const std::span<const uint8_t> Ogg(std::as_const(source).Memory(), static_cast<size_t>(source.Size()));
  FOgg = Ogg;
  const long links = VorbisFileDLL->ov_streams(File());
  for (long i = 0; i < links; ++i) {
    const vorbis_info* info = VorbisFileDLL->ov_info(File(), static_cast<int>(i));
    if (!info) continue;
    if (i == 0) {
      FRate = static_cast<int>(std::clamp<long>(info->rate, 0, INT32_MAX));
      FChannels = info->channels;
    } else if (info->rate != FRate || info->channels != FChannels) {
      VorbisFileDLL->ov_clear(File());
      throw std::runtime_error("the links of this chained stream differ in rate or channel count");
    }
  }
  if (FRate <= 0 || FChannels <= 0) {
    VorbisFileDLL->ov_clear(File());
    throw std::runtime_error("the stream names no rate or channel count");
  }
  FFrames = CheckStreamLength(Ogg, VorbisFileDLL->ov_pcm_total(File(), -1)).Frames;
}

TFrameReader::~TFrameReader() { VorbisFileDLL->ov_clear(File()); }

void TFrameReader::Seek(int64_t Frame) {
  Frame = std::clamp<int64_t>(Frame, 0, FFrames);
  if (Frame == FPosition) return;
  if (VorbisFileDLL->ov_pcm_seek(File(), Frame) < 0)
    throw std::runtime_error("the decoder cannot seek to frame " + std::to_string(Frame));
  FPosition = Frame;
}

int64_t TFrameReader::Read(float* Dest, int64_t Count) {
  int64_t done = 0;
  int holes = 0;
  while (done < Count) {
    float** pcm = nullptr;
    int link = 0;
    const int want = static_cast<int>(std::min<int64_t>(Count - done, 4096));
    const long got = VorbisFileDLL->ov_read_float(File(), &pcm, want, &link);
    if (got == 0) break;
    // A hole in the data (OV_HOLE) is skipped as playback skips it; anything else is damage.
    if (got == OV_HOLE && ++holes <= 64) continue;
    if (got < 0) RaiseDamage();
    for (long f = 0; f < got; ++f)
      for (int c = 0; c < FChannels; ++c) Dest[(done + f) * FChannels + c] = pcm[c][f];
    done += got;
    // The decoder's own count stays right across holes.
    FPosition = VorbisFileDLL->ov_pcm_tell(File());
  }
  return done;
}

void TFrameReader::RaiseDamage() {
  const int64_t byte = FDataOffset + LastPageStart(FOgg, VorbisFileDLL->ov_raw_tell(File()));
  const std::string detail = "its audio is damaged at byte " + std::to_string(byte) + " (frame " +
                             std::to_string(FPosition) + "); nothing decodes past there";
  EError error(TErrorKind::Damaged, {}, detail, detail);
  error.AtByte = byte;
  throw error;
}

std::vector<float> TFrameReader::ReadRange(int64_t From, int64_t Count) {
  Seek(From);
  const int64_t n = std::clamp<int64_t>(Count, 0, FFrames - FPosition);
  std::vector<float> out(static_cast<size_t>(n * FChannels));
  out.resize(static_cast<size_t>(Read(out.data(), n) * FChannels));
  return out;
}
