// Songs in every format a source reads: the format comes from the bytes, the length and layout
// are the stream's own, reads after a seek match a straight read, the file's loop metadata and
// comments are read, and damaged or impossible files are refused with the right kind of error.
#include "engine/AudioSource.h"
#include "engine/FrameReader.h"
#include "engine/LengthClaim.h"
#include "engine/LoopFrames.h"
#include "engine/OggDataLib.h"
#include "platform/Errors.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/OggPages.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct TCase {
  CodecFixture Spec;
  TFormat Format;
  double Tolerance;  // of the decode against the signal handed to the encoder
  double SeekTolerance = 0;  // of a read after a seek against the straight read
};

const TCase kCases[] = {
    {Codec(TCodec::Wav16, 44100, 2, 30000), TFormat::Wav, 1.0 / 32768},
    {Codec(TCodec::Wav24, 48000, 1, 30001), TFormat::Wav, 1.0 / 8388608},
    {Codec(TCodec::WavFloat, 22050, 2, 30002), TFormat::Wav, 0},
    {Codec(TCodec::Flac, 44100, 2, 30000), TFormat::Flac, 1.0 / 32768},
    {Codec(TCodec::Opus, 48000, 2, 30000), TFormat::Opus, 0.1, 1.0 / 32768},
    {Codec(TCodec::Mp3, 44100, 2, 30000), TFormat::Mp3, 0.1},
};

std::string Name(const TCase& C) { return CodecFixtureName(C.Spec); }

TEST(AudioSource, EveryFormatOpensAtItsOwnRateAndLength) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(Name(c));
    const auto song = SongFromBytes(EncodeCodec(c.Spec), "song");
    EXPECT_EQ(song->Format, c.Format) << "told by the bytes alone";
    EXPECT_EQ(song->Info.Rate, c.Spec.Rate);
    EXPECT_EQ(song->Info.Channels, c.Spec.Channels);
    EXPECT_EQ(song->Info.Frames, c.Spec.Frames) << "Opus after its pre-skip, MP3 without the encoder's delay";
    EXPECT_FLOAT_EQ(song->Info.TotalTime, static_cast<float>(c.Spec.Frames) / c.Spec.Rate);

    TFrameReader reader(*song);
    const std::vector<float> all = reader.ReadRange(0, reader.Frames() + 50);
    ASSERT_EQ(all.size(), static_cast<size_t>(c.Spec.Frames * c.Spec.Channels));
    double err = 0;
    for (int64_t f = 2000; f < 2400; ++f)
      for (int ch = 0; ch < c.Spec.Channels; ++ch)
        err = std::max(err, std::fabs(all[f * c.Spec.Channels + ch] - 0.5 * FixtureSample(f, ch, c.Spec.Rate)));
    EXPECT_LE(err, c.Tolerance) << "the decode follows the signal, channels in order, frames in place";
  }
}

// Opus decoders only converge on a straight decode after a seek: within 16-bit resolution there.
TEST(AudioSource, ReadsAfterASeekMatchAStraightRead) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(Name(c));
    const Bytes file = EncodeCodec(c.Spec);
    TFrameReader reader(file);  // a copy of the bytes, told apart by them
    const int ch = reader.Channels();
    const std::vector<float> all = reader.ReadRange(0, reader.Frames());
    for (int64_t from : {int64_t{20001}, int64_t{1}, int64_t{4095}, reader.Frames() - 3, int64_t{11025}}) {
      const std::vector<float> part = reader.ReadRange(from, 300);
      const size_t n = static_cast<size_t>(std::min<int64_t>(300, reader.Frames() - from) * ch);
      ASSERT_EQ(part.size(), n) << from;
      for (size_t i = 0; i < n; ++i) ASSERT_NEAR(part[i], all[from * ch + i], c.SeekTolerance) << from << " + " << i;
      EXPECT_EQ(reader.Position(), from + static_cast<int64_t>(n) / ch);
    }
  }
}

// An Opus stream whose pages from the middle on claim 10 frames more than their packets hold (as
// a real game's soundtrack does): the clock's frames are all read, the missing ones as silence,
// so a read from any point reaches the length the stream gives.

TEST(AudioSource, AnOpusClockThatRunsAheadOfItsPacketsIsReadToItsEnd) {
  const Bytes opus = EncodeCodec(Codec(TCodec::Opus, 48000, 2, 8 * 48000));
  TFrameReader reader(WithClockAhead(opus, 10));
  const int64_t frames = reader.Frames();
  EXPECT_EQ(frames, 8 * 48000 + 10);
  EXPECT_EQ(static_cast<int64_t>(reader.ReadRange(0, frames).size()), frames * 2) << "from the start";
  for (const int64_t from : {frames - 1, frames - 300, frames / 3, int64_t{0}}) {
    EXPECT_EQ(static_cast<int64_t>(reader.ReadRange(from, frames - from).size()), (frames - from) * 2) << from;
    EXPECT_EQ(reader.Position(), frames) << from;
  }
  // A jump longer than any packet is damage, named where it is, never minutes of silence.
  TFrameReader jumped(WithClockAhead(opus, 48000 * 600));
  try {
    (void)jumped.ReadRange(0, jumped.Frames());
    ADD_FAILURE() << "read through a jump of ten minutes";
  } catch (const EError& e) {
    EXPECT_EQ(e.Kind, TErrorKind::Damaged);
    EXPECT_NE(std::string(e.what()).find("clock jumps ahead"), std::string::npos) << e.what();
  }
}

// Ogg Opus with its header pages laid out in the other ways Ogg allows, as older encoders wrote
// them: each opens, reads and seeks as the stream its encoder pages today, sample for sample.
TEST(AudioSource, OpusHeaderPagesInAnyLegalLayoutReadAsTheEncoderWroteThem) {
  CodecFixture spec = Codec(TCodec::Opus, 48000, 2, 3 * 48000);
  spec.Comments = {"TITLE=Harbour"};
  const Bytes opus = EncodeCodec(spec);
  CodecFixture big = Codec(TCodec::Opus, 48000, 1, 2 * 48000);
  big.Comments = {"DESCRIPTION=" + std::string(70000, 'x')};
  const Bytes bigOpus = EncodeCodec(big);
  struct Case {
    const char* Name;
    const Bytes& Encoded;
    Bytes Old;
  };
  const Case cases[] = {
      {"three audio packets beside the comment header", opus, WithAudioOnHeaderPage(opus, 3)},
      {"a comment over two pages, then audio", bigOpus, bigOpus},
      {"one audio packet beside a comment over two pages", bigOpus, WithAudioOnHeaderPage(bigOpus, 1)},
      {"both headers on the first page", opus, WithFirstPagesJoined(opus)},
      {"both headers and audio on the first page", opus, WithFirstPagesJoined(WithAudioOnHeaderPage(opus, 3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto want = SongFromBytes(c.Encoded, "new.opus");
    std::shared_ptr<const TSong> song;
    ASSERT_NO_THROW(song = SongFromBytes(c.Old, "old.opus"));
    EXPECT_EQ(song->Info.Frames, want->Info.Frames);
    EXPECT_FALSE(song->Info.ClaimDiffers);
    EXPECT_EQ(song->Info.Comments, want->Info.Comments);
    TFrameReader reader(*song), encoded(*want);
    const std::vector<float> all = reader.ReadRange(0, reader.Frames());
    EXPECT_TRUE(all == encoded.ReadRange(0, encoded.Frames())) << "the straight decode, to the sample";
    const int ch = reader.Channels();
    // Into the first pages, whose layout changed, and on.
    for (const int64_t from : {int64_t{0}, int64_t{1}, int64_t{700}, int64_t{3000}, reader.Frames() / 2, reader.Frames() - 5}) {
      const std::vector<float> part = reader.ReadRange(from, 2000);
      const std::vector<float> same = encoded.ReadRange(from, 2000);
      ASSERT_EQ(part.size(), same.size()) << from;
      for (size_t i = 0; i < part.size(); ++i) ASSERT_NEAR(part[i], same[i], 1.0 / 32768) << from << " + " << i / ch;
    }
  }
}

// Every format's claim warning: seconds to a tenth, unless the two would read the same (then
// samples, with the claim's seconds), the claim is below a tenth, or an hour or more. Claims just
// under and over where a tenth rounds, either side of the length that decodes.
TEST(LengthClaim, SecondsThatWouldReadTheSameAreToldInSamples) {
  struct Case {
    int64_t Claimed, Frames, Rate;
    TClaimUnits Units;
    const char* Says;
  };
  const Case cases[] = {
      {249, 251, 1000, TClaimUnits::Seconds, "claims 0.2 seconds of audio but holds 0.3;"},
      {251, 349, 1000, TClaimUnits::Samples, "claims 251 samples of audio (0.3 seconds) but holds 349;"},
      {349, 251, 1000, TClaimUnits::Samples, "claims 349 samples of audio (0.3 seconds) but holds 251;"},
      {351, 349, 1000, TClaimUnits::Seconds, "claims 0.4 seconds of audio but holds 0.3;"},
      {13230, 13231, 44100, TClaimUnits::Samples, "claims 13230 samples of audio (0.3 seconds) but holds 13231;"},
      {99, 100, 1000, TClaimUnits::Samples, "claims 99 samples of audio (0.1 seconds) but holds 100;"},
      {50, 4000, 1000, TClaimUnits::ClaimInSamples, "claims 50 samples of audio but holds 4.0 seconds;"},
      {-1, 4000, 1000, TClaimUnits::ClaimInSamples, "claims 0 samples of audio but holds 4.0 seconds;"},
      {-1, 20, 1000, TClaimUnits::Samples, "claims 0 samples of audio (0.0 seconds) but holds 20;"},
      {18000000, 2000, 1000, TClaimUnits::ClaimInHours, "claims 5.0 hours of audio but holds 2.0 seconds;"},
      {3600000, 3600040, 1000, TClaimUnits::Samples, "claims 3600000 samples of audio (3600.0 seconds) but holds 3600040;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Claimed) + " against " + std::to_string(c.Frames));
    EXPECT_EQ(ClaimUnits(c.Claimed, c.Frames, c.Rate), c.Units);
    const std::string text = DescribeLengthClaim(c.Claimed, c.Frames, c.Rate);
    EXPECT_NE(text.find(std::string("the file ") + c.Says + " the length is what decodes"), std::string::npos) << text;
  }
}

TEST(AudioSource, TheFilesOwnLoopsCuesAndCommentsAreRead) {
  CodecFixture wav = Codec(TCodec::Wav16, 44100, 2, 30000);
  wav.Loops = {{1000, 21000, 0}, {500, 800, 3}};
  wav.Cues = {100, 25000};
  const auto w = SongFromBytes(EncodeCodec(wav), "w.wav");
  ASSERT_EQ(w->Info.SampleLoops.size(), 2u);
  EXPECT_EQ(w->Info.SampleLoops[0].Start, 1000);
  EXPECT_EQ(w->Info.SampleLoops[0].End, 21000) << "the first frame after the loop";
  EXPECT_EQ(w->Info.SampleLoops[0].Count, 0u);
  EXPECT_EQ(w->Info.SampleLoops[1].Start, 500);
  EXPECT_EQ(w->Info.SampleLoops[1].Count, 3u) << "in the file's order";
  EXPECT_EQ(w->Info.CuePoints, (std::vector<int64_t>{100, 25000}));

  const std::vector<std::string> tags = {"LOOPSTART=1234", "LOOPLENGTH=20000", "TITLE=Theme"};
  for (TCodec codec : {TCodec::Flac, TCodec::Opus, TCodec::Mp3}) {
    SCOPED_TRACE(CodecName(codec));
    CodecFixture s = Codec(codec, codec == TCodec::Opus ? 48000 : 44100, 2, 30000);
    s.Comments = tags;
    const auto song = SongFromBytes(EncodeCodec(s), "tagged");
    for (const std::string& t : tags)
      EXPECT_NE(std::find(song->Info.Comments.begin(), song->Info.Comments.end(), t), song->Info.Comments.end()) << t;
    EXPECT_EQ(song->Info.Frames, 30000) << "a tag in front of the audio is no audio";
  }
}

// An ID3v2 tag's size, big frames among the text ones, padding, versions and unsynchronisation do
// not change the comments an MP3 gives, nor its audio.
TEST(AudioSource, Mp3CommentsAreReadFromEveryLayoutOfTag) {
  struct TFrame {
    std::string Id;
    Bytes Body;
  };
  const auto text = [](const std::string& Name, const std::string& Value) {
    Bytes b{0};  // ISO-8859-1, which every version knows
    b.insert(b.end(), Name.begin(), Name.end());
    b.push_back(0);
    b.insert(b.end(), Value.begin(), Value.end());
    return b;
  };
  // A tag of Frames in Version (2, 3 or 4) with the header's Flags and Padding zero bytes.
  const auto tag = [](int Version, uint8_t Flags, const std::vector<TFrame>& Frames, size_t Padding) {
    Bytes body;
    for (const TFrame& f : Frames) {
      const size_t n = f.Body.size();
      body.insert(body.end(), f.Id.begin(), f.Id.end());
      if (Version == 2) body.insert(body.end(), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
      else if (Version == 3) body.insert(body.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0, 0});
      else body.insert(body.end(), {uint8_t(n >> 21 & 0x7F), uint8_t(n >> 14 & 0x7F), uint8_t(n >> 7 & 0x7F), uint8_t(n & 0x7F), 0, 0});
      body.insert(body.end(), f.Body.begin(), f.Body.end());
    }
    body.insert(body.end(), Padding, 0);
    const size_t n = body.size();
    const uint8_t header[10] = {'I', 'D', '3', uint8_t(Version), 0, Flags, uint8_t(n >> 21 & 0x7F), uint8_t(n >> 14 & 0x7F),
                                uint8_t(n >> 7 & 0x7F), uint8_t(n & 0x7F)};
    body.insert(body.begin(), header, header + 10);
    return body;
  };
  const Bytes picture(3 << 20, 0xFF);  // sync bytes throughout: a parser that lost its place would find frames in it
  const Bytes audio = EncodeCodec(Codec(TCodec::Mp3, 44100, 2, 30000));
  const struct {
    const char* Name;
    Bytes Tag;
  } cases[] = {
      {"2.4, a picture first, padding after",
       tag(4, 0, {{"APIC", picture}, {"TXXX", text("LOOPSTART", "1234")}, {"TXXX", text("TITLE", "Theme")}}, 1 << 20)},
      {"2.3, text between big frames",
       tag(3, 0, {{"PRIV", picture}, {"TXXX", text("LOOPSTART", "1234")}, {"PRIV", picture}, {"TXXX", text("TITLE", "Theme")}}, 0)},
      {"2.2", tag(2, 0, {{"PIC", Bytes(5000, 1)}, {"TXX", text("LOOPSTART", "1234")}, {"TXX", text("TITLE", "Theme")}}, 300)},
      {"2.3 unsynchronised (no 0xFF in it)",
       tag(3, 0x80, {{"TXXX", text("LOOPSTART", "1234")}, {"TXXX", text("TITLE", "Theme")}}, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes file = c.Tag;
    file.insert(file.end(), audio.begin(), audio.end());
    const auto song = SongFromBytes(file, "tagged.mp3");
    EXPECT_EQ(song->Format, TFormat::Mp3);
    EXPECT_EQ(song->Info.Comments, (std::vector<std::string>{"LOOPSTART=1234", "TITLE=Theme"}));
    EXPECT_EQ(song->Info.Frames, 30000);
    TFrameReader tagged(*song), plain(*SongFromBytes(audio, "plain.mp3"));
    EXPECT_EQ(tagged.ReadRange(10000, 2000), plain.ReadRange(10000, 2000));
  }
}

TEST(AudioSource, DamagedAndImpossibleFilesAreRefusedByKind) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(Name(c));
    const Bytes file = EncodeCodec(c.Spec);
    // The magic alone: nothing a codec can read.
    try {
      SongFromBytes(Bytes(file.begin(), file.begin() + 12), "cut.bin");
      ADD_FAILURE() << "a 12-byte file opened";
    } catch (const EError& e) {
      EXPECT_EQ(e.Kind, TErrorKind::NotAudio) << e.what();
      EXPECT_EQ(e.Path, "cut.bin");
    }
    // Cut in the middle of the audio: it opens shorter, or its reads stop with Damaged; never more
    // frames than it holds, never a crash.
    try {
      const auto song = SongFromBytes(Bytes(file.begin(), file.begin() + static_cast<long>(file.size() / 2)), "half");
      TFrameReader reader(*song);
      const std::vector<float> pcm = reader.ReadRange(0, reader.Frames());
      EXPECT_LE(reader.Frames(), c.Spec.Frames);
    } catch (const EError& e) {
      EXPECT_TRUE(e.Kind == TErrorKind::Damaged || e.Kind == TErrorKind::NotAudio) << e.what();
    }
  }
  // More channels than anything plays.
  try {
    SongFromBytes(EncodeCodec(Codec(TCodec::Wav16, 44100, 256, 10)), "wide.wav");
    ADD_FAILURE() << "256 channels opened";
  } catch (const EError& e) {
    EXPECT_EQ(e.Kind, TErrorKind::Unplayable) << e.what();
  }
}

TEST(AudioSource, FormatsAreToldByTheirBytes) {
  EXPECT_EQ(SniffSongFormat(CachedOgg(Fixture(44100, 2, 0.5))), TFormat::Vorbis);
  EXPECT_EQ(SniffSongFormat(MakeQuorvane(CachedOgg(Fixture(44100, 2, 0.5)), {})), TFormat::Vorbis);
  for (const TCase& c : kCases) EXPECT_EQ(SniffSongFormat(EncodeCodec(c.Spec)), c.Format) << Name(c);
  EXPECT_EQ(SniffSongFormat(Bytes(100, 0)), TFormat::Vorbis) << "unknown bytes go to the decoder to judge";
  EXPECT_EQ(SniffSongFormat(Bytes{'I', 'D', '3'}), TFormat::Vorbis) << "a cut-off tag header is no MP3";
}

// The player plays other formats through their source with the same loop rule: at 44100 Hz the
// file's own samples (through the volume stage's 254/256), each jump at its frame; other rates
// and layouts through the converter, as long as the plan says.
TEST(AudioSource, ThePlayerPlaysOtherFormatsWithItsLoopRule) {
  const CodecFixture spec = Codec(TCodec::Wav16, 44100, 2, 30000);
  const Bytes file = EncodeCodec(spec);
  const auto song = SongFromBytes(file, "song.wav");
  TFrameReader reader(*song);
  const std::vector<float> src = reader.ReadRange(0, spec.Frames);
  TOggData data(kRingSize);
  data.LoadSong(*song);
  EXPECT_EQ(data.Rate, 44100);
  EXPECT_EQ(data.TotalBytes, spec.Frames * 4);
  data.TakeLoopTable({TLoopEntry{LoopBeginTimeFor(1000, 44100), LoopEndTimeFor(23000, 44100), 2}});
  data.Play(false);
  std::vector<int16_t> heard;
  while (data.Playing()) {
    ASSERT_GE(data.FillNextHalf(), 0);
    const auto* half = reinterpret_cast<const int16_t*>(data.GetCurrentHalf());
    heard.insert(heard.end(), half, half + kRingSize / 4);
  }
  std::vector<int16_t> want;
  for (const auto& [from, to] : {std::pair<int64_t, int64_t>{0, 23000}, {1000, 23000}, {1000, 23000}, {23000, 30000}})
    for (int64_t i = from * 2; i < to * 2; ++i)
      want.push_back(static_cast<int16_t>(static_cast<int16_t>(std::lrint(src[i] * 32768)) * 254 / 256));
  ASSERT_GE(heard.size(), want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), heard.begin())) << "two jumps, each at its frame";
  EXPECT_TRUE(std::all_of(heard.begin() + static_cast<long>(want.size()), heard.end(), [](int16_t v) { return v == 0; }));
  data.Seek(0.5f);
  EXPECT_FLOAT_EQ(data.GetPosition(), 0.5f);

  // 48 kHz mono Opus: converted, about as long as its time.
  TOggData opus(kRingSize);
  opus.LoadSong(*SongFromBytes(EncodeCodec(Codec(TCodec::Opus, 48000, 1, 48000)), "mono.opus"));
  opus.Play(false);
  int64_t frames = 0;
  while (opus.Playing()) {
    const int32_t r = opus.FillNextHalf();
    ASSERT_GE(r, 0);
    frames += r / 4;
  }
  EXPECT_NEAR(static_cast<double>(frames), 44100.0, 2.0);
}

}  // namespace
