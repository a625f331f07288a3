// Loop-aware filling of the PCM ring: transport flags, the loop scan, decoding and widening.
#include "engine/OggDataLib.h"

#include "decoder/OggWuvorbisLib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kRestartTime = 0.001;  // where a stream restarts: after its first samples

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
  // The ring is written only on the fill thread; the next fill silences it before anything else.
  FZeroRing = true;
}

void TOggData::SetLoopEntry(int Index, const TLoopEntry& Entry) {
  if (Index < 0 || Index >= kLoopEntryCount) return;
  TLoopEntry& e = LoopData[Index];
  std::atomic_ref<float>(e.BeginTime).store(Entry.BeginTime, std::memory_order_relaxed);
  std::atomic_ref<float>(e.EndTime).store(Entry.EndTime, std::memory_order_relaxed);
  std::atomic_ref<int32_t>(e.LoopCount).store(Entry.LoopCount, std::memory_order_relaxed);
}

TLoopEntry TOggData::GetLoopEntry(int Index) {
  if (Index < 0 || Index >= kLoopEntryCount) return {};
  TLoopEntry& e = LoopData[Index];
  return {LoadRelaxed(e.BeginTime), LoadRelaxed(e.EndTime), LoadRelaxed(e.LoopCount)};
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
  if (FDecoderFault) {
    // Playing again after the decoder broke: stop at once, as the read that broke it did.
    StopAfterError();
    FBlock = nullptr;
    FBlockSize = 0;
    FBusy = false;
    return static_cast<int32_t>(FDecoderFault);
  }

  const float pos = PositionLocked();
  const long double blockEnd = static_cast<long double>(pos) + static_cast<long double>(N) / kBytesPerSecond;
  uint8_t* cursor = Dest;
  int32_t result = 0;
  bool jumped = false;
  for (int i = 0; i < kLoopEntryCount; ++i) {
    TLoopEntry& entry = LoopData[i];
    const float E = LoadRelaxed(entry.EndTime);
    const float B = LoadRelaxed(entry.BeginTime);
    const int32_t C = LoadRelaxed(entry.LoopCount);
    int32_t& n = FLoopCounters[i];
    // One jump per block: after it the block holds audio from B on, and a second jump computed
    // from pos would write past the block's end. A later entry gets its turn in a later block.
    if (!jumped && E >= pos && blockEnd >= E && (C > n || C == -1)) {
      jumped = true;
      if (C != -1) ++n;
      long double k = std::nearbyint((static_cast<long double>(E) - pos) * kBytesPerSecond);
      k = std::clamp<long double>(k, 0, N);
      const int32_t bytes = static_cast<int32_t>(k) & ~3;
      FRewound = false;
      result = DecodeBytes(cursor, bytes);
      cursor += bytes;
      if (result < 0) {
        // Playback stopped on an error; the block is silent already.
      } else if (FRewound || !FPlaying) {
        // The stream ended before E: an end beyond the stream is never reached, so no jump.
        if (C != -1) --n;
        const int32_t rest = DecodeBytes(cursor, N - bytes);
        result = rest < 0 ? rest : result + rest;
      } else {
        SeekDecoder(static_cast<double>(B));
        const int32_t rest = DecodeBytes(cursor, N - bytes);
        result = rest < 0 ? rest : result + rest;
      }
    }
    if (E < pos) n = 0;
  }
  if (!jumped) result = DecodeBytes(Dest, N);

  ApplyEqualizer(Dest, N);
  ApplyVolume(Dest, N / 4);
  FBlock = nullptr;
  FBlockSize = 0;
  FBusy = false;
  return result;
}

int32_t TOggData::DecodeBytes(uint8_t* Dest, int32_t L) {
  if (L <= 0) return 0;
  int32_t remaining = L;
  bool rewound = false;
  // Whole frames only; a partial frame at the end of an odd-sized block stays silent.
  while (remaining >= 4) {
    const int32_t r = ReadChunk(Dest, remaining & ~3);
    if (r < 0) {
      StopAfterError();
      return r;
    }
    if (r == 0) {
      if (FRepeat && !rewound) {
        SeekDecoder(kRestartTime);
        rewound = FRewound = true;  // a stream that yields nothing even now is given up below
        continue;
      }
      // End of stream without repeat, or a stream with nothing to repeat (empty, or shorter
      // than the restart time): pause at the start and leave the rest of the block silent.
      Pause();
      SeekDecoder(kRestartTime);
      break;
    }
    rewound = false;
    Dest += r;
    remaining -= r;
  }
  std::memset(Dest, 0, static_cast<size_t>(remaining));
  return L - remaining;
}

// A chained stream may change its format from one link to the next; data of a link that does not
// match is refused like an unplayable stream rather than played at the wrong speed or layout.
bool TOggData::LinkPlayable(int Link) {
  if (Link == FLink) return true;
  const vorbis_info* info = VorbisFileDLL->ov_info(VorbisFile(), Link);
  if (!info || info->rate != Rate || info->channels != Channels) return false;
  FLink = Link;
  return true;
}

int32_t TOggData::ReadChunk(uint8_t* Dest, int32_t L) {
  if (FDecoderFault) return static_cast<int32_t>(FDecoderFault);
  int bitstream = 0;
  const int64_t key = int64_t{Rate} * 10 + Channels;
  if (key == 441002) {
    const long r = VorbisFileDLL->ov_read(VorbisFile(), reinterpret_cast<char*>(Dest), L, 0, 2, 1,
                                          &bitstream);
    NoteDecoderError(r);
    if (r > 0 && !LinkPlayable(bitstream)) return -1;
    return static_cast<int32_t>(r);
  }
  if (key == 441001) {
    const int32_t want = std::min<int32_t>(L / 2, sizeof FMonoBuffer);
    const long r = VorbisFileDLL->ov_read(VorbisFile(), reinterpret_cast<char*>(FMonoBuffer), want,
                                          0, 2, 1, &bitstream);
    NoteDecoderError(r);
    if (r <= 0) return static_cast<int32_t>(r);
    if (!LinkPlayable(bitstream)) return -1;
    for (long i = 0; i + 1 < r; i += 2) {
      std::memcpy(Dest, FMonoBuffer + i, 2);
      std::memcpy(Dest + 2, FMonoBuffer + i, 2);
      Dest += 4;
    }
    return static_cast<int32_t>(r) * 2;
  }
  return -1;
}

// A read error or an unplayable format: pause, rewind as Seek(0) would (the fill already holds the
// lock), clear the counters and silence the ring and the block being filled.
void TOggData::StopAfterError() {
  Pause();
  if (std::fabs(PositionLocked() - 0.001f) >= 0.001f && SeekableLocked())
    SeekDecoder(static_cast<double>(0.001f));
  for (auto& n : FLoopCounters) n = 0;
  std::memset(FRing.Memory(), 0, static_cast<size_t>(FRing.Size()));
  if (FBlock) std::memset(FBlock, 0, static_cast<size_t>(FBlockSize));
}
