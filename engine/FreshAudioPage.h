// Ogg Vorbis and Opus streams whose last header page also holds audio packets, as old encoders
// wrote them (legal Ogg, though each codec's own rules want the audio on a fresh page):
// the same stream with that audio moved onto a page of its own.
//
// libvorbisfile opening such a stream over a seekable source starts decoding at the page after
// the headers, so the audio packets beside the headers never play, and its seeks into the first
// audio page land that many frames late. Over the stream re-paged here it decodes every packet,
// from frame 0, as it decodes any stream an encoder of today writes; the frames are the ones the
// stream's granule positions name, the same an unseekable libvorbisfile decode of the original
// gives.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Where a re-paged stream differs from the original.
struct TRepaging {
  int64_t SplitPage = 0;   // where the page that held headers and audio begins, in both
  int64_t FreshPage = 0;   // where its audio's page of its own begins in the re-paged stream
  int64_t AfterFresh = 0;  // where the page after that begins there (27 bytes later than in the original)

  // The original data's byte for byte Offset of the re-paged stream: the split page's for any
  // byte of the two pages made from it, 27 bytes earlier for every byte after them.
  int64_t OriginalByte(int64_t Offset) const;
};

struct TFreshAudioPage {
  std::vector<uint8_t> Ogg;  // the stream re-paged: 27 bytes longer than the original
  TRepaging Map;
};

// The first logical stream's headers are HeaderPackets packets (Vorbis 3, Opus 2). When the page
// on which the last of them ends also holds audio (whole packets, or the start of one), that page
// is split in two: the headers, at granule position 0 and with the page's own flags but its end
// of stream, then the audio on a fresh page with the page's granule position (the position of
// the last packet completed there, the same packets complete on it) or -1 when no packet
// completes on it, and its end-of-stream flag. The pages of the stream after it keep their bytes
// but for their sequence number, one more, and their checksum; whatever else the data holds
// (other streams' pages, bytes between pages) is kept as it is.
//
// Nothing when the audio already starts on a fresh page (every encoder of today), and for data
// this does not re-page: data that does not start with whole pages of one stream with right
// checksums up to the end of its headers, a page that ends the stream among the headers, a split
// page without a granule position. Such data is decoded, or refused, as it is.
std::optional<TFreshAudioPage> MoveAudioToFreshPage(std::span<const uint8_t> Ogg, int HeaderPackets);

// MoveAudioToFreshPage for data whose first packet is a Vorbis identification header; nothing for
// any other data. What the engine's decoders read in place of such a stream. A stream whose
// granules count from past 0 (FirstLinkStart, StreamLength.h: cut from a longer one) comes with
// its granules counted from 0, bytes in the same places (its Map the re-paging's, or none):
// libvorbisfile seeks such a stream from its start but tells positions in its raw granules.
// The decoder module must be loaded for that.
std::optional<TFreshAudioPage> DecodableVorbis(std::span<const uint8_t> Ogg);
// Data whose first packet is an Opus identification header, re-paged where libopusfile would
// refuse it: it wants each header to end its page. The packets that shared the identification
// header's page go onto a fresh page as MoveAudioToFreshPage moves audio (the page's granule
// position with them), then the audio that shared the comment header's last page. Nothing for
// any other data, and where neither needs moving or MoveAudioToFreshPage refuses to.
std::optional<std::vector<uint8_t>> DecodableOpus(std::span<const uint8_t> Ogg);
