// Straight decoding through the song's audio source.
#include "engine/FrameReader.h"

#include "engine/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <utility>

TFrameReader::TFrameReader(std::span<const uint8_t> Bytes) {
  auto copy = std::make_shared<const std::vector<uint8_t>>(Bytes.begin(), Bytes.end());
  const TFormat format = SniffSongFormat(Bytes);
  Open(OpenAudioSource(format, std::move(copy), 0, {}));
}

TFrameReader::TFrameReader(const TSong& Song) { Open(OpenAudioSource(Song)); }

void TFrameReader::Open(std::unique_ptr<TAudioSource> Source) {
  FSource = std::move(Source);
  FRate = FSource->Rate();
  FChannels = FSource->Channels();
  FFrames = FSource->Frames();
}

TFrameReader::~TFrameReader() = default;

void TFrameReader::Seek(int64_t Frame) {
  Frame = std::clamp<int64_t>(Frame, 0, FFrames);
  if (Frame == FPosition) return;
  FSource->Seek(Frame);
  FPosition = Frame;
}

int64_t TFrameReader::Read(float* Dest, int64_t Count) {
  const int64_t done = FSource->Read(Dest, Count);
  FPosition = FSource->Position();
  // A float file, or a damaged stream, may hold samples that are no numbers or beyond any: every
  // measure of the audio would turn them into NaN, and a search that compares such measures could
  // never settle. They read as silence; finite samples past this bound, which no audio reaches,
  // at it.
  for (float* p = Dest; p < Dest + done * FChannels; ++p)
    if (!(std::fabs(*p) <= kLargestSample)) *p = std::isfinite(*p) ? std::copysign(kLargestSample, *p) : 0.0f;
  return done;
}

std::vector<float> TFrameReader::ReadRange(int64_t From, int64_t Count) {
  Seek(From);
  // Relies on the clamped position Seek has just set: with 1000 frames, From 900 and Count 200
  // give 100. A negative Count gives 0.
  const int64_t n = std::clamp<int64_t>(Count, 0, FFrames - FPosition);
  std::vector<float> out(static_cast<size_t>(n * FChannels));
  // Drops the zeroed tail if the stream ends before n frames.
  out.resize(static_cast<size_t>(Read(out.data(), n) * FChannels));
  return out;
}

EError StreamEndsBefore(int64_t Frame) {
  return Failure(TErrorKind::Damaged, TErrorReason::StreamEndsEarly,
                 "the stream ends before frame " + std::to_string(Frame), {.Value = Frame});
}
