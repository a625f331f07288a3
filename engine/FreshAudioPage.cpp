// Splitting the page that holds both the last header packet and audio: pages read by hand, their
// checksums through libogg.
#include "engine/FreshAudioPage.h"

#include "decoder/OggWuvorbisLib.h"
#include "engine/StreamLength.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr size_t kPageHeader = 27;  // up to and including the segment count
constexpr uint8_t kBeginsStream = 0x02, kEndsStream = 0x04;

struct TPageAt {
  size_t Offset = 0;
  size_t HeaderSize = 0;  // with the lacing values
  size_t BodySize = 0;
  int Segments = 0;
  size_t Size() const { return HeaderSize + BodySize; }
};

uint32_t Le32(const uint8_t* P) {
  return uint32_t{P[0]} | uint32_t{P[1]} << 8 | uint32_t{P[2]} << 16 | uint32_t{P[3]} << 24;
}
int64_t Le64(const uint8_t* P) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | P[i];
  return static_cast<int64_t>(v);
}
void PutLe32(uint8_t* P, uint32_t V) {
  for (int i = 0; i < 4; ++i) P[i] = static_cast<uint8_t>(V >> (8 * i));
}
void PutLe64(uint8_t* P, int64_t V) {
  for (int i = 0; i < 8; ++i) P[i] = static_cast<uint8_t>(static_cast<uint64_t>(V) >> (8 * i));
}

// A whole version-0 page with a right checksum at At, or nothing.
std::optional<TPageAt> PageAt(std::span<const uint8_t> Ogg, size_t At) {
  if (At > Ogg.size() || Ogg.size() - At < kPageHeader) return std::nullopt;
  const uint8_t* p = Ogg.data() + At;
  if (std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) return std::nullopt;
  TPageAt page;
  page.Offset = At;
  page.Segments = p[26];
  page.HeaderSize = kPageHeader + static_cast<size_t>(page.Segments);
  if (Ogg.size() - At < page.HeaderSize) return std::nullopt;
  for (int i = 0; i < page.Segments; ++i) page.BodySize += p[kPageHeader + static_cast<size_t>(i)];
  if (Ogg.size() - At - page.HeaderSize < page.BodySize) return std::nullopt;
  // libogg's own checksum, over a copy of the header (it writes the field it computes).
  uint8_t header[kPageHeader + 255];
  std::memcpy(header, p, page.HeaderSize);
  ogg_page check{header, static_cast<long>(page.HeaderSize), const_cast<uint8_t*>(p + page.HeaderSize),
                 static_cast<long>(page.BodySize)};
  ogg_page_checksum_set(&check);
  if (std::memcmp(header + 22, p + 22, 4) != 0) return std::nullopt;
  return page;
}

// Makes the checksum of the page at Offset of Out right, its header HeaderSize bytes long.
void SetChecksum(std::vector<uint8_t>& Out, size_t Offset, size_t HeaderSize, size_t BodySize) {
  ogg_page page{Out.data() + Offset, static_cast<long>(HeaderSize), Out.data() + Offset + HeaderSize,
                static_cast<long>(BodySize)};
  ogg_page_checksum_set(&page);
}

// Appends a page: Like's header fields but for Flags, Granule, Sequence and the lacing values
// given; Body its body. Returns where it begins.
size_t AppendPage(std::vector<uint8_t>& Out, const uint8_t* Like, uint8_t Flags, int64_t Granule, uint32_t Sequence,
                  const uint8_t* Lacing, int Segments, const uint8_t* Body, size_t BodySize) {
  const size_t at = Out.size();
  Out.insert(Out.end(), Like, Like + kPageHeader);
  uint8_t* h = Out.data() + at;
  h[5] = Flags;
  PutLe64(h + 6, Granule);
  PutLe32(h + 18, Sequence);
  h[26] = static_cast<uint8_t>(Segments);
  Out.insert(Out.end(), Lacing, Lacing + Segments);
  Out.insert(Out.end(), Body, Body + BodySize);
  SetChecksum(Out, at, kPageHeader + static_cast<size_t>(Segments), BodySize);
  return at;
}

}  // namespace

int64_t TRepaging::OriginalByte(int64_t Offset) const {
  if (Offset < SplitPage) return Offset;
  if (Offset < AfterFresh) return SplitPage;
  return Offset - static_cast<int64_t>(kPageHeader);
}

std::optional<TFreshAudioPage> MoveAudioToFreshPage(std::span<const uint8_t> Ogg, int HeaderPackets) {
  if (HeaderPackets < 1) return std::nullopt;
  size_t at = 0;
  int ended = 0;  // packets ended so far
  uint32_t serial = 0;
  for (int index = 0;; ++index) {
    const std::optional<TPageAt> page = PageAt(Ogg, at);
    if (!page) return std::nullopt;
    const uint8_t* p = Ogg.data() + at;
    const uint8_t flags = p[5];
    if (index == 0) {
      if (!(flags & kBeginsStream)) return std::nullopt;
      serial = Le32(p + 14);
    } else if ((flags & kBeginsStream) || Le32(p + 14) != serial) {
      return std::nullopt;  // another stream among the headers: multiplexed, not re-paged
    }
    const uint8_t* lacing = p + kPageHeader;
    int last = -1;  // the segment on which the last header packet ends, if it ends on this page
    for (int i = 0; i < page->Segments && last < 0; ++i)
      if (lacing[i] < 255 && ++ended == HeaderPackets) last = i;
    if (last < 0) {
      if (flags & kEndsStream) return std::nullopt;  // the stream ends among its headers
      at += page->Size();
      continue;
    }
    if (last == page->Segments - 1) return std::nullopt;  // the audio starts on a fresh page

    size_t headerBody = 0;
    for (int i = 0; i <= last; ++i) headerBody += lacing[i];
    const int tailSegments = page->Segments - last - 1;
    int tailEnds = 0;
    for (int i = last + 1; i < page->Segments; ++i) tailEnds += lacing[i] < 255;
    const int64_t granule = Le64(p + 6);
    if (tailEnds > 0 && granule == -1) return std::nullopt;
    const uint32_t sequence = Le32(p + 18);
    const uint8_t* body = p + page->HeaderSize;

    TFreshAudioPage out;
    out.Ogg.reserve(Ogg.size() + kPageHeader);
    out.Ogg.insert(out.Ogg.end(), Ogg.begin(), Ogg.begin() + static_cast<long>(at));
    out.Map.SplitPage = static_cast<int64_t>(at);
    AppendPage(out.Ogg, p, static_cast<uint8_t>(flags & ~kEndsStream), 0, sequence, lacing, last + 1, body, headerBody);
    out.Map.FreshPage = static_cast<int64_t>(
        AppendPage(out.Ogg, p, static_cast<uint8_t>(flags & kEndsStream), tailEnds > 0 ? granule : -1, sequence + 1,
                   lacing + last + 1, tailSegments, body + headerBody, page->BodySize - headerBody));
    out.Map.AfterFresh = static_cast<int64_t>(out.Ogg.size());
    out.Ogg.insert(out.Ogg.end(), Ogg.begin() + static_cast<long>(at + page->Size()), Ogg.end());

    // The stream's later pages one number on, up to the next stream's first page; anything that
    // is no page of it stays as it is.
    for (size_t from = static_cast<size_t>(out.Map.AfterFresh); from < out.Ogg.size();) {
      const std::optional<TPageAt> next = PageAt(out.Ogg, from);
      if (!next) {
        ++from;
        continue;
      }
      uint8_t* h = out.Ogg.data() + from;
      if (h[5] & kBeginsStream) break;
      if (Le32(h + 14) == serial) {
        PutLe32(h + 18, Le32(h + 18) + 1);
        SetChecksum(out.Ogg, from, next->HeaderSize, next->BodySize);
      }
      from += next->Size();
    }
    return out;
  }
}

namespace {

// Whether the first packet of Ogg's first page begins with Magic.
bool FirstPacketIs(std::span<const uint8_t> Ogg, const char* Magic) {
  if (Ogg.size() < kPageHeader) return false;
  const size_t first = kPageHeader + Ogg[26], n = std::strlen(Magic);
  return Ogg.size() >= first + n && std::memcmp(Ogg.data() + first, Magic, n) == 0;
}

// Every page's granule position past 0 less Start, checksums made right (whole pages of one
// unchained stream, as FirstLinkStart found it).
void RebaseGranules(std::vector<uint8_t>& Ogg, int64_t Start) {
  for (size_t at = 0; at + kPageHeader <= Ogg.size() && std::memcmp(Ogg.data() + at, "OggS", 4) == 0;) {
    ogg_page page{};
    page.header = Ogg.data() + at;
    page.header_len = static_cast<long>(kPageHeader + Ogg[at + 26]);
    if (at + static_cast<size_t>(page.header_len) > Ogg.size()) return;
    page.body = page.header + page.header_len;
    for (size_t i = 0; i < Ogg[at + 26]; ++i) page.body_len += Ogg[at + kPageHeader + i];
    if (at + static_cast<size_t>(page.header_len + page.body_len) > Ogg.size()) return;
    if (const int64_t granule = ogg_page_granulepos(&page); granule > 0) {
      const auto rebased = static_cast<uint64_t>(std::max<int64_t>(granule - Start, 0));
      for (int i = 0; i < 8; ++i) Ogg[at + 6 + static_cast<size_t>(i)] = static_cast<uint8_t>(rebased >> (8 * i));
      ogg_page_checksum_set(&page);
    }
    at += static_cast<size_t>(page.header_len + page.body_len);
  }
}

}  // namespace

std::optional<TFreshAudioPage> DecodableVorbis(std::span<const uint8_t> Ogg) {
  if (!FirstPacketIs(Ogg, "\x01vorbis")) return std::nullopt;
  std::optional<TFreshAudioPage> fresh = MoveAudioToFreshPage(Ogg, 3);
  const int64_t start = VorbisFileDLL ? FirstLinkStart(fresh ? std::span<const uint8_t>(fresh->Ogg) : Ogg) : 0;
  if (start <= 0) return fresh;
  if (!fresh) {
    // Nothing moves: every byte stays where it is.
    fresh = TFreshAudioPage{std::vector<uint8_t>(Ogg.begin(), Ogg.end()), {}};
    fresh->Map.SplitPage = fresh->Map.FreshPage = fresh->Map.AfterFresh = INT64_MAX;
  }
  RebaseGranules(fresh->Ogg, start);
  return fresh;
}

std::optional<std::vector<uint8_t>> DecodableOpus(std::span<const uint8_t> Ogg) {
  if (!FirstPacketIs(Ogg, "OpusHead")) return std::nullopt;
  // What shares the identification header's page goes onto a page of its own as audio beside a
  // one-packet header would, then the audio beside the comment header.
  std::optional<TFreshAudioPage> alone = MoveAudioToFreshPage(Ogg, 1);
  std::optional<TFreshAudioPage> fresh = MoveAudioToFreshPage(alone ? std::span<const uint8_t>(alone->Ogg) : Ogg, 2);
  if (fresh) return std::move(fresh->Ogg);
  if (alone) return std::move(alone->Ogg);
  return std::nullopt;
}
