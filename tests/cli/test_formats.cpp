// Every command that reads a song, on WAV (16-bit, 24-bit, float), FLAC, Ogg Opus and MP3 input
// whose loop sits in the file's own metadata: the format is told by the bytes, the loop becomes
// entry 0, and seams, finds, checks, cuts and renders work on the stream's own frames.
#include "engine/LoopFrames.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <limits>

namespace {

struct TFormatCase {
  CodecFixture Spec;
  const char* Key;  // info's JSON name
};

constexpr uint32_t kStart = 4410, kEnd = 39690;

std::vector<TFormatCase> Cases() {
  std::vector<TFormatCase> cases;
  for (const auto& [codec, rate, channels, key] :
       {std::tuple{TCodec::Wav16, 44100, 2, "wav"}, {TCodec::Wav24, 48000, 1, "wav"}, {TCodec::WavFloat, 22050, 2, "wav"},
        {TCodec::Flac, 44100, 2, "flac"}, {TCodec::Opus, 48000, 2, "opus"}, {TCodec::Mp3, 44100, 1, "mp3"}}) {
    CodecFixture s = Codec(codec, rate, channels, 44100);
    if (key == std::string("wav")) {
      s.Loops = {{kStart, kEnd, 0}};
      s.Cues = {kStart};
    } else {
      s.Comments = {"LOOPSTART=" + std::to_string(kStart), "LOOPLENGTH=" + std::to_string(kEnd - kStart)};
    }
    cases.push_back({s, key});
  }
  return cases;
}

TEST(Formats, EveryReadingCommandWorksOnEveryFormat) {
  for (const TFormatCase& c : Cases()) {
    const std::string name = CodecFixtureName(c.Spec);
    SCOPED_TRACE(name);
    TempDir dir;
    // A misleading name: the bytes tell the format.
    const std::string input = dir / (name + ".ogg");
    WriteBytes(input, EncodeCodec(c.Spec));

    const RunResult info = RunProgram("zantrope-cli", {"info", "--json", input});
    ASSERT_EQ(info.ExitCode, 0) << info.Err;
    const auto j = nlohmann::json::parse(info.Out)[0];
    EXPECT_EQ(j["format"], c.Key);
    EXPECT_EQ(j["rate"], c.Spec.Rate);
    EXPECT_EQ(j["channels"], c.Spec.Channels);
    EXPECT_EQ(j["samples"], c.Spec.Frames);
    EXPECT_EQ(j["loops"][0]["begin"].get<float>(), LoopBeginTimeFor(kStart, c.Spec.Rate));
    EXPECT_EQ(j["loops"][0]["end"].get<float>(), LoopEndTimeFor(kEnd, c.Spec.Rate));
    EXPECT_EQ(j["loops"][0]["count"], -1);
    EXPECT_EQ(j["cues"], c.Spec.Cues.empty() ? nlohmann::json::array() : nlohmann::json::array({kStart}));

    const RunResult seam = RunProgram("zantrope-cli", {"seam", input});
    EXPECT_EQ(seam.ExitCode, 0) << seam.Err;
    EXPECT_NE(seam.Out.find("entry 0 (count -1): from frame " + std::to_string(kEnd)), std::string::npos) << seam.Out;
    // The finder reads it through: candidates (0) or none (1), never an error (2).
    const RunResult find = RunProgram("zantrope-cli", {"find", input});
    EXPECT_TRUE(find.ExitCode == 0 || find.ExitCode == 1) << find.Err;
    EXPECT_NE(find.Out.find("(" + std::to_string(c.Spec.Rate) + " Hz, " + std::to_string(c.Spec.Channels) + " channels)"),
              std::string::npos) << find.Out;
    // The Opus loop ends inside a packet: SDL_mixer's early end is its one problem.
    const RunResult check = RunProgram("zantrope-cli", {"check", input});
    const bool opus = c.Spec.Codec == TCodec::Opus;
    EXPECT_EQ(check.ExitCode, opus ? 1 : 0) << check.Out << check.Err;
    if (opus) {
      EXPECT_NE(check.Out.find(": 1 problem\n  SDL_mixer: the loop's end, sample "), std::string::npos) << check.Out;
    }
    if (c.Spec.Loops.empty()) {
      const RunResult tags = RunProgram("zantrope-cli", {"tags", input});
      EXPECT_NE(tags.Out.find("start " + std::to_string(kStart)), std::string::npos) << tags.Out << tags.Err;
    }

    // Cut at the loop's own frames, in the stream's rate and channels; together the parts are the
    // whole decode.
    const RunResult split = RunProgram("zantrope-cli", {"split", input, dir / "cut"});
    ASSERT_EQ(split.ExitCode, 0) << split.Err;
    const int64_t lengths[] = {kStart, kEnd - kStart, c.Spec.Frames - kEnd};
    std::vector<int16_t> joined;
    int i = 0;
    for (const char* part : {"cut-intro.wav", "cut-loop.wav", "cut-outro.wav"}) {
      const TAudioFile a = ReadAudio(dir / part);
      EXPECT_EQ(a.Info.samplerate, c.Spec.Rate) << part;
      EXPECT_EQ(a.Info.channels, c.Spec.Channels) << part;
      EXPECT_EQ(a.Info.frames, lengths[i++]) << part;
      joined.insert(joined.end(), a.Pcm.begin(), a.Pcm.end());
    }
    if (c.Spec.Codec == TCodec::Wav16 || c.Spec.Codec == TCodec::Flac) {
      EXPECT_TRUE(joined == ReadAudio(input).Pcm) << "lossless input: the file's own samples";
    }

    // Loop points into a WAV work from any input; tags without re-encoding only into Ogg Vorbis.
    const RunResult wav = RunProgram("zantrope-cli", {"export", input, dir / "looped.wav"});
    ASSERT_EQ(wav.ExitCode, 0) << wav.Err;
    SF_INFO sfinfo{};
    SNDFILE* f = sf_open((dir / "looped.wav").c_str(), SFM_READ, &sfinfo);
    ASSERT_NE(f, nullptr);
    SF_INSTRUMENT inst{};
    ASSERT_EQ(sf_command(f, SFC_GET_INSTRUMENT, &inst, sizeof inst), SF_TRUE);
    sf_close(f);
    EXPECT_EQ(inst.loop_count, 1);
    EXPECT_EQ(inst.loops[0].start, kStart);
    EXPECT_EQ(inst.loops[0].end, kEnd);
    // Export writes the input's own format, and Quorvane files hold Ogg Vorbis only: another
    // format's name is refused by name, nothing written.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"export", input, dir / "tagged.qv"}, {"import", input, dir / "song.qv"}}) {
      const RunResult refused = RunProgram("zantrope-cli", args);
      EXPECT_NE(refused.ExitCode, 0) << args[0];
      EXPECT_NE(refused.Err.find(name), std::string::npos) << refused.Err;
      EXPECT_FALSE(std::filesystem::exists(args[2])) << args[0];
    }

    // Rendered through the player, two passes of the loop: the length the plan names at 44100 Hz.
    const RunResult render = RunProgram("zantrope-cli", {"render", input, dir / "render.wav", "--loops", "2", "--fade", "0"});
    ASSERT_EQ(render.ExitCode, 0) << render.Err;
    const TAudioFile r = ReadAudio(dir / "render.wav");
    const int64_t streamFrames = kEnd + (kEnd - kStart);
    EXPECT_EQ(r.Info.frames, (streamFrames * 44100 + c.Spec.Rate - 1) / c.Spec.Rate);
    if (c.Spec.Codec == TCodec::Wav16) {
      // Through the volume stage's 254/256, as every render.
      const std::vector<int16_t> src = ReadAudio(input).Pcm;
      std::vector<int16_t> expected;
      for (const auto& [from, to] : {std::pair<int64_t, int64_t>{0, kEnd}, {kStart, kEnd}})
        for (int64_t i = from * 2; i < to * 2; ++i) expected.push_back(static_cast<int16_t>(src[i] * 254 / 256));
      EXPECT_TRUE(r.Pcm == expected) << "the file's own samples, the seam at its frames";
    }
  }
}

size_t Find(const Bytes& B, const char* Tag) {
  const auto at = std::search(B.begin(), B.end(), Tag, Tag + std::strlen(Tag));
  return at == B.end() ? B.size() : static_cast<size_t>(at - B.begin());
}

void Put32(Bytes& B, size_t At, uint32_t V) {
  for (int i = 0; i < 4 && At + i < B.size(); ++i) B[At + i] = static_cast<uint8_t>(V >> (8 * i));
}

// Damaged files of every format: no crash and no hang; a refusal names the file, and a writer
// refused leaves nothing behind.
TEST(Formats, DamagedFilesAreRefusedByNameOrReadAsFarAsTheyGo) {
  const Bytes wav = EncodeCodec(Codec(TCodec::Wav16, 44100, 2, 20000));
  const Bytes flac = EncodeCodec(Codec(TCodec::Flac, 44100, 2, 20000));
  CodecFixture tagged = Codec(TCodec::Opus, 48000, 2, 20000);
  tagged.Comments = {"LOOPSTART=100", "LOOPLENGTH=1000"};
  const Bytes opus = EncodeCodec(tagged);
  CodecFixture id3 = Codec(TCodec::Mp3, 44100, 2, 20000);
  id3.Comments = {"LOOPSTART=100"};
  const Bytes mp3 = EncodeCodec(id3);
  struct TBad {
    const char* Name;
    Bytes Data;
  };
  std::vector<TBad> bad;
  Bytes b = wav;
  Put32(b, Find(b, "data") + 4, 0xFFFFFFF0u);  // a data chunk far larger than the file
  bad.push_back({"huge-data.wav", b});
  b = wav;
  b[22] = b[23] = 0;  // no channels
  bad.push_back({"no-channels.wav", b});
  b = wav;
  b[22] = 0;  // 256 channels
  b[23] = 1;
  bad.push_back({"256-channels.wav", b});
  bad.push_back({"cut.flac", Bytes(flac.begin(), flac.begin() + static_cast<long>(flac.size() * 2 / 3))});
  CodecFixture flacTags = Codec(TCodec::Flac, 44100, 2, 20000);
  flacTags.Comments = {"LOOPSTART=100", "LOOPLENGTH=1000"};
  b = EncodeCodec(flacTags);
  // The comment block's count after its vendor string: far more comments than the block holds.
  for (size_t at = 4; at + 8 <= b.size();) {
    const size_t length = size_t{b[at + 1]} << 16 | size_t{b[at + 2]} << 8 | b[at + 3];
    if ((b[at] & 0x7F) == 4) {
      const size_t vendor = b[at + 4] | size_t{b[at + 5]} << 8 | size_t{b[at + 6]} << 16 | size_t{b[at + 7]} << 24;
      Put32(b, at + 8 + vendor, 0x7FFFFFF0u);
      break;
    }
    if (b[at] & 0x80) break;
    at += 4 + length;
  }
  EXPECT_NE(b, EncodeCodec(flacTags)) << "the comment block was found";
  bad.push_back({"absurd-comments.flac", b});
  b = flac;
  for (size_t i = b.size() / 2; i < b.size() / 2 + 64; ++i) b[i] ^= 0x5A;  // damaged frames
  bad.push_back({"damaged.flac", b});
  b = opus;
  Put32(b, Find(b, "OpusTags") + 8, 0x7FFFFFF0u);  // an absurd vendor length
  bad.push_back({"absurd-tags.opus", b});
  bad.push_back({"cut.opus", Bytes(opus.begin(), opus.begin() + static_cast<long>(opus.size() / 2))});
  b = mp3;
  b[6] = b[7] = b[8] = b[9] = 0x7F;  // an ID3 tag claiming 256 MB
  bad.push_back({"huge-tag.mp3", b});
  bad.push_back({"cut.mp3", Bytes(mp3.begin(), mp3.begin() + 700)});

  for (const TBad& c : bad) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    WriteBytes(dir / c.Name, c.Data);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info", dir / c.Name},
                                                 {"seam", dir / c.Name},
                                                 {"split", dir / c.Name, dir / "cut"},
                                                 {"render", dir / c.Name, dir / "r.wav", "--seconds", "1"}}) {
      const RunResult r = RunProgram("zantrope-cli", args, RunLimits{30, 0});
      EXPECT_LT(r.ExitCode, 128) << args[0] << ": " << r.Err;
      if (r.ExitCode != 0) {
        EXPECT_NE(r.Err.find(c.Name), std::string::npos) << args[0] << ": " << r.Err;
        if (args[0] == "split" || args[0] == "render") {
          EXPECT_EQ(dir.List(), std::vector<std::string>{c.Name}) << args[0];
        }
      }
    }
    EXPECT_EQ(ReadBytes(dir / c.Name), c.Data) << "the input untouched";
  }
}

// A file cut short whose header still claims the whole length: every command uses the length
// that decodes, says so, and reaches its end; nothing decoding at all is refused by name.
TEST(Formats, AFileCutShortHasTheLengthThatDecodes) {
  for (const TCodec codec : {TCodec::Flac, TCodec::Mp3, TCodec::Opus, TCodec::Wav16}) {
    const int rate = codec == TCodec::Opus ? 48000 : 44100;
    const Bytes whole = EncodeCodec(Codec(codec, rate, 2, 4 * rate));
    TempDir dir;
    WriteBytes(dir / "cut", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 3 / 5)));
    SCOPED_TRACE(static_cast<int>(codec));
    const RunResult info = RunProgram("zantrope-cli", {"info", "--json", dir / "cut"});
    ASSERT_EQ(info.ExitCode, 0) << info.Err;
    const int64_t frames = nlohmann::json::parse(info.Out)[0]["samples"].get<int64_t>();
    EXPECT_GT(frames, 4 * rate * 2 / 5);
    EXPECT_LT(frames, 4 * rate * 7 / 10);
    // The header's claim is told where it differs from what decodes (WAV's header counts the
    // data that is there; Opus and MP3 may have no claim of their own beyond the last whole frame).
    if (codec == TCodec::Flac) {
      EXPECT_NE(info.Err.find("claims 4.0 seconds of audio"), std::string::npos) << info.Err;
    }
    const RunResult render = RunProgram("zantrope-cli", {"render", "--no-repeat", dir / "cut", dir / "r.wav"});
    EXPECT_EQ(render.ExitCode, 0) << render.Err;
    const RunResult find = RunProgram("zantrope-cli", {"find", "--json", dir / "cut"});
    EXPECT_LT(find.ExitCode, 2) << find.Err;
  }
  // A header and nothing that decodes.
  const Bytes flac = EncodeCodec(Codec(TCodec::Flac, 44100, 2, 44100));
  TempDir dir;
  size_t at = 4;  // past the metadata blocks: where the first audio frame starts
  while (at + 4 <= flac.size()) {
    const bool last = flac[at] & 0x80;
    at += 4 + (size_t{flac[at + 1]} << 16 | size_t{flac[at + 2]} << 8 | flac[at + 3]);
    if (last) break;
  }
  WriteBytes(dir / "header.flac", Bytes(flac.begin(), flac.begin() + static_cast<long>(at)));
  const RunResult r = RunProgram("zantrope-cli", {"info", dir / "header.flac"});
  EXPECT_NE(r.ExitCode, 0);
  EXPECT_NE(r.Err.find("header.flac"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("none of its audio decodes"), std::string::npos) << r.Err;
}

// A float file may hold samples that are no numbers, infinite, or far beyond any audio. They read
// as silence (or at the bound), so that the search settles and every figure is a number: before,
// `find` never finished on such a file.
TEST(Formats, SamplesThatAreNoNumbersReadAsSilence) {
  CodecFixture spec = Codec(TCodec::WavFloat, 22050, 2, 3 * 22050);
  spec.Loops = {{kStart, kEnd, 0}};
  spec.Sample = [](int64_t Frame, int Channel) {
    if (Frame % 7 == 0) return std::numeric_limits<float>::quiet_NaN();
    if (Frame % 11 == 0) return Channel ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    if (Frame / 1000 == 30) return 1e30f;
    return static_cast<float>(0.3 * std::sin(2 * M_PI * 220.5 * double(Frame) / 22050));
  };
  TempDir dir;
  WriteBytes(dir / "odd.wav", EncodeCodec(spec));
  RunLimits limits;
  limits.CpuSeconds = 120;  // a search that never settles fails here instead of hanging the run
  const RunResult find = RunProgram("zantrope-cli", {"find", "--json", dir / "odd.wav"}, limits);
  ASSERT_LT(find.ExitCode, 2) << find.Err;
  const RunResult seam = RunProgram("zantrope-cli", {"seam", "--json", dir / "odd.wav"});
  ASSERT_EQ(seam.ExitCode, 0) << seam.Err;
  const nlohmann::json entry = nlohmann::json::parse(seam.Out)[0];
  EXPECT_TRUE(entry["margin_db"].is_number()) << seam.Out;  // NaN would be null
  EXPECT_TRUE(entry["jump_db"].is_number()) << seam.Out;
  const RunResult render = RunProgram("zantrope-cli", {"render", "--no-repeat", dir / "odd.wav", dir / "r.wav"});
  EXPECT_EQ(render.ExitCode, 0) << render.Err;
}

}  // namespace
