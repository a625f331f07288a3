// zantrope-cli export into FLAC, Ogg Opus and WAV: the loop in the format's own metadata as the
// format's own tools read it, the samples unchanged, --in-place under the same checks.
#include "interop/FlacTags.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/OggPages.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;

// A tool's standard output (and error), with its exit status.
std::string Tool(const std::string& Command, int& Status) {
  std::string out;
  FILE* p = ::popen((Command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  Status = ::pclose(p);
  return out;
}

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

TEST(CliExportFormats, EachFormatTakesTheLoopInItsOwnMetadataAndKeepsItsSamples) {
  CodecFixture flac = Codec(TCodec::Flac, 44100, 2, 88200), opus = Codec(TCodec::Opus, 44100, 1, 88200),
               wav = Codec(TCodec::Wav24, 48000, 2, 96000);
  flac.Comments = {"TITLE=Theme", "LOOPSTART=4410", "LOOPEND=66150"};
  // 48 kHz after the pre-skip; the end on a packet's (960 k - 312), where SDL_mixer leaves on time.
  opus.Comments = {"LOOPSTART=4800", "LOOPLENGTH=67848", "ARTIST=Z"};
  wav.Loops = {{4800, 72000, 0}};
  wav.Cues = {100};
  struct Case {
    CodecFixture Spec;
    const char* Out;
    int64_t Start, End;
  };
  const Case cases[] = {{flac, "out.flac", 4410, 66150}, {opus, "out.opus", 4800, 72648}, {wav, "out.wav", 4800, 72000}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(CodecFixtureName(c.Spec));
    const std::string in = dir / CodecFixtureName(c.Spec), out = dir / c.Out;
    const Bytes input = EncodeCodec(c.Spec);
    WriteBytes(in, input);
    const RunResult r = RunProgram("zantrope-cli", {"export", in, out, "--target", "all"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(ReadBytes(in), input) << "the input untouched";
    ASSERT_FALSE(ReadAudio(in).Pcm.empty());
    EXPECT_TRUE(ReadAudio(out).Pcm == ReadAudio(in).Pcm) << "the samples are the input's";
    const std::string start = std::to_string(c.Start), end = std::to_string(c.End);
    const std::string length = std::to_string(c.End - c.Start);
    int status = -1;
    switch (c.Spec.Codec) {
    case TCodec::Flac: {
      const std::string list = Tool("metaflac --list --block-type=VORBIS_COMMENT " + out, status);
      EXPECT_EQ(status, 0) << list;
      for (const std::string& tag : {"LOOPSTART=" + start, "LOOPLENGTH=" + length, "LOOP_END=" + end, std::string("TITLE=Theme")})
        EXPECT_TRUE(Has(list, tag)) << tag << "\n" << list;
      const Bytes written = ReadBytes(out);
      EXPECT_TRUE(std::equal(input.begin() + long(FlacAudioOffset(input)), input.end(),
                             written.begin() + long(FlacAudioOffset(written)), written.end()))
          << "every frame byte for byte";
      break;
    }
    case TCodec::Opus: {
      const std::string info = Tool("opusinfo " + out, status);
      EXPECT_EQ(status, 0) << info;
      EXPECT_FALSE(Has(info, "WARNING") || Has(info, "ERROR")) << info;
      for (const std::string& tag : {"LOOPSTART=" + start, "LOOPLENGTH=" + length, "LOOP_START=" + start, std::string("ARTIST=Z")})
        EXPECT_TRUE(Has(info, tag)) << tag << "\n" << info;
      break;
    }
    default: {
      SF_INFO info{};
      SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
      ASSERT_NE(f, nullptr);
      SF_INSTRUMENT inst{};
      ASSERT_EQ(sf_command(f, SFC_GET_INSTRUMENT, &inst, sizeof inst), SF_TRUE);
      sf_close(f);
      ASSERT_EQ(inst.loop_count, 1);
      EXPECT_EQ(inst.loops[0].start, uint32_t(c.Start));
      EXPECT_EQ(inst.loops[0].end, uint32_t(c.End));
      EXPECT_EQ(inst.loops[0].count, 0u) << "endless";
      EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24) << "the samples' own format";
    }
    }
    // Read back by our own check: the loop found, clean for every engine.
    const RunResult check = RunProgram("zantrope-cli", {"check", out, "--target", "all"});
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;

    // In place: the input itself rewritten, nothing else left in the folder.
    const std::string copy = dir / (std::string("in-place") + fs::path(c.Out).extension().string());
    WriteBytes(copy, input);
    const size_t files = std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator());
    const RunResult inPlace = RunProgram("zantrope-cli", {"export", "--in-place", copy, "--target", "zmusic"});
    ASSERT_EQ(inPlace.ExitCode, 0) << inPlace.Err;
    EXPECT_EQ(size_t(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator())), files);
    EXPECT_TRUE(ReadAudio(copy).Pcm == ReadAudio(in).Pcm);
    if (c.Spec.Codec != TCodec::Wav24) {
      const std::string tags = Tool(c.Spec.Codec == TCodec::Flac ? "metaflac --export-tags-to=- " + copy : "opusinfo " + copy, status);
      EXPECT_TRUE(Has(tags, "LOOP_START=" + start) && !Has(tags, "LOOPLENGTH=")) << tags;
    }
  }
}

// Ogg Opus paged as older encoders paged it opens, and takes its loop as any Opus does: the tags
// on pages of their own, the sound the encoder's to the sample.
TEST(CliExportFormats, AnOpusPagedTheOldWayTakesItsLoopAndKeepsItsSound) {
  CodecFixture spec = Codec(TCodec::Opus, 48000, 2, 96000);
  spec.Comments = {"TITLE=Harbour"};
  const Bytes opus = EncodeCodec(spec);
  const std::pair<const char*, Bytes> layouts[] = {
      {"audio beside the comment header", WithAudioOnHeaderPage(opus, 3)},
      {"both headers and audio on the first page", WithFirstPagesJoined(WithAudioOnHeaderPage(opus, 3))},
  };
  TempDir dir;
  WriteBytes(dir / "new.opus", opus);
  for (const auto& [name, old] : layouts) {
    SCOPED_TRACE(name);
    WriteBytes(dir / "old.opus", old);
    const RunResult r = RunProgram("zantrope-cli", {"export", dir / "old.opus", dir / "out.opus", "--loop", "4800:72648", "--target", "all"});  // E on a packet's end
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    int status = -1;
    const std::string info = Tool("opusinfo " + dir / "out.opus", status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_FALSE(Has(info, "WARNING") || Has(info, "ERROR")) << info;
    EXPECT_TRUE(Has(info, "LOOPSTART=4800") && Has(info, "TITLE=Harbour")) << info;
    ASSERT_FALSE(ReadAudio(dir / "new.opus").Pcm.empty());
    EXPECT_TRUE(ReadAudio(dir / "out.opus").Pcm == ReadAudio(dir / "new.opus").Pcm) << "the encoder's sound";
    const RunResult check = RunProgram("zantrope-cli", {"check", dir / "out.opus", "--target", "all"});
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
  }
}

// check reads FLAC and Opus loop tags as each target's engines do: a plain LOOPEND is fine for
// SDL_mixer, not for vgmstream, until export writes the target's tags.
TEST(CliExportFormats, CheckReadsTheTagsAsEachTargetDoes) {
  TempDir dir;
  CodecFixture flac = Codec(TCodec::Flac, 44100, 2, 44100), opus = Codec(TCodec::Opus, 48000, 2, 48000);
  flac.Comments = opus.Comments = {"LOOPSTART=100", "LOOPEND=20808"};  // an Opus packet's end
  for (const CodecFixture& spec : {flac, opus}) {
    SCOPED_TRACE(CodecFixtureName(spec));
    const std::string in = dir / CodecFixtureName(spec), out = dir / ("vgm-" + CodecFixtureName(spec));
    WriteBytes(in, EncodeCodec(spec));
    EXPECT_EQ(RunProgram("zantrope-cli", {"check", in}).ExitCode, 0);
    const RunResult vgm = RunProgram("zantrope-cli", {"check", in, "--target", "vgmstream"});
    EXPECT_EQ(vgm.ExitCode, 1) << vgm.Out;
    EXPECT_TRUE(Has(vgm.Out, "vgmstream")) << vgm.Out;
    ASSERT_EQ(RunProgram("zantrope-cli", {"export", in, out, "--target", "vgmstream"}).ExitCode, 0);
    const RunResult fixed = RunProgram("zantrope-cli", {"check", out, "--target", "vgmstream"});
    EXPECT_EQ(fixed.ExitCode, 0) << fixed.Out;
  }
}

// With --out-dir each output is named for what its input's bytes hold: by its input's own extension
// where that names the format, else by the format's; a Quorvane file gives Ogg Vorbis.
TEST(CliExportFormats, AFolderOfMixedFormatsKeepsEachFormat) {
  TempDir dir;
  CodecFixture flac = Codec(TCodec::Flac, 44100, 2, 44100), wav = Codec(TCodec::Wav16, 44100, 2, 44100);
  flac.Comments = {"LOOPSTART=100", "LOOPLENGTH=20000"};
  wav.Loops = {{100, 20100, 0}};
  WriteBytes(dir / "a.flac", EncodeCodec(flac));
  WriteBytes(dir / "b.wav", EncodeCodec(wav));
  WriteBytes(dir / "c.qv", MakeQuorvane(CachedOgg(Fixture(44100, 2, 1.0)), {{0.1f, 0.9f, -1}}));
  WriteBytes(dir / "d.ogg", EncodeCodec(flac));  // misnamed
  CodecFixture opus = Codec(TCodec::Opus, 48000, 2, 48000);
  opus.Comments = {"LOOPSTART=100", "LOOPLENGTH=20000"};
  WriteBytes(dir / "e.opus", EncodeCodec(opus));
  WriteBytes(dir / "f.ogg", EncodeCodec(opus));  // Opus goes by .ogg too
  fs::create_directory(dir / "out");
  const RunResult r = RunProgram("zantrope-cli", {"export", dir / "a.flac", dir / "b.wav", dir / "c.qv", dir / "d.ogg",
                                                  dir / "e.opus", dir / "f.ogg", "--out-dir", dir / "out"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  for (const char* name : {"a.flac", "b.wav", "c.ogg", "d.flac", "e.opus", "f.ogg"})
    EXPECT_TRUE(fs::exists(dir / (std::string("out/") + name))) << name;
  EXPECT_FALSE(fs::exists(dir / "out/d.ogg")) << "no FLAC under an Ogg name";
}

// Refused by name with nothing written: what cannot take its loop in place, or would lie about its
// format.
TEST(CliExportFormats, WhatCannotBeWrittenIsRefusedAndLosesNothing) {
  TempDir dir;
  CodecFixture flac = Codec(TCodec::Flac, 44100, 2, 44100);
  flac.Comments = {"LOOPSTART=100", "LOOPLENGTH=20000"};
  WriteBytes(dir / "in.flac", EncodeCodec(flac));
  WriteBytes(dir / "plain.flac", EncodeCodec(Codec(TCodec::Flac, 44100, 2, 44100)));
  WriteBytes(dir / "in.mp3", EncodeCodec(Codec(TCodec::Mp3, 44100, 2, 44100)));
  WriteBytes(dir / "in.qv", MakeQuorvane(CachedOgg(Fixture(44100, 2, 1.0)), {{0.1f, 0.9f, -1}}));
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  };
  const Case cases[] = {
      {{"export", dir / "in.flac", dir / "out.ogg"}, "export writes FLAC for it"},
      {{"export", dir / "in.mp3", dir / "out.mp3"}, "in.mp3: it is MP3, which is read only (OUT.wav writes WAV loop points)"},
      {{"export", dir / "plain.flac", dir / "out.flac"}, "no loop entry can jump"},
      {{"export", "--in-place", dir / "in.qv"}, "Quorvane file"},
      {{"export", "--in-place", dir / "in.flac", "--out-dir", dir / "x"}, "excludes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    std::map<std::string, Bytes> before;
    for (const auto& e : fs::directory_iterator(dir.Path())) before[e.path()] = ReadBytes(e.path());
    const RunResult r = RunProgram("zantrope-cli", c.Args);
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_TRUE(Has(r.Err, c.Message)) << r.Err;
    std::map<std::string, Bytes> after;
    for (const auto& e : fs::directory_iterator(dir.Path())) after[e.path()] = ReadBytes(e.path());
    EXPECT_TRUE(after == before) << "nothing written, nothing changed";
  }
}

}  // namespace
