// Finding where a FLAC's frames end: libFLAC's stream decoder set near the end of the data.
#include "engine/FlacLength.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The data as the decoder reads it, with the STREAMINFO count read as 0 (no length named), so
// that nothing the claim says limits which frames are decoded.
struct TReading {
  std::span<const uint8_t> Data;
  int64_t CountAt = -1;
  int64_t Position = 0;
  int64_t LastEnd = -1;  // the sample after the last frame decoded since the decoder was set
};

FLAC__StreamDecoderReadStatus Read(const FLAC__StreamDecoder*, FLAC__byte Buffer[], size_t* Bytes, void* User) {
  auto& r = *static_cast<TReading*>(User);
  const int64_t size = static_cast<int64_t>(r.Data.size());
  const int64_t n = std::clamp<int64_t>(size - r.Position, 0, static_cast<int64_t>(*Bytes));
  *Bytes = static_cast<size_t>(n);
  if (n == 0) return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  std::memcpy(Buffer, r.Data.data() + r.Position, static_cast<size_t>(n));
  if (r.CountAt >= 0)
    for (int64_t at = std::max(r.CountAt, r.Position); at < std::min(r.CountAt + 5, r.Position + n); ++at)
      Buffer[at - r.Position] = at == r.CountAt ? static_cast<FLAC__byte>(Buffer[at - r.Position] & 0xF0) : 0;
  r.Position += n;
  return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderTellStatus Tell(const FLAC__StreamDecoder*, FLAC__uint64* Offset, void* User) {
  *Offset = static_cast<FLAC__uint64>(static_cast<TReading*>(User)->Position);
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__bool AtEnd(const FLAC__StreamDecoder*, void* User) {
  const auto& r = *static_cast<TReading*>(User);
  return r.Position >= static_cast<int64_t>(r.Data.size());
}

FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*, const FLAC__Frame* Frame, const FLAC__int32* const[],
                                     void* User) {
  // The decoder numbers every frame it delivers by its first sample.
  if (Frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER) {
    constexpr FLAC__uint64 kMost = INT64_MAX / 4;
    const FLAC__uint64 first = std::min<FLAC__uint64>(Frame->header.number.sample_number, kMost);
    static_cast<TReading*>(User)->LastEnd =
        static_cast<int64_t>(std::min<FLAC__uint64>(first + Frame->header.blocksize, kMost));
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Damage is skipped as a straight decode skips it; what decodes after it still counts.
void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

struct TDecoderDelete {
  void operator()(FLAC__StreamDecoder* D) const { FLAC__stream_decoder_delete(D); }
};

}  // namespace

TFlacCount FlacCountOf(std::span<const uint8_t> Flac) {
  const uint8_t* d = Flac.data();
  const int64_t size = static_cast<int64_t>(Flac.size());
  int64_t at = 0;
  if (size >= 10 && std::memcmp(d, "ID3", 3) == 0) {
    for (int i = 6; i < 10; ++i) at = at << 7 | (d[i] & 0x7F);
    at += 10 + ((d[5] & 0x10) ? 10 : 0);
  }
  // "fLaC", then the first block's header: STREAMINFO, 34 bytes.
  if (size < at + 8 + 34 || std::memcmp(d + at, "fLaC", 4) != 0 || (d[at + 4] & 0x7F) != 0) return {};
  TFlacCount count;
  count.At = at + 8 + 13;
  count.Total = int64_t{d[count.At] & 0x0Fu};
  for (int i = 1; i < 5; ++i) count.Total = count.Total << 8 | d[count.At + i];
  return count;
}

void PutFlacCount(uint8_t* Field, int64_t Total) {
  Field[0] = static_cast<uint8_t>((Field[0] & 0xF0) | ((Total >> 32) & 0x0F));
  for (int i = 1; i < 5; ++i) Field[i] = static_cast<uint8_t>(Total >> (32 - 8 * i));
}

std::optional<int64_t> FlacDecodedEnd(std::span<const uint8_t> Flac) {
  TReading reading{Flac, FlacCountOf(Flac).At};
  if (reading.CountAt < 0) return std::nullopt;
  const std::unique_ptr<FLAC__StreamDecoder, TDecoderDelete> decoder(FLAC__stream_decoder_new());
  if (!decoder) return std::nullopt;
  FLAC__StreamDecoder* d = decoder.get();
  if (FLAC__stream_decoder_init_stream(d, Read, nullptr, Tell, nullptr, AtEnd, Write, nullptr, Error, &reading) !=
      FLAC__STREAM_DECODER_INIT_STATUS_OK)
    return std::nullopt;
  std::optional<int64_t> end;
  FLAC__uint64 audio = 0;  // where the first frame may begin: past the metadata
  if (FLAC__stream_decoder_process_until_end_of_metadata(d) && FLAC__stream_decoder_get_decode_position(d, &audio)) {
    const int64_t size = static_cast<int64_t>(Flac.size());
    const int64_t first = std::min(static_cast<int64_t>(audio), size);
    // The last frame begins within its own size of the end: a few KiB as encoders write them (16
    // MiB at most), so the first try takes the last 16 KiB and each next one four times as much.
    // Silence packs thousands of frames into that, which still decode in a few milliseconds.
    for (int64_t back = 16 * 1024;; back = std::min(back, size) * 4) {
      const int64_t from = size - first > back ? size - back : first;
      reading.Position = from;
      reading.LastEnd = -1;
      if (!FLAC__stream_decoder_flush(d)) break;
      while (FLAC__stream_decoder_get_state(d) != FLAC__STREAM_DECODER_END_OF_STREAM)
        if (!FLAC__stream_decoder_process_single(d)) break;
      if (reading.LastEnd >= 0) {
        end = reading.LastEnd;
        break;
      }
      if (from == first) break;
    }
  }
  FLAC__stream_decoder_finish(d);
  return end;
}
