// Encoding in memory: libvorbisenc's packets paged by libogg, libopusenc's pages through its
// callbacks, libsoxr in between where the rate is not 48 kHz.
#include "interop/OggEncode.h"

#include "engine/FrameReader.h"
#include "platform/Errors.h"

#include <ogg/ogg.h>
#include <opusenc.h>
#include <soxr.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr int64_t kBlock = 4096;
// Fixed serial numbers: the same master encodes to the same bytes.
constexpr int kVorbisSerial = 0x5A564531;
constexpr int kOpusSerial = 0x5A4F5031;

// Format: the format being encoded.
[[noreturn]] void Refused(const char* Format, TErrorReason Reason, const std::string& Why) {
  throw Failure(TErrorKind::BadValue, Reason, Why, {.Format = Format});
}
const char* const kVorbis = FormatName(TFormat::Vorbis);
const char* const kOpus = FormatName(TFormat::Opus);

void AppendPage(std::vector<uint8_t>& Out, const ogg_page& Page) {
  Out.insert(Out.end(), Page.header, Page.header + Page.header_len);
  Out.insert(Out.end(), Page.body, Page.body + Page.body_len);
}

// libvorbisenc's state, released in order whatever happens.
struct TVorbisState {
  vorbis_info Info;
  vorbis_comment Comment;
  vorbis_dsp_state Dsp;
  vorbis_block Block;
  ogg_stream_state Stream;
  bool Analysing = false;
  TVorbisState() {
    vorbis_info_init(&Info);
    vorbis_comment_init(&Comment);
    ogg_stream_init(&Stream, kVorbisSerial);
  }
  ~TVorbisState() {
    ogg_stream_clear(&Stream);
    if (Analysing) {
      vorbis_block_clear(&Block);
      vorbis_dsp_clear(&Dsp);
    }
    vorbis_comment_clear(&Comment);
    vorbis_info_clear(&Info);
  }
  TVorbisState(const TVorbisState&) = delete;
  TVorbisState& operator=(const TVorbisState&) = delete;

  // Packets the analysis has ready, paged into Out.
  void Drain(std::vector<uint8_t>& Out) {
    ogg_packet packet;
    ogg_page page;
    while (vorbis_analysis_blockout(&Dsp, &Block) == 1) {
      vorbis_analysis(&Block, nullptr);
      vorbis_bitrate_addblock(&Block);
      while (vorbis_bitrate_flushpacket(&Dsp, &packet)) {
        ogg_stream_packetin(&Stream, &packet);
        while (ogg_stream_pageout(&Stream, &page)) AppendPage(Out, page);
      }
    }
  }
};

struct TOpusOutput {
  std::vector<uint8_t>* Out;
};

int WriteOpusPage(void* User, const unsigned char* Data, opus_int32 Length) {
  auto* out = static_cast<TOpusOutput*>(User)->Out;
  out->insert(out->end(), Data, Data + Length);
  return 0;
}
int CloseOpus(void*) { return 0; }

}  // namespace

int64_t OpusFrameFor(int64_t Frame, int64_t Rate) {
  // Frame × 48000 fits 64 bits for any stream a file holds (under 2^44 frames).
  return (Frame * kOpusRate * 2 + Rate) / (2 * Rate);
}

int32_t OpusBitrateFor(double Quality, int Channels) {
  const double q = std::clamp(std::isfinite(Quality) ? Quality : 0.5, 0.0, 1.0);
  return static_cast<int32_t>(std::lround((32 + 96 * q) * 1000)) * std::max(Channels, 1);
}

std::optional<std::vector<uint8_t>> EncodeVorbis(TFrameReader& Reader, const TOggEncodeSpec& Spec,
                                                 const TJobControl& Control, double Share) {
  TVorbisState s;
  const float q = static_cast<float>(std::clamp(std::isfinite(Spec.Quality) ? Spec.Quality : 0.5, 0.0, 1.0));
  if (vorbis_encode_init_vbr(&s.Info, Reader.Channels(), Reader.Rate(), q) != 0)
    Refused(kVorbis, TErrorReason::EncoderRefusesAudio,
            "the Vorbis encoder takes no " + std::to_string(Reader.Rate()) + " Hz audio with " +
                std::to_string(Reader.Channels()) + " channels");
  for (const std::string& c : Spec.Comments) vorbis_comment_add(&s.Comment, c.c_str());
  vorbis_analysis_init(&s.Dsp, &s.Info);
  vorbis_block_init(&s.Dsp, &s.Block);
  s.Analysing = true;

  std::vector<uint8_t> out;
  ogg_packet id, comments, books;
  vorbis_analysis_headerout(&s.Dsp, &s.Comment, &id, &comments, &books);
  ogg_stream_packetin(&s.Stream, &id);
  ogg_stream_packetin(&s.Stream, &comments);
  ogg_stream_packetin(&s.Stream, &books);
  // The identification header alone on the first page, the audio on fresh pages.
  ogg_page page;
  while (ogg_stream_flush(&s.Stream, &page)) AppendPage(out, page);

  const int channels = Reader.Channels();
  const int64_t total = Reader.Frames();
  std::vector<float> block(static_cast<size_t>(kBlock * channels));
  Reader.Seek(0);
  for (int64_t done = 0;;) {
    if (Control.Cancelled()) return std::nullopt;
    const int64_t n = Reader.Read(block.data(), kBlock);
    if (n == 0) break;
    float** planes = vorbis_analysis_buffer(&s.Dsp, static_cast<int>(n));
    for (int64_t f = 0; f < n; ++f)
      for (int c = 0; c < channels; ++c) planes[c][f] = block[static_cast<size_t>(f * channels + c)];
    vorbis_analysis_wrote(&s.Dsp, static_cast<int>(n));
    s.Drain(out);
    done += n;
    Control.Report(Share * static_cast<double>(done) / static_cast<double>(std::max<int64_t>(total, 1)));
  }
  vorbis_analysis_wrote(&s.Dsp, 0);
  s.Drain(out);
  while (ogg_stream_flush(&s.Stream, &page)) AppendPage(out, page);
  return out;
}

namespace {

struct TOpusState {
  OggOpusComments* Comments = ope_comments_create();
  OggOpusEnc* Encoder = nullptr;
  soxr_t Resampler = nullptr;
  ~TOpusState() {
    if (Encoder) ope_encoder_destroy(Encoder);
    if (Comments) ope_comments_destroy(Comments);
    if (Resampler) soxr_delete(Resampler);
  }
};

constexpr int kOpusPacket = 960;  // 20 ms, set on the encoder

// Silent frames to put before the audio, skipped as pre-skip, so that a packet ends on frame End
// of the audio: packets end at multiples of kOpusPacket less the pre-skip.
int LeadForPacketEnd(OggOpusEnc* Encoder, int64_t End) {
  opus_int32 lookahead = 0;
  if (ope_encoder_ctl(Encoder, OPUS_GET_LOOKAHEAD(&lookahead)) != OPE_OK)
    Refused(kOpus, TErrorReason::EncoderFailed, "the Opus encoder tells no pre-skip");
  const int64_t past = (End + lookahead) % kOpusPacket;
  return static_cast<int>((kOpusPacket - past) % kOpusPacket);
}

// The OpusHead of Ogg (its first page, alone there as the format requires) skipping Lead frames
// more; the page's checksum made anew. The last granule already counts the lead.
void AddPreSkip(std::vector<uint8_t>& Ogg, int Lead) {
  if (Ogg.size() < 27 || Ogg[26] != 1 || Ogg.size() < 28u + Ogg[27] || Ogg[27] < 19)
    Refused(kOpus, TErrorReason::EncoderFailed, "the Opus encoder wrote no header page");
  uint8_t* head = Ogg.data() + 28;
  const int preSkip = (head[10] | head[11] << 8) + Lead;
  if (preSkip > 0xFFFF) Refused(kOpus, TErrorReason::EncoderFailed, "the Opus pre-skip overflows");
  head[10] = static_cast<uint8_t>(preSkip & 0xFF);
  head[11] = static_cast<uint8_t>(preSkip >> 8);
  ogg_page page{Ogg.data(), 28, head, Ogg[27]};
  ogg_page_checksum_set(&page);
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodeOpus(TFrameReader& Reader, const TOggEncodeSpec& Spec,
                                               const TJobControl& Control, double Share) {
  const int channels = Reader.Channels();
  const int64_t rate = Reader.Rate(), total = Reader.Frames();
  const int64_t outTotal = OpusFrameFor(total, rate);
  TOpusState s;
  if (!s.Comments) Refused(kOpus, TErrorReason::EncoderFailed, "libopusenc cannot make a comment header");
  for (const std::string& c : Spec.Comments) {
    const size_t eq = c.find('=');
    if (eq == std::string::npos || ope_comments_add(s.Comments, c.substr(0, eq).c_str(), c.c_str() + eq + 1) != OPE_OK)
      Refused(kOpus, TErrorReason::BadComment, "the Opus comment header takes no comment \"" + c + "\"");
  }
  std::vector<uint8_t> out;
  TOpusOutput sink{&out};
  const OpusEncCallbacks callbacks{WriteOpusPage, CloseOpus};
  int error = 0;
  s.Encoder = ope_encoder_create_callbacks(&callbacks, &sink, s.Comments, kOpusRate, channels,
                                           channels <= 2 ? 0 : channels <= 8 ? 1 : 255, &error);
  if (!s.Encoder)
    Refused(kOpus, TErrorReason::EncoderRefusesAudio,
            "the Opus encoder takes no audio with " + std::to_string(channels) + " channels: " + ope_strerror(error));
  ope_encoder_ctl(s.Encoder, OPE_SET_SERIALNO(kOpusSerial));
  ope_encoder_ctl(s.Encoder, OPUS_SET_BITRATE(OpusBitrateFor(Spec.Quality, channels)));
  ope_encoder_ctl(s.Encoder, OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_20_MS));
  const int lead = Spec.OpusPacketEndAt ? LeadForPacketEnd(s.Encoder, *Spec.OpusPacketEndAt) : 0;
  if (lead > 0) {
    const std::vector<float> silence(static_cast<size_t>(lead * channels), 0.0f);
    if (ope_encoder_write_float(s.Encoder, silence.data(), lead) != OPE_OK)
      Refused(kOpus, TErrorReason::EncoderFailed, "the Opus encoder failed");
  }
  if (rate != kOpusRate) {
    soxr_error_t why = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    s.Resampler = soxr_create(static_cast<double>(rate), kOpusRate, static_cast<unsigned>(channels), &why, &io,
                              &quality, nullptr);
    if (!s.Resampler)
      Refused(kOpus, TErrorReason::EncoderFailed,
              std::string("cannot resample ") + std::to_string(rate) + " Hz to 48000 Hz: " + (why ? why : ""));
  }

  std::vector<float> block(static_cast<size_t>(kBlock * channels));
  std::vector<float> resampled;
  int64_t written = 0;
  // At most what 48 kHz makes of the whole input: the resampler's tail is cut there, a short tail
  // padded with silence, so that every frame keeps its place.
  auto write = [&](const float* Pcm, int64_t Frames) {
    Frames = std::min(Frames, outTotal - written);
    if (Frames <= 0) return;
    if (ope_encoder_write_float(s.Encoder, Pcm, static_cast<int>(Frames)) != OPE_OK)
      Refused(kOpus, TErrorReason::EncoderFailed, "the Opus encoder failed");
    written += Frames;
  };
  auto resample = [&](const float* In, int64_t Frames) {
    const size_t room = static_cast<size_t>(Frames * kOpusRate / rate + 64);
    resampled.resize(room * static_cast<size_t>(channels));
    size_t used = 0, made = 0;
    const soxr_error_t why = soxr_process(s.Resampler, In, In ? static_cast<size_t>(Frames) : 0, &used,
                                          resampled.data(), room, &made);
    if (why) Refused(kOpus, TErrorReason::EncoderFailed, std::string("resampling failed: ") + why);
    write(resampled.data(), static_cast<int64_t>(made));
    return made;
  };
  Reader.Seek(0);
  for (int64_t done = 0;;) {
    if (Control.Cancelled()) return std::nullopt;
    const int64_t n = Reader.Read(block.data(), kBlock);
    if (n == 0) break;
    if (s.Resampler)
      resample(block.data(), n);
    else
      write(block.data(), n);
    done += n;
    Control.Report(Share * static_cast<double>(done) / static_cast<double>(std::max<int64_t>(total, 1)));
  }
  if (s.Resampler)
    while (written < outTotal && resample(nullptr, kBlock) > 0) {
    }
  if (written < outTotal) {
    const std::vector<float> silence(static_cast<size_t>((outTotal - written) * channels), 0.0f);
    write(silence.data(), outTotal - written);
  }
  if (ope_encoder_drain(s.Encoder) != OPE_OK) Refused(kOpus, TErrorReason::EncoderFailed, "the Opus encoder failed");
  if (lead > 0) AddPreSkip(out, lead);
  return out;
}
