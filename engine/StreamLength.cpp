// Checking a claimed stream length against the packets and, when forged, against what decodes.
#include "engine/StreamLength.h"

#include "decoder/OggWuvorbisLib.h"
#include "engine/FreshAudioPage.h"
#include "engine/OggPages.h"
#include "platform/MemoryStream.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// The most frames one Vorbis packet decodes to: half the largest block (8192).
constexpr int64_t kMaxFramesPerPacket = 4096;

struct TPages {
  int64_t Packets = 0;
  int64_t LastGranule = 0;
  int64_t WholeBytes = 0;  // where the last whole page ends
  bool LastEnds = false;   // the last whole page is an end-of-stream page
  // The last page's granule is -1 or below an earlier page's: a length it cannot have, which
  // only the packets can tell.
  bool LastGoesBack = false;
};

TPages ScanPages(std::span<const uint8_t> Ogg) {
  TPages pages;
  int64_t highest = 0;  // the highest granule of the link before the page at hand
  int serial = 0;
  ForEachPage(Ogg, [&](ogg_page& page, int64_t End) {
    const int64_t granule = ogg_page_granulepos(&page);
    if (ogg_page_serialno(&page) != serial) highest = 0;  // a chain's next link counts from 0
    serial = ogg_page_serialno(&page);
    pages.Packets += ogg_page_packets(&page);
    if (granule > 0) pages.LastGranule = granule;
    pages.LastGoesBack = highest > 0 && granule < highest;
    highest = std::max(highest, granule);
    pages.WholeBytes = End;
    pages.LastEnds = ogg_page_eos(&page) != 0;
  });
  return pages;
}

// A decoder state over Ogg, which it reads in place (it lives only within a call given the bytes);
// Open() false when the decoder refuses the data.
class TDecoder {
public:
  explicit TDecoder(std::span<const uint8_t> Ogg) {
    if (!VorbisFileDLL) return;
    auto stream = std::make_unique<TMemoryStream>();
    stream->ViewReadOnly(Ogg.data(), static_cast<int64_t>(Ogg.size()));
    if (VorbisFileDLL->ov_open_callbacks(stream.get(), File(), nullptr, 0) < 0) return;
    stream.release();  // the decoder state owns it now
    FOpen = true;
    // Opened over a chain, the decoder is left in its last link and would pass over the first.
    if (VorbisFileDLL->ov_streams(File()) > 1) VorbisFileDLL->ov_pcm_seek(File(), 0);
  }
  ~TDecoder() {
    if (FOpen) VorbisFileDLL->ov_clear(File());
  }
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;
  bool Open() const { return FOpen; }
  OggVorbis_File* File() { return reinterpret_cast<OggVorbis_File*>(FState); }

  // Reads on to the end of the stream: the frames delivered, holes skipped as playback skips them;
  // nothing when the decoder fails first.
  std::optional<int64_t> ReadToEnd() {
    int64_t frames = 0;
    for (int holes = 0;;) {
      float** pcm = nullptr;
      int link = 0;
      const long got = VorbisFileDLL->ov_read_float(File(), &pcm, 4096, &link);
      if (got == 0) return frames;
      if (got == OV_HOLE && ++holes <= 64) continue;
      if (got < 0) return std::nullopt;
      frames += got;
    }
  }

private:
  alignas(16) unsigned char FState[kVorbisFileStateSize] = {};
  bool FOpen = false;
};

// Frames the decoder delivers from the start to the end of the data; holes skipped as playback
// skips them, counting stops at damage.
int64_t DecodedFrames(std::span<const uint8_t> Ogg) {
  TDecoder decoder(Ogg);
  if (!decoder.Open()) return 0;
  int64_t frames = 0;
  for (int holes = 0; holes <= 64;) {
    float** pcm = nullptr;
    int link = 0;
    const long got = VorbisFileDLL->ov_read_float(decoder.File(), &pcm, 4096, &link);
    if (got == OV_HOLE) {
      ++holes;
      continue;
    }
    if (got <= 0) break;
    frames += got;
  }
  return frames;
}

// Where a straight decode of Ogg ends: the decoder's position once it has delivered its last
// frame. The last page's granule position (Claimed, the decoder's total) only says where the
// encoder meant the stream to end: the decoder trims the last packet back to it, but never by more
// than that packet holds, and a granule past what the packets hold trims nothing. So the stream's
// last frames are decoded, from a little before the claim (further back while nothing decodes
// there): a frame or two of pages, not the whole stream. Nothing when the decoder cannot get there
// or fails on the way, so that the damage is met, and reported, where a reader meets it.
std::optional<int64_t> DecodedEnd(std::span<const uint8_t> Ogg, int64_t Claimed) {
  TDecoder decoder(Ogg);
  if (!decoder.Open()) return std::nullopt;
  const int64_t start = std::max<int64_t>(0, VorbisFileDLL->ov_pcm_tell(decoder.File()));
  for (int64_t back = 2 * kMaxFramesPerPacket;; back = back > INT64_MAX / 8 ? INT64_MAX : back * 8) {
    const int64_t from = Claimed - start > back ? Claimed - back : start;
    if (VorbisFileDLL->ov_pcm_seek(decoder.File(), from) < 0) return std::nullopt;
    const std::optional<int64_t> read = decoder.ReadToEnd();
    if (!read) return std::nullopt;
    // Nothing after the seek: the stream ends before it (a seek past the end is no error, and
    // leaves the decoder claiming the total).
    // Counted from the seek rather than told by the decoder: a stream whose first audio page
    // starts at a high granule is told in raw granules once it is read to its end.
    if (*read > 0) return from + *read;
    if (from == start) return start;
  }
}

}  // namespace

TStreamLength CheckStreamLength(std::span<const uint8_t> Ogg, int64_t Claimed) {
  TStreamLength length{std::max<int64_t>(Claimed, 0), Claimed, false};
  const TPages scan = ScanPages(Ogg);
  // A stream that was cut off has no end-of-stream page last: its last page is missing or partial.
  if (scan.WholeBytes > 0 && !scan.LastEnds) length.EndsAtByte = scan.WholeBytes;
  // What the decoders read: audio that shares the last header page is moved onto a page of its own.
  const std::optional<TFreshAudioPage> fresh = DecodableVorbis(Ogg);
  const std::span<const uint8_t> decoded = fresh ? std::span<const uint8_t>(fresh->Ogg) : Ogg;
  // Compared by division: the product may not fit. A last granule that goes back (or is -1)
  // claims less than the pages before it hold.
  const bool tooLong = Claimed > 0 && (Claimed - 1) / kMaxFramesPerPacket >= scan.Packets;
  if (!tooLong && !scan.LastGoesBack) {
    if (Claimed > 0)
      if (const std::optional<int64_t> end = DecodedEnd(decoded, Claimed)) length.Frames = *end;
    return length;
  }
  length.Frames = DecodedFrames(decoded);
  length.Forged = length.Frames != Claimed;
  return length;
}

TStreamLength CheckStreamLength(std::span<const uint8_t> Ogg) {
  // The decoder's total counts from the first audio page's start, which a stream cut from a longer
  // one places past 0; the last granule alone would claim all that came before as well.
  int64_t claimed = ScanPages(Ogg).LastGranule;
  const std::optional<TFreshAudioPage> fresh = DecodableVorbis(Ogg);
  TDecoder decoder(fresh ? std::span<const uint8_t>(fresh->Ogg) : Ogg);
  if (decoder.Open())
    if (const int64_t total = VorbisFileDLL->ov_pcm_total(decoder.File(), -1); total >= 0) claimed = total;
  return CheckStreamLength(Ogg, claimed);
}

int64_t FirstLinkStart(std::span<const uint8_t> Ogg) {
  TDecoder decoder(Ogg);
  if (!decoder.Open() || VorbisFileDLL->ov_streams(decoder.File()) != 1) return 0;
  const int64_t total = VorbisFileDLL->ov_pcm_total(decoder.File(), 0);
  const TPages pages = ScanPages(Ogg);
  // The decoder's total is the last granule less the start; a last granule that goes back says
  // nothing of it.
  if (total < 0 || pages.LastGoesBack || pages.LastGranule <= total) return 0;
  return pages.LastGranule - total;
}

int64_t LastPageStart(std::span<const uint8_t> Ogg, int64_t End) {
  int64_t start = 0;
  ForEachPage(Ogg, [&](ogg_page& page, int64_t PageEnd) {
    if (PageEnd <= End) start = PageEnd - page.header_len - page.body_len;
  });
  return start;
}

std::string DescribeEarlyEnd(int64_t EndsAtByte, int64_t Frames, int64_t Rate) {
  if (Rate <= 0) Rate = 1;
  char text[200];
  std::snprintf(text, sizeof text,
                "the stream ends early: it stops after byte %lld without its end-of-stream page; only its first %.1f seconds play",
                static_cast<long long>(EndsAtByte), static_cast<double>(Frames) / static_cast<double>(Rate));
  return text;
}
