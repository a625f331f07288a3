// Cutting an Ogg Vorbis stream at a frame by its pages and packets.
#include "interop/OggCut.h"

#include "formats/Formats.h"
#include "platform/Errors.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct TPage {
  size_t At = 0, Size = 0;  // of the whole page in the stream
  int64_t Granule = -1;
  std::vector<int64_t> Durations;  // the frames of each audio packet completed on it, in order
  size_t Headers = 0;              // header packets completed on it, before its audio ones
};

EError Damaged(const std::string& Why, int64_t AtByte = -1) {
  TErrorValues values;
  values.Format = FormatName(TFormat::Vorbis);
  values.AtByte = AtByte;
  return Failure(TErrorKind::Damaged, TErrorReason::DamagedHeaders, Why, values);
}

// The pages of Ogg with the durations of the packets each completes.
std::vector<TPage> PagesOf(std::span<const uint8_t> Ogg) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  ogg_stream_state stream;
  bool streamOpen = false;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  struct TCleanup {
    ogg_sync_state& Sync;
    ogg_stream_state& Stream;
    bool& Open;
    vorbis_info& Info;
    vorbis_comment& Comment;
    ~TCleanup() {
      ogg_sync_clear(&Sync);
      if (Open) ogg_stream_clear(&Stream);
      vorbis_comment_clear(&Comment);
      vorbis_info_clear(&Info);
    }
  } cleanup{sync, stream, streamOpen, info, comment};

  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(Ogg.size()));
  if (!buffer) throw Damaged("the stream is too large to page");
  if (!Ogg.empty()) std::memcpy(buffer, Ogg.data(), Ogg.size());
  ogg_sync_wrote(&sync, static_cast<long>(Ogg.size()));

  std::vector<TPage> pages;
  size_t at = 0;
  int headers = 0;
  long previousBlock = -1;
  ogg_page page;
  for (;;) {
    const long got = ogg_sync_pageseek(&sync, &page);
    if (got == 0) break;
    if (got < 0) {
      // Bytes that are no page: the cut keeps whole pages only.
      throw Damaged("the stream holds bytes that are no Ogg page", static_cast<int64_t>(at));
    }
    if (!streamOpen) {
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      streamOpen = true;
    } else if (ogg_page_serialno(&page) != stream.serialno || ogg_page_bos(&page)) {
      throw Refusal(TErrorReason::ChainedStream, {}, FormatName(TFormat::Vorbis),
                    "a chained or multiplexed stream cannot be cut at one frame");
    }
    TPage p;
    p.At = at;
    p.Size = static_cast<size_t>(got);
    p.Granule = ogg_page_granulepos(&page);
    at += static_cast<size_t>(got);
    if (ogg_stream_pagein(&stream, &page) != 0) throw Damaged("a page does not follow its stream", static_cast<int64_t>(p.At));
    ogg_packet packet;
    for (int r; (r = ogg_stream_packetout(&stream, &packet)) != 0;) {
      if (r < 0) throw Damaged("a page is missing from the stream", static_cast<int64_t>(p.At));
      if (headers < 3) {
        if (vorbis_synthesis_headerin(&info, &comment, &packet) != 0)
          throw Damaged("the Vorbis headers do not decode", static_cast<int64_t>(p.At));
        ++headers;
        ++p.Headers;
        continue;
      }
      const long block = vorbis_packet_blocksize(&info, &packet);
      if (block <= 0) throw Damaged("an audio packet does not decode", static_cast<int64_t>(p.At));
      // A packet finishes the overlap of its block with the one before: the first finishes none.
      p.Durations.push_back(previousBlock < 0 ? 0 : (previousBlock + block) / 4);
      previousBlock = block;
    }
    pages.push_back(std::move(p));
  }
  if (headers < 3) throw Damaged("the Vorbis headers are incomplete");
  return pages;
}

uint64_t Granule(int64_t Value) { return static_cast<uint64_t>(Value); }

}  // namespace

Bytes CutOggAt(std::span<const uint8_t> Ogg, int64_t Frame) {
  const std::vector<TPage> pages = PagesOf(Ogg);
  // A stream cut from a longer one counts its granules from past 0: frame 0 is the granule of the
  // first audio page less what its packets carry (never below 0; less is a trimmed start).
  int64_t start = 0;
  for (const TPage& p : pages)
    if (!p.Durations.empty() && p.Granule >= 0) {
      int64_t carried = 0;
      for (const int64_t d : p.Durations) carried += d;
      start = std::max<int64_t>(0, p.Granule - carried);
      break;
    }
  int64_t last = 0;
  for (const TPage& p : pages)
    if (!p.Durations.empty() && p.Granule >= 0) last = p.Granule - start;
  // From here on, the granule that ends the stream at Frame.
  const int64_t End = Frame > INT64_MAX - start ? INT64_MAX : Frame + start;
  size_t cut = pages.size();
  for (size_t i = 0; i < pages.size(); ++i)
    if (!pages[i].Durations.empty() && pages[i].Granule >= End) {
      cut = i;
      break;
    }
  if (Frame < 1 || cut == pages.size()) {
    TErrorValues values;
    values.Format = FormatName(TFormat::Vorbis);
    values.Value = last;
    throw Failure(TErrorKind::Refused, TErrorReason::LoopOutsideStream,
                  "frame " + std::to_string(Frame) + " is not inside the stream's " + std::to_string(last) + " frames",
                  values);
  }
  const TPage& page = pages[cut];
  // The granule of each packet on the page: on from the granule of the page before, whose last
  // packet it follows (a last page's own granule is less where the encoder trimmed its end); on the
  // first audio page, back from its own, which may start the stream past 0.
  int64_t before = -1;
  for (size_t i = 0; i < cut; ++i)
    if (!pages[i].Durations.empty() && pages[i].Granule >= 0) before = pages[i].Granule;
  // Cut on the first audio page, the stream is that page alone: its decoder would take a granule
  // past 0 for where the stream starts, not for where it ends, so it counts from 0 again.
  const bool firstAudioPage = before < 0;
  const bool eos = (Ogg[page.At + 5] & 0x04) != 0;
  int64_t granule = page.Granule;
  if (before < 0 && eos) before = start;
  if (before >= 0) {
    granule = before;
    for (const int64_t d : page.Durations) granule += d;
  }
  size_t keep = page.Durations.size();  // the packets completed on the page that are kept
  while (keep > 1 && granule - page.Durations[keep - 1] >= End) granule -= page.Durations[--keep];
  // Packets that carry fewer frames than the page claims: the decoder could not trim to End.
  if (granule < End) throw Damaged("the page's granule claims more frames than its packets carry", static_cast<int64_t>(page.At));

  const uint8_t* head = Ogg.data() + page.At;
  const size_t segments = head[26];
  // The lacing value that completes the keep-th audio packet (a value below 255 ends a packet;
  // old encoders put the first audio packets on the last header page).
  // A page marked as continuing a packet that the page before had ended (its last lacing value
  // below 255) starts with a fragment the decoder drops: no packet of the page ends in it.
  bool dropped = false;
  if ((head[5] & 0x01) != 0) {
    const uint8_t* previous = cut > 0 ? Ogg.data() + pages[cut - 1].At : nullptr;
    dropped = !previous || previous[27 + previous[26] - 1] < 255;
  }
  size_t last_segment = 0, done = 0, body = 0;
  for (size_t s = 0; s < segments; ++s) {
    body += head[27 + s];
    if (dropped) {
      dropped = head[27 + s] == 255;
      continue;
    }
    if (head[27 + s] < 255 && ++done == page.Headers + keep) {
      last_segment = s;
      break;
    }
  }
  Bytes out(Ogg.begin(), Ogg.begin() + static_cast<std::ptrdiff_t>(page.At));
  const size_t headerSize = 27 + last_segment + 1;
  Bytes header(head, head + 27);
  header.insert(header.end(), head + 27, head + 27 + last_segment + 1);
  header[5] = static_cast<uint8_t>(header[5] | 0x04);  // the stream's last page
  const uint64_t g = Granule(firstAudioPage ? Frame : End);
  for (int i = 0; i < 8; ++i) header[6 + static_cast<size_t>(i)] = static_cast<uint8_t>(g >> (8 * i));
  header[26] = static_cast<uint8_t>(last_segment + 1);
  std::memset(header.data() + 22, 0, 4);
  Bytes content(head + 27 + segments, head + 27 + segments + body);
  ogg_page made;
  made.header = header.data();
  made.header_len = static_cast<long>(headerSize);
  made.body = content.data();
  made.body_len = static_cast<long>(content.size());
  ogg_page_checksum_set(&made);
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), content.begin(), content.end());
  return out;
}
