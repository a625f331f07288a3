// The MP3 source: libmpg123 over the song's bytes, gapless (the encoder's delay and padding, as
// its header gives them, are not frames of the song); ID3v2 TXXX frames become comments.
#include "engine/CodecSources.h"
#include "engine/Id3v2Tag.h"

#include "platform/Errors.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

struct TMp3Bytes {
  TSharedBytes Bytes;
  int64_t Begin = 0;
  int64_t Position = 0;
  int64_t Size() const { return static_cast<int64_t>(Bytes->size()) - Begin; }
};

mpg123_ssize_t Mp3Read(void* Handle, void* Dest, size_t Count) {
  auto* f = static_cast<TMp3Bytes*>(Handle);
  const int64_t n = std::clamp<int64_t>(f->Size() - f->Position, 0, static_cast<int64_t>(Count));
  if (n > 0) std::memcpy(Dest, f->Bytes->data() + f->Begin + f->Position, static_cast<size_t>(n));
  f->Position += n;
  return static_cast<mpg123_ssize_t>(n);
}

off_t Mp3Seek(void* Handle, off_t Offset, int Whence) {
  auto* f = static_cast<TMp3Bytes*>(Handle);
  const int64_t base = Whence == SEEK_CUR ? f->Position : Whence == SEEK_END ? f->Size() : 0;
  if (Offset < -base) return -1;
  f->Position = base + Offset;
  return static_cast<off_t>(f->Position);
}

std::string Text(const mpg123_string& S) {
  // fill counts the closing zero.
  return S.p && S.fill > 0 ? std::string(S.p, strnlen(S.p, S.fill)) : std::string();
}

constexpr TFormat kMp3 = TFormat::Mp3;

class TMp3Source final : public TAudioSource {
public:
  TMp3Source(TSharedBytes File, int64_t Offset, const std::string& Path) : FBytes{std::move(File), Offset, 0}, FPath(Path) {
    static std::once_flag init;
    std::call_once(init, [] { mpg123_init(); });
    int error = MPG123_OK;
    FMpg = mpg123_new(nullptr, &error);
    if (!FMpg) RaiseNotAudio(kMp3, Path, "libmpg123 cannot start");
    try {
      Open();
    } catch (...) {
      mpg123_delete(FMpg);
      throw;
    }
  }
  ~TMp3Source() override { mpg123_delete(FMpg); }

  int Rate() const override { return FRate; }
  int Channels() const override { return FChannels; }
  int64_t Frames() const override { return FFrames; }
  int64_t ClaimedFrames() const override { return FClaimed; }
  int64_t Position() const override { return FPosition; }

  // A seek lands some MPEG frames early and decodes up to Frame: the bit reservoir, the
  // transform's overlap and the filter bank then hold what a straight decode holds there.
  void Seek(int64_t Frame) override {
    const int64_t from = std::max<int64_t>(0, Frame - kPreroll);
    if (mpg123_seek(FMpg, static_cast<off_t>(from), SEEK_SET) < 0)
      throw InFormat(kMp3, DamagedAt(Frame, FPath, "the decoder cannot seek to frame " + std::to_string(Frame)));
    FPosition = from;
    DecodeUpTo(*this, Frame, kMp3, FPath);
  }

  int64_t Read(float* Dest, int64_t Count) override {
    // A damaged stream can decode more than the length its header gives: nothing past the length
    // is delivered, so that every frame read has a number below Frames().
    Count = std::clamp<int64_t>(Count, 0, FFrames - FPosition);
    int64_t done = 0;
    while (done < Count) {
      size_t bytes = 0;
      const size_t room = static_cast<size_t>(Count - done) * static_cast<size_t>(FChannels) * sizeof(float);
      const int r = mpg123_read(FMpg, reinterpret_cast<unsigned char*>(Dest + done * FChannels), room, &bytes);
      const int64_t got = static_cast<int64_t>(bytes / (sizeof(float) * static_cast<size_t>(FChannels)));
      done += got;
      FPosition += got;
      if (r == MPG123_DONE) break;
      if (r == MPG123_NEW_FORMAT)
        throw InFormat(kMp3, EError(TErrorKind::Unplayable, FPath,
                                    "its format changes at frame " + std::to_string(FPosition)));
      if (r != MPG123_OK)
        throw InFormat(kMp3, DamagedAt(FPosition, FPath, "the decoder failed at frame " + std::to_string(FPosition) + ": " +
                                                             mpg123_strerror(FMpg)));
      if (got == 0 && bytes == 0) break;
    }
    return done;
  }

  // The tag is parsed by a handle of its own over its text frames and the first audio after it:
  // the decoding handle skips it, and no picture, other frame or padding is ever copied.
  void Describe(TSongInfo& Info) const override {
    const std::span<const uint8_t> file(FBytes.Bytes->data() + FBytes.Begin, static_cast<size_t>(FBytes.Size()));
    auto tag = std::make_shared<std::vector<uint8_t>>(Id3v2TextFrames(file));
    if (tag->empty()) return;
    const size_t audio = std::min(Id3v2Length(file), file.size());
    tag->insert(tag->end(), file.begin() + static_cast<long>(audio),
                file.begin() + static_cast<long>(std::min(file.size(), audio + kTagReadAhead)));
    TMp3Bytes bytes{std::move(tag), 0, 0};
    int error = MPG123_OK;
    mpg123_handle* mpg = mpg123_new(nullptr, &error);
    if (!mpg) return;
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    mpg123_param(mpg, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    if (mpg123_replace_reader_handle(mpg, Mp3Read, Mp3Seek, nullptr) == MPG123_OK && mpg123_open_handle(mpg, &bytes) == MPG123_OK &&
        mpg123_getformat(mpg, &rate, &channels, &encoding) == MPG123_OK && mpg123_id3(mpg, &v1, &v2) == MPG123_OK && v2)
      for (size_t i = 0; i < v2->extras; ++i)
        Info.Comments.push_back(Text(v2->extra[i].description) + "=" + Text(v2->extra[i].text));
    mpg123_delete(mpg);
  }

private:
  void Open() {
    // The tag is passed over here (Describe reads its text): a tag of any size costs a seek.
    mpg123_param(FMpg, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_SKIP_ID3V2, 0);
    // Floats at the stream's own rate and channel count, nothing resampled.
    mpg123_format_none(FMpg);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) mpg123_format(FMpg, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_replace_reader_handle(FMpg, Mp3Read, Mp3Seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(FMpg, &FBytes) != MPG123_OK)
      RaiseNotAudio(kMp3, FPath, "libmpg123 cannot read it");
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(FMpg, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32)
      RaiseNotAudio(kMp3, FPath, "libmpg123 finds no MPEG audio in it");
    CheckSourceFormat(kMp3, rate, channels, FPath);
    // An Info header (its encoder's delay read) states the length, which is only a claim: a file cut
    // short holds less. Without one the length before the scan is a guess from the size.
    long delay = -1;
    double unused = 0;
    const bool infoHeader = mpg123_getstate(FMpg, MPG123_ENC_DELAY, &delay, &unused) == MPG123_OK && delay >= 0;
    const off_t claimed = mpg123_length(FMpg);
    // The whole stream is scanned once: the exact length and a seek index.
    if (mpg123_scan(FMpg) != MPG123_OK) RaiseNotAudio(kMp3, FPath, "libmpg123 cannot scan it");
    const off_t length = mpg123_length(FMpg);
    if (length < 0) RaiseNotAudio(kMp3, FPath, "libmpg123 cannot tell its length");
    FRate = static_cast<int>(rate);
    FChannels = channels;
    FFrames = std::min<int64_t>(length, kMaxSourceFrames);
    FClaimed = infoHeader && claimed >= 0 ? std::min<int64_t>(claimed, kMaxSourceFrames) : FFrames;
  }

  static constexpr int64_t kPreroll = 4 * 1152;
  // Audio after the tag that the tag's parser is given, for it to find the first MPEG frame.
  static constexpr size_t kTagReadAhead = 64 * 1024;

  TMp3Bytes FBytes;  // libmpg123 reads through it until the handle is deleted
  std::string FPath;
  mpg123_handle* FMpg = nullptr;
  int FRate = 0;
  int FChannels = 0;
  int64_t FFrames = 0;   // as the scan counts them
  int64_t FClaimed = 0;  // as the Info header states them
  int64_t FPosition = 0;
};

}  // namespace

std::unique_ptr<TAudioSource> OpenMp3Source(TSharedBytes File, int64_t Offset, const std::string& Path) {
  return std::make_unique<TMp3Source>(std::move(File), Offset, Path);
}
