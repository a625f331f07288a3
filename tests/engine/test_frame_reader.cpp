// The straight decode at the stream's own rate: every seek lands on its frame, channels stay
// interleaved in order, the end is clamped, and data one file cannot hold is refused. Streams as
// old encoders paged them, and last granules that trim the end, read as libvorbisfile decodes them.
#include "engine/FrameReader.h"
#include "engine/FreshAudioPage.h"
#include "engine/OggLinks.h"
#include "engine/OggDataLib.h"
#include "engine/Song.h"
#include "tests/support/Fixtures.h"
#include "tests/support/OggPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

TEST(FrameReader, SeeksLandOnTheirFrameAtEveryRateAndLayout) {
  for (const auto& [rate, channels] : {std::pair{44100, 2}, {48000, 1}, {22050, 6}, {32000, 2}}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " ch");
    const OggFixture fixture = Fixture(rate, channels, 3.0);
    TFrameReader reader(CachedOgg(fixture));
    ASSERT_EQ(reader.Rate(), rate);
    ASSERT_EQ(reader.Channels(), channels);
    ASSERT_EQ(reader.Frames(), fixture.Frames);
    const std::vector<float> all = reader.ReadRange(0, reader.Frames() + 100);
    ASSERT_EQ(all.size(), static_cast<size_t>(fixture.Frames * channels)) << "the end is clamped";
    // The decode follows the synthesised signal, channel by channel.
    double err = 0;
    for (int64_t f = 2000; f < 2100; ++f)
      for (int c = 0; c < channels; ++c)
        err = std::max(err, std::fabs(double(all[f * channels + c]) - FixtureSample(f, c, rate)));
    EXPECT_LT(err, 0.1);
    // Backwards and forwards, across pages, to the last frame.
    for (int64_t from : {int64_t{rate * 2 + 17}, int64_t{1}, int64_t{4095}, fixture.Frames - 3, int64_t{rate}}) {
      const std::vector<float> part = reader.ReadRange(from, 300);
      const size_t n = static_cast<size_t>(std::min<int64_t>(300, fixture.Frames - from) * channels);
      ASSERT_EQ(part.size(), n) << from;
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(part[i], all[from * channels + i]) << from << " + " << i;
      EXPECT_EQ(reader.Position(), from + static_cast<int64_t>(n) / channels);
    }
  }
}

TEST(FrameReader, RefusesWhatOneFileCannotHold) {
  EXPECT_THROW(TFrameReader(Bytes(500, 3)), std::runtime_error);
  Bytes chain = CachedOgg(Fixture(44100, 2, 1.0));
  OggFixture other = Fixture(44100, 1, 1.0);
  other.Serial = 7;
  const Bytes second = EncodeOgg(other);
  chain.insert(chain.end(), second.begin(), second.end());
  EXPECT_THROW(TFrameReader{chain}, std::runtime_error) << "stereo then mono";
  Bytes same = CachedOgg(Fixture(44100, 2, 1.0));
  OggFixture twin = Fixture(44100, 2, 1.0);
  twin.Serial = 8;
  const Bytes third = EncodeOgg(twin);
  same.insert(same.end(), third.begin(), third.end());
  TFrameReader reader(same);
  EXPECT_EQ(reader.Frames(), 88200) << "a chain of one format reads as one stream";
}

// Streams every reader of the song must read as libvorbisfile's straight decode gives them: the
// layout old encoders wrote (the comment and setup headers and the first audio packets on one
// page), and last granule positions that trim the end (by a few hundred frames, by more than the
// last packet holds: trimmed by that packet at most; or past what the packets hold: nothing
// trimmed).
struct TOddStream {
  std::string Name;
  Bytes Ogg;
  bool ClaimIsTheLength;  // the last granule says where the decode ends
  bool HeaderPageAudio;   // audio packets share the last header page
};

std::vector<TOddStream> OddStreams() {
  const Bytes& plain = CachedOgg(Fixture(44100, 2, 3.0));
  const int64_t granule = Fixture(44100, 2, 3.0).Frames;
  const Bytes& mono = CachedOgg(Fixture(22050, 1, 2.0, {"DESCRIPTION=" + std::string(70000, 'x')}));
  return {
      {"as encoders write it", plain, true, false},
      {"three audio packets on the header page", WithAudioOnHeaderPage(plain, 3), true, true},
      {"one packet beside a comment over two pages", WithAudioOnHeaderPage(mono, 1), true, true},
      {"a last granule 300 frames earlier", WithLastGranule(plain, granule - 300), true, false},
      {"a last granule before the last packet", WithLastGranule(plain, granule - 5000), false, false},
      {"a last granule past the packets' end", WithLastGranule(plain, granule + 5000), false, false},
      {"header page audio and an earlier last granule", WithLastGranule(WithAudioOnHeaderPage(plain, 3), granule - 300),
       true, true},
  };
}

// One stream's checks; a fatal failure ends only this stream's.
void ReadsAsLibvorbisfileDecodes(const TOddStream& odd) {
  {
    const TVorbisFileDecode want = DecodeFloats(odd.Ogg);  // every packet, as an unseekable decode gives them
    const TVorbisFileDecode seekable = DecodeFloats(odd.Ogg, true);
    const int channels = want.Channels;
    const int64_t frames = want.Frames();
    ASSERT_GT(frames, 0);
    EXPECT_EQ(seekable.Total == frames, odd.ClaimIsTheLength) << "the last granule claims " << seekable.Total;
    // What a seekable libvorbisfile makes of the stream as it is: it passes over the audio beside
    // the headers (the fault the readers must not inherit).
    EXPECT_EQ(seekable.Frames() < frames, odd.HeaderPageAudio) << seekable.Frames();

    const auto song = SongFromBytes(odd.Ogg, "song.ogg");
    EXPECT_EQ(song->Info.Frames, frames);
    EXPECT_EQ(song->Info.ClaimedFrames, 0) << "no forged length";
    EXPECT_FLOAT_EQ(song->Info.TotalTime, static_cast<float>(static_cast<double>(frames) / song->Info.Rate));
    for (const bool shared : {false, true}) {
      SCOPED_TRACE(shared ? "the song's reader" : "a reader of the bytes");
      std::unique_ptr<TFrameReader> reader =
          shared ? std::make_unique<TFrameReader>(*song) : std::make_unique<TFrameReader>(odd.Ogg);
      ASSERT_EQ(reader->Frames(), frames);
      const std::vector<float> all = reader->ReadRange(0, frames + 5000);
      EXPECT_TRUE(all == want.Samples) << "the reader stops where the decode does, sample for sample";
      EXPECT_EQ(reader->Position(), frames);
      // Into the first pages (where a seek in the data as it is lands late), the middle, the end.
      for (const int64_t from : {int64_t{0}, int64_t{1}, int64_t{700}, int64_t{2500}, int64_t{6000}, frames / 2,
                                 frames - 700, frames - 5, frames - 1}) {
        const std::vector<float> part = reader->ReadRange(from, 1000);
        const int64_t n = std::min<int64_t>(1000, frames - from);
        ASSERT_EQ(part.size(), static_cast<size_t>(n * channels)) << from;
        EXPECT_TRUE(std::equal(part.begin(), part.end(), want.Samples.begin() + from * channels)) << from;
        EXPECT_EQ(reader->Position(), from + n);
      }
    }

    // The player plays the same frames: to the end of the decode, each in its place.
    TOggData player(kRingSize);
    player.LoadSong(*song);
    EXPECT_EQ(player.TotalBytes, frames * 4);
    if (song->Info.Rate != 44100 || channels != 2) return;  // converted: resampled, not compared here
    player.Play(false);
    std::vector<int16_t> heard;
    while (player.Playing()) {
      ASSERT_GE(player.FillNextHalf(), 0);
      const auto* half = reinterpret_cast<const int16_t*>(player.GetCurrentHalf());
      heard.insert(heard.end(), half, half + kRingSize / 4);
    }
    const std::vector<int16_t> straight = DecodeStraight(odd.Ogg);
    ASSERT_EQ(straight.size(), static_cast<size_t>(frames * 2));
    ASSERT_GE(heard.size(), straight.size());
    for (size_t i = 0; i < straight.size(); ++i)
      ASSERT_EQ(heard[i], static_cast<int16_t>(straight[i] * 254 / 256)) << "frame " << i / 2;
    EXPECT_TRUE(std::all_of(heard.begin() + static_cast<long>(straight.size()), heard.end(), [](int16_t v) { return v == 0; }));
  }
}

TEST(FrameReader, OldLayoutsAndTrimmedEndsReadAsLibvorbisfileDecodesThem) {
  for (const TOddStream& odd : OddStreams()) {
    SCOPED_TRACE(odd.Name);
    ReadsAsLibvorbisfileDecodes(odd);
  }
}

// A chain of as many links as are opened reads, and plays, as its links one after another.
TEST(FrameReader, AChainOfTheMostLinksReadsAndPlaysAsItsLinks) {
  const Bytes link = CachedOgg(Fixture(44100, 2, 0.05));
  const TVorbisFileDecode one = DecodeFloats(link);
  const int64_t linkFrames = one.Frames();
  const Bytes chain = ChainLinks(link, kMostOggLinks);
  const auto song = SongFromBytes(chain, "chain.ogg");
  ASSERT_EQ(song->Info.Frames, linkFrames * kMostOggLinks);
  TFrameReader reader(*song);
  const std::vector<float> all = reader.ReadRange(0, song->Info.Frames);
  ASSERT_EQ(all.size(), one.Samples.size() * kMostOggLinks);
  for (int64_t l = 0; l < kMostOggLinks; ++l)
    ASSERT_TRUE(std::equal(one.Samples.begin(), one.Samples.end(), all.begin() + l * static_cast<int64_t>(one.Samples.size())))
        << "link " << l;
  // A last granule that claims more than the packets hold is refuted by decoding every link (the
  // last untrimmed, as a single stream's).
  const int64_t forgedLink = SongFromBytes(WithLastGranule(link, int64_t{1} << 40), "forged.ogg")->Info.Frames;
  EXPECT_EQ(SongFromBytes(WithLastGranule(ChainLinks(link, 3), int64_t{1} << 40), "forged.ogg")->Info.Frames,
            2 * linkFrames + forgedLink);
  // A seek into a late link lands on its frame.
  const int64_t from = linkFrames * (kMostOggLinks - 3) + 100;
  const std::vector<float> part = reader.ReadRange(from, 500);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + from * 2));

  TOggData player(kRingSize);
  player.LoadSong(*song);
  player.Play(false);
  std::vector<int16_t> heard;
  while (player.Playing()) {
    ASSERT_GE(player.FillNextHalf(), 0);
    const auto* half = reinterpret_cast<const int16_t*>(player.GetCurrentHalf());
    heard.insert(heard.end(), half, half + kRingSize / 4);
  }
  const std::vector<int16_t> straight = DecodeStraight(link);
  ASSERT_GE(heard.size(), straight.size() * kMostOggLinks);
  for (int64_t l = 0; l < kMostOggLinks; ++l)
    for (size_t i = 0; i < straight.size(); ++i)
      ASSERT_EQ(heard[l * straight.size() + i], static_cast<int16_t>(straight[i] * 254 / 256)) << "link " << l << ", " << i;
}

// A chain of more links than are opened is refused by every opener before its decoder reads the
// links' headers, with the count named; the player is left closed.
TEST(FrameReader, AChainOfMoreLinksThanAreOpenedIsRefusedEverywhere) {
  const Bytes link = CachedOgg(Fixture(8000, 1, 0.02));
  EXPECT_EQ(CountOggLinks(ChainLinks(link, 3)), 3);
  const Bytes chain = ChainLinks(link, kMostOggLinks + 1);
  TOggData player(kRingSize);
  const std::pair<const char*, std::function<void()>> openers[] = {
      {"a song", [&] { SongFromBytes(chain, "many.ogg"); }},
      {"a reader of the bytes", [&] { TFrameReader{chain}; }},
      {"the player", [&] {
         auto stream = std::make_unique<TMemoryStream>();
         stream->Write(chain.data(), static_cast<int64_t>(chain.size()));
         stream->SetPosition(0);
         player.LoadFromStream(std::move(stream));
       }},
  };
  for (const auto& [name, open] : openers) {
    SCOPED_TRACE(name);
    try {
      open();
      ADD_FAILURE() << "opened";
    } catch (const EError& e) {
      EXPECT_EQ(e.Kind, TErrorKind::TooLarge);
      EXPECT_EQ(e.Reason, TErrorReason::TooManyLinks);
      EXPECT_EQ(e.Value, kMostOggLinks + 1);
      EXPECT_NE(std::string(e.what()).find("a chained stream of " + std::to_string(kMostOggLinks + 1) + " links"),
                std::string::npos)
          << e.what();
    }
  }
  EXPECT_EQ(player.TotalBytes, 0);
  EXPECT_TRUE(player.OggBytes().empty());
}

TEST(FreshAudioPage, TheAudioBesideTheHeadersGetsAPageOfItsOwn) {
  const Bytes& plain = CachedOgg(Fixture(44100, 2, 3.0));
  EXPECT_FALSE(DecodableVorbis(plain)) << "as encoders of today write it: decoded as it is";
  const Bytes old = WithAudioOnHeaderPage(plain, 3);
  const std::optional<TFreshAudioPage> fresh = DecodableVorbis(old);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->Ogg.size(), old.size() + 27);
  const std::vector<TOggPage> in = OggPagesOf(old), out = OggPagesOf(fresh->Ogg);
  const std::vector<TOggPage> encoder = OggPagesOf(plain);
  ASSERT_EQ(out.size(), in.size() + 1);
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].Sequence(), i);
  EXPECT_EQ(out[0].Header, in[0].Header);
  EXPECT_EQ(out[0].Body, in[0].Body);
  // The comment and setup headers as the encoder paged them, at granule 0.
  EXPECT_EQ(out[1].Header, encoder[1].Header);
  EXPECT_EQ(out[1].Body, encoder[1].Body);
  // The three packets on a fresh page with the granule of the page they shared.
  const auto ends = [](const TOggPage& P) {
    int n = 0;
    for (size_t s = 0; s < P.Header[26]; ++s) n += P.Header[27 + s] < 255;
    return n;
  };
  EXPECT_EQ(ends(out[2]), 3);
  EXPECT_EQ(out[2].Header[5], 0) << "neither continued, nor first, nor last";
  EXPECT_EQ(out[2].Granule(), in[1].Granule());
  EXPECT_GT(out[2].Granule(), 0);
  EXPECT_EQ(out[1].Body.size() + out[2].Body.size(), in[1].Body.size());
  for (size_t i = 2; i < in.size(); ++i) {
    EXPECT_EQ(out[i + 1].Body, in[i].Body) << i;
    EXPECT_EQ(out[i + 1].Granule(), in[i].Granule()) << i;
  }
  // Bytes of the data and of the re-paged stream: the two pages made of one map to it.
  const TRepaging& map = fresh->Map;
  const int64_t split = static_cast<int64_t>(in[0].Header.size() + in[0].Body.size());
  EXPECT_EQ(map.SplitPage, split);
  EXPECT_EQ(map.FreshPage, split + static_cast<int64_t>(out[1].Header.size() + out[1].Body.size()));
  EXPECT_EQ(map.AfterFresh, map.FreshPage + static_cast<int64_t>(out[2].Header.size() + out[2].Body.size()));
  EXPECT_EQ(map.OriginalByte(10), 10);
  EXPECT_EQ(map.OriginalByte(map.FreshPage), split);
  EXPECT_EQ(map.OriginalByte(map.AfterFresh), map.AfterFresh - 27);
  EXPECT_EQ(DecodeFloats(fresh->Ogg, true).Samples, DecodeFloats(plain).Samples) << "every packet plays";

  // Data it leaves alone: cut among the headers, a wrong checksum there, another codec.
  EXPECT_FALSE(DecodableVorbis(Bytes(old.begin(), old.begin() + split + 100)));
  Bytes damaged = old;
  damaged[static_cast<size_t>(split) + 60] ^= 1;
  EXPECT_FALSE(DecodableVorbis(damaged));
  EXPECT_FALSE(DecodableVorbis(Bytes(300, 7)));
  EXPECT_FALSE(DecodableVorbis({}));
}

}  // namespace
