// A stream's length checked against its bytes: the last granule position is only a claim.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct TStreamLength {
  int64_t Frames = 0;   // the length to use: where a straight decode ends
  int64_t Claimed = 0;  // what the last granule says
  bool Forged = false;  // the claim was more than the pages can hold; Frames is what decodes
  // When the stream was cut off (its last whole page is no end-of-stream page): the byte of the
  // data where its last whole page ends; 0 for a stream that ends as streams do.
  int64_t EndsAtByte = 0;
};

// Ogg is plain Ogg data; Claimed the decoder's total (its last granule). A Vorbis packet gives
// at most 4096 frames, so a claim beyond 4096 × the packets present is forged: then the frames
// that decode are counted, in time proportional to the real audio, never to the claim. Otherwise
// the length is the position where libvorbisfile's straight decode ends, found by decoding the
// last frames only (one pass over the pages, a seek, a page or two decoded): the claim itself
// where the last granule trims the last packet, as encoders write it; what the packets hold where
// it claims more (nothing is trimmed then) or trims more than the last packet holds (the decoder
// trims that packet at most). Where the decoder fails near the end, the claim stands and the
// damage is met where a reader meets it. A stream whose last header page also holds audio is
// decoded re-paged (DecodableVorbis), as every reader decodes it. The decoder module must be
// loaded.
TStreamLength CheckStreamLength(std::span<const uint8_t> Ogg, int64_t Claimed);

// The same with the claim read from the data: the decoder's total (the last page's granule
// position less where the first audio page starts), or the last granule where it refuses the data.
TStreamLength CheckStreamLength(std::span<const uint8_t> Ogg);

// Where an unchained stream's audio starts, in its granules: the first audio page's granule less
// what its packets carry (never below 0). Past 0 for a stream cut from a longer one, whose
// decoder then tells positions in raw granules once a page has been read, while its seeks count
// from the start: its decoders read it with the granules counted from 0 (DecodableVorbis).
// 0 for a chain, and where the decoder refuses the data. The decoder module must be loaded.
int64_t FirstLinkStart(std::span<const uint8_t> Ogg);

// Where the last whole page that ends at or before End begins (0 when none does): the page a
// decoder that has read up to End took last, the one that holds the damage it stopped at.
int64_t LastPageStart(std::span<const uint8_t> Ogg, int64_t End);

// "the stream ends early: it stops after byte 102400 without its end-of-stream page; only its first
// 3.7 seconds play". EndsAtByte counts from the start of the file.
std::string DescribeEarlyEnd(int64_t EndsAtByte, int64_t Frames, int64_t Rate);
