// Stream information from an open decoder state.
#include "engine/SongInfo.h"

#include "decoder/OggWuvorbisLib.h"
#include "engine/StreamLength.h"

#include <algorithm>
#include <climits>

TSongInfo ReadSongInfo(OggVorbis_File* State, std::span<const uint8_t> Ogg) {
  TSongInfo info = ReadStatedInfo(State);
  CheckSongLength(info, Ogg);
  return info;
}

TSongInfo ReadStatedInfo(OggVorbis_File* State) {
  TSongInfo info;
  vorbis_comment* comment = VorbisFileDLL->ov_comment(State, -1);
  vorbis_info* format = VorbisFileDLL->ov_info(State, -1);
  if (comment) {
    info.Vendor = comment->vendor ? comment->vendor : "";
    if (comment->user_comments)
      for (char** p = comment->user_comments; *p; ++p) info.Comments.emplace_back(*p);
  }
  if (format) {
    info.Channels = format->channels;
    // A damaged header may claim a rate beyond 32 bits; it is unplayable either way.
    info.Rate = static_cast<int32_t>(std::clamp<long>(format->rate, 0, INT32_MAX));
  }
  info.TotalTime = static_cast<float>(VorbisFileDLL->ov_time_total(State, -1));
  // A damaged last page may claim an absurd length: saturate rather than overflow later.
  info.Frames = std::clamp<int64_t>(VorbisFileDLL->ov_pcm_total(State, -1), 0, INT64_MAX / 4);
  return info;
}

void CheckSongLength(TSongInfo& Info, std::span<const uint8_t> Ogg) {
  TSongInfo& info = Info;
  // The last granule is only a claim: the length is where the decoder's straight decode ends.
  // Beyond what the pages can hold the claim is forged, and said to be.
  const TStreamLength real = CheckStreamLength(Ogg, info.Frames);
  info.EndsAtByte = real.EndsAtByte;
  if (real.Forged && info.Rate > 0) {
    info.ClaimDiffers = true;
    info.ClaimedFrames = std::max<int64_t>(real.Claimed, 0);
  }
  if (real.Frames != info.Frames) {
    info.Frames = real.Frames;
    if (info.Rate > 0) info.TotalTime = static_cast<float>(static_cast<double>(real.Frames) / info.Rate);
  }
}
