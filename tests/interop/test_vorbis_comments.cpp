// Tests of the Vorbis comment reader and rewriter: round trips checked through libogg and
// libvorbisfile on their own, offsets computed by hand, and a table of bad inputs.
#include "interop/VorbisComments.h"

#include "platform/Errors.h"
#include "tests/support/Fixtures.h"
#include "tests/support/OggPages.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;

using TPage = TOggPage;

Bytes Join(const std::vector<TPage>& Pages) {
  Bytes out;
  for (const auto& p : Pages) {
    out.insert(out.end(), p.Header.begin(), p.Header.end());
    out.insert(out.end(), p.Body.begin(), p.Body.end());
  }
  return out;
}

// libogg's page accessors only read, but take the page by non-const pointer.
ogg_page View(const TPage& P) {
  return {const_cast<uint8_t*>(P.Header.data()), long(P.Header.size()), const_cast<uint8_t*>(P.Body.data()),
          long(P.Body.size())};
}
// How many header pages lead the stream: pages until three packets have ended.
size_t HeaderPageCount(const std::vector<TPage>& Pages) {
  int ends = 0;
  for (size_t i = 0; i < Pages.size(); ++i) {
    for (int s = 0; s < Pages[i].Header[26]; ++s) ends += Pages[i].Header[27 + s] < 255;
    if (ends >= 3) return i + 1;
  }
  return Pages.size();
}

// The first three packets of the stream, through libogg.
std::vector<Bytes> HeaderPackets(const Bytes& Ogg) {
  std::vector<TPage> pages = OggPagesOf(Ogg);
  ogg_stream_state os;
  ogg_stream_init(&os, int(pages[0].Serial()));
  std::vector<Bytes> packets;
  for (auto& p : pages) {
    ogg_page page = View(p);
    ogg_stream_pagein(&os, &page);
    ogg_packet op;
    while (packets.size() < 3 && ogg_stream_packetout(&os, &op) == 1) packets.emplace_back(op.packet, op.packet + op.bytes);
    if (packets.size() == 3) break;
  }
  ogg_stream_clear(&os);
  return packets;
}

// A header-only stream of the given packets, paged as the encoder pages them, ended.
Bytes OggOfPackets(const std::vector<Bytes>& Packets, int Serial = 0x1234) {
  ogg_stream_state os;
  ogg_stream_init(&os, Serial);
  Bytes out;
  for (size_t i = 0; i < Packets.size(); ++i) {
    ogg_packet op{};
    op.packet = const_cast<uint8_t*>(Packets[i].data());
    op.bytes = long(Packets[i].size());
    op.b_o_s = i == 0;
    op.e_o_s = i + 1 == Packets.size();
    op.packetno = long(i);
    ogg_stream_packetin(&os, &op);
  }
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  }
  ogg_stream_clear(&os);
  return out;
}

struct TVorbisFileView {
  std::string Vendor;
  std::vector<std::string> Comments;
  int64_t Frames = -1;
};

// What libvorbisfile itself makes of the data.
TVorbisFileView ViaVorbisFile(const Bytes& Ogg) {
  TByteReader reader{&Ogg};
  OggVorbis_File vf;
  const ov_callbacks callbacks{ReadFromBytes, nullptr, nullptr, nullptr};
  if (ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks) < 0) throw std::runtime_error("libvorbisfile refused the data");
  TVorbisFileView v;
  const vorbis_comment* vc = ov_comment(&vf, -1);
  v.Vendor = vc->vendor;
  for (int i = 0; i < vc->comments; ++i) v.Comments.emplace_back(vc->user_comments[i], size_t(vc->comment_lengths[i]));
  v.Frames = ov_pcm_total(&vf, -1);
  ov_clear(&vf);
  return v;
}

Bytes Le32(uint32_t V) { return {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)}; }

// A comment packet written out by hand; Framing false leaves the framing byte 0.
Bytes CommentPacketOf(const std::string& Vendor, const std::vector<std::string>& Comments, bool Framing = true) {
  Bytes p = {3, 'v', 'o', 'r', 'b', 'i', 's'};
  auto put = [&](const Bytes& b) { p.insert(p.end(), b.begin(), b.end()); };
  put(Le32(uint32_t(Vendor.size())));
  p.insert(p.end(), Vendor.begin(), Vendor.end());
  put(Le32(uint32_t(Comments.size())));
  for (const auto& c : Comments) {
    put(Le32(uint32_t(c.size())));
    p.insert(p.end(), c.begin(), c.end());
  }
  p.push_back(Framing ? 1 : 0);
  return p;
}

std::string Big(size_t N) {
  std::string s = "DESCRIPTION=";
  for (size_t i = 0; s.size() < N; ++i) s += char('a' + i % 26);
  return s;
}

struct TRoundTrip {
  int Rate;
  int Channels;
  double Seconds;
  std::vector<std::string> Before;
  std::vector<std::string> After;
  int PagesBefore;  // pages of the comment packet, known from the 255-segment page limit
  int PagesAfter;
};

const std::vector<TRoundTrip> kRoundTrips = {
    {44100, 2, 3, {"TITLE=Harbour", "ARTIST=Nobody"}, {"TITLE=Harbour", "LOOPSTART=44100", "LOOPLENGTH=88200"}, 1, 1},
    {48000, 1, 2, {}, {"LOOPSTART=0"}, 1, 1},
    {22050, 2, 2, {"TITLE=x", "COMMENT=Ünïcödé ✓"}, {}, 1, 1},
    {8000, 1, 1, {"TITLE=x"}, {Big(70000), "LOOPSTART=8000"}, 1, 2},
    {32000, 2, 1.5, {Big(140000)}, {"TITLE=short again"}, 3, 1},
    {96000, 2, 1, {Big(70000)}, {Big(140000), "LOOPEND=96000"}, 2, 3},
};

TEST(VorbisComments, RewriteChangesOnlyTheComments) {
  for (const auto& c : kRoundTrips) {
    const OggFixture spec = Fixture(c.Rate, c.Channels, c.Seconds, c.Before);
    SCOPED_TRACE(FixtureName(spec) + " with " + std::to_string(c.Before.size()) + " comments");
    const Bytes& in = CachedOgg(spec);
    const TCommentHeader before = ReadCommentHeader(in);
    EXPECT_EQ(before.Comments, c.Before);
    EXPECT_EQ(before.Pages, c.PagesBefore);
    EXPECT_EQ(uint32_t(before.Serial), uint32_t(spec.Serial));
    EXPECT_FALSE(before.Chained);

    const Bytes out = RewriteComments(in, c.After);
    const TCommentHeader after = ReadCommentHeader(out);
    EXPECT_EQ(after.Comments, c.After);
    EXPECT_EQ(after.Vendor, before.Vendor);
    EXPECT_EQ(after.Pages, c.PagesAfter);
    EXPECT_EQ(after.Serial, before.Serial);

    // The sound, to the bit, and what the reference decoder reports.
    EXPECT_EQ(DecodeStraight(out), DecodeStraight(in));
    const TVorbisFileView viewIn = ViaVorbisFile(in), viewOut = ViaVorbisFile(out);
    EXPECT_EQ(viewOut.Comments, c.After);
    EXPECT_EQ(viewOut.Vendor, viewIn.Vendor);
    EXPECT_EQ(viewOut.Frames, viewIn.Frames);

    // The other two headers unchanged; the new comment packet ends with its framing bit.
    const std::vector<Bytes> packetsIn = HeaderPackets(in), packetsOut = HeaderPackets(out);
    ASSERT_EQ(packetsOut.size(), 3u);
    EXPECT_EQ(packetsOut[0], packetsIn[0]);
    EXPECT_EQ(packetsOut[2], packetsIn[2]);
    EXPECT_EQ(packetsOut[1], CommentPacketOf(before.Vendor, c.After));

    // Pages: all pass libogg, numbered without gaps, one serial; the first page as it was; the
    // header pages at granule 0 where a packet ends; the audio pages as they were but for their
    // number and checksum.
    const std::vector<TPage> pagesIn = OggPagesOf(in), pagesOut = OggPagesOf(out);
    ASSERT_FALSE(pagesOut.empty());
    for (size_t i = 0; i < pagesOut.size(); ++i) {
      EXPECT_EQ(pagesOut[i].Sequence(), i);
      EXPECT_EQ(pagesOut[i].Serial(), pagesIn[0].Serial());
    }
    EXPECT_EQ(pagesOut[0].Header, pagesIn[0].Header);
    EXPECT_EQ(pagesOut[0].Body, pagesIn[0].Body);
    const size_t headersIn = HeaderPageCount(pagesIn), headersOut = HeaderPageCount(pagesOut);
    EXPECT_EQ(headersOut - 1, size_t(c.PagesAfter));  // the setup header fits beside the comment's tail
    for (size_t i = 1; i < headersOut; ++i) {
      ogg_page p = View(pagesOut[i]);
      EXPECT_EQ(ogg_page_granulepos(&p), ogg_page_packets(&p) > 0 ? 0 : -1) << "header page " << i;
      EXPECT_FALSE(ogg_page_bos(&p));
    }
    ASSERT_EQ(pagesOut.size() - headersOut, pagesIn.size() - headersIn);
    for (size_t i = headersIn, o = headersOut; i < pagesIn.size(); ++i, ++o) {
      auto masked = [](Bytes h) {
        std::fill(h.begin() + 18, h.begin() + 26, 0);  // sequence number and checksum
        return h;
      };
      EXPECT_EQ(masked(pagesOut[o].Header), masked(pagesIn[i].Header)) << "audio page " << i;
      EXPECT_EQ(pagesOut[o].Body, pagesIn[i].Body) << "audio page " << i;
    }

    // The encoder pages its headers the same way, so writing the old list back restores the file.
    EXPECT_EQ(RewriteComments(out, c.Before), in);
  }
}

TEST(VorbisComments, CommentEndsAreOffsetsInThePacket) {
  const std::vector<std::string> comments = {"TITLE=abc", "X=", "LOOPSTART=12345", Big(300)};
  const TCommentHeader h = ReadCommentHeader(CachedOgg(Fixture(44100, 2, 1, comments)));
  ASSERT_EQ(h.Comments, comments);
  size_t end = 7 + 4 + h.Vendor.size() + 4;
  std::vector<size_t> expected;
  for (const auto& c : comments) expected.push_back(end += 4 + c.size());
  EXPECT_EQ(h.CommentEnds, expected);
  EXPECT_EQ(h.PacketSize, end + 1);  // the framing byte
  EXPECT_FALSE(h.Vendor.empty());
}

TEST(VorbisComments, HandWrittenPacketIsReadAsWritten) {
  // Vendor and values of any bytes, an empty value; no audio pages at all.
  const Bytes ogg = CachedOgg(Fixture(44100, 1, 1));
  const std::vector<Bytes> packets = HeaderPackets(ogg);
  const std::string vendor("vendor\0with nul", 15);
  const std::vector<std::string> comments = {"A=", std::string("B=\0\xff", 4)};
  const Bytes headersOnly = OggOfPackets({packets[0], CommentPacketOf(vendor, comments), packets[2]});
  const TCommentHeader h = ReadCommentHeader(headersOnly);
  EXPECT_EQ(h.Vendor, vendor);
  EXPECT_EQ(h.Comments, comments);
  EXPECT_EQ(h.Serial, 0x1234u);

  // With no audio page, the new header pages must end the stream themselves.
  const Bytes out = RewriteComments(headersOnly, {"TITLE=silence"});
  EXPECT_EQ(ReadCommentHeader(out).Comments, std::vector<std::string>{"TITLE=silence"});
  const std::vector<TPage> pages = OggPagesOf(out);
  const ogg_page last = View(pages.back());
  EXPECT_TRUE(ogg_page_eos(&last));
}

TEST(VorbisComments, ChainedAndMultiplexedDataIsReadButNotRewritten) {
  OggFixture second = Fixture(22050, 1, 1, {"TITLE=second"});
  second.Serial = 0x600D;
  const Bytes& first = CachedOgg(Fixture(44100, 2, 1, {"TITLE=first"}));
  Bytes chained = first;
  const Bytes& tail = CachedOgg(second);
  chained.insert(chained.end(), tail.begin(), tail.end());

  // Multiplexed: another stream's first page right after ours.
  const std::vector<TPage> ours = OggPagesOf(first), theirs = OggPagesOf(tail);
  std::vector<TPage> mixed = {ours[0], theirs[0]};
  for (size_t i = 1; i < ours.size(); ++i) mixed.push_back(ours[i]);
  const Bytes multiplexed = Join(mixed);

  for (const Bytes* data : std::vector<const Bytes*>{&chained, &multiplexed}) {
    const TCommentHeader h = ReadCommentHeader(*data);
    EXPECT_TRUE(h.Chained);
    EXPECT_EQ(h.Comments, std::vector<std::string>{"TITLE=first"});
    EXPECT_EQ(h.Serial, uint32_t(Fixture(44100, 2, 1).Serial));
    EXPECT_THAT([&] { RewriteComments(*data, {"TITLE=x"}); },
                ThrowsMessage<std::runtime_error>(HasSubstr("chained")));
  }
}

// The first pages of Ogg made one: the identification header shares its page with what follows.
Bytes FirstPagesJoined(const Bytes& Ogg) {
  std::vector<TPage> pages = OggPagesOf(Ogg);
  TPage& first = pages[0];
  const TPage& second = pages[1];
  first.Header[26] = uint8_t(first.Header[26] + second.Header[26]);
  first.Header.insert(first.Header.end(), second.Header.begin() + 27, second.Header.end());
  first.Body.insert(first.Body.end(), second.Body.begin(), second.Body.end());
  for (int i = 0; i < 8; ++i) first.Header[6 + i] = second.Header[6 + i];  // the granule of the packets it ends
  pages.erase(pages.begin() + 1);
  for (size_t i = 0; i < pages.size(); ++i) {
    for (int b = 0; b < 4; ++b) pages[i].Header[18 + b] = uint8_t(i >> (8 * b));
    ogg_page p = View(pages[i]);
    ogg_page_checksum_set(&p);
  }
  return Join(pages);
}

// Packets that end on a page.
int PacketEnds(const TPage& P) {
  int n = 0;
  for (int s = 0; s < P.Header[26]; ++s) n += P.Header[27 + s] < 255;
  return n;
}

TEST(VorbisComments, AudioBesideTheHeadersGoesOntoAPageOfItsOwn) {
  const std::string big = "DESCRIPTION=" + std::string(70000, 'x');
  struct TCase {
    const char* Name;
    OggFixture Spec;
    int AudioPackets;  // beside the setup header
    bool Joined;       // the identification header shares the first page too
  } cases[] = {
      {"three audio packets on the second page", Fixture(44100, 2, 3, {"TITLE=Harbour"}), 3, false},
      {"one packet after a comment over two pages", Fixture(22050, 1, 2, {big}), 1, false},
      {"every header and audio on the first page", Fixture(48000, 2, 2, {"TITLE=x"}), 5, true},
  };
  const std::vector<std::string> tags = {"TITLE=Harbour", "LOOPSTART=44100", "LOOPLENGTH=88200"};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes& encoded = CachedOgg(c.Spec);
    const Bytes old = c.Joined ? FirstPagesJoined(WithAudioOnHeaderPage(encoded, c.AudioPackets))
                               : WithAudioOnHeaderPage(encoded, c.AudioPackets);
    const std::vector<TPage> in = OggPagesOf(old);
    // The page the setup header ends on, with the audio beside it.
    size_t split = 0;
    for (int ends = 0; (ends += PacketEnds(in[split])) < 3; ++split) {
    }
    ASSERT_EQ(split, c.Joined ? 0u : HeaderPageCount(OggPagesOf(encoded)) - 1);
    EXPECT_EQ(ReadCommentHeader(old).Comments, c.Spec.Comments);

    const Bytes out = RewriteComments(old, tags);
    EXPECT_EQ(ReadCommentHeader(out).Comments, tags);
    // Laid out as the encoder lays it out: the identification header alone, the others on pages
    // of their own at granule 0, the audio on the pages after them.
    const std::vector<TPage> pages = OggPagesOf(out);
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i].Sequence(), i);
    EXPECT_EQ(pages[0].Body, OggPagesOf(encoded)[0].Body);
    EXPECT_EQ(PacketEnds(pages[0]), 1);
    const size_t headers = HeaderPageCount(pages);
    const std::vector<Bytes> packetsOut = HeaderPackets(out), packetsIn = HeaderPackets(old);
    EXPECT_EQ(packetsOut[0], packetsIn[0]);
    EXPECT_EQ(packetsOut[2], packetsIn[2]);
    int headerEnds = 0;
    for (size_t i = 1; i < headers; ++i) headerEnds += PacketEnds(pages[i]);
    EXPECT_EQ(headerEnds, 2) << "the comment and setup headers alone";
    for (size_t i = 1; i < headers; ++i) EXPECT_EQ(pages[i].Granule(), 0) << "header page " << i;
    // The audio packets that shared the page: a fresh page, not continued, with that page's
    // granule position; every later audio page as it was.
    const TPage& fresh = pages[headers];
    EXPECT_EQ(PacketEnds(fresh), c.AudioPackets);
    EXPECT_EQ(fresh.Header[5] & 1, 0);
    EXPECT_EQ(fresh.Granule(), in[split].Granule());
    ASSERT_EQ(pages.size() - headers - 1, in.size() - split - 1);
    for (size_t i = split + 1, o = headers + 1; i < in.size(); ++i, ++o) {
      EXPECT_EQ(pages[o].Body, in[i].Body) << "audio page " << i;
      EXPECT_EQ(pages[o].Granule(), in[i].Granule()) << "audio page " << i;
    }

    // The sound, to the bit: what libvorbisfile decodes of the old file when it reads every
    // packet, of the encoder's own file, and of the new file even where it seeks.
    EXPECT_EQ(DecodeStraight(out), DecodeStraight(old));
    const TVorbisFileDecode encoderDecode = DecodeFloats(encoded);
    EXPECT_EQ(DecodeFloats(out).Samples, encoderDecode.Samples);
    const TVorbisFileDecode seekable = DecodeFloats(out, true);
    EXPECT_EQ(seekable.Samples, encoderDecode.Samples);
    EXPECT_EQ(seekable.Total, encoderDecode.Frames());
    // A second rewrite finds the file as an encoder of today writes it.
    const Bytes again = RewriteComments(out, c.Spec.Comments);
    EXPECT_EQ(RewriteComments(again, tags), out);
    EXPECT_EQ(RewriteComments(old, c.Spec.Comments), again);
  }
}

TEST(VorbisComments, AudioBesideTheHeadersWithoutAGranulePositionIsRefused) {
  // A page on which audio packets end needs the position of the last; without it the audio could
  // not be given a page of its own.
  const std::vector<Bytes> packets = HeaderPackets(CachedOgg(Fixture(44100, 2, 1, {"TITLE=x"})));
  ogg_stream_state os;
  ogg_stream_init(&os, 0x1234);
  Bytes shared;
  for (size_t i = 0; i < 4; ++i) {
    const Bytes audio(100, 0x2A);
    ogg_packet op{};
    op.packet = const_cast<uint8_t*>(i < 3 ? packets[i].data() : audio.data());
    op.bytes = long(i < 3 ? packets[i].size() : audio.size());
    op.b_o_s = i == 0;
    op.e_o_s = i == 3;
    op.granulepos = i == 0 ? 0 : -1;
    op.packetno = long(i);
    ogg_stream_packetin(&os, &op);
  }
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) {
    shared.insert(shared.end(), page.header, page.header + page.header_len);
    shared.insert(shared.end(), page.body, page.body + page.body_len);
  }
  ogg_stream_clear(&os);
  EXPECT_EQ(ReadCommentHeader(shared).Comments, std::vector<std::string>{"TITLE=x"});
  try {
    RewriteComments(shared, {"TITLE=y"});
    ADD_FAILURE() << "rewritten";
  } catch (const EError& e) {
    EXPECT_EQ(e.Reason, TErrorReason::UnusualHeaderPages) << e.what();
    EXPECT_THAT(e.what(), HasSubstr("laid out"));
  }
}

// A header page that claims audio before it (a granule position other than 0) would move where the
// decoder counts the audio from once the headers are paged anew: refused, at that page.
TEST(VorbisComments, AHeaderPageWithAGranulePositionIsRefused) {
  const Bytes ogg = CachedOgg(Fixture(8000, 1, 1.0, {"TITLE=x"}));
  std::vector<TOggPage> pages = OggPagesOf(ogg);
  ASSERT_GE(pages.size(), 3u);
  ASSERT_EQ(pages[1].Granule(), 0);
  Bytes forged;
  size_t second = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i == 1) {
      second = forged.size();
      for (int b = 0; b < 8; ++b) pages[i].Header[6 + b] = static_cast<uint8_t>(uint64_t{1} << 50 >> (8 * b));
      ogg_page page{pages[i].Header.data(), long(pages[i].Header.size()), pages[i].Body.data(), long(pages[i].Body.size())};
      ogg_page_checksum_set(&page);
    }
    forged.insert(forged.end(), pages[i].Header.begin(), pages[i].Header.end());
    forged.insert(forged.end(), pages[i].Body.begin(), pages[i].Body.end());
  }
  EXPECT_EQ(ReadCommentHeader(forged).Comments, std::vector<std::string>{"TITLE=x"}) << "read as it is";
  try {
    RewriteComments(forged, {"TITLE=y"});
    ADD_FAILURE() << "rewritten";
  } catch (const EError& e) {
    EXPECT_EQ(e.Reason, TErrorReason::DamagedHeaders) << e.what();
    EXPECT_EQ(e.AtByte, static_cast<int64_t>(second));
  }
}

struct TBadInput {
  std::string Name;
  Bytes Data;
  std::string Message;
};

std::vector<TBadInput> BadInputs() {
  const Bytes& good = CachedOgg(Fixture(44100, 2, 2, {"TITLE=x"}));
  const std::vector<TPage> pages = OggPagesOf(good);
  const std::vector<Bytes> packets = HeaderPackets(good);
  const size_t page0 = pages[0].Header.size() + pages[0].Body.size();
  const size_t page1 = pages[1].Header.size() + pages[1].Body.size();

  std::mt19937 random(7);
  Bytes garbage(5000);
  for (auto& b : garbage) b = uint8_t(random());
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + long(n)); };
  auto flipped = [&](size_t at) {
    Bytes b = good;
    b[at] ^= 0x10;
    return b;
  };
  Bytes junkBetween = cut(page0);
  junkBetween.insert(junkBetween.end(), {'j', 'u', 'n', 'k'});
  junkBetween.insert(junkBetween.end(), good.begin() + long(page0), good.end());
  Bytes bigCommentCount = CommentPacketOf("v", {"A=1"});
  bigCommentCount[7 + 4 + 1] = 0xFF;  // claims many more comments than the packet holds
  Bytes overlongComment = CommentPacketOf("v", {"A=1"});
  overlongComment[7 + 4 + 1 + 4] = 200;
  const Bytes notVorbis = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0x38, 1, 0x80, 0xBB, 0, 0, 0, 0, 0};

  return {
      {"empty", {}, "not an Ogg stream"},
      {"garbage", garbage, "not an Ogg stream"},
      {"capture pattern only", {'O', 'g', 'g', 'S'}, "headers are damaged or incomplete"},
      {"cut in the comment page", cut(page0 + page1 / 2), "headers are damaged or incomplete"},
      {"cut after the identification page", cut(page0), "headers are damaged or incomplete"},
      {"cut in the last page", cut(good.size() - 10), "ends in the middle of a page"},
      {"wrong checksum in the comment page", flipped(page0 + 40), "checksum is wrong"},
      {"wrong checksum in an audio page", flipped(good.size() / 2), "checksum is wrong"},
      {"junk between pages", junkBetween, "damaged at byte " + std::to_string(page0)},
      {"not Vorbis", OggOfPackets({notVorbis, Bytes{'O', 'p', 'u', 's', 'T', 'a', 'g', 's'}}), "not Ogg Vorbis"},
      {"no framing bit", OggOfPackets({packets[0], CommentPacketOf("v", {"A=1"}, false), packets[2]}), "damaged"},
      {"comment count past the end", OggOfPackets({packets[0], bigCommentCount, packets[2]}), "damaged"},
      {"comment length past the end", OggOfPackets({packets[0], overlongComment, packets[2]}), "damaged"},
      {"setup header missing", OggOfPackets({packets[0], packets[1]}), "damaged or incomplete"},
  };
}

TEST(VorbisComments, BadInputIsRefusedClearly) {
  for (const auto& c : BadInputs()) {
    SCOPED_TRACE(c.Name);
    EXPECT_THAT([&] { ReadCommentHeader(c.Data); }, ThrowsMessage<std::runtime_error>(HasSubstr(c.Message)));
    EXPECT_THAT([&] { RewriteComments(c.Data, {"TITLE=y"}); }, ThrowsMessage<std::runtime_error>(HasSubstr(c.Message)));
  }
}

TEST(VorbisComments, MalformedCommentsAreRefused) {
  const Bytes& ogg = CachedOgg(Fixture(44100, 2, 1));
  for (const std::string bad : {"NOEQUALS", "=value", "BAD\x01NAME=x", "N\xC3\x84ME=x", "~=x"}) {
    SCOPED_TRACE(bad);
    EXPECT_THAT([&] { RewriteComments(ogg, {"TITLE=ok", bad}); },
                ThrowsMessage<std::runtime_error>(HasSubstr("comment")));
  }
  // The edges of what a name may hold.
  const std::vector<std::string> edges = {" =x", "}=x", "A==", "A="};
  EXPECT_EQ(ReadCommentHeader(RewriteComments(ogg, edges)).Comments, edges);
}

TEST(VorbisComments, EveryCutIsRefusedOrWholePages) {
  // A file cut anywhere: either an error, or (at a page boundary after the headers) a stream.
  const Bytes& good = CachedOgg(Fixture(22050, 1, 1, {"TITLE=x"}));
  for (size_t n = 0; n < good.size(); n += 37) {
    const Bytes part(good.begin(), good.begin() + long(n));
    try {
      EXPECT_EQ(ReadCommentHeader(part).Comments, std::vector<std::string>{"TITLE=x"});
    } catch (const std::runtime_error&) {
    }
  }
}

}  // namespace
