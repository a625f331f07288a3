// Loop-aware filling checked on decoded audio against a straight decode of the same fixture.
#include "decoder/OggWuvorbisLib.h"
#include "engine/OggDataLib.h"
#include "tests/support/EngineAccess.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using Access = TOggDataTestAccess;
// One half of the ring: 22050 frames of 2 channels and 2 bytes are 88200 bytes, or 0.5 s at 44100
// Hz. Block positions in these tests therefore move in half seconds unless a jump shifts them.
constexpr int64_t kHalfFrames = 22050;

// Frames [Begin, End) of the source; End -1 means "to the end of the source".
struct Segment {
  // In seconds. Expected turns them into frames, and any negative End means the whole rest of the
  // source.
  double Begin, End;
};

// Pairs an engine loaded with a fixture with a straight decode of the same bytes, so what Render
// returns can be compared with what Expected builds. After construction the engine is loaded but
// paused; a test has to call Play before fills produce anything.
class Player {
public:
  explicit Player(const OggFixture& S) : Ogg(CachedOgg(S)), Src(DecodeStraight(Ogg)) {
    auto stream = std::make_unique<TMemoryStream>();
    stream->Write(Ogg.data(), static_cast<int64_t>(Ogg.size()));
    // Writing left the position at the end, so the stream is rewound before the engine reads it.
    stream->SetPosition(0);
    Data.LoadFromStream(std::move(stream));
  }

  // Each fill first switches halves and then writes, so GetCurrentHalf has to be asked after
  // FillNextHalf. The samples are copied out at once because the second fill after this one reuses
  // the same memory. A fill that delivers nothing still adds whatever its half holds, so the
  // length is always Halves times 22050 frames.
  std::vector<int16_t> Render(int Halves) {
    std::vector<int16_t> out;
    for (int i = 0; i < Halves; ++i) {
      Data.FillNextHalf();
      const auto* h = reinterpret_cast<const int16_t*>(Data.GetCurrentHalf());
      out.insert(out.end(), h, h + kHalfFrames * 2);
    }
    return out;
  }

  // The source frames the segments name, through the volume stage's 254/256, cut to Frames.
  std::vector<int16_t> Expected(const std::vector<Segment>& Segments, int64_t Frames) const {
    std::vector<int16_t> out;
    const int64_t total = static_cast<int64_t>(Src.size() / 2);
    for (const auto& s : Segments) {
      // Adding 0.5 rounds to the nearest frame, so a product such as 1.2 * 44100 that lands just
      // below 52920 does not lose one. For 0.001 s, 44.1 + 0.5 is cut to frame 44, the place where
      // repeating resumes.
      const int64_t b = static_cast<int64_t>(s.Begin * 44100 + 0.5);
      const int64_t e = s.End < 0 ? total : static_cast<int64_t>(s.End * 44100 + 0.5);
      // Stopping at Frames lets a case list more segments than are rendered. The integer division
      // drops the fraction toward zero: 1000 gives 254000 / 256 = 992, and -1000 gives -992.
      for (int64_t f = b; f < e && static_cast<int64_t>(out.size()) < 2 * Frames; ++f)
        for (int c = 0; c < 2; ++c) out.push_back(static_cast<int16_t>(Src[2 * f + c] * 254 / 256));
    }
    // Pads with silence when the segments run out: 2.3 s of source in five halves (2.5 s) leaves
    // 8820 zero frames.
    out.resize(static_cast<size_t>(2 * Frames), 0);
    return out;
  }

  // Has to stay declared before Src, whose initialiser decodes these bytes; members are
  // initialised in declaration order.
  Bytes Ogg;
  std::vector<int16_t> Src;
  TOggData Data{176400};
};

// Reports the first differing frame, which is where a seam went wrong.
testing::AssertionResult SameAudio(const std::vector<int16_t>& Got, const std::vector<int16_t>& Want) {
  // Checked first because the three-iterator mismatch reads Want as far as Got reaches.
  if (Got.size() != Want.size())
    return testing::AssertionFailure() << "lengths " << Got.size() << " vs " << Want.size();
  auto [g, w] = std::mismatch(Got.begin(), Got.end(), Want.begin());
  if (g == Got.end()) return testing::AssertionSuccess();
  // Samples are interleaved, so both channels of a frame map to the same number: samples 10 and 11
  // are frame 5.
  const auto frame = (g - Got.begin()) / 2;
  return testing::AssertionFailure() << "first difference at frame " << frame << " ("
                                     << frame / 44100.0 << " s): got " << *g << ", want " << *w;
}

// The entries go into the loop table from slot 0 in this order, which matters where two of them
// end in the same block.
struct LoopCase {
  const char* name;
  std::vector<TLoopEntry> entries;
  std::vector<Segment> expected;
};

// A count of n means n jumps back, so the looped part is heard n + 1 times: with {2, 5, 2}
// playback runs 0 to 5 s, twice more 2 to 5 s, then on from 5 s. Where no entry jumps, the end of
// the stream leads back to 0.001 s.
TEST(EngineFill, LoopRulesPutEverySeamOnItsFrame) {
  const LoopCase cases[] = {
      {"no entries: straight through", {}, {{0, -1}, {0.001, -1}}},
      {"count 2, end on a block boundary (k = N)",
       {{2.0f, 5.0f, 2}},
       {{0, 5}, {2, 5}, {2, 5}, {5, -1}}},
      {"count 2, end inside a block", {{2.0f, 5.25f, 2}}, {{0, 5.25}, {2, 5.25}, {2, 5.25}, {5.25, -1}}},
      {"endless",
       {{1.0f, 3.3f, -1}},
       {{0, 3.3}, {1, 3.3}, {1, 3.3}, {1, 3.3}, {1, 3.3}, {1, 3.3}, {1, 3.3}}},
      {"count 0 and -2 never jump", {{1.0f, 2.0f, 0}, {1.0f, 3.0f, -2}}, {{0, -1}, {0.001, -1}}},
      {"only the first entry ending in a block jumps",
       {{0.5f, 1.2f, -1}, {0.2f, 1.3f, -1}},
       {{0, 1.2}, {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2},
        {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2},
        {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2},
        {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2}, {0.5, 1.2}}},
      {"an end past the stream is never reached", {{1.0f, 12.2f, -1}}, {{0, -1}, {0.001, -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh engine per case, so neither table entries nor jump counters carry over from the case
    // before.
    Player p(Fixture(44100, 2, 12.0));
    for (size_t i = 0; i < c.entries.size(); ++i) p.Data.LoopData[i] = c.entries[i];
    p.Data.Play(true);
    // 28 halves are 14 s, longer than the 12 s source, so the cases without jumps also cross the
    // end of the stream.
    const int halves = 28;
    EXPECT_TRUE(SameAudio(p.Render(halves), p.Expected(c.expected, halves * kHalfFrames)));
  }
}

// A counter holds the jumps already taken for its entry. It survives the last pass over the end
// and falls back to 0 once a block starts beyond that end, which is why the checks sit on exact
// block boundaries.
TEST(EngineFill, CountersCountJumpsAndResetOnceABlockStartsAfterTheEnd) {
  Player p(Fixture(44100, 2, 12.0));
  p.Data.LoopData[0] = {2.0f, 5.0f, 2};
  p.Data.LoopData[1] = {0.0f, 9.0f, -1};
  p.Data.Play(true);
  p.Render(10);  // 0 → 5 s, then the first jump
  EXPECT_EQ(Access::LoopCounter(p.Data, 0), 1);
  p.Render(6);  // 2 → 5 s again, second jump
  EXPECT_EQ(Access::LoopCounter(p.Data, 0), 2);
  p.Render(7);  // 2 → 5.5 s: the third arrival plays on; the block at 5.0 still holds the end
  EXPECT_EQ(Access::LoopCounter(p.Data, 0), 2);
  p.Render(1);  // a block starting after 5 s
  EXPECT_EQ(Access::LoopCounter(p.Data, 0), 0);
  EXPECT_EQ(Access::LoopCounter(p.Data, 1), 0) << "an endless entry never counts";

  // Coming back before the end (here by seeking) gives it its two jumps again.
  p.Data.Seek(4.0f);
  // Two halves take playback from 4 s to 5 s, where the entry jumps as if for the first time.
  p.Render(2);
  EXPECT_EQ(Access::LoopCounter(p.Data, 0), 1);
}

// Sizes such as 88199, 1001 and 7 are no multiple of the 4-byte frame, and 3 is less than one
// frame. Whatever the fill does with the odd bytes, it may not report or write more than it was
// given.
TEST(EngineFill, WritesExactlyItsBlockWhateverTheSize) {
  Player p(Fixture(44100, 2, 4.0));
  p.Data.LoopData[0] = {0.5f, 1.2f, -1};
  p.Data.LoopData[1] = {0.2f, 1.25f, -1};
  p.Data.Play(true);
  // The first block then covers 1.0 to 1.5 s and holds both loop ends, so the guard bytes are also
  // checked around a fill that has to jump.
  p.Data.Seek(1.0f);
  for (int32_t n : {88200, 88199, 1001, 3, 4, 7}) {
    SCOPED_TRACE(n);
    // Leaves 32 marker bytes on each side of the block; any write outside it would change one of
    // them.
    std::vector<uint8_t> buf(static_cast<size_t>(n) + 64, 0xA5);
    const int32_t r = p.Data.FillBuffer(buf.data() + 32, n);
    EXPECT_GE(r, 0);
    EXPECT_LE(r, n);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.begin() + 32, [](uint8_t b) { return b == 0xA5; }));
    EXPECT_TRUE(std::all_of(buf.end() - 32, buf.end(), [](uint8_t b) { return b == 0xA5; }));
  }
}

TEST(EngineFill, EndOfStream) {
  {
    SCOPED_TRACE("repeat continues from 0.001 s inside the same block");
    Player p(Fixture(44100, 2, 2.3));
    p.Data.Play(true);
    // 44 frames is 0.001 s cut to a whole frame. Eight halves are 4 s, so the seam at 2.3 s lies
    // inside the fifth.
    EXPECT_TRUE(SameAudio(p.Render(8), p.Expected({{0, -1}, {44.0 / 44100, -1}}, 8 * kHalfFrames)));
  }
  {
    SCOPED_TRACE("without repeat the rest of the block is silent and the engine pauses");
    Player p(Fixture(44100, 2, 2.3));
    p.Data.Play(false);
    EXPECT_TRUE(SameAudio(p.Render(5), p.Expected({{0, -1}}, 5 * kHalfFrames)));
    EXPECT_FALSE(Access::Playing(p.Data));
    // The engine has already gone back to the start position while pausing; the tolerance is one
    // frame.
    EXPECT_NEAR(p.Data.GetPosition(), 0.001f, 1.0f / 44100);
    // The next fill selects the other half and leaves it as it was.
    uint8_t* ring = Access::Ring(p.Data).Memory();
    const uint8_t* other = p.Data.GetCurrentHalf() == ring ? ring + 88200 : ring;
    // Copied before the next fill, since this half still holds older audio and has to come through
    // unchanged.
    const std::vector<uint8_t> before(other, other + 88200);
    EXPECT_EQ(p.Data.FillNextHalf(), 0);
    EXPECT_EQ(p.Data.GetCurrentHalf(), other);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), other));
  }
}

// With repeat off, an entry ending just past the stream changes nothing about its end.
TEST(EngineFill, AnEndPastTheStreamWithRepeatOffEndsInSilenceAtTheStart) {
  Player p(Fixture(44100, 2, 2.3));
  // The fifth block spans 2.0 to 2.5 s, so it covers this end, but the audio stops at 2.3 s. The
  // jump must not be taken even though the end lies within the block.
  p.Data.LoopData[0] = {0.1f, 2.35f, -1};
  p.Data.Play(false);
  EXPECT_TRUE(SameAudio(p.Render(5), p.Expected({{0, -1}}, 5 * kHalfFrames)));
  EXPECT_FALSE(Access::Playing(p.Data));
  EXPECT_NEAR(p.Data.GetPosition(), 0.001f, 1.0f / 44100);
}

// The window's PAUSE may arrive while the fill decodes the part before a seam; the block under
// way still makes its jump, and the pause holds from the next fill on.
TEST(EngineFill, APauseDuringAFillKeepsThatBlocksJump) {
  Player p(Fixture(44100, 2, 4.0));
  p.Data.LoopData[0] = {1.0f, 1.2f, -1};
  p.Data.Seek(1.0f);
  p.Data.Play(true);
  // A lambda stored in a plain function pointer cannot capture, so the engine and the real read
  // function are reached through statics.
  static TOggData* target;
  static Twu_ov_read original;
  target = &p.Data;
  original = VorbisFileDLL->wu_ov_read;
  // Pauses the engine on every decoder read, so the pause is already set when the fill arrives at
  // the seam at 1.2 s.
  VorbisFileDLL->wu_ov_read = [](OggVorbis_File* vf, char* b, int l, int e, int w, int s, int* bs) {
    target->Pause();
    return original(vf, b, l, e, w, s, bs);
  };
  const int32_t r = p.Data.FillNextHalf();
  // The function table is shared with the other tests, so the real read goes back before anything
  // is checked.
  VorbisFileDLL->wu_ov_read = original;
  EXPECT_EQ(r, 88200);
  const auto* half = reinterpret_cast<const int16_t*>(p.Data.GetCurrentHalf());
  // 0.2 s before the seam and 0.3 s after it make 8820 + 13230 = 22050 frames, exactly one half.
  EXPECT_TRUE(SameAudio(std::vector<int16_t>(half, half + 2 * kHalfFrames),
                        p.Expected({{1.0, 1.2}, {1.0, 1.3}}, kHalfFrames)));
  EXPECT_NEAR(p.Data.GetPosition(), 1.3f, 1.0f / 44100);
  EXPECT_FALSE(Access::Playing(p.Data));
  EXPECT_EQ(p.Data.FillNextHalf(), 0);
}

// Repeating resumes at frame 44, so a stream of 0 or 20 frames has nothing to play from there. The
// fill has to give up and stop rather than go round for ever.
TEST(EngineFill, StreamsWithNothingToRepeatDoNotKeepTheFillBusy) {
  for (int64_t frames : {int64_t{0}, int64_t{20}}) {
    SCOPED_TRACE(frames);
    OggFixture s = Fixture(44100, 2, 0);
    s.Frames = frames;
    Player p(s);
    p.Data.Play(true);
    EXPECT_GE(p.Data.FillNextHalf(), 0);
    EXPECT_FALSE(Access::Playing(p.Data));
  }
}

// Expected indexes the reference as two channels, so this relies on the straight decode widening
// mono as well. The seventh half starts at 3.0 s, where the audio ends, and must be silent.
TEST(EngineFill, MonoIsWidenedToBothChannels) {
  Player p(Fixture(44100, 1, 3.0));
  p.Data.Play(false);
  const auto out = p.Render(7);
  EXPECT_TRUE(SameAudio(out, p.Expected({{0, -1}}, 7 * kHalfFrames)));
  for (size_t i = 0; i < out.size(); i += 2) ASSERT_EQ(out[i], out[i + 1]) << i / 2;
}

// A header may claim a rate nothing converts (below 1000 Hz); such a stream loads and then stops
// at the first fill, silencing the ring.
TEST(EngineFill, AnUnconvertibleRateStopsTheFirstFillAndSilencesTheRing) {
  Player p(Fixture(44100, 2, 3.0));
  p.Data.LoopData[0] = {0.1f, 0.9f, 3};
  p.Data.Play(true);
  // The second block, 0.5 to 1.0 s, contains the end at 0.9 s and takes the jump. Audio in the
  // ring and a counter above zero are needed for the later checks to show that both were cleared.
  p.Render(2);  // ring full of audio, counter 0 at 1
  ASSERT_EQ(Access::LoopCounter(p.Data, 0), 1);

  const Bytes ogg = WithRate(CachedOgg(Fixture(22050, 1, 2.0)), 500);
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(ogg.data(), static_cast<int64_t>(ogg.size()));
  stream->SetPosition(0);
  ASSERT_TRUE(p.Data.LoadFromStream(std::move(stream))) << "loading succeeds; playing fails";
  EXPECT_EQ(p.Data.Rate, 500);
  p.Data.Play(true);
  EXPECT_LT(p.Data.FillNextHalf(), 0);
  EXPECT_FALSE(Access::Playing(p.Data));
  EXPECT_EQ(Access::LoopCounter(p.Data, 0), 0);
  // The tolerance is one frame at the claimed rate of 500 Hz.
  EXPECT_NEAR(p.Data.GetPosition(), 0.001f, 1.0f / 500);
  TMemoryStream& ring = Access::Ring(p.Data);
  EXPECT_TRUE(std::all_of(ring.Memory(), ring.Memory() + ring.Size(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(p.Data.FillNextHalf(), 0);
}

TEST(EngineFill, HalvesAlternateStartingWithTheSecond) {
  Player p(Fixture(44100, 2, 2.0));
  uint8_t* ring = Access::Ring(p.Data).Memory();
  // Before any fill the first half is current, and because a fill switches before it writes, the
  // first audio lands at offset 88200.
  EXPECT_EQ(p.Data.GetCurrentHalf(), ring);
  for (int i = 0; i < 4; ++i) {
    p.Data.FillNextHalf();
    EXPECT_EQ(p.Data.GetCurrentHalf(), ring + (i % 2 == 0 ? 88200 : 0));
  }
}

TEST(EngineFill, StopSilencesRewindsAndClearsTheCounters) {
  Player p(Fixture(44100, 2, 5.0));
  p.Data.LoopData[0] = {0.5f, 1.2f, 4};
  p.Data.Play(true);
  // The third block jumps at 1.2 s and ends at 0.8 s; the fourth jumps again and ends at 0.6 s.
  // That leaves the counter at 2 and the position above 0.5 s.
  p.Render(4);
  ASSERT_GT(Access::LoopCounter(p.Data, 0), 0);
  ASSERT_GT(p.Data.GetPosition(), 0.5f);
  p.Data.Stop();
  EXPECT_FALSE(Access::Playing(p.Data));
  EXPECT_EQ(Access::LoopCounter(p.Data, 0), 0);
  EXPECT_NEAR(p.Data.GetPosition(), 0.001f, 1.0f / 44100);
  EXPECT_EQ(p.Data.GetLevel(2), 0.0f);
  EXPECT_EQ(p.Data.FillNextHalf(), 0);
  TMemoryStream& ring = Access::Ring(p.Data);
  EXPECT_TRUE(std::all_of(ring.Memory(), ring.Memory() + ring.Size(), [](uint8_t b) { return b == 0; }));
}

TEST(EngineFill, ClosedOrPausedFillsTouchNothing) {
  TOggData d(176400);
  std::vector<uint8_t> buf(100, 7);
  EXPECT_EQ(d.FillBuffer(buf.data(), 100), 0);
  Player p(Fixture(44100, 2, 1.0));
  EXPECT_EQ(p.Data.FillBuffer(buf.data(), 100), 0) << "paused";
  EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 7; }));
}

// While alive, the decoder's reads and seeks fail with Code from call number FailAt of their kind
// on (1-based; 0 never); every read, seek and tell is counted.
class FaultyDecoder {
public:
  // Install it after loading, so the decoder calls made by the load are neither counted nor
  // failed. The hooks cannot capture and keep their state in statics, so only one instance may be
  // alive at a time: a second would store the hooks as the originals and call itself without end.
  FaultyDecoder(long ReadCode, int ReadAt, int SeekCode, int SeekAt) {
    Read = {ReadCode, ReadAt, 0};
    Seek = {SeekCode, SeekAt, 0};
    Tells = 0;
    OriginalRead = VorbisFileDLL->wu_ov_read;
    OriginalSeek = VorbisFileDLL->wu_ov_time_seek;
    OriginalTell = VorbisFileDLL->wu_ov_time_tell;
    VorbisFileDLL->wu_ov_read = [](OggVorbis_File* vf, char* b, int l, int e, int w, int s, int* bs) {
      if (Read.Fails()) return Read.Code;
      return OriginalRead(vf, b, l, e, w, s, bs);
    };
    VorbisFileDLL->wu_ov_time_seek = [](OggVorbis_File* vf, double t) {
      if (Seek.Fails()) return static_cast<int>(Seek.Code);
      return OriginalSeek(vf, t);
    };
    VorbisFileDLL->wu_ov_time_tell = [](OggVorbis_File* vf) {
      ++Tells;
      return OriginalTell(vf);
    };
  }
  ~FaultyDecoder() {
    VorbisFileDLL->wu_ov_read = OriginalRead;
    VorbisFileDLL->wu_ov_time_seek = OriginalSeek;
    VorbisFileDLL->wu_ov_time_tell = OriginalTell;
  }
  FaultyDecoder(const FaultyDecoder&) = delete;
  FaultyDecoder& operator=(const FaultyDecoder&) = delete;

  static int Calls() { return Read.Calls + Seek.Calls + Tells; }
  // With At at 0 neither condition in Fails can hold, so calls reach the real decoder again while
  // the counts go on.
  static void Heal() { Read.At = Seek.At = 0; }

  struct Kind {
    long Code;
    int At;
    int Calls;
    // Counts the call before deciding. With At = 3, calls 1 and 2 pass and the third and later
    // ones fail; OV_HOLE fails the third alone, since decoding can go on after a gap.
    bool Fails() { return ++Calls == At || (At > 0 && Calls > At && Code != OV_HOLE); }
  };
  static inline Kind Read, Seek;
  static inline int Tells;

private:
  static inline Twu_ov_read OriginalRead = nullptr;
  static inline Twu_ov_time_seek OriginalSeek = nullptr;
  static inline Twu_ov_time_tell OriginalTell = nullptr;
};

bool RingSilent(TOggData& D) {
  TMemoryStream& ring = Access::Ring(D);
  return std::all_of(ring.Memory(), ring.Memory() + ring.Size(), [](uint8_t b) { return b == 0; });
}

// A damaged stream can break the decoder; after that a seek or a read may crash inside it, so the
// engine stops and makes no further call into it until the stream is closed.
TEST(EngineFill, ABrokenDecoderGetsNoFurtherCalls) {
  struct Case {
    const char* Name;
    long ReadCode;
    int ReadAt;
    int SeekCode;
    bool Breaks;
  };
  const Case cases[] = {
      {"read: bad link", OV_EBADLINK, 3, 0, true},
      {"read: read error", OV_EREAD, 3, 0, true},
      {"seek: bad link", 0, 0, OV_EBADLINK, true},
      {"seek: internal fault", 0, 0, OV_EFAULT, true},
      {"read: a hole in the data stops playback only", OV_HOLE, 3, 0, false},
      {"seek: outside the stream", 0, 0, OV_EINVAL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Player p(Fixture(44100, 2, 3.0));
    // The first block ends at 0.5 s without reaching the loop end; the second, up to 1.0 s,
    // contains 0.7 s and has to seek.
    p.Data.LoopData[0] = {0.2f, 0.7f, -1};
    {
      FaultyDecoder faulty(c.ReadCode, c.ReadAt, c.SeekCode, c.SeekCode ? 1 : 0);
      p.Data.Play(true);
      if (c.ReadAt) {
        // Several reads fill a half; the third fails.
        EXPECT_EQ(p.Data.FillNextHalf(), c.ReadCode);
      } else {
        // The loop jump is the first seek.
        EXPECT_EQ(p.Data.FillNextHalf(), 88200);
        // A breaking code has to come back as a negative result. For the other seek failure the
        // bound of 88201 admits any result, and the pause below brings both cases to the same
        // state.
        EXPECT_LT(p.Data.FillNextHalf(), c.Breaks ? 0 : 88201);
        if (!c.Breaks) p.Data.Pause();
      }
      EXPECT_FALSE(Access::Playing(p.Data));
      if (c.Breaks) {
        EXPECT_TRUE(RingSilent(p.Data));
      }

      // Taken before the calls that follow, each of which could otherwise reach the decoder.
      // Failed calls count too, so equality means none was attempted.
      const int before = FaultyDecoder::Calls();
      if (!c.Breaks) FaultyDecoder::Heal();
      p.Data.Stop();
      p.Data.Stop();
      p.Data.Seek(1.0f);
      p.Data.Play(true);
      const int32_t again = p.Data.FillNextHalf();
      if (c.Breaks) {
        EXPECT_EQ(FaultyDecoder::Calls(), before) << "the broken decoder was called again";
        EXPECT_LT(again, 0) << "playing a broken stream fails at once";
        EXPECT_FALSE(Access::Playing(p.Data));
        EXPECT_TRUE(RingSilent(p.Data));
        // Not the 0.001 s of an ordinary stop: without asking the decoder, these queries can only
        // give neutral answers.
        EXPECT_EQ(p.Data.GetPosition(), 0.0f);
        EXPECT_FALSE(p.Data.IsSeekable());
        EXPECT_EQ(p.Data.GetPlayTime(), 0.0f);
      } else {
        EXPECT_EQ(again, 88200) << "the decoder is still sound";
      }
    }
    // Loading again gives a working decoder.
    auto stream = std::make_unique<TMemoryStream>();
    // The scope above has ended, so the real functions are back in the table before this load uses
    // them.
    stream->Write(p.Ogg.data(), static_cast<int64_t>(p.Ogg.size()));
    stream->SetPosition(0);
    ASSERT_TRUE(p.Data.LoadFromStream(std::move(stream)));
    p.Data.Play(true);
    EXPECT_EQ(p.Data.FillNextHalf(), 88200);
    EXPECT_TRUE(p.Data.IsSeekable());
  }
}

}  // namespace
