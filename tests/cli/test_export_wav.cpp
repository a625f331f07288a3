// zantrope-cli export to .wav: the straight decode with every entry that can jump as a `smpl`
// loop, read back by libsndfile's instrument query and checked byte by byte in the chunk.
#include "engine/LoopFrames.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>

namespace {

// Bytes are joined lowest first: 44 AC 00 00 in hex gives 0xAC44 = 44100. The top byte is cast
// before the shift because a value of 0x80 or more shifted by 24 does not fit a signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The loops of the file's `smpl` chunk as stored: {start, end, play count} each.
std::vector<std::array<uint32_t, 3>> SmplLoops(const Bytes& Wav) {
  std::vector<std::array<uint32_t, 3>> loops;
  // The walk starts after the 12 bytes of "RIFF", size and "WAVE", and goes on while a full 8-byte
  // chunk header is left.
  for (size_t at = 12; at + 8 <= Wav.size();) {
    const uint32_t size = Le32(&Wav[at + 4]);
    if (std::memcmp(&Wav[at], "smpl", 4) == 0) {
      const uint8_t* chunk = &Wav[at + 8];
      // The chunk body has a 36-byte fixed part with the loop count at offset 28, then 24 bytes
      // per loop. Three loops with no extra sampler data therefore need a size of 36 + 72 = 108.
      const uint32_t n = Le32(chunk + 28);
      EXPECT_EQ(size, 36 + 24 * n);
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* loop = chunk + 36 + 24 * i;
        EXPECT_EQ(Le32(loop + 4), 0u) << "forward";
        // Within a loop record, offset 8 is the start, 12 the last frame played and 20 the play
        // count. The fraction at offset 16 is skipped.
        loops.push_back({Le32(loop + 8), Le32(loop + 12), Le32(loop + 20)});
      }
    }
    // RIFF chunks are padded to even length and the size field leaves the pad byte out: a chunk of
    // size 5 moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return loops;
}

// The members start zeroed because sf_open expects a cleared format field when reading. Found
// stays false both when the file will not open and when it has no instrument data.
struct Instrument {
  SF_INFO Info{};
  SF_INSTRUMENT Inst{};
  bool Found = false;
  std::vector<int16_t> Pcm;
};

Instrument ReadInstrument(const std::string& Path) {
  Instrument r;
  SNDFILE* f = sf_open(Path.c_str(), SFM_READ, &r.Info);
  if (!f) return r;
  r.Found = sf_command(f, SFC_GET_INSTRUMENT, &r.Inst, sizeof r.Inst) == SF_TRUE;
  // Info is filled in by sf_open, so the buffer can be sized only now; it holds frames times
  // channels interleaved samples.
  r.Pcm.resize(static_cast<size_t>(r.Info.frames * r.Info.channels));
  sf_readf_short(f, r.Pcm.data(), r.Info.frames);
  sf_close(f);
  return r;
}

TEST(ExportWav, EveryEntryThatCanJumpIsALoopPointInTableOrder) {
  // Entries 2 (count 0) and 3 (past the end) can never jump and are left out.
  const std::vector<RawLoop> table = {
      {1.0f, 2.75f, -1}, {0.5f, 1.5f, 3}, {0.5f, 1.5f, 0}, {2.0f, 9.0f, -1}, {0.3333f, 0.7777f, 1}};
  // Table index for each expected loop: position k in the file must hold entry used[k], so a
  // changed order fails as well as a wrong selection.
  const int used[] = {0, 1, 4};
  for (const OggFixture& spec : {Fixture(44100, 2, 3.0), Fixture(48000, 1, 3.0)}) {
    SCOPED_TRACE(FixtureName(spec));
    TempDir dir;
    const Bytes& ogg = CachedOgg(spec);
    WriteBytes(dir / "song.qv", MakeQuorvane(ogg, table));
    const RunResult r = RunProgram("zantrope-cli", {"export", dir / "song.qv", dir / "song.wav"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;

    const Instrument got = ReadInstrument(dir / "song.wav");
    EXPECT_EQ(got.Info.samplerate, spec.Rate);
    EXPECT_EQ(got.Info.channels, spec.Channels);
    EXPECT_EQ(got.Info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<int16_t> want;
    const std::vector<int16_t> stereo = DecodeStraight(ogg);
    // DecodeStraight yields two samples per frame even for a mono source. The loop steps by frame
    // and keeps the first Channels samples, so mono takes indices 0, 2, 4 and so on.
    for (size_t i = 0; i < stereo.size(); i += 2)
      for (int c = 0; c < spec.Channels; ++c) want.push_back(stereo[i + c]);
    EXPECT_TRUE(got.Pcm == want) << "the decoder's own samples";

    ASSERT_TRUE(got.Found);
    ASSERT_EQ(got.Inst.loop_count, 3);
    const auto stored = SmplLoops(ReadBytes(dir / "song.wav"));
    // These counts are asserted rather than expected because the loop below indexes both lists up
    // to 2.
    ASSERT_EQ(stored.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const RawLoop& e = table[used[k]];
      const int64_t start = LoopLandingFrame(e.Begin, spec.Rate), end = LoopJumpFrame(e.End, spec.Rate);
      // A `smpl` play count of 0 means loop forever, so the table's -1 becomes 0 while finite
      // counts such as 3 pass unchanged.
      const uint32_t count = e.Count == -1 ? 0 : static_cast<uint32_t>(e.Count);
      // libsndfile gives the end one past the last frame played; the chunk holds the last one.
      EXPECT_EQ(got.Inst.loops[k].mode, SF_LOOP_FORWARD);
      EXPECT_EQ(got.Inst.loops[k].start, start);
      EXPECT_EQ(got.Inst.loops[k].end, end);
      EXPECT_EQ(got.Inst.loops[k].count, count);
      EXPECT_EQ(stored[k], (std::array<uint32_t, 3>{static_cast<uint32_t>(start), static_cast<uint32_t>(end - 1), count}));
    }
  }
}

TEST(ExportWav, EntryChoosesOneLoopAndBadInputLeavesNothing) {
  TempDir dir;
  const Bytes& song = CachedOgg(Fixture(44100, 2, 2.0));
  WriteBytes(dir / "song.qv", MakeQuorvane(song, {{0.5f, 1.5f, -1}, {0.25f, 0.5f, 2}}));
  // The upper-case extension must select WAV output just as .wav does.
  ASSERT_EQ(RunProgram("zantrope-cli", {"export", dir / "song.qv", dir / "one.WAV", "--entry", "1"}).ExitCode, 0);
  const auto one = SmplLoops(ReadBytes(dir / "one.WAV"));
  // Entry 1 runs from 0.25 s to 0.5 s: 0.25 * 44100 = 11025, and 0.5 * 44100 = 22050 makes 22049
  // the last frame played.
  EXPECT_EQ(one, (std::vector<std::array<uint32_t, 3>>{{11025, 22049, 2}}));

  Bytes chained = song;
  // This link differs from the first in both rate and channel count, and a WAV file has a single
  // format for all its samples.
  OggFixture other = Fixture(22050, 1, 1.0);
  other.Serial = 0x12345678;
  chained.insert(chained.end(), CachedOgg(other).begin(), CachedOgg(other).end());
  WriteBytes(dir / "chained.qv", MakeQuorvane(chained, {{0.5f, 1.5f, -1}}));
  WriteBytes(dir / "never.qv", MakeQuorvane(song, {{0.5f, 1.5f, 0}}));
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  } cases[] = {
      {{dir / "chained.qv", dir / "o.wav"}, "chained.qv: the links of this chained stream differ in rate or channel count"},
      {{dir / "never.qv", dir / "o.wav"}, "never.qv: no loop entry can jump (entry 0: its count 0 never jumps)"},
      {{dir / "song.qv", dir / "o.wav", "--entry", "3"}, "song.qv: entry 3 can never jump"},
      {{dir / "song.qv", dir / "missing/o.wav"}, "Cannot create file"},
  };
  const auto before = dir.List();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const RunResult r = RunProgram("zantrope-cli", args);
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    EXPECT_EQ(dir.List(), before);
  }
  // The batch below exports the same song without these limits and succeeds, so this failure comes
  // from the limits. The unchanged listing then shows that no partial o.wav stays behind.
  const RunResult full = RunProgram("zantrope-cli", {"export", dir / "song.qv", dir / "o.wav"}, RunLimits{0, 100000});
  EXPECT_EQ(full.ExitCode, 1);
  EXPECT_EQ(dir.List(), before);

  TempDir out;
  // No output file is named in a batch, so --format takes over the choice that the extension makes
  // elsewhere.
  const RunResult batch = RunProgram(
      "zantrope-cli", {"export", dir / "never.qv", dir / "song.qv", "--out-dir", out.Path(), "--format", "wav"});
  EXPECT_EQ(batch.ExitCode, 1);
  EXPECT_EQ(out.List(), std::vector<std::string>{"song.wav"});
}

}  // namespace
