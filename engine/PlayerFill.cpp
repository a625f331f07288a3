// Loop-aware filling of the PCM ring: transport flags, the loop scan, decoding, widening, and the
// converted path for streams of other rates and channel counts.
#include "engine/OggDataLib.h"

#include "decoder/OggWuvorbisLib.h"
#include "engine/LoopFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The fill's answer to a format it cannot convert. The decoder's own -1 (OV_FALSE) has not been
// seen from a read or a seek, so callers take -1 as this refusal.
constexpr int32_t kFormatRefused = -1;

float LoadRelaxed(float& F) { return std::atomic_ref<float>(F).load(std::memory_order_relaxed); }
int32_t LoadRelaxed(int32_t& I) {
  return std::atomic_ref<int32_t>(I).load(std::memory_order_relaxed);
}

}  // namespace

void TOggData::Stop() {
  Pause();
  Seek(0);
  std::lock_guard<std::mutex> lock(FFillLock);
  for (auto& n : FLoopCounters) n = 0;
  RestartConversion();
  // The ring is written only on the fill thread; the next fill silences it before anything else.
  FZeroRing = true;
}

int32_t TOggData::FillNextHalf() {
  const int32_t half = static_cast<int32_t>(FRing.Size() / 2);
  FHalfOffset = FHalfOffset == 0 ? half : 0;
  return FillBuffer(GetCurrentHalf(), half);
}

uint8_t* TOggData::GetCurrentHalf() { return FRing.Memory() + FHalfOffset; }

int32_t TOggData::FillBuffer(uint8_t* Dest, int32_t N) {
  if (GetVolume() < 0.01f && GetTargetVolume() < 0.01f) Pause();

  std::lock_guard<std::mutex> lock(FFillLock);
  if (FZeroRing) {
    std::memset(FRing.Memory(), 0, static_cast<size_t>(FRing.Size()));
    FZeroRing = false;
  }
  if (!FOpened || !FPlaying || N <= 0) return 0;
  FBusy = true;
  FLastFillTick = Tick();
  FBlock = Dest;
  FBlockSize = N;
  FRepeatFill = FRepeat;
  FEnded = false;
  int32_t result;
  if (FDecoderFault) {
    // Playing again after the decoder broke: stop at once, as the read that broke it did.
    StopAfterError();
    result = static_cast<int32_t>(FDecoderFault);
  } else {
    if (FFillPath == TFillPath::Unplayable) {
      StopAfterError();
      result = kFormatRefused;
    } else {
      result = FFillPath == TFillPath::Converted ? FillConverted(Dest, N) : FillDirect(Dest, N);
    }
    ApplyEqualizer(Dest, N);
    ApplyVolume(Dest, N / 4);
  }
  FBlock = nullptr;
  FBlockSize = 0;
  FBusy = false;
  return result;
}

TOggData::TJump TOggData::ScanLoops(int64_t Frame, int64_t Quarters) {
  TJump jump;
  for (int i = 0; i < kLoopEntryCount; ++i) {
    TLoopEntry& entry = LoopData[i];
    const float E = LoadRelaxed(entry.EndTime);
    const float B = LoadRelaxed(entry.BeginTime);
    const int32_t C = LoadRelaxed(entry.LoopCount);
    int32_t& n = FLoopCounters[i];
    // One jump per block: after it the block holds audio from B on, and a second jump computed
    // from the block's start would write past its end. A later entry gets its turn in a later
    // block.
    int64_t at = 0;
    if (jump.Entry < 0 && (C > n || C == -1) && LoopEndInBlock(E, Rate, Frame, Quarters, at)) {
      if (C != -1) ++n;
      jump = {i, at, B, C != -1};
    }
    if (LoopEndBefore(E, Rate, Frame)) n = 0;
  }
  return jump;
}

void TOggData::CancelJump(const TJump& Jump) {
  if (Jump.Counted) --FLoopCounters[Jump.Entry];
}

// 44100 Hz mono or stereo: the block is the N / 4 frames from the decoder's position on.
int32_t TOggData::FillDirect(uint8_t* Dest, int32_t N) {
  const TJump jump = ScanLoops(FramePositionLocked(), N);
  if (jump.Entry < 0) return DecodeBytes(Dest, N);

  const auto bytes = static_cast<int32_t>(jump.At * 4);
  FRewound = false;
  int32_t result = DecodeBytes(Dest, bytes);
  uint8_t* cursor = Dest + bytes;
  if (result < 0) return result;  // playback stopped on an error; the block is silent already
  if (FEnded) {
    // The stream ended before E with repeat off: the rest of the block is silence.
    CancelJump(jump);
    std::memset(cursor, 0, static_cast<size_t>(N - bytes));
    return result;
  }
  if (FRewound) {
    // The stream restarted before E: an end beyond the stream is never reached, so no jump.
    CancelJump(jump);
  } else {
    SeekDecoder(static_cast<double>(jump.Begin));
  }
  const int32_t rest = DecodeBytes(cursor, N - bytes);
  return rest < 0 ? rest : result + rest;
}

int32_t TOggData::DecodeBytes(uint8_t* Dest, int32_t L) {
  if (L <= 0) return 0;
  int32_t remaining = L;
  bool rewound = false;
  // Whole frames only; a partial frame at the end of an odd-sized block stays silent.
  while (remaining >= 4 && !FEnded) {
    const int32_t r = ReadChunk(Dest, remaining & ~3);
    if (r < 0) {
      StopAfterError();
      return r;
    }
    if (r == 0) {
      if (RewindAtEnd(rewound)) continue;
      // End of stream without repeat, or a stream with nothing to repeat (empty, or shorter
      // than the restart time): pause at the start and leave the rest of the block silent.
      Pause();
      SeekDecoder(static_cast<double>(kRestartTime));
      FEnded = true;
      break;
    }
    rewound = false;
    Dest += r;
    remaining -= r;
  }
  std::memset(Dest, 0, static_cast<size_t>(remaining));
  return L - remaining;
}

bool TOggData::RewindAtEnd(bool& Rewound) {
  // A stream that yields nothing even right after the rewind is given up by the caller.
  if (!FRepeatFill || Rewound) return false;
  SeekDecoder(static_cast<double>(kRestartTime));
  Rewound = FRewound = true;
  return true;
}

int TOggData::LinkChannels(int Link) {
  if (Link != FLink) {
    const vorbis_info* info = VorbisFileDLL->ov_info(VorbisFile(), Link);
    FLink = Link;
    FLinkRate = info ? info->rate : 0;
    FLinkChannels = info ? info->channels : 0;
  }
  return FLinkRate == 44100 && (FLinkChannels == 1 || FLinkChannels == 2) ? FLinkChannels : 0;
}

int32_t TOggData::ReadChunk(uint8_t* Dest, int32_t L) {
  if (FDecoderFault) return static_cast<int32_t>(FDecoderFault);
  int link = 0;
  if (FFillPath == TFillPath::Direct) {
    const long r = VorbisFileDLL->ov_read(VorbisFile(), reinterpret_cast<char*>(Dest), L, 0, 2, 1, &link);
    NoteDecoderError(r);
    if (r > 0 && LinkChannels(link) != 2) return kFormatRefused;
    return static_cast<int32_t>(r);
  }
  // Half of L at most: a mono link's samples take twice their room once widened.
  const int32_t want = std::min<int32_t>(L / 2, sizeof FMonoBuffer);
  const long r = VorbisFileDLL->ov_read(VorbisFile(), reinterpret_cast<char*>(FMonoBuffer), want, 0,
                                        2, 1, &link);
  NoteDecoderError(r);
  if (r <= 0) return static_cast<int32_t>(r);
  const int channels = LinkChannels(link);
  if (channels == 2) {
    std::memcpy(Dest, FMonoBuffer, static_cast<size_t>(r));
    return static_cast<int32_t>(r);
  }
  if (channels != 1) return kFormatRefused;
  for (long i = 0; i + 1 < r; i += 2) {
    std::memcpy(Dest, FMonoBuffer + i, 2);
    std::memcpy(Dest + 2, FMonoBuffer + i, 2);
    Dest += 4;
  }
  return static_cast<int32_t>(r) * 2;
}

// ---- streams of other rates and channel counts ----
//
// The loop rules work in the stream's own frames; the converter turns what the decoder delivers,
// seams included, into ring frames. The resampler runs on across a jump and across the restart
// at the end of the stream, so what is heard is the resampled splice. A block is the input fed
// during one fill: just enough for its output (the converter says how much), so that every
// stream frame belongs to exactly one block's loop scan and a seam is never passed over.

int32_t TOggData::FillConverted(uint8_t* Dest, int32_t N) {
  const int64_t frames = N / 4;
  int64_t done = 0;
  while (done < frames && !FEnded) {
    const int64_t n = ConvertBlock(Dest + 4 * done, std::min(frames - done, FConverter->MaxBlockFrames()));
    if (n < 0) return static_cast<int32_t>(n);
    if (n == 0 && !FEnded) break;  // the converter gives nothing more; the rest stays silent
    done += n;
  }
  std::memset(Dest + 4 * done, 0, static_cast<size_t>(N - 4 * done));
  return static_cast<int32_t>(4 * done);
}

int64_t TOggData::ConvertBlock(uint8_t* Dest, int64_t Frames) {
  if (!FDraining) {
    const int64_t rate = FConverter->CurrentRate() ? FConverter->CurrentRate() : (FLinkRate ? FLinkRate : Rate);
    const int64_t need = FConverter->InputNeeded(Frames, rate);
    const TJump jump = ScanLoops(FramePositionLocked(), 4 * need);
    int64_t fed = 0;
    if (jump.Entry >= 0) {
      FRewound = false;
      fed = FeedConverted(jump.At);
      if (fed < 0) return fed;
      if (FRewound || FDraining) {
        CancelJump(jump);  // the stream restarted or ended before E
      } else {
        SeekDecoder(static_cast<double>(jump.Begin));
      }
    }
    if (!FDraining) {
      const int64_t rest = FeedConverted(need - fed);
      if (rest < 0) return rest;
    }
    // The converter's estimate covers what the resampler holds back; should it ever fall short,
    // feed on rather than leave a gap.
    for (int tries = 0; !FDraining && FConverter->Available() < Frames && tries < 64; ++tries) {
      const int64_t more = FeedConverted(std::max<int64_t>(FConverter->InputNeeded(Frames, rate), 1));
      if (more < 0) return more;
    }
  }
  const int64_t got = FConverter->Take(Dest, Frames);
  if (FDraining && FConverter->Available() == 0) {
    // The last of the stream is out: the rest of the block is silence, and the engine pauses
    // at the start as at the end of any stream without repeat.
    FDraining = false;
    FEnded = true;
    Pause();
    SeekDecoder(static_cast<double>(kRestartTime));
    FConverter->Restart();
  }
  return got;
}

int64_t TOggData::FeedConverted(int64_t Frames) {
  int64_t fed = 0;
  bool rewound = false;
  while (fed < Frames) {
    const int64_t r = ReadConverted(std::min<int64_t>(Frames - fed, 4096));
    if (r < 0) {
      StopAfterError();
      return r;
    }
    if (r == 0) {
      if (RewindAtEnd(rewound)) continue;
      // The end without repeat (or nothing to repeat): what the resampler holds still plays.
      FConverter->Drain();
      FDraining = true;
      break;
    }
    rewound = false;
    fed += r;
  }
  return fed;
}

int64_t TOggData::ReadConverted(int64_t Frames) {
  if (FDecoderFault) return FDecoderFault;
  if (FAudio) return ReadAudio(Frames);
  float** pcm = nullptr;
  int link = 0;
  const long r = VorbisFileDLL->ov_read_float(VorbisFile(), &pcm, static_cast<int>(Frames), &link);
  NoteDecoderError(r);
  if (r <= 0) return r;
  if (link != FLink) LinkChannels(link);
  if (FLinkRate < TStreamConverter::kMinRate || FLinkRate > TStreamConverter::kMaxRate ||
      FLinkChannels < 1 || FLinkChannels > 255)
    return kFormatRefused;
  if (!FConverter->Push(pcm, FLinkChannels, FLinkRate, r)) return kFormatRefused;
  return r;
}

void TOggData::RestartConversion() {
  FDraining = false;
  if (FConverter) FConverter->Restart();
}

// A read error or an unplayable format: pause, rewind as Seek(0) would (the fill already holds the
// lock), clear the counters and silence the ring and the block being filled.
void TOggData::StopAfterError() {
  Pause();
  if (std::fabs(PositionLocked() - kRestartTime) >= 0.001f && SeekableLocked())
    SeekDecoder(static_cast<double>(kRestartTime));
  for (auto& n : FLoopCounters) n = 0;
  RestartConversion();
  std::memset(FRing.Memory(), 0, static_cast<size_t>(FRing.Size()));
  if (FBlock) std::memset(FBlock, 0, static_cast<size_t>(FBlockSize));
}
