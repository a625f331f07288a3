// The decoder's position: seeks, the position reported, and the faults that leave the decoder
// unusable.
#include "engine/OggDataLib.h"

#include "decoder/OggWuvorbisLib.h"
#include "engine/StreamLength.h"

#include <algorithm>
#include <cmath>

void TOggData::Seek(float Time) {
  if (!FOpened) return;
  std::lock_guard<std::mutex> lock(FFillLock);
  if (!FOpened) return;
  if (Time < kRestartTime) Time = kRestartTime;
  if (Time > TotalTime) Time = TotalTime;
  // A resampled stream's decoder runs ahead of what is heard; the resampler starts afresh from
  // wherever the decoder is, so it is always moved.
  const bool ahead = FFillPath == TFillPath::Converted && FConverter->CurrentRate() != 0;
  if (!ahead && std::fabs(PositionLocked() - Time) < 0.001f) return;
  if (SeekableLocked()) {
    SeekDecoder(static_cast<double>(Time));
    RestartConversion();
  }
}

void TOggData::SeekDecoder(double Time) {
  if (FDecoderFault) return;
  if (FAudio) {
    SeekAudio(Time);
    return;
  }
  // The decoder seeks no further than its total, the last granule. Where the stream decodes on
  // past that (a last granule that goes back below the pages before it), the frame the time names
  // is reached by seeking to the total and decoding on.
  const double total = VorbisFileDLL->ov_time_total(VorbisFile(), -1);
  if (total >= 0 && Time > total && Rate > 0 && VorbisFileDLL->ov_streams(VorbisFile()) == 1 &&
      Time < static_cast<double>(TotalTime)) {
    const int64_t last = std::max<int64_t>(VorbisFileDLL->ov_pcm_total(VorbisFile(), -1), 0);
    NoteDecoderError(VorbisFileDLL->ov_pcm_seek(VorbisFile(), last));
    for (int64_t left = static_cast<int64_t>(std::floor(Time * Rate)) - last; left > 0 && !FDecoderFault;) {
      float** pcm = nullptr;
      int link = 0;
      const long got = VorbisFileDLL->ov_read_float(VorbisFile(), &pcm, static_cast<int>(std::min<int64_t>(left, 4096)), &link);
      if (got == 0) break;
      if (got == OV_HOLE) continue;
      if (got < 0) {
        NoteDecoderError(got);
        break;
      }
      left -= got;
    }
    return;
  }
  NoteDecoderError(VorbisFileDLL->ov_time_seek(VorbisFile(), Time));
}

void TOggData::NoteDecoderError(long Code) {
  // A hole in the data, a seek outside the stream and an unseekable stream leave the decoder
  // sound; anything else (a bad link, a failed read, an internal fault) may not.
  if (Code < 0 && Code != OV_HOLE && Code != OV_EINVAL && Code != OV_ENOSEEK && !FDecoderFault) {
    FDecoderFault = Code;
    // The page the decoder took last holds the damage; its offset is only read back, in the
    // data the decoder reads, then in the file's own where that is re-paged.
    FDecoderFaultByte = 0;
    if (FSource) {
      const TMemoryStream& decoded = *FSource;
      const int64_t page = LastPageStart({decoded.Memory(), static_cast<size_t>(decoded.Size())},
                                         VorbisFileDLL->ov_raw_tell(VorbisFile()));
      FDecoderFaultByte = FLoadedOgg ? FRepaging.OriginalByte(page) : page;
    }
  }
}

void TOggData::NoteAudioError(const EError& Error) {
  if (FDecoderFault) return;
  FDecoderFault = OV_EREAD;
  FDecoderFaultByte = Error.AtByte;
  FDecoderFaultFrame = Error.AtFrame;
}

int64_t TOggData::DecoderFaultByte() {
  std::lock_guard<std::mutex> lock(FFillLock);
  if (!FDecoderFault) return -1;
  // A source's byte counts from the start of the file already.
  if (FAudio) return FDecoderFaultByte;
  return FDataOffset + FDecoderFaultByte;
}

int64_t TOggData::DecoderFaultFrame() {
  std::lock_guard<std::mutex> lock(FFillLock);
  return FDecoderFault && FAudio ? FDecoderFaultFrame : -1;
}

float TOggData::GetPosition() {
  std::lock_guard<std::mutex> lock(FFillLock);
  return PositionLocked();
}

float TOggData::PositionLocked() {
  if ((!FSource && !FAudio) || FDecoderFault) return 0;
  // A first granule below the samples its page holds (damage, or a cut made in the middle of a
  // stream) makes the decoder's time slightly negative at the start: the position is still 0.
  const double t = FAudio ? static_cast<double>(FAudio->Position()) / Rate
                          : std::max(0.0, VorbisFileDLL->ov_time_tell(VorbisFile()));
  if (FFillPath != TFillPath::Converted || !FConverter->CurrentRate()) return static_cast<float>(t);
  // The resampler holds some input that is not heard yet: report where the output stands.
  return static_cast<float>(std::max(0.0, t - FConverter->Lead() / static_cast<double>(FConverter->CurrentRate())));
}

int64_t TOggData::FramePositionLocked() {
  if ((!FSource && !FAudio) || FDecoderFault) return 0;
  if (FAudio) return FAudio->Position();
  return std::max<int64_t>(0, VorbisFileDLL->ov_pcm_tell(VorbisFile()));
}

bool TOggData::IsSeekable() {
  std::lock_guard<std::mutex> lock(FFillLock);
  return SeekableLocked();
}

bool TOggData::SeekableLocked() {
  return FOpened && !FDecoderFault && (FAudio || VorbisFileDLL->ov_seekable(VorbisFile()) != 0);
}
