// The RIFF chunks walked by hand: libsndfile rewrites a file's headers, which would not keep them.
#include "interop/WavLoopChunk.h"

#include "engine/Song.h"
#include "platform/Errors.h"
#include "platform/LittleEndian.h"

#include <cstring>
#include <string>
#include <utility>

namespace {

const char* const kWav = FormatName(TFormat::Wav);

[[noreturn]] void Fail(TErrorKind Kind, TErrorReason Reason, const std::string& Message, TErrorValues Values = {}) {
  Values.Format = kWav;
  throw Failure(Kind, Reason, Message, std::move(Values));
}

void PutLe32(Bytes& Out, uint32_t V) {
  uint8_t b[4];
  PutLE32(b, V);
  Out.insert(Out.end(), b, b + 4);
}

// manufacturer, product, sample period, MIDI unity note, pitch fraction, SMPTE format and offset
constexpr size_t kKeptHeader = 28;

Bytes SmplChunk(const std::vector<TWavLoop>& Loops, int Rate, const uint8_t* Old, size_t OldSize) {
  Bytes c = {'s', 'm', 'p', 'l'};
  PutLe32(c, static_cast<uint32_t>(36 + 24 * Loops.size()));
  if (Old && OldSize >= kKeptHeader) {
    c.insert(c.end(), Old, Old + kKeptHeader);
  } else {
    PutLe32(c, 0);
    PutLe32(c, 0);
    PutLe32(c, static_cast<uint32_t>(1e9 / Rate));
    PutLe32(c, 60);  // unity note: middle C, the sound at its own pitch
    for (int i = 0; i < 3; ++i) PutLe32(c, 0);
  }
  PutLe32(c, static_cast<uint32_t>(Loops.size()));
  PutLe32(c, 0);  // no sampler data
  for (size_t i = 0; i < Loops.size(); ++i) {
    const TWavLoop& l = Loops[i];
    if (l.Start < 0 || l.End <= l.Start || l.End - 1 > int64_t(UINT32_MAX))
      Fail(TErrorKind::BadValue, TErrorReason::LoopDoesNotFit,
           "loop " + std::to_string(i) + " does not fit a WAV file's smpl chunk", {.Value = static_cast<int64_t>(i)});
    PutLe32(c, static_cast<uint32_t>(i));  // cue point id
    PutLe32(c, 0);                         // forward
    PutLe32(c, static_cast<uint32_t>(l.Start));
    PutLe32(c, static_cast<uint32_t>(l.End - 1));
    PutLe32(c, 0);  // fraction
    PutLe32(c, l.Count);
  }
  return c;
}

}  // namespace

Bytes PutWavLoops(std::span<const uint8_t> Wav, const std::vector<TWavLoop>& Loops, int Rate) {
  if (Rate <= 0) Fail(TErrorKind::Unplayable, TErrorReason::None, "the sample rate must be positive");
  if (Wav.size() >= 4 && (std::memcmp(Wav.data(), "RF64", 4) == 0 || std::memcmp(Wav.data(), "BW64", 4) == 0))
    Fail(TErrorKind::Refused, TErrorReason::Rf64Chunks,
         "it is an RF64 file (64-bit sizes), whose chunks are not rewritten here");
  if (Wav.size() < 12 || std::memcmp(Wav.data(), "RIFF", 4) != 0 || std::memcmp(Wav.data() + 8, "WAVE", 4) != 0)
    Fail(TErrorKind::NotAudio, TErrorReason::None, "not a WAV file (RIFF WAVE)");
  // A RIFF size past the file (writers that stream leave one) ends at the file; bytes after a
  // RIFF size inside the file are not chunks and are kept after it.
  const size_t riffEnd = std::min(Wav.size(), size_t(GetLE32(Wav.data() + 4)) + 8);
  Bytes out(Wav.begin(), Wav.begin() + 12);
  bool placed = false;
  size_t at = 12;
  while (at < riffEnd) {
    if (riffEnd - at < 8)
      Fail(TErrorKind::Damaged, TErrorReason::DamagedHeaders,
           "the WAV file ends inside a chunk header (at byte " + std::to_string(at) + ")",
           {.AtByte = static_cast<int64_t>(at)});
    const uint32_t size = GetLE32(Wav.data() + at + 4);
    const std::string id(reinterpret_cast<const char*>(Wav.data() + at), 4);
    if (riffEnd - at - 8 < size)
      Fail(TErrorKind::Damaged, TErrorReason::DamagedHeaders,
           "the chunk \"" + id + "\" at byte " + std::to_string(at) + " runs past the end of the file",
           {.AtByte = static_cast<int64_t>(at)});
    // A pad byte follows an odd size, except where a last chunk's was left off.
    const size_t whole = 8 + size_t(size) + ((size & 1) && at + 8 + size < riffEnd ? 1 : 0);
    if (id == "smpl") {
      if (!placed) {
        const Bytes c = SmplChunk(Loops, Rate, Wav.data() + at + 8, size);
        out.insert(out.end(), c.begin(), c.end());
      }
      placed = true;
    } else {
      out.insert(out.end(), Wav.begin() + long(at), Wav.begin() + long(at + whole));
    }
    at += whole;
  }
  if (!placed) {
    if (out.size() & 1) out.push_back(0);
    const Bytes c = SmplChunk(Loops, Rate, nullptr, 0);
    out.insert(out.end(), c.begin(), c.end());
  }
  if (out.size() - 8 > UINT32_MAX)
    Fail(TErrorKind::TooLarge, TErrorReason::PastFormatLimit, "the WAV file would pass the format's 4 GiB",
         {.Value = int64_t{1} << 32});
  PutLE32(out.data() + 4, static_cast<uint32_t>(out.size() - 8));
  out.insert(out.end(), Wav.begin() + long(riffEnd), Wav.end());
  return out;
}
