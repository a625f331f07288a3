// The player's side of songs in other formats than Ogg Vorbis: their audio source feeds the
// converted path (the converter passes 44100 Hz through and resamples the rest), under the same
// loop rule and the same seek rule as the decoder's.
#include "engine/OggDataLib.h"

#include "platform/Errors.h"

#include <cmath>

namespace {

constexpr int64_t kAudioChunk = 4096;  // frames per source read: what ReadConverted asks at most

}  // namespace

void TOggData::OpenAudio(const TSong& Song) {
  // The fill never looks at the source while FOpened is clear, so no lock is needed here.
  FAudio = OpenAudioSource(Song);  // raises with the engine closed
  const TSongInfo& info = Song.Info;
  Vendor = info.Vendor;
  Comments = info.Comments;
  Channels = FAudio->Channels();
  Rate = FAudio->Rate();
  TotalTime = static_cast<float>(static_cast<double>(FAudio->Frames()) / Rate);
  TotalBytes = FAudio->Frames() >= INT64_MAX / 4 ? INT64_MAX : FAudio->Frames() * 4;
  FDataOffset = 0;
  FLink = 0;
  FLinkRate = Rate;
  FLinkChannels = Channels;
  FAudioFrames.assign(static_cast<size_t>(kAudioChunk * Channels), 0.0f);
  FAudioPlanes.assign(static_cast<size_t>(Channels), std::vector<float>(kAudioChunk));
  FAudioPlanePointers.clear();
  for (const auto& plane : FAudioPlanes) FAudioPlanePointers.push_back(plane.data());
  FConverter = std::make_unique<TStreamConverter>();
  FFillPath = FConverter->Prepare({{Rate, Channels}}, FRing.Size() / 8) ? TFillPath::Converted : TFillPath::Unplayable;
  FOpened = true;
}

void TOggData::SeekAudio(double Time) {
  const double frame = std::floor(Time * Rate);
  if (!(frame >= 0) || frame >= static_cast<double>(FAudio->Frames())) return;
  try {
    FAudio->Seek(static_cast<int64_t>(frame));
  } catch (const EError& e) {
    NoteAudioError(e);
  }
}

int64_t TOggData::ReadAudio(int64_t Frames) {
  const int64_t want = std::min(Frames, kAudioChunk);
  int64_t got = 0;
  try {
    got = FAudio->Read(FAudioFrames.data(), want);
  } catch (const EError& e) {
    NoteAudioError(e);
    return OV_EREAD;
  }
  if (got <= 0) return 0;
  for (int64_t f = 0; f < got; ++f)
    for (int c = 0; c < Channels; ++c) FAudioPlanes[static_cast<size_t>(c)][static_cast<size_t>(f)] = FAudioFrames[static_cast<size_t>(f * Channels + c)];
  if (!FConverter->Push(FAudioPlanePointers.data(), Channels, Rate, got)) return -1;  // the fill's refusal
  return got;
}
