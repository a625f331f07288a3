// Engine lifecycle: state after creation, loading and closing, stream information, seeking.
#include "engine/OggDataLib.h"
#include "platform/Errors.h"
#include "tests/support/EngineAccess.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Access = TOggDataTestAccess;

// Copies the bytes into a stream and rewinds it, so that a load reads from the first byte.
// LoadFromStream takes ownership of the result, so a second load needs a new stream.
std::unique_ptr<TMemoryStream> StreamOf(const Bytes& B) {
  auto s = std::make_unique<TMemoryStream>();
  s->Write(B.data(), static_cast<int64_t>(B.size()));
  s->SetPosition(0);
  return s;
}

// Turns the outcome of a load into text: the message of an EError, or "no error" when the call
// returns, whether with true or false. An exception of another type passes through and fails the
// test.
std::string LoadError(TOggData& D, const Bytes& B) {
  try {
    D.LoadFromStream(StreamOf(B));
  } catch (const EError& e) {
    return e.what();
  }
  return "no error";
}

// The closed state that creation, Close and a refused load have in common. The play state and the
// loop table are not part of it; tests that depend on those check them separately.
void ExpectClosed(TOggData& D) {
  EXPECT_FALSE(Access::Opened(D));
  EXPECT_EQ(Access::Source(D), nullptr);
  EXPECT_EQ(D.Channels, 0);
  EXPECT_EQ(D.Rate, 0);
  EXPECT_EQ(D.TotalTime, 0.0f);
  EXPECT_EQ(D.TotalBytes, 0);
  EXPECT_TRUE(D.Vendor.empty());
  EXPECT_TRUE(D.Comments.empty());
  EXPECT_FALSE(D.IsSeekable());
  EXPECT_EQ(D.GetPosition(), 0.0f);
  const unsigned char* block = Access::VorbisFileBlock(D);
  EXPECT_TRUE(std::all_of(block, block + kVorbisFileStateSize, [](unsigned char c) { return c == 0; }));
}

TEST(EngineStream, StateAfterCreate) {
  TOggData d(176400);
  TMemoryStream& ring = Access::Ring(d);
  ASSERT_EQ(ring.Size(), 176400);
  EXPECT_TRUE(std::all_of(ring.Memory(), ring.Memory() + 176400, [](uint8_t b) { return b == 0; }));
  for (const auto& e : d.LoopData) {
    EXPECT_EQ(e.BeginTime, 0.0f);
    EXPECT_EQ(e.EndTime, 0.0f);
    EXPECT_EQ(e.LoopCount, 0);
  }
  EXPECT_FALSE(Access::Playing(d));
  ExpectClosed(d);
  // The folder does not exist, so an attempt to write would raise. The plain false shows that a
  // closed engine gives up before it touches the file.
  EXPECT_FALSE(d.SaveToFile("/nonexistent/never.qv"));
}

TEST(EngineStream, StreamInformationPerFormat) {
  struct Case {
    int rate, channels;
    int64_t frames;
    std::vector<std::string> comments;
  } cases[] = {
      {44100, 2, 44100 * 3, {"TITLE=Loop theme", "ARTIST=Zantrope", "TITLE=second title"}},
      {44100, 1, 12345, {}},
      {48000, 2, 48000, {"COMMENT=ünïcödé ✓"}},
      {22050, 1, 22050 * 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.channels));
    OggFixture s;
    s.Rate = c.rate;
    s.Channels = c.channels;
    s.Frames = c.frames;
    s.Comments = c.comments;
    TOggData d(176400);
    ASSERT_TRUE(d.LoadFromStream(StreamOf(CachedOgg(s))));
    EXPECT_TRUE(Access::Opened(d));
    EXPECT_EQ(d.Rate, c.rate);
    EXPECT_EQ(d.Channels, c.channels);
    // 12345 mono frames count as 12345 × 4 = 49380 bytes, the size once they are stereo, and not
    // as 24690.
    EXPECT_EQ(d.TotalBytes, c.frames * 4) << "bytes as 16-bit stereo, also for mono";
    EXPECT_FLOAT_EQ(d.TotalTime, static_cast<float>(c.frames) / c.rate);
    EXPECT_NE(d.Vendor.find("Xiph.Org"), std::string::npos) << d.Vendor;
    EXPECT_EQ(d.Comments, c.comments);
    EXPECT_EQ(d.DataOffset(), 0);
    EXPECT_TRUE(d.IsSeekable());
    EXPECT_EQ(d.GetPosition(), 0.0f);
    EXPECT_FALSE(Access::Playing(d)) << "a new stream starts paused";
  }
}

TEST(EngineStream, SeekIsLimitedAndSkipsNegligibleMoves) {
  TOggData d(176400);
  ASSERT_TRUE(d.LoadFromStream(StreamOf(CachedOgg(Fixture(44100, 2, 5.0)))));
  SeekRecorder seeks;

  // The rows share one engine and depend on their order, since each starts where the one before
  // left the decoder. 2.5005 is skipped because it lies 0.0005 s from 2.5, and 0.0 because it is
  // raised to 0.001, where the row before went.
  struct Case {
    float to;
    double expectedSeek;  // -1: no decoder seek
  } cases[] = {
      {2.5f, 2.5},
      {2.5005f, -1},  // within 0.001 s of where the decoder is
      {-5.0f, static_cast<double>(0.001f)},
      {0.0f, -1},  // already at 0.001
      {1e30f, static_cast<double>(d.TotalTime)},
      {3.0f, 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    // The list is static and outlives a row, so it is emptied to count this row's seek alone.
    SeekRecorder::Calls.clear();
    d.Seek(c.to);
    if (c.expectedSeek < 0) {
      EXPECT_TRUE(SeekRecorder::Calls.empty());
    } else {
      ASSERT_EQ(SeekRecorder::Calls.size(), 1u);
      // Compared exactly, which is why the table widens 0.001f to double: the double literal 0.001
      // is a different number.
      EXPECT_EQ(SeekRecorder::Calls[0], c.expectedSeek);
    }
  }
  EXPECT_NEAR(d.GetPosition(), 3.0f, 1.0f / 44100);

  d.Close();
  SeekRecorder::Calls.clear();
  d.Seek(1.0f);
  EXPECT_TRUE(SeekRecorder::Calls.empty()) << "a closed engine does not seek";
  ExpectClosed(d);
}

TEST(EngineStream, MissingFileChangesNothing) {
  TempDir dir;
  TOggData d(176400);
  ASSERT_TRUE(d.LoadFromStream(StreamOf(CachedOgg(Fixture(44100, 2, 2.0)))));
  d.Play(true);
  EXPECT_FALSE(d.LoadFromFile(dir / "absent.ogg"));
  EXPECT_TRUE(Access::Opened(d));
  EXPECT_TRUE(Access::Playing(d)) << "not even the play state changes";
  EXPECT_FLOAT_EQ(d.TotalTime, 2.0f);
}

TEST(EngineStream, UnreadableFileRaisesAndKeepsTheLoadedStream) {
  TempDir dir;
  TOggData d(176400);
  ASSERT_TRUE(d.LoadFromStream(StreamOf(CachedOgg(Fixture(44100, 2, 2.0)))));
  EXPECT_THROW(d.LoadFromFile(dir.Path()), EError) << "a folder given as a file";
  EXPECT_TRUE(Access::Opened(d));
  EXPECT_FLOAT_EQ(d.TotalTime, 2.0f);
}

TEST(EngineStream, RefusedDataRaisesAndLeavesTheEngineClosed) {
  const Bytes good = CachedOgg(Fixture(44100, 2, 2.0));
  const Bytes truncated(good.begin(), good.begin() + 100);
  // Bytes that start as no format read anywhere are named so; an Ogg stream the decoder refuses is
  // no Ogg Vorbis stream.
  const std::pair<Bytes, std::string> cases[] = {
      {{}, "the file is empty"},
      {{'O', 'g', 'g'}, "the file is not a WAV, FLAC, Ogg or MP3 file"},
      {truncated, "the file is not an Ogg Vorbis stream: the decoder cannot read it"},
      {Bytes(5000, 0x55), "the file is not a WAV, FLAC, Ogg or MP3 file"},
  };
  for (const auto& [bad, says] : cases) {
    SCOPED_TRACE(bad.size());
    TOggData d(176400);
    ASSERT_TRUE(d.LoadFromStream(StreamOf(good)));
    d.Play(true);
    EXPECT_EQ(LoadError(d, bad), says);
    ExpectClosed(d);
    EXPECT_FALSE(Access::Playing(d));
    EXPECT_FALSE(d.SaveToFile("/nonexistent/never.qv"));
  }
}

// A null pointer returns false and keeps the loaded stream, whereas an empty stream raises and
// closes the engine.
TEST(EngineStream, NullStreamIsRefusedQuietly) {
  TOggData d(176400);
  ASSERT_TRUE(d.LoadFromStream(StreamOf(CachedOgg(Fixture(44100, 2, 2.0)))));
  EXPECT_FALSE(d.LoadFromStream(nullptr));
  EXPECT_TRUE(Access::Opened(d));
}

// A plain Ogg file brings no loop table, so the entries of a.qv stay. Their end of 4.0 s is kept
// even though b.ogg lasts only 3 s.
TEST(EngineStream, SecondLoadWhilePlayingIsPausedAtTheStartWithTheOldLoopTable) {
  TempDir dir;
  WriteBytes(dir / "a.qv", MakeQuorvane(CachedOgg(Fixture(44100, 2, 5.0)), {{1.0f, 4.0f, -1}}));
  WriteBytes(dir / "b.ogg", CachedOgg(Fixture(44100, 1, 3.0)));
  TOggData d(176400);
  ASSERT_TRUE(d.LoadFromFile(dir / "a.qv"));
  d.Seek(2.0f);
  d.Play(true);
  ASSERT_TRUE(d.LoadFromFile(dir / "b.ogg"));
  EXPECT_FALSE(Access::Playing(d));
  EXPECT_FALSE(Access::Repeat(d));
  EXPECT_EQ(d.GetPosition(), 0.0f);
  EXPECT_EQ(d.Channels, 1);
  EXPECT_EQ(d.LoopData[0].BeginTime, 1.0f);
  EXPECT_EQ(d.LoopData[0].EndTime, 4.0f);
  EXPECT_EQ(d.LoopData[0].LoopCount, -1);
}

}  // namespace
