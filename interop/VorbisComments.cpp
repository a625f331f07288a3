// Reading and replacing the Vorbis comment header: pages through libogg, the packet by hand.
#include "interop/VorbisComments.h"

#include "engine/FreshAudioPage.h"
#include "engine/Song.h"
#include "platform/Errors.h"
#include "platform/LittleEndian.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

namespace {

// What tells the two codecs' headers apart: Vorbis has three header packets, each with a type
// byte and "vorbis", the comments ending in a framing bit; Opus has two, "OpusHead" and
// "OpusTags", and keeps whatever follows the comments.
struct TCodec {
  const char* Name;        // "Vorbis", "Opus"
  const char* Format;      // the format's name, as errors carry it
  int HeaderPackets;
  const char* IdMagic;     // the identification packet's first bytes
  const char* TagsMagic;   // the comment packet's first bytes
  size_t MagicSize;
  bool FramingBit;
  [[noreturn]] void Damaged() const {
    throw Failure(TErrorKind::Damaged, TErrorReason::DamagedHeaders,
                  std::string("the ") + Name + " headers are damaged or incomplete", {.Format = Format});
  }
  [[noreturn]] void Not(const std::string& Why = {}) const {
    throw Failure(TErrorKind::NotAudio, TErrorReason::None, std::string("not Ogg ") + Name + Why, {.Format = Format});
  }
  // Ogg data damaged at byte At, for Reason.
  [[noreturn]] void BrokenAt(int64_t At, const std::string& Message, TErrorReason Reason = TErrorReason::None) const {
    throw Failure(TErrorKind::Damaged, Reason, Message, {.Format = Format, .AtByte = At});
  }
};
const TCodec kVorbis{"Vorbis", FormatName(TFormat::Vorbis), 3, "\x01vorbis", "\x03vorbis", 7, true};
const TCodec kOpus{"Opus", FormatName(TFormat::Opus), 2, "OpusHead", "OpusTags", 8, false};

// Where one page lies in the input.
struct TPageSpan {
  size_t Offset;
  size_t Size;
};

// What both operations need to know about the input.
struct TParsed {
  TCommentHeader Header;
  std::vector<TPageSpan> Pages;  // every page of the data, in order
  size_t FirstAudioPage = 0;     // index of the first page after the header pages
  bool IdAlone = false;          // the identification header fills the first page by itself
  bool AudioOnFreshPage = false; // the setup header ends the last header page
  bool HeadersEndStream = false; // the last header page ends the stream (no audio at all)
  Bytes Id;                      // the identification header
  Bytes Setup;                   // Vorbis: the setup header
  Bytes Trailer;                 // Opus: what follows the comments in their packet, kept as it is
};

class TSync {
public:
  TSync() { ogg_sync_init(&FState); }
  ~TSync() { ogg_sync_clear(&FState); }
  TSync(const TSync&) = delete;
  TSync& operator=(const TSync&) = delete;
  ogg_sync_state* get() { return &FState; }

private:
  ogg_sync_state FState;
};

class TStream {
public:
  explicit TStream(int Serial) { ogg_stream_init(&FState, Serial); }
  ~TStream() { ogg_stream_clear(&FState); }
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  ogg_stream_state* get() { return &FState; }

private:
  ogg_stream_state FState;
};

void PutLe32(Bytes& Out, uint32_t V) {
  uint8_t bytes[4];
  PutLE32(bytes, V);
  Out.insert(Out.end(), bytes, bytes + 4);
}

bool HasMagic(const ogg_packet& P, const char* Magic, size_t Size) {
  return P.bytes >= long(Size) && std::memcmp(P.packet, Magic, Size) == 0;
}

// Data that is no Ogg at all, of the format C was asked for.
[[noreturn]] void NotOgg(const TCodec& C) {
  throw Failure(TErrorKind::NotAudio, TErrorReason::None, "not an Ogg stream", {.Format = C.Format});
}

// libogg skips a page it cannot accept; say why, from the bytes where the page should start.
[[noreturn]] void FailSkip(const TCodec& C, std::span<const uint8_t> Ogg, size_t At) {
  const bool Capture = Ogg.size() - At >= 4 && std::memcmp(Ogg.data() + At, "OggS", 4) == 0;
  const auto at = static_cast<int64_t>(At);
  // With the capture pattern in place and the whole page buffered, only the checksum is left.
  if (Capture)
    C.BrokenAt(at, "a page checksum is wrong (the page at byte " + std::to_string(At) + ")", TErrorReason::PageChecksum);
  if (At == 0) NotOgg(C);
  C.BrokenAt(at, "the Ogg data is damaged at byte " + std::to_string(At));
}

// The comment packet: magic, vendor, count, then length-prefixed comments, then Vorbis' framing
// bit or Opus' kept bytes.
void ParseCommentPacket(const TCodec& C, const uint8_t* P, size_t Size, TParsed& R) {
  TCommentHeader& H = R.Header;
  size_t At = C.MagicSize;
  auto Length = [&] {
    if (Size - At < 4) C.Damaged();
    const uint32_t N = GetLE32(P + At);
    At += 4;
    if (Size - At < N) C.Damaged();
    return size_t(N);
  };
  const size_t VendorLength = Length();
  H.Vendor.assign(reinterpret_cast<const char*>(P + At), VendorLength);
  At += VendorLength;
  if (Size - At < 4) C.Damaged();
  const uint32_t Count = GetLE32(P + At);
  At += 4;
  for (uint32_t i = 0; i < Count; ++i) {
    const size_t N = Length();
    H.Comments.emplace_back(reinterpret_cast<const char*>(P + At), N);
    At += N;
    H.CommentEnds.push_back(At);
  }
  // libvorbis refuses the header without its framing bit.
  if (C.FramingBit && (At >= Size || (P[At] & 1) == 0)) C.Damaged();
  if (!C.FramingBit) R.Trailer.assign(P + At, P + Size);
  H.PacketSize = Size;
}

// Walks every page of the data and takes the first stream's headers apart.
TParsed Parse(std::span<const uint8_t> Ogg, const TCodec& C) {
  TParsed R;
  const int N = C.HeaderPackets;
  TSync Sync;
  std::optional<TStream> Stream;
  int PacketsDone = 0;  // header packets taken out of the stream so far
  int PacketEnds = 0;   // packets that end on the first stream's pages so far
  size_t At = 0, Fed = 0;
  const size_t kChunk = 64 * 1024;
  for (;;) {
    ogg_page Page;
    const long Got = ogg_sync_pageseek(Sync.get(), &Page);
    if (Got < 0) FailSkip(C, Ogg, At);
    if (Got == 0) {
      if (Fed == Ogg.size()) break;
      const size_t N = std::min(kChunk, Ogg.size() - Fed);
      char* Buffer = ogg_sync_buffer(Sync.get(), static_cast<long>(N));
      if (!Buffer) throw std::bad_alloc();
      std::memcpy(Buffer, Ogg.data() + Fed, N);
      ogg_sync_wrote(Sync.get(), static_cast<long>(N));
      Fed += N;
      continue;
    }
    R.Pages.push_back({At, size_t(Got)});
    At += size_t(Got);
    if (ogg_page_version(&Page) != 0) {
      const size_t page = R.Pages.back().Offset;
      C.BrokenAt(static_cast<int64_t>(page), "the Ogg data is damaged at byte " + std::to_string(page));
    }

    if (!Stream) {
      if (!ogg_page_bos(&Page)) C.Not(" (the data does not begin a stream)");
      R.Header.Serial = static_cast<uint32_t>(ogg_page_serialno(&Page));
      Stream.emplace(ogg_page_serialno(&Page));
    } else if (ogg_page_bos(&Page) || static_cast<uint32_t>(ogg_page_serialno(&Page)) != R.Header.Serial) {
      R.Header.Chained = true;
      continue;
    }
    if (PacketsDone == N) continue;

    const int Segments = Page.header[26];
    const int Ends = ogg_page_packets(&Page);
    const bool Open = Segments > 0 && Page.header[27 + Segments - 1] == 255;
    // The packets this page holds some part of are PacketEnds .. PacketEnds + Ends (+1 if open).
    if (Segments > 0 && PacketEnds <= 1 && 1 < PacketEnds + Ends + (Open ? 1 : 0)) ++R.Header.Pages;
    if (R.Pages.size() == 1) R.IdAlone = Ends == 1 && !Open;
    if (PacketEnds < N && PacketEnds + Ends >= N) {
      R.AudioOnFreshPage = PacketEnds + Ends == N && !Open;
      R.HeadersEndStream = ogg_page_eos(&Page);
      R.FirstAudioPage = R.Pages.size();
    }
    PacketEnds += Ends;

    if (ogg_stream_pagein(Stream->get(), &Page) != 0) C.Damaged();
    ogg_packet Packet;
    while (PacketsDone < N) {
      const int Out = ogg_stream_packetout(Stream->get(), &Packet);
      if (Out == 0) break;
      if (Out < 0) C.Damaged();
      const auto Size = static_cast<size_t>(Packet.bytes);
      if (PacketsDone == 0) {
        if (!HasMagic(Packet, C.IdMagic, C.MagicSize)) C.Not();
        R.Id.assign(Packet.packet, Packet.packet + Size);
      }
      if (PacketsDone == 1) {
        if (!HasMagic(Packet, C.TagsMagic, C.MagicSize)) C.Damaged();
        ParseCommentPacket(C, Packet.packet, Size, R);
      }
      if (PacketsDone == 2) {
        if (!HasMagic(Packet, "\x05vorbis", 7)) C.Damaged();
        R.Setup.assign(Packet.packet, Packet.packet + Size);
      }
      ++PacketsDone;
    }
  }
  if (R.Pages.empty() && (Ogg.size() < 4 || std::memcmp(Ogg.data(), "OggS", 4) != 0)) NotOgg(C);
  if (PacketsDone < N) C.Damaged();
  if (At < Ogg.size())
    C.BrokenAt(static_cast<int64_t>(At), "the Ogg data ends in the middle of a page (at byte " + std::to_string(At) + ")");
  return R;
}

// A field name is printable ASCII without '=' (what the Vorbis comment format allows).
void CheckComment(const TCodec& Codec, const std::string& C) {
  const auto bad = [&](const std::string& Message) {
    throw Failure(TErrorKind::BadValue, TErrorReason::BadComment, Message, {.Format = Codec.Format});
  };
  const size_t Eq = C.find('=');
  if (Eq == std::string::npos || Eq == 0) bad("a comment must have the form NAME=value: \"" + C.substr(0, 40) + "\"");
  for (size_t i = 0; i < Eq; ++i)
    if (C[i] < 0x20 || C[i] > 0x7D) bad("a comment name must be printable ASCII: \"" + C.substr(0, Eq) + "\"");
}

[[noreturn]] void TooLarge(const TCodec& Codec, const std::string& Message) {
  throw Failure(TErrorKind::TooLarge, TErrorReason::CommentsTooLarge, Message, {.Format = Codec.Format});
}

Bytes CommentPacket(const TCodec& Codec, const TParsed& In, const std::vector<std::string>& Comments) {
  const std::string& Vendor = In.Header.Vendor;
  const auto Limit = size_t(std::numeric_limits<uint32_t>::max());
  if (Comments.size() > Limit) TooLarge(Codec, "too many comments");
  Bytes P(Codec.TagsMagic, Codec.TagsMagic + Codec.MagicSize);
  PutLe32(P, static_cast<uint32_t>(Vendor.size()));
  P.insert(P.end(), Vendor.begin(), Vendor.end());
  PutLe32(P, static_cast<uint32_t>(Comments.size()));
  for (const auto& C : Comments) {
    CheckComment(Codec, C);
    if (C.size() > Limit) TooLarge(Codec, "a comment is too long");
    PutLe32(P, static_cast<uint32_t>(C.size()));
    P.insert(P.end(), C.begin(), C.end());
  }
  if (Codec.FramingBit) P.push_back(1);
  P.insert(P.end(), In.Trailer.begin(), In.Trailer.end());
  return P;
}

void Append(Bytes& Out, const ogg_page& Page) {
  Out.insert(Out.end(), Page.header, Page.header + Page.header_len);
  Out.insert(Out.end(), Page.body, Page.body + Page.body_len);
}

Bytes Rewrite(std::span<const uint8_t> Ogg, const TCodec& Codec, const std::vector<std::string>& Comments) {
  TParsed In = Parse(Ogg, Codec);
  if (In.Header.Chained)
    throw Refusal(TErrorReason::ChainedStream, {}, Codec.Format, "chained or multiplexed Ogg streams are not supported");
  // Audio that shares the last header page (old encoders wrote it so) goes onto a page of its own
  // first, with the granule position of the page it shared: the audio pages then begin on a fresh
  // page as the encoders of today write them, and the headers before them are paged anew below.
  std::optional<TFreshAudioPage> Fresh;
  if (!In.AudioOnFreshPage) {
    Fresh = MoveAudioToFreshPage(Ogg, Codec.HeaderPackets);
    if (Fresh) {
      Ogg = Fresh->Ogg;
      In = Parse(Ogg, Codec);
    }
  }
  if (!In.AudioOnFreshPage)
    throw Refusal(TErrorReason::UnusualHeaderPages, {}, Codec.Format,
                  std::string("the ") + Codec.Name +
                      " header pages are laid out in an unusual way; the comments cannot be replaced");
  // Header pages carry granule position 0 (or -1 where no packet ends on them); the headers are
  // paged anew with 0, and another value there would change where the decoder counts the audio
  // from, so the file is refused rather than played differently.
  for (size_t i = 0; i < In.FirstAudioPage && i < In.Pages.size(); ++i) {
    const uint8_t* Header = Ogg.data() + In.Pages[i].Offset;
    const int64_t Granule = static_cast<int64_t>(GetLE32(Header + 6) | uint64_t{GetLE32(Header + 10)} << 32);
    if (Granule != 0 && Granule != -1)
      Codec.BrokenAt(static_cast<int64_t>(In.Pages[i].Offset),
                     std::string("a ") + Codec.Name + " header page carries granule position " + std::to_string(Granule) +
                         " (the page at byte " + std::to_string(In.Pages[i].Offset) + ")",
                     TErrorReason::DamagedHeaders);
  }
  Bytes Comment = CommentPacket(Codec, In, Comments);

  Bytes Out;
  Out.reserve(Ogg.size() + Comment.size() + 1024);
  // Page the headers as the encoder does: the identification header alone on the first page
  // (the page itself, where it is alone there), then the other headers on pages of their own. It
  // goes into libogg first in either case, so that libogg numbers and flags the following pages as
  // it would.
  TStream Stream(static_cast<int>(In.Header.Serial));
  ogg_packet Packets[3] = {};
  Packets[0].packet = In.Id.data();
  Packets[0].bytes = long(In.Id.size());
  Packets[0].b_o_s = 1;
  Packets[1].packet = Comment.data();
  Packets[1].bytes = long(Comment.size());
  Packets[1].packetno = 1;
  Packets[1].e_o_s = Codec.HeaderPackets == 2 && In.HeadersEndStream;
  Packets[2].packet = In.Setup.data();
  Packets[2].bytes = long(In.Setup.size());
  Packets[2].packetno = 2;
  Packets[2].e_o_s = In.HeadersEndStream;
  ogg_page Page;
  if (ogg_stream_packetin(Stream.get(), &Packets[0]) != 0 || !ogg_stream_flush(Stream.get(), &Page))
    throw std::bad_alloc();
  if (In.IdAlone) {
    const TPageSpan& First = In.Pages.front();
    Out.insert(Out.end(), Ogg.begin() + long(First.Offset), Ogg.begin() + long(First.Offset + First.Size));
  } else {
    Append(Out, Page);
  }
  long HeaderPages = 0;
  for (int i = 1; i < Codec.HeaderPackets; ++i)
    if (ogg_stream_packetin(Stream.get(), &Packets[i]) != 0) throw std::bad_alloc();
  while (ogg_stream_flush(Stream.get(), &Page)) {
    Append(Out, Page);
    ++HeaderPages;
  }

  const long Shift = HeaderPages - long(In.FirstAudioPage - 1);
  for (size_t i = In.FirstAudioPage; i < In.Pages.size(); ++i) {
    const TPageSpan& Span = In.Pages[i];
    const size_t At = Out.size();
    Out.insert(Out.end(), Ogg.begin() + long(Span.Offset), Ogg.begin() + long(Span.Offset + Span.Size));
    uint8_t* Header = Out.data() + At;
    const uint32_t Sequence = GetLE32(Header + 18) + static_cast<uint32_t>(Shift);
    for (int b = 0; b < 4; ++b) Header[18 + b] = static_cast<uint8_t>(Sequence >> (8 * b));
    ogg_page Copy;
    Copy.header = Header;
    Copy.header_len = 27 + Header[26];
    Copy.body = Header + Copy.header_len;
    Copy.body_len = long(Span.Size) - Copy.header_len;
    ogg_page_checksum_set(&Copy);
  }
  return Out;
}

}  // namespace

TCommentHeader ReadCommentHeader(std::span<const uint8_t> Ogg) { return Parse(Ogg, kVorbis).Header; }
Bytes RewriteComments(std::span<const uint8_t> Ogg, const std::vector<std::string>& Comments) {
  return Rewrite(Ogg, kVorbis, Comments);
}
TCommentHeader ReadOpusTags(std::span<const uint8_t> Ogg) { return Parse(Ogg, kOpus).Header; }
Bytes RewriteOpusTags(std::span<const uint8_t> Ogg, const std::vector<std::string>& Comments) {
  return Rewrite(Ogg, kOpus, Comments);
}
