// Loops written into FLAC, Ogg Opus and WAV files without touching their audio: read back by
// libFLAC, libogg and libsndfile, the audio's bytes compared before and after.
#include "engine/FrameReader.h"
#include "interop/FlacTags.h"
#include "interop/FormatTagExport.h"
#include "interop/LoopTags.h"
#include "interop/VorbisComments.h"
#include "interop/WavLoopChunk.h"
#include "platform/Errors.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/OggPages.h"

#include <FLAC/metadata.h>
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

namespace {

using Chunks = std::vector<std::pair<std::string, Bytes>>;  // id, the chunk's bytes with its header and pad

Chunks ChunksOf(const Bytes& Wav) {
  Chunks out;
  for (size_t at = 12; at + 8 <= Wav.size();) {
    const uint32_t size = Wav[at + 4] | Wav[at + 5] << 8 | Wav[at + 6] << 16 | uint32_t(Wav[at + 7]) << 24;
    const size_t whole = std::min(Wav.size() - at, 8 + size_t(size) + (size & 1));
    out.emplace_back(std::string(Wav.begin() + long(at), Wav.begin() + long(at) + 4),
                     Bytes(Wav.begin() + long(at), Wav.begin() + long(at + whole)));
    at += whole;
  }
  return out;
}

struct TReadBack {
  SF_INSTRUMENT Inst{};
  bool HasInst = false;
  std::vector<int> Samples;
};

TReadBack ReadWav(const TempDir& Dir, const Bytes& Wav) {
  WriteBytes(Dir / "read.wav", Wav);
  TReadBack r;
  SF_INFO info{};
  SNDFILE* f = sf_open((Dir / "read.wav").c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  if (!f) return r;
  r.HasInst = sf_command(f, SFC_GET_INSTRUMENT, &r.Inst, sizeof r.Inst) == SF_TRUE;
  r.Samples.resize(size_t(info.frames * info.channels));
  sf_readf_int(f, r.Samples.data(), info.frames);
  sf_close(f);
  return r;
}

Bytes WithChunk(const Bytes& Wav, size_t At, const std::string& Id, const Bytes& Body) {
  Bytes out(Wav.begin(), Wav.begin() + long(At));
  out.insert(out.end(), Id.begin(), Id.end());
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(Body.size() >> (8 * i)));
  out.insert(out.end(), Body.begin(), Body.end());
  if (Body.size() & 1) out.push_back(0);
  out.insert(out.end(), Wav.begin() + long(At), Wav.end());
  const uint32_t riff = uint32_t(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(riff >> (8 * i));
  return out;
}

TEST(WavLoops, TheSmplChunkGoesInEveryOtherChunkKeepsItsBytes) {
  CodecFixture plain = Codec(TCodec::Wav24, 48000, 2, 20000);
  plain.Cues = {100};
  CodecFixture looped = Codec(TCodec::Wav16, 44100, 1, 20000);
  looped.Loops = {{10, 20, 3}, {30, 40, 0}};
  const Bytes base = EncodeCodec(plain);
  struct Case {
    const char* Name;
    Bytes Wav;
  };
  const Case cases[] = {
      {"no smpl chunk yet", base},
      {"one to replace", EncodeCodec(looped)},
      // An odd-sized chunk keeps its pad byte; a chunk at the end without its pad gets one first.
      {"odd chunk before the audio", WithChunk(base, 12, "LIST", {'I', 'N', 'F'})},
      {"odd last chunk, pad left off", [&] { Bytes b = WithChunk(base, base.size(), "junk", {1, 2, 3}); b.pop_back();
                                             const uint32_t riff = uint32_t(b.size() - 8);
                                             for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(riff >> (8 * i));
                                             return b; }()},
      {"two smpl chunks", WithChunk(EncodeCodec(looped), 12, "smpl", Bytes(60, 0))},
  };
  const std::vector<TWavLoop> loops = {{1000, 15000, 0}, {2000, 3000, 2}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes out = PutWavLoops(c.Wav, loops, 48000);
    const TReadBack before = ReadWav(dir, c.Wav), after = ReadWav(dir, out);
    ASSERT_TRUE(after.HasInst);
    ASSERT_EQ(after.Inst.loop_count, 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(after.Inst.loops[i].start, uint32_t(loops[size_t(i)].Start));
      EXPECT_EQ(after.Inst.loops[i].end, uint32_t(loops[size_t(i)].End)) << "stored inclusive, read one past";
      EXPECT_EQ(after.Inst.loops[i].count, loops[size_t(i)].Count);
    }
    EXPECT_EQ(after.Samples, before.Samples);
    // The chunks other than smpl, byte for byte and in order; one smpl, where the first one was.
    Chunks in = ChunksOf(c.Wav), got = ChunksOf(out);
    size_t firstSmpl = in.size();
    for (size_t i = 0; i < in.size(); ++i)
      if (in[i].first == "smpl" && firstSmpl == in.size()) firstSmpl = i;
    size_t smplAt = got.size(), smplCount = 0;
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i].first == "smpl") smplAt = i, ++smplCount;
    EXPECT_EQ(smplCount, 1u);
    if (firstSmpl < in.size()) {
      EXPECT_EQ(smplAt, firstSmpl);
    }
    std::erase_if(in, [](const auto& C) { return C.first == "smpl"; });
    std::erase_if(got, [](const auto& C) { return C.first == "smpl"; });
    if (std::string(c.Name).find("pad left off") != std::string::npos) in.back().second.push_back(0);
    EXPECT_EQ(got, in);
    EXPECT_EQ(uint32_t(out[4] | out[5] << 8 | out[6] << 16 | uint32_t(out[7]) << 24), out.size() - 8);
  }
}

TEST(WavLoops, DamagedFilesAndLoopsThatDoNotFitAreRefused) {
  const Bytes wav = EncodeCodec(Codec(TCodec::Wav16, 44100, 2, 1000));
  Bytes truncated(wav.begin(), wav.end() - 10);
  Bytes hugeChunk = WithChunk(wav, 12, "LIST", {1, 2});
  hugeChunk[16] = hugeChunk[17] = hugeChunk[18] = 0xff;
  struct Case {
    Bytes Wav;
    std::vector<TWavLoop> Loops;
    const char* Message;
  };
  const Case cases[] = {
      {Bytes{'R', 'I', 'F', 'F'}, {{0, 10, 0}}, "not a WAV file"},
      {[&] { Bytes b = wav; std::memcpy(b.data(), "RF64", 4); return b; }(), {{0, 10, 0}}, "RF64"},
      {truncated, {{0, 10, 0}}, "\"data\" at byte"},
      {hugeChunk, {{0, 10, 0}}, "runs past the end of the file"},
      {wav, {{0, 0x100000001ll, 0}}, "does not fit"},
      {wav, {{10, 10, 0}}, "does not fit"},
  };
  for (const Case& c : cases) {
    try {
      PutWavLoops(c.Wav, c.Loops, 44100);
      ADD_FAILURE() << c.Message;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

// The comments libFLAC reads from the file.
std::vector<std::string> FlacComments(const TempDir& Dir, const Bytes& Flac) {
  WriteBytes(Dir / "read.flac", Flac);
  FLAC__StreamMetadata* tags = nullptr;
  std::vector<std::string> out;
  if (!FLAC__metadata_get_tags((Dir / "read.flac").c_str(), &tags)) return {"(no comment block)"};
  for (FLAC__uint32 i = 0; i < tags->data.vorbis_comment.num_comments; ++i)
    out.emplace_back(reinterpret_cast<const char*>(tags->data.vorbis_comment.comments[i].entry),
                     tags->data.vorbis_comment.comments[i].length);
  FLAC__metadata_object_delete(tags);
  return out;
}

// Flac edited by metaflac, one run per option set.
Bytes Metaflac(const TempDir& Dir, const Bytes& Flac, const std::vector<std::string>& Runs) {
  WriteBytes(Dir / "edit.flac", Flac);
  for (const std::string& options : Runs)
    EXPECT_EQ(std::system(("metaflac " + options + " " + (Dir / "edit.flac")).c_str()), 0) << options;
  return ReadBytes(Dir / "edit.flac");
}

TEST(FlacTags, TheCommentBlockChangesEveryFrameKeepsItsBytes) {
  TempDir dir;
  CodecFixture spec = Codec(TCodec::Flac, 44100, 2, 30000);
  spec.Comments = {"TITLE=Theme", "LoopStart=5", "ARTIST=Someone"};
  const Bytes tagged = EncodeCodec(spec);
  struct Case {
    const char* Name;
    Bytes Flac;
    bool SameSize;  // the padding takes the change
  };
  const Case cases[] = {
      {"no padding", Metaflac(dir, tagged, {"--remove --block-type=PADDING --dont-use-padding"}), false},
      {"padding that fits", Metaflac(dir, tagged, {"--remove --block-type=PADDING --dont-use-padding", "--add-padding=4096"}), true},
      {"no comment block", Metaflac(dir, tagged, {"--remove --block-type=VORBIS_COMMENT,PADDING --dont-use-padding"}), false},
  };
  const std::vector<std::string> tags = LoopTagsFor(TTagTarget::All, 1000, 25000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes out = PutFlacLoopTags(c.Flac, tags);
    std::vector<std::string> expected = tags;
    if (std::string(c.Name) != "no comment block") expected.insert(expected.end(), {"TITLE=Theme", "ARTIST=Someone"});
    EXPECT_EQ(FlacComments(dir, out), expected) << "old loop tags gone, the rest kept after the new ones";
    const size_t in = FlacAudioOffset(c.Flac), at = FlacAudioOffset(out);
    EXPECT_TRUE(std::equal(c.Flac.begin() + long(in), c.Flac.end(), out.begin() + long(at), out.end()));
    EXPECT_EQ(out.size() == c.Flac.size(), c.SameSize) << out.size() << " from " << c.Flac.size();
    // Written again with the same tags: the same file.
    EXPECT_EQ(PutFlacLoopTags(out, tags), out);
  }
  // A comment count far past what its block holds.
  Bytes absurd = tagged;
  for (size_t at = 4; at + 4 < absurd.size();) {
    const size_t length = size_t(absurd[at + 1]) << 16 | size_t(absurd[at + 2]) << 8 | absurd[at + 3];
    if ((absurd[at] & 0x7f) == 4) {
      const size_t vendor = absurd[at + 4] | size_t(absurd[at + 5]) << 8;
      for (int i = 0; i < 4; ++i) absurd[at + 8 + vendor + size_t(i)] = i == 3 ? 0x7f : 0xff;
      break;
    }
    ASSERT_FALSE(absurd[at] & 0x80) << "no comment block";
    at += 4 + length;
  }
  // A comment without its '=', which libFLAC will not take back (found by fuzzing).
  Bytes nameless = tagged;
  const std::string title = "TITLE=Theme";
  const auto found = std::search(nameless.begin(), nameless.end(), title.begin(), title.end());
  ASSERT_NE(found, nameless.end());
  found[5] = '_';
  for (const auto& [bytes, message] : std::vector<std::pair<Bytes, std::string>>{
           {Bytes(100, 'x'), "not a FLAC stream"},
           {Bytes(tagged.begin(), tagged.begin() + 20), "the FLAC metadata is damaged"},
           {absurd, "the FLAC metadata is damaged"},
           {nameless, "not NAME=value in UTF-8"}}) {
    try {
      PutFlacLoopTags(bytes, tags);
      ADD_FAILURE() << message;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(OpusTags, TheCommentHeaderChangesTheAudioPagesKeepTheirBytesAndGranules) {
  CodecFixture spec = Codec(TCodec::Opus, 48000, 2, 96000);
  spec.Comments = {"TITLE=Theme", "LOOPSTART=7"};
  const Bytes opus = EncodeCodec(spec);
  const TCommentHeader header = ReadOpusTags(opus);
  ASSERT_EQ(header.Pages, 1);
  const std::vector<TOggPage> before = OggPagesOf(opus);
  // The comments on one page, and on several (a picture-sized comment): the pages after shift.
  for (const size_t big : {size_t(0), size_t(150000)}) {
    SCOPED_TRACE(big);
    std::vector<std::string> tags = LoopTagsFor(TTagTarget::Generic, 4800, 90000);
    if (big) tags.push_back("COMMENT=" + std::string(big, 'x'));
    const Bytes out = RewriteOpusTags(opus, WithLoopTags(header.Comments, tags));
    const TCommentHeader read = ReadOpusTags(out);
    std::vector<std::string> expected = tags;
    expected.push_back("TITLE=Theme");
    EXPECT_EQ(read.Comments, expected);
    EXPECT_EQ(read.Vendor, header.Vendor);
    EXPECT_EQ(read.PacketSize - read.CommentEnds.back(), header.PacketSize - header.CommentEnds.back())
        << "the bytes after the comments are kept";
    const std::vector<TOggPage> after = OggPagesOf(out);
    const size_t added = size_t(read.Pages - header.Pages);
    ASSERT_EQ(after.size(), before.size() + added);
    EXPECT_EQ(after[0].Body, before[0].Body) << "the identification header";
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].Sequence(), i) << "numbered anew";
    for (size_t i = 2; i < before.size(); ++i) {
      EXPECT_EQ(after[i + added].Body, before[i].Body) << "audio page " << i;
      EXPECT_EQ(after[i + added].Granule(), before[i].Granule()) << "audio page " << i;
    }
    if (big) {
      EXPECT_GT(added, 0u);
    }
  }
  // Another codec is named for what it is not.
  try {
    ReadOpusTags(CachedOgg(Fixture(44100, 2, 0.5)));
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("not Ogg Opus"), std::string::npos) << e.what();
  }
}

TEST(OpusTags, AudioBesideTheCommentHeaderGoesOntoAPageOfItsOwn) {
  CodecFixture spec = Codec(TCodec::Opus, 48000, 2, 96000);
  spec.Comments = {"TITLE=Theme"};
  const Bytes opus = EncodeCodec(spec);
  const Bytes old = WithAudioOnHeaderPage(opus, 3);
  const std::vector<TOggPage> in = OggPagesOf(old);
  const std::vector<std::string> tags = LoopTagsFor(TTagTarget::Generic, 4800, 90000);
  const Bytes out = RewriteOpusTags(old, WithLoopTags(ReadOpusTags(old).Comments, tags));
  EXPECT_EQ(ReadOpusTags(out).Comments, WithLoopTags(spec.Comments, tags));
  // The identification header, the comments at granule 0, then the three packets on a page of
  // their own with the granule position of the page they shared, then the audio pages as they were.
  const std::vector<TOggPage> after = OggPagesOf(out);
  ASSERT_EQ(after.size(), in.size() + 1);
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].Sequence(), i);
  EXPECT_EQ(after[0].Body, in[0].Body);
  EXPECT_EQ(after[1].Granule(), 0);
  EXPECT_EQ(after[2].Granule(), in[1].Granule());
  EXPECT_GT(after[2].Granule(), 0);
  int ends = 0;
  for (size_t s = 0; s < after[2].Header[26]; ++s) ends += after[2].Header[27 + s] < 255;
  EXPECT_EQ(ends, 3);
  EXPECT_EQ(after[2].Header[5], 0) << "a fresh page";
  for (size_t i = 2; i < in.size(); ++i) {
    EXPECT_EQ(after[i + 1].Body, in[i].Body) << "audio page " << i;
    EXPECT_EQ(after[i + 1].Granule(), in[i].Granule()) << "audio page " << i;
  }
  // The sound is the encoder's, to the sample, as the old layout's is.
  TFrameReader encoded(opus), written(out), original(old);
  ASSERT_EQ(written.Frames(), encoded.Frames());
  EXPECT_TRUE(written.ReadRange(0, written.Frames()) == encoded.ReadRange(0, encoded.Frames()));
  EXPECT_TRUE(original.ReadRange(0, original.Frames()) == encoded.ReadRange(0, encoded.Frames()));
}

// What the writers refuse carries what the window words it by: the kind, the reason, the format
// and the place. Their English stays theirs, and names no command-line option.
TEST(FormatTags, RefusalsCarryTheirReasonFormatAndPlace) {
  const Bytes opus = EncodeCodec(Codec(TCodec::Opus, 48000, 1, 4800));
  Bytes chainedOpus = opus;
  chainedOpus.insert(chainedOpus.end(), opus.begin(), opus.end());
  Bytes badChecksum = CachedOgg(Fixture(8000, 1, 0.5));
  badChecksum[40] ^= 1;
  Bytes rf64 = EncodeCodec(Codec(TCodec::Wav16, 44100, 1, 100));
  std::memcpy(rf64.data(), "RF64", 4);
  TSong mp3;
  mp3.Format = TFormat::Mp3;
  mp3.File = std::make_shared<const Bytes>(EncodeCodec(Codec(TCodec::Mp3, 44100, 1, 4410)));
  struct Case {
    const char* Name;
    std::function<void()> Write;
    TErrorKind Kind;
    TErrorReason Reason;
    std::string Format;
    int64_t AtByte;
  };
  const Case cases[] = {
      {"a FLAC block past the end", [] { FlacAudioOffset(Bytes{'f', 'L', 'a', 'C', 0, 0, 0, 0x22}); },
       TErrorKind::Damaged, TErrorReason::DamagedHeaders, "FLAC", 4},
      {"no FLAC", [] { FlacAudioOffset(Bytes(40, 7)); }, TErrorKind::NotAudio, TErrorReason::None, "FLAC", -1},
      {"a chained Opus", [&] { RewriteOpusTags(chainedOpus, {"A=1"}); }, TErrorKind::Refused,
       TErrorReason::ChainedStream, "Ogg Opus", -1},
      {"a wrong checksum", [&] { ReadCommentHeader(badChecksum); }, TErrorKind::Damaged, TErrorReason::PageChecksum,
       "Ogg Vorbis", 0},
      {"an RF64 file", [&] { PutWavLoops(rf64, {{0, 10, 0}}, 44100); }, TErrorKind::Refused, TErrorReason::Rf64Chunks,
       "WAV", -1},
      {"an MP3", [&] { WithFormatLoops(mp3, {}, std::nullopt, TTagTarget::Generic); }, TErrorKind::Refused,
       TErrorReason::ReadOnlyFormat, "MP3", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      c.Write();
      ADD_FAILURE() << "not refused";
    } catch (const EError& e) {
      EXPECT_EQ(e.Kind, c.Kind) << e.what();
      EXPECT_EQ(e.Reason, c.Reason) << e.what();
      EXPECT_EQ(e.Format, c.Format) << e.what();
      EXPECT_EQ(e.AtByte, c.AtByte) << e.what();
      EXPECT_EQ(std::string(e.what()).find("OUT."), std::string::npos) << e.what();
    }
  }
}

}  // namespace
