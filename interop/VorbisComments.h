// The comment header of an Ogg Vorbis or Ogg Opus stream held in memory: read it, and replace it without
// touching the audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct TCommentHeader {
  std::string Vendor;
  // Each "NAME=value" exactly as stored (bytes, not checked for UTF-8), in packet order.
  std::vector<std::string> Comments;
  // For each comment, the offset in the comment packet just past its last byte, counted from the
  // packet's first byte (its type byte).
  std::vector<size_t> CommentEnds;
  size_t PacketSize = 0;
  // Pages that hold some part of the comment packet.
  int Pages = 0;
  uint32_t Serial = 0;
  // The data holds more than one logical stream (a second beginning-of-stream page somewhere,
  // chained or multiplexed); only the first one is described here.
  bool Chained = false;
};

// Reads the first logical stream's Vorbis headers. The data must be whole Ogg pages from its
// first byte to its last, each with a right checksum, so that a damaged file is never mistaken
// for a sound one. Throws EError otherwise, its Format the codec's ("Ogg Vorbis"): NotAudio ("not
// an Ogg stream", "not Ogg Vorbis"), Damaged ("the Vorbis headers are damaged or incomplete", "a
// page checksum is wrong ...", with the byte where known).
TCommentHeader ReadCommentHeader(std::span<const uint8_t> Ogg);

// The same stream with its comment list replaced by Comments (each "NAME=value", NAME of
// printable ASCII without '='), the vendor kept. The header pages are laid out as the Vorbis
// encoder lays them out: the identification header alone on the first page (that page kept as it
// is where it was alone already), the comment and setup headers on pages of their own at granule
// position 0. Every audio page keeps its bytes and granule position, its sequence number shifted
// by the change in header page count and its checksum made right; audio packets that shared the
// last header page (as old encoders wrote them) are moved onto a fresh page of their own with
// that page's granule position (MoveAudioToFreshPage), so that every decoder reads them. Throws
// EError for anything ReadCommentHeader refuses, for chained or multiplexed data, for a header
// page that holds audio packets but no granule position (UnusualHeaderPages), and for a malformed
// comment.
Bytes RewriteComments(std::span<const uint8_t> Ogg, const std::vector<std::string>& Comments);

// The same for an Ogg Opus stream's comment header (OpusTags): the identification header alone on
// the first page, the comments on the pages after it, the audio on fresh pages (audio packets
// that shared the OpusTags page moved onto one). Whatever follows the comments in their packet is
// kept. Messages name Opus ("not Ogg Opus", "the Opus headers are damaged or incomplete").
TCommentHeader ReadOpusTags(std::span<const uint8_t> Ogg);
Bytes RewriteOpusTags(std::span<const uint8_t> Ogg, const std::vector<std::string>& Comments);
