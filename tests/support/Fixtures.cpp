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

namespace {

struct TPacketOnPage {
  Bytes Data;
  size_t Page;  // the page it ends on
};

// Frames an Opus packet holds at 48 kHz, from its TOC byte (RFC 6716, 3.1).
int64_t OpusPacketFrames(const Bytes& P) {
  if (P.empty()) return 0;
  const int config = P[0] >> 3;
  static const int kTenthsOfMs[32] = {100, 200, 400, 600, 100, 200, 400, 600, 100, 200, 400, 600, 100, 200, 100, 200,
                                      25,  50,  100, 200, 25,  50,  100, 200, 25,  50,  100, 200, 25,  50,  100, 200};
  int frames = 1;
  switch (P[0] & 3) {
    case 0: frames = 1; break;
    case 1:
    case 2: frames = 2; break;
    default: frames = P.size() > 1 ? P[1] & 0x3F : 0; break;
  }
  return int64_t{frames} * kTenthsOfMs[config] * 48000 / 10000;
}

void AppendPage(Bytes& Out, const ogg_page& Page) {
  Out.insert(Out.end(), Page.header, Page.header + Page.header_len);
  Out.insert(Out.end(), Page.body, Page.body + Page.body_len);
}

}  // namespace

Bytes WithAudioOnHeaderPage(const Bytes& Ogg, int AudioPackets) {
  // Every page and every packet, with the page each packet ends on.
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(Ogg.size()));
  std::memcpy(buffer, Ogg.data(), Ogg.size());
  ogg_sync_wrote(&sync, static_cast<long>(Ogg.size()));
  std::vector<Bytes> pages;
  std::vector<TPacketOnPage> packets;
  ogg_stream_state in;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    if (pages.empty()) ogg_stream_init(&in, ogg_page_serialno(&page));
    Bytes whole(page.header, page.header + page.header_len);
    whole.insert(whole.end(), page.body, page.body + page.body_len);
    pages.push_back(std::move(whole));
    ogg_stream_pagein(&in, &page);
    ogg_packet op;
    while (ogg_stream_packetout(&in, &op) == 1) packets.push_back({Bytes(op.packet, op.packet + op.bytes), pages.size() - 1});
  }
  ogg_sync_clear(&sync);
  if (pages.empty()) throw std::runtime_error("no Ogg pages");
  const int serial = static_cast<int>(in.serialno);
  ogg_stream_clear(&in);

  const bool opus = packets[0].Data.size() >= 8 && std::memcmp(packets[0].Data.data(), "OpusHead", 8) == 0;
  const size_t headers = opus ? 2 : 3;
  if (packets.size() <= headers) throw std::runtime_error("no audio packets");
  const size_t first = packets[headers].Page;  // the first audio page
  if (packets[headers - 1].Page + 1 != first) throw std::runtime_error("the audio does not start on a fresh page");
  auto pageAt = [&](size_t Index) {
    const Bytes& p = pages[Index];
    return ogg_page{const_cast<uint8_t*>(p.data()), 27 + p[26], const_cast<uint8_t*>(p.data()) + 27 + p[26],
                    static_cast<long>(p.size()) - 27 - p[26]};
  };
  ogg_page firstPage = pageAt(first);
  const int64_t firstGranule = ogg_page_granulepos(&firstPage);
  const bool firstEnds = ogg_page_eos(&firstPage);
  size_t onFirst = 0;
  while (headers + onFirst < packets.size() && packets[headers + onFirst].Page == first) ++onFirst;
  if (size_t(AudioPackets) < 1 || size_t(AudioPackets) >= onFirst ||
      pages[first][27 + pages[first][26] - 1] == 255 || (ogg_page_continued(&firstPage)))
    throw std::runtime_error("the first audio page does not hold whole packets enough");

  // Where each audio packet of the first page ends: counted back from the page's granule position.
  std::vector<int64_t> frames(onFirst, 0);
  if (opus) {
    for (size_t i = 0; i < onFirst; ++i) frames[i] = OpusPacketFrames(packets[headers + i].Data);
  } else {
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
    for (size_t i = 0; i < 3; ++i) {
      ogg_packet op{};
      op.packet = packets[i].Data.data();
      op.bytes = static_cast<long>(packets[i].Data.size());
      op.b_o_s = i == 0;
      op.packetno = static_cast<ogg_int64_t>(i);
      if (vorbis_synthesis_headerin(&vi, &vc, &op) != 0) throw std::runtime_error("bad Vorbis headers");
    }
    long previous = -1;
    for (size_t i = 0; i < onFirst; ++i) {
      ogg_packet op{};
      op.packet = packets[headers + i].Data.data();
      op.bytes = static_cast<long>(packets[headers + i].Data.size());
      const long block = vorbis_packet_blocksize(&vi, &op);
      frames[i] = previous < 0 ? 0 : (previous + block) / 4;
      previous = block;
    }
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
  }
  // An encoder's first audio page counts from frame 0 (Opus: the pre-skip included), up to where
  // its last packet ends; the last page of the stream up to where the stream ends, which may be
  // earlier.
  int64_t end = 0, all = 0;
  for (size_t i = 0; i < onFirst; ++i) (i < size_t(AudioPackets) ? end : all) += frames[i];
  all += end;
  if (!firstEnds && all != firstGranule) throw std::runtime_error("the first audio page's granule position is not its packets' end");

  ogg_stream_state out;
  ogg_stream_init(&out, serial);
  Bytes result;
  auto put = [&](size_t Index, bool Last, int64_t Granule) {
    ogg_packet op{};
    op.packet = packets[Index].Data.data();
    op.bytes = static_cast<long>(packets[Index].Data.size());
    op.b_o_s = Index == 0;
    op.e_o_s = Last && firstEnds;
    op.granulepos = Granule;
    op.packetno = static_cast<ogg_int64_t>(Index);
    ogg_stream_packetin(&out, &op);
  };
  put(0, false, 0);
  while (ogg_stream_flush(&out, &page)) AppendPage(result, page);
  for (size_t i = 1; i < headers; ++i) put(i, false, 0);
  for (size_t i = 0; i < size_t(AudioPackets); ++i) put(headers + i, false, i + 1 == size_t(AudioPackets) ? end : -1);
  while (ogg_stream_flush_fill(&out, &page, 255 * 255)) AppendPage(result, page);
  for (size_t i = size_t(AudioPackets); i < onFirst; ++i)
    put(headers + i, i + 1 == onFirst, i + 1 == onFirst ? firstGranule : -1);
  size_t written = 0;
  long sequence = 0;  // the number of the next page
  while (ogg_stream_flush_fill(&out, &page, 255 * 255)) {
    AppendPage(result, page);
    sequence = ogg_page_pageno(&page) + 1;
    ++written;
  }
  ogg_stream_clear(&out);
  if (written != 1) throw std::runtime_error("the rest of the first audio page did not fit one page");
  // The later pages, numbered on from there.
  for (size_t i = first + 1; i < pages.size(); ++i) {
    Bytes p = pages[i];
    const uint32_t number = static_cast<uint32_t>(sequence + long(i - first - 1));
    for (int b = 0; b < 4; ++b) p[18 + b] = static_cast<uint8_t>(number >> (8 * b));
    ogg_page view{p.data(), 27 + p[26], p.data() + 27 + p[26], static_cast<long>(p.size()) - 27 - p[26]};
    ogg_page_checksum_set(&view);
    result.insert(result.end(), p.begin(), p.end());
  }
  return result;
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

Bytes WithGranulesFrom(Bytes Ogg, int64_t Shift) {
  for (size_t at = 0; at + 27 <= Ogg.size() && std::memcmp(Ogg.data() + at, "OggS", 4) == 0;) {
    ogg_page page{};
    page.header = Ogg.data() + at;
    page.header_len = 27 + Ogg[at + 26];
    page.body = Ogg.data() + at + page.header_len;
    page.body_len = 0;
    for (int i = 0; i < Ogg[at + 26]; ++i) page.body_len += Ogg[at + 27 + static_cast<size_t>(i)];
    if (const int64_t granule = ogg_page_granulepos(&page); granule > 0)
      for (int i = 0; i < 8; ++i) Ogg[at + 6 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint64_t>(granule + Shift) >> (8 * i));
    ogg_page_checksum_set(&page);
    at += static_cast<size_t>(page.header_len + page.body_len);
  }
  return Ogg;
}

Bytes ChainLinks(const Bytes& Link, int64_t Links, uint32_t Serial) {
  // Where each page begins, found once: every link is the same.
  std::vector<std::pair<size_t, size_t>> pages;  // offset, header length
  for (size_t at = 0; at < Link.size();) {
    if (Link.size() - at < 27 || std::memcmp(Link.data() + at, "OggS", 4) != 0 || Link.size() - at < 27u + Link[at + 26])
      throw std::runtime_error("ChainLinks: the link is not whole pages");
    const size_t header = 27u + Link[at + 26];
    size_t body = 0;
    for (size_t i = 0; i < Link[at + 26]; ++i) body += Link[at + 27 + i];
    if (Link.size() - at - header < body) throw std::runtime_error("ChainLinks: the link's last page is cut short");
    pages.emplace_back(at, header);
    at += header + body;
  }
  Bytes out;
  out.reserve(Link.size() * static_cast<size_t>(std::max<int64_t>(Links, 0)));
  for (int64_t link = 0; link < Links; ++link) {
    const size_t base = out.size();
    out.insert(out.end(), Link.begin(), Link.end());
    const uint32_t serial = Serial + static_cast<uint32_t>(link);
    for (size_t p = 0; p < pages.size(); ++p) {
      const auto [at, header] = pages[p];
      const size_t end = p + 1 < pages.size() ? pages[p + 1].first : Link.size();
      uint8_t* h = out.data() + base + at;
      for (int i = 0; i < 4; ++i) h[14 + i] = static_cast<uint8_t>(serial >> (8 * i));
      ogg_page page{h, static_cast<long>(header), h + header, static_cast<long>(end - at - header)};
      ogg_page_checksum_set(&page);
    }
  }
  return out;
}

namespace {

int SeekInBytes(void* Source, ogg_int64_t Offset, int Whence) {
  auto* r = static_cast<TByteReader*>(Source);
  const int64_t size = static_cast<int64_t>(r->Data->size());
  const int64_t to = Whence == SEEK_SET ? Offset : Whence == SEEK_CUR ? static_cast<int64_t>(r->Pos) + Offset : size + Offset;
  if (to < 0 || to > size) return -1;
  r->Pos = static_cast<size_t>(to);
  return 0;
}

long TellInBytes(void* Source) { return static_cast<long>(static_cast<TByteReader*>(Source)->Pos); }

}  // namespace

TVorbisFileDecode DecodeFloats(const Bytes& Ogg, bool Seekable) {
  TByteReader reader{&Ogg};
  OggVorbis_File vf;
  const ov_callbacks callbacks{ReadFromBytes, Seekable ? SeekInBytes : nullptr, nullptr, Seekable ? TellInBytes : nullptr};
  if (ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks) < 0)
    throw std::runtime_error("the reference decoder refused the data");
  TVorbisFileDecode out;
  out.Channels = ov_info(&vf, -1)->channels;
  out.Total = ov_pcm_total(&vf, -1);
  int bitstream = 0;
  for (;;) {
    float** pcm = nullptr;
    const long r = ov_read_float(&vf, &pcm, 4096, &bitstream);
    if (r == OV_HOLE) continue;
    if (r <= 0) break;
    for (long f = 0; f < r; ++f)
      for (int c = 0; c < out.Channels; ++c) out.Samples.push_back(pcm[c][f]);
  }
  ov_clear(&vf);
  return out;
}
