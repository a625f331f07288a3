// The Ogg Opus source: libopusfile over the song's bytes, at 48 kHz from the first sample after
// the pre-skip (the frame numbers loop tags in Opus name).
#include "engine/CodecSources.h"

#include "engine/FreshAudioPage.h"
#include "platform/Errors.h"

#include <opusfile.h>

#include <algorithm>
#include <optional>
#include <span>

namespace {

constexpr TFormat kOpus = TFormat::Opus;

class TOpusSource final : public TAudioSource {
public:
  TOpusSource(TSharedBytes File, int64_t Offset, const std::string& Path) : FBytes(std::move(File)), FPath(Path) {
    std::span<const uint8_t> ogg(FBytes->data() + Offset, FBytes->size() - static_cast<size_t>(Offset));
    // libopusfile refuses a stream whose headers share their pages with what follows them (legal
    // Ogg, as old encoders wrote it): it reads the stream re-paged.
    if (std::optional<std::vector<uint8_t>> repaged = DecodableOpus(ogg)) {
      FBytes = std::make_shared<const std::vector<uint8_t>>(std::move(*repaged));
      ogg = *FBytes;
    }
    int error = 0;
    FOpus = op_open_memory(ogg.data(), ogg.size(), &error);
    if (!FOpus) RaiseNotAudio(kOpus, Path, "libopusfile cannot read it (error " + std::to_string(error) + ")");
    try {
      FChannels = op_channel_count(FOpus, 0);
      for (int link = 1; link < op_link_count(FOpus); ++link)
        if (op_channel_count(FOpus, link) != FChannels)
          throw InFormat(kOpus, EError(TErrorKind::Unplayable, Path,
                                       "the links of this chained stream differ in channel count"));
      CheckSourceFormat(kOpus, 48000, FChannels, Path);
      const ogg_int64_t total = op_pcm_total(FOpus, -1);
      if (total < 0) RaiseNotAudio(kOpus, Path, "libopusfile cannot tell its length");
      FFrames = std::min<int64_t>(total, kMaxSourceFrames);
    } catch (...) {
      op_free(FOpus);
      throw;
    }
  }
  ~TOpusSource() override { op_free(FOpus); }

  int Rate() const override { return 48000; }
  int Channels() const override { return FChannels; }
  int64_t Frames() const override { return FFrames; }
  int64_t Position() const override { return FPosition; }

  // The decoder's state after a seek only converges on that of a straight decode: libopusfile's
  // own 80 ms pre-roll leaves errors near 1 %, so the seek lands well before Frame and decodes up
  // to it, which brings them below 16-bit resolution.
  void Seek(int64_t Frame) override {
    const int64_t from = std::max<int64_t>(0, Frame - kPreroll);
    if (op_pcm_seek(FOpus, from) < 0)
      throw InFormat(kOpus, DamagedAt(Frame, FPath, "the decoder cannot seek to frame " + std::to_string(Frame)));
    FPosition = from;
    FGap = 0;
    DecodeUpTo(*this, Frame, kOpus, FPath);
  }

  int64_t Read(float* Dest, int64_t Count) override {
    int64_t done = 0;
    int holes = 0;
    while (done < Count) {
      // A page whose granule position runs ahead of its packets moves the stream's clock on by
      // frames no packet holds: they are delivered as silence, so that every frame the clock
      // names (the frames seeks, lengths and loop tags count) is read once.
      if (FGap > 0) {
        const int64_t n = std::min(FGap, Count - done);
        std::fill(Dest + done * FChannels, Dest + (done + n) * FChannels, 0.0f);
        done += n;
        FGap -= n;
        FPosition += n;
        continue;
      }
      const int room = static_cast<int>(std::min<int64_t>(Count - done, 5760) * FChannels);
      int link = 0;
      const int got = op_read_float(FOpus, Dest + done * FChannels, room, &link);
      if (got == 0) break;
      if (got == OP_HOLE) {
        if (++holes > 64)
          throw InFormat(kOpus, DamagedAt(FPosition, FPath, "the stream is damaged past repair near frame " +
                                                                std::to_string(FPosition)));
        continue;
      }
      if (got < 0)
        throw InFormat(kOpus, DamagedAt(FPosition, FPath, "the decoder failed at frame " + std::to_string(FPosition) +
                                                              " (error " + std::to_string(got) + ")"));
      done += got;
      FPosition += got;
      // A clock that runs behind (never seen) leaves the frames as they were decoded. One that
      // jumps by more than a packet can hold is damage, not a gap to fill.
      FGap = std::max<int64_t>(op_pcm_tell(FOpus) - FPosition, 0);
      if (FGap > kMaxGap)
        throw InFormat(kOpus, DamagedAt(FPosition, FPath, "the stream's clock jumps ahead by " + std::to_string(FGap) +
                                                              " frames at frame " + std::to_string(FPosition)));
    }
    return done;
  }

  void Describe(TSongInfo& Info) const override {
    const OpusTags* tags = op_tags(FOpus, 0);
    if (!tags) return;
    Info.Vendor = tags->vendor ? tags->vendor : "";
    for (int i = 0; i < tags->comments; ++i)
      Info.Comments.emplace_back(tags->user_comments[i], static_cast<size_t>(std::max(0, tags->comment_lengths[i])));
  }

private:
  static constexpr int64_t kPreroll = 11520;  // 240 ms
  static constexpr int64_t kMaxGap = 5760;    // 120 ms, the longest packet

  TSharedBytes FBytes;  // libopusfile reads them in place: the song's, or the stream re-paged
  std::string FPath;
  OggOpusFile* FOpus = nullptr;
  int FChannels = 0;
  int64_t FFrames = 0;
  int64_t FPosition = 0;
  int64_t FGap = 0;  // frames the clock has moved on by that are still to be delivered as silence
};

}  // namespace

std::unique_ptr<TAudioSource> OpenOpusSource(TSharedBytes File, int64_t Offset, const std::string& Path) {
  return std::make_unique<TOpusSource>(std::move(File), Offset, Path);
}
