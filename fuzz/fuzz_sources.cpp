// fuzz_sources: arbitrary bytes through the audio source of every codec but Ogg Vorbis (which has
// targets of its own) and through SongFromBytes. Each either opens with a layout that plays and
// reads, seeks and describes within what it claims, or raises EError; nothing else escapes.
#include "engine/AudioSource.h"
#include "fuzz/FuzzCheck.h"
#include "platform/Errors.h"

#include <memory>
#include <string>
#include <vector>

namespace {

void Exercise(TFormat Format, const std::shared_ptr<const std::vector<uint8_t>>& Bytes) {
  std::unique_ptr<TAudioSource> source;
  try {
    source = OpenAudioSource(Format, Bytes, 0, "fuzz");
  } catch (const EError&) {
    return;
  }
  const int64_t frames = source->Frames();
  const int channels = source->Channels();
  const std::string what = std::string(FormatName(Format)) + ": " + std::to_string(source->Rate()) + " Hz, " +
                           std::to_string(channels) + " channels, " + std::to_string(frames) + " frames";
  FUZZ_REQUIRE(source->Rate() > 0, what);
  FUZZ_REQUIRE(channels >= 1 && channels <= 255, what);
  FUZZ_REQUIRE(frames >= 0 && frames <= INT64_MAX / 4, what);
  // An odd block size, not the engine's.
  constexpr int64_t kBlock = 777;
  std::vector<float> pcm(static_cast<size_t>(kBlock * channels));
  try {
    TSongInfo info;
    source->Describe(info);
    int64_t read = 0;
    for (int i = 0; i < 64; ++i) {
      const int64_t n = source->Read(pcm.data(), kBlock);
      FUZZ_REQUIRE(n >= 0 && n <= kBlock, what + ", read " + std::to_string(n));
      if (n == 0) break;
      read += n;
    }
    FUZZ_REQUIRE(read <= frames, what + ", read " + std::to_string(read));
    if (frames > 0) {
      source->Seek(frames / 3);
      FUZZ_REQUIRE(source->Position() == frames / 3, what);
      FUZZ_REQUIRE(source->Read(pcm.data(), kBlock) <= kBlock, what);
    }
  } catch (const EError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const auto bytes = std::make_shared<const std::vector<uint8_t>>(Data, Data + Size);
  for (TFormat format : {TFormat::Wav, TFormat::Flac, TFormat::Opus, TFormat::Mp3})
    Exercise(format, bytes);
  // The format the bytes name, and its information, as a song; Ogg Vorbis needs the module.
  if (SniffSongFormat(*bytes) != TFormat::Vorbis) {
    // A song's readers stop at the length its description gives (a file cut short included) and
    // reach it: the end is a place to seek to, and what lies before it decodes.
    try {
      const std::shared_ptr<const TSong> song = SongFromBytes(std::vector<uint8_t>(Data, Data + Size), "fuzz");
      const int64_t frames = song->Info.Frames;
      std::unique_ptr<TAudioSource> source = OpenAudioSource(*song);
      FUZZ_REQUIRE(source->Frames() == frames, "described " + std::to_string(frames) + ", source " +
                                                   std::to_string(source->Frames()));
      std::vector<float> pcm(static_cast<size_t>(64 * source->Channels()));
      source->Seek(frames);
      FUZZ_REQUIRE(source->Read(pcm.data(), 64) == 0, "read past the end of " + std::to_string(frames));
      if (frames > 0) {
        source->Seek(frames - 1);
        FUZZ_REQUIRE(source->Read(pcm.data(), 64) == 1, "the last of " + std::to_string(frames) + " frames");
      }
    } catch (const EError&) {
    }
  }
  return 0;
}
