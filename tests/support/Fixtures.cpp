// Fixture synthesis with libvorbisenc and small file helpers for the tests.
#include "tests/support/Fixtures.h"

#include "platform/Module.h"
#include "platform/Paths.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace fs = std::filesystem;

// The frame count is rounded to the nearest whole frame, so that a product falling just below an
// integer does not lose one: 2.5 seconds at 44100 gives 110250. Serial and Quality keep their
// defaults.
OggFixture Fixture(int Rate, int Channels, double Seconds, std::vector<std::string> Comments) {
  OggFixture s;
  s.Rate = Rate;
  s.Channels = Channels;
  s.Frames = static_cast<int64_t>(std::llround(Seconds * Rate));
  s.Comments = std::move(Comments);
  return s;
}

float FixtureSample(int64_t Frame, int Channel, int Rate) {
  const double t = static_cast<double>(Frame) / Rate;
  const double f0 = 220.0 + 110.0 * Channel;
  // Rising sweep plus a slow tremolo, so that no two seconds sound alike.
  const double phase = 2 * M_PI * (f0 * t + 20.0 * t * t);
  // The tremolo factor moves between 0.5 and 1, so the peak stays at 0.45, well inside the
  // encoder's range of -1 to 1.
  return static_cast<float>(0.45 * std::sin(phase) * (0.75 + 0.25 * std::sin(2 * M_PI * 0.3 * t)));
}

Bytes EncodeOgg(const OggFixture& S) {
  return EncodeOggSignal(S, [&S](int64_t Frame, int Channel) { return FixtureSample(Frame, Channel, S.Rate); });
}

Bytes EncodeOggSignal(const OggFixture& S, const SignalFunction& Signal) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, S.Channels, S.Rate, S.Quality) != 0) {
    vorbis_info_clear(&vi);
    throw std::runtime_error("vorbisenc refused the fixture format");
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  for (const auto& c : S.Comments) vorbis_comment_add(&vc, c.c_str());

  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, S.Serial);

  Bytes out;
  ogg_page og;
  auto append = [&](const ogg_page& p) {
    out.insert(out.end(), p.header, p.header + p.header_len);
    out.insert(out.end(), p.body, p.body + p.body_len);
  };

  // The three header packets go in before any audio. The flush after them closes the page even if
  // it is not full, because Vorbis audio must begin on a fresh page.
  ogg_packet h, hc, hcode;
  vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
  ogg_stream_packetin(&os, &h);
  ogg_stream_packetin(&os, &hc);
  ogg_stream_packetin(&os, &hcode);
  while (ogg_stream_flush(&os, &og)) append(og);

  // Takes every block the encoder can complete so far and moves its packets into pages. Samples
  // that do not yet fill a block stay inside the encoder until the next call.
  auto drain = [&] {
    ogg_packet op;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) append(og);
      }
    }
  };

  const int64_t chunk = 1024;
  for (int64_t at = 0; at < S.Frames; at += chunk) {
    // The last chunk is usually shorter: five seconds at 44100 are 220500 frames, which is 215
    // chunks of 1024 and one of 340.
    const int n = static_cast<int>(std::min(chunk, S.Frames - at));
    float** buf = vorbis_analysis_buffer(&vd, n);
    for (int c = 0; c < S.Channels; ++c)
      for (int i = 0; i < n; ++i) buf[c][i] = Signal(at + i, c);
    vorbis_analysis_wrote(&vd, n);
    drain();
  }
  // Writing zero samples tells the encoder that the signal has ended. The drain after it then
  // yields the remaining blocks, with the last packet marked as the end of the stream.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  while (ogg_stream_flush(&os, &og)) append(og);

  // The block goes before the dsp state it was made from, and the info goes last because the
  // others refer to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

Bytes WithRate(const Bytes& Ogg, uint32_t Rate) {
  Bytes out = Ogg;
  // An Ogg page header has 27 fixed bytes, the last of which counts the segment sizes that follow.
  // The first test guards the read of byte 26 in the second.
  if (out.size() < 27 || out.size() < 27u + out[26]) throw std::runtime_error("no first page");
  ogg_page page{};
  page.header = out.data();
  page.header_len = 27 + out[26];
  page.body = out.data() + page.header_len;
  // The body length is stored only as the sum of these segment sizes.
  for (int i = 0; i < out[26]; ++i) page.body_len += out[27 + i];
  if (page.body_len < 16 || out.size() < static_cast<size_t>(page.header_len + page.body_len))
    throw std::runtime_error("no identification header");
  // The rate follows the packet type (1 byte), "vorbis" (6), the version (4) and the channel count
  // (1), so it sits at byte 12, low byte first: 48000 is 80 BB 00 00 in hex. This is why the body
  // needs at least 16 bytes.
  for (int i = 0; i < 4; ++i) page.body[12 + i] = static_cast<uint8_t>(Rate >> (8 * i));
  // The page points into out, so the new checksum is written in place. With the old one a decoder
  // would discard the page.
  ogg_page_checksum_set(&page);
  return out;
}

const Bytes& CachedOgg(const OggFixture& S) {
  static std::map<std::string, Bytes> cache;
  // The frame count is in the key beside the name because the name rounds seconds to six digits:
  // 4410000 and 4410001 frames at 44100 both read "100s".
  std::string key = FixtureName(S) + "|" + std::to_string(S.Frames) + "|" + std::to_string(S.Serial) +
                    "|" + std::to_string(S.Quality);
  for (const auto& c : S.Comments) key += "|" + c;
  auto it = cache.find(key);
  // A map never moves its entries, so references handed out earlier stay valid as the cache grows.
  if (it == cache.end()) it = cache.emplace(key, EncodeOgg(S)).first;
  return it->second;
}

std::string FixtureName(const OggFixture& S) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(S.Frames) / S.Rate);
  return std::to_string(S.Rate) + "-" + std::to_string(S.Channels) + "-" + seconds + "s.ogg";
}

// The eight magic bytes and sixteen entries of 12 bytes put the Ogg data at offset 200. Loops past
// the sixteenth are left out.
Bytes MakeQuorvane(const Bytes& Ogg, const std::vector<RawLoop>& Loops) {
  Bytes out = {'Q', 'U', 'O', 'R', 'V', 'A', 'N', 'E'};
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (size_t i = 0; i < 16; ++i) {
    const RawLoop l = i < Loops.size() ? Loops[i] : RawLoop{0, 0, 0};
    uint32_t b, e;
    // The floats are stored by bit pattern, low byte first, without conversion: 1.0f becomes 00 00
    // 80 3F.
    std::memcpy(&b, &l.Begin, 4);
    std::memcpy(&e, &l.End, 4);
    put(b);
    put(e);
    put(static_cast<uint32_t>(l.Count));
  }
  out.insert(out.end(), Ogg.begin(), Ogg.end());
  return out;
}

Bytes ReadBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Path);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& Path, const Bytes& Data) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
  if (!out) throw std::runtime_error("cannot write " + Path);
}

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "zantrope-test-XXXXXX").string();
  // mkdtemp replaces the X characters inside the string itself, so the path is taken from templ
  // only afterwards.
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  FPath = templ;
}

TempDir::~TempDir() {
  // Errors go into ec throughout, because a destructor that throws would end the test program.
  std::error_code ec;
  // Restore write permission first so that read-only subfolders can be removed too.
  for (auto it = fs::recursive_directory_iterator(FPath, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(FPath, ec);
}

std::vector<std::string> TempDir::List() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(FPath)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string BinDir() { return ExeDir(); }
std::string DecoderModulePath() { return ExeDir() + kDecoderModuleName; }

size_t ReadFromBytes(void* Ptr, size_t Size, size_t NMemb, void* Source) {
  auto* r = static_cast<TByteReader*>(Source);
  // The count is in bytes, which equals items because libvorbisfile reads with a Size of 1. At the
  // end of the data it is 0, which the decoder takes as the end of the file.
  const size_t n = std::min(Size * NMemb, r->Data->size() - r->Pos);
  std::memcpy(Ptr, r->Data->data() + r->Pos, n);
  r->Pos += n;
  return n;
}

std::vector<int16_t> DecodeStraight(const Bytes& Ogg) {
  TByteReader reader{&Ogg};
  OggVorbis_File vf;
  // Without a seek callback the data is treated as a plain stream, read once from front to back.
  const ov_callbacks callbacks{ReadFromBytes, nullptr, nullptr, nullptr};
  if (ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks) < 0)
    throw std::runtime_error("the reference decoder refused the data");
  const int channels = ov_info(&vf, -1)->channels;
  std::vector<int16_t> out;
  std::vector<int16_t> buf(4096 * channels);
  int bitstream = 0;
  for (;;) {
    const long r = ov_read(&vf, reinterpret_cast<char*>(buf.data()),
                           static_cast<int>(buf.size() * 2), 0, 2, 1, &bitstream);
    // Zero is the end of the data and a negative value an error; both end the loop with what was
    // decoded so far.
    if (r <= 0) break;
    // ov_read returns bytes, so halving gives 16-bit samples counted over all channels.
    const long samples = r / 2;
    if (channels == 2) {
      out.insert(out.end(), buf.begin(), buf.begin() + samples);
    } else {
      for (long i = 0; i < samples; ++i) {
        out.push_back(buf[i]);
        out.push_back(buf[i]);
      }
    }
  }
  ov_clear(&vf);
  return out;
}

Bytes WithLastGranule(Bytes Ogg, int64_t Granule) {
  size_t last = 0;
  // The last match wins, and everything from there to the end of the data is taken as that page.
  for (size_t at = 0; at + 4 <= Ogg.size(); ++at)
    if (std::memcmp(Ogg.data() + at, "OggS", 4) == 0) last = at;
  // The granule position follows "OggS", a version byte and a flag byte, so it starts at offset 6,
  // eight bytes with the lowest first.
  for (int i = 0; i < 8; ++i) Ogg[last + 6 + i] = static_cast<uint8_t>(static_cast<uint64_t>(Granule) >> (8 * i));
  ogg_page page{};
  page.header = Ogg.data() + last;
  page.header_len = 27 + Ogg[last + 26];
  page.body = Ogg.data() + last + page.header_len;
  page.body_len = static_cast<long>(Ogg.size() - last) - page.header_len;
  ogg_page_checksum_set(&page);
  return Ogg;
}
