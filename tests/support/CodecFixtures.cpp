// Fixtures in WAV, FLAC, Ogg Opus and MP3.
#include "tests/support/CodecFixtures.h"

#include <FLAC/metadata.h>
#include <ogg/ogg.h>
#include <opusenc.h>
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

std::vector<float> Signal(const CodecFixture& S) {
  std::vector<float> pcm(static_cast<size_t>(S.Frames * S.Channels));
  for (int64_t f = 0; f < S.Frames; ++f)
    for (int c = 0; c < S.Channels; ++c) pcm[static_cast<size_t>(f * S.Channels + c)] = S.Sample ? S.Sample(f, c) : 0.5f * FixtureSample(f, c, S.Rate);
  return pcm;
}

void WriteWithSndfile(const std::string& Path, const CodecFixture& S, int Format) {
  SF_INFO info{};
  info.samplerate = S.Rate;
  info.channels = S.Channels;
  info.format = Format;
  SNDFILE* f = sf_open(Path.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error(std::string("libsndfile cannot write the fixture: ") + sf_strerror(nullptr));
  if (!S.Loops.empty()) {
    SF_INSTRUMENT inst{};
    inst.basenote = 60;
    inst.velocity_hi = 127;
    inst.key_hi = 127;
    inst.loop_count = static_cast<int>(S.Loops.size());
    for (size_t i = 0; i < S.Loops.size(); ++i)
      inst.loops[i] = {SF_LOOP_FORWARD, S.Loops[i].Start, S.Loops[i].End, S.Loops[i].Count};
    sf_command(f, SFC_SET_INSTRUMENT, &inst, sizeof inst);
  }
  if (!S.Cues.empty()) {
    SF_CUES cues{};
    cues.cue_count = static_cast<uint32_t>(S.Cues.size());
    for (size_t i = 0; i < S.Cues.size(); ++i) {
      SF_CUE_POINT& p = cues.cue_points[i];
      p.indx = static_cast<int32_t>(i + 1);
      p.position = S.Cues[i];
      p.fcc_chunk = 0x61746164;  // "data"
      p.sample_offset = S.Cues[i];
    }
    sf_command(f, SFC_SET_CUE, &cues, sizeof cues);
  }
  const std::vector<float> pcm = Signal(S);
  sf_writef_float(f, pcm.data(), S.Frames);
  sf_close(f);
}

void AddFlacComments(const std::string& Path, const std::vector<std::string>& Comments) {
  FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
  if (!FLAC__metadata_chain_read(chain, Path.c_str())) throw std::runtime_error("libFLAC cannot read the fixture");
  FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
  FLAC__metadata_iterator_init(it, chain);
  FLAC__StreamMetadata* block = nullptr;
  do {
    if (FLAC__metadata_iterator_get_block_type(it) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
      block = FLAC__metadata_iterator_get_block(it);
  } while (!block && FLAC__metadata_iterator_next(it));
  if (!block) {
    block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    FLAC__metadata_iterator_insert_block_after(it, block);
  }
  for (const std::string& c : Comments) {
    FLAC__StreamMetadata_VorbisComment_Entry entry{static_cast<FLAC__uint32>(c.size()),
                                                   reinterpret_cast<FLAC__byte*>(const_cast<char*>(c.data()))};
    FLAC__metadata_object_vorbiscomment_append_comment(block, entry, true);
  }
  FLAC__metadata_iterator_delete(it);
  if (!FLAC__metadata_chain_write(chain, true, false)) throw std::runtime_error("libFLAC cannot write the fixture");
  FLAC__metadata_chain_delete(chain);
}

void WriteOpus(const std::string& Path, const CodecFixture& S) {
  OggOpusComments* comments = ope_comments_create();
  for (const std::string& c : S.Comments) {
    const size_t eq = c.find('=');
    ope_comments_add(comments, c.substr(0, eq).c_str(), eq == std::string::npos ? "" : c.c_str() + eq + 1);
  }
  int error = 0;
  OggOpusEnc* enc = ope_encoder_create_file(Path.c_str(), comments, S.Rate, S.Channels, S.Channels > 2 ? 1 : 0, &error);
  if (!enc) throw std::runtime_error("libopusenc cannot write the fixture");
  ope_encoder_ctl(enc, OPE_SET_SERIALNO(0x5A4E5452));
  const std::vector<float> pcm = Signal(S);
  ope_encoder_write_float(enc, pcm.data(), static_cast<int>(S.Frames));
  ope_encoder_drain(enc);
  ope_encoder_destroy(enc);
  ope_comments_destroy(comments);
}

// An ID3v2.4 tag of TXXX frames (UTF-8), in front of the MPEG frames.
Bytes Id3Tag(const std::vector<std::string>& Comments) {
  Bytes body;
  for (const std::string& c : Comments) {
    const size_t eq = c.find('=');
    Bytes frame{3};  // UTF-8
    const std::string name = c.substr(0, eq), value = eq == std::string::npos ? "" : c.substr(eq + 1);
    frame.insert(frame.end(), name.begin(), name.end());
    frame.push_back(0);
    frame.insert(frame.end(), value.begin(), value.end());
    const auto n = static_cast<uint32_t>(frame.size());
    const uint8_t header[10] = {'T', 'X', 'X', 'X', uint8_t(n >> 21 & 0x7F), uint8_t(n >> 14 & 0x7F),
                                uint8_t(n >> 7 & 0x7F), uint8_t(n & 0x7F), 0, 0};
    body.insert(body.end(), header, header + 10);
    body.insert(body.end(), frame.begin(), frame.end());
  }
  const auto n = static_cast<uint32_t>(body.size());
  Bytes tag = {'I', 'D', '3', 4, 0, 0, uint8_t(n >> 21 & 0x7F), uint8_t(n >> 14 & 0x7F), uint8_t(n >> 7 & 0x7F),
               uint8_t(n & 0x7F)};
  tag.insert(tag.end(), body.begin(), body.end());
  return tag;
}

}  // namespace

const char* CodecName(TCodec Codec) {
  switch (Codec) {
    case TCodec::Wav16: return "wav16";
    case TCodec::Wav24: return "wav24";
    case TCodec::WavFloat: return "wavfloat";
    case TCodec::Flac: return "flac";
    case TCodec::Opus: return "opus";
    case TCodec::Mp3: return "mp3";
  }
  return "?";
}

std::string CodecFixtureName(const CodecFixture& S) {
  const char* ext = S.Codec == TCodec::Flac ? "flac" : S.Codec == TCodec::Opus ? "opus" : S.Codec == TCodec::Mp3 ? "mp3" : "wav";
  return std::to_string(S.Rate) + "-" + std::to_string(S.Channels) + "-" + std::to_string(S.Frames) + "f-" +
         CodecName(S.Codec) + "." + ext;
}

Bytes EncodeCodec(const CodecFixture& S) {
  TempDir dir;
  const std::string path = dir / CodecFixtureName(S);
  switch (S.Codec) {
    case TCodec::Wav16: WriteWithSndfile(path, S, SF_FORMAT_WAV | SF_FORMAT_PCM_16); break;
    case TCodec::Wav24: WriteWithSndfile(path, S, SF_FORMAT_WAV | SF_FORMAT_PCM_24); break;
    case TCodec::WavFloat: WriteWithSndfile(path, S, SF_FORMAT_WAV | SF_FORMAT_FLOAT); break;
    case TCodec::Flac:
      WriteWithSndfile(path, S, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
      if (!S.Comments.empty()) AddFlacComments(path, S.Comments);
      break;
    case TCodec::Opus: WriteOpus(path, S); break;
    case TCodec::Mp3: {
      WriteWithSndfile(path, S, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
      if (S.Comments.empty()) break;
      Bytes tagged = Id3Tag(S.Comments);
      const Bytes audio = ReadBytes(path);
      tagged.insert(tagged.end(), audio.begin(), audio.end());
      return tagged;
    }
  }
  return ReadBytes(path);
}

Bytes WithClockAhead(Bytes Opus, int64_t Ahead) {
  std::vector<size_t> pages;
  for (size_t at = 0; at + 27 <= Opus.size(); ++at)
    if (std::memcmp(Opus.data() + at, "OggS", 4) == 0) pages.push_back(at);
  if (pages.size() <= 6) throw std::invalid_argument("WithClockAhead: too few pages to move");
  for (size_t p = pages.size() / 2; p < pages.size(); ++p) {
    uint8_t* h = Opus.data() + pages[p];
    int64_t granule = 0;
    for (int i = 0; i < 8; ++i) granule |= int64_t{h[6 + i]} << (8 * i);
    if (granule < 0) continue;
    granule += Ahead;
    for (int i = 0; i < 8; ++i) h[6 + i] = static_cast<uint8_t>(static_cast<uint64_t>(granule) >> (8 * i));
    ogg_page page{};
    page.header = h;
    page.header_len = 27 + h[26];
    page.body = h + page.header_len;
    page.body_len = 0;
    for (int i = 0; i < h[26]; ++i) page.body_len += h[27 + i];
    ogg_page_checksum_set(&page);
  }
  return Opus;
}

Bytes WithFlacTotal(Bytes Flac, uint64_t Total) {
  const size_t field = 8 + 13;  // after "fLaC" and the block's header, past rate, channels and depth
  Flac[field] = static_cast<uint8_t>((Flac[field] & 0xF0) | ((Total >> 32) & 0x0F));
  for (int i = 0; i < 4; ++i) Flac[field + 1 + static_cast<size_t>(i)] = static_cast<uint8_t>(Total >> (24 - 8 * i));
  return Flac;
}
