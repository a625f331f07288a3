// The loop document without a window: loading, edits and their undo, the selection, saving, and
// what its observers are told.
#include "document/LoopDocument.h"
#include "platform/Errors.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Each test gets a fresh document whose observer appends every change mask to Told, so a test can
// check how many notifications came, in which order and with which bits.
class Document : public testing::Test {
protected:
  void SetUp() override {
    Doc.Subscribe([this](unsigned Changes) { Told.push_back(Changes); });
  }
  TLoopDocument Doc;
  std::vector<unsigned> Told;
  TempDir Dir;
};

TEST_F(Document, EditsUndoAsStepsTypingMergesAndSavingClearsTheMark) {
  const Bytes ogg = CachedOgg(Fixture(44100, 2, 2.0));
  WriteBytes(Dir / "a.ogg", ogg);
  ASSERT_TRUE(Doc.Open(Dir / "a.ogg"));
  EXPECT_EQ(Told, std::vector<unsigned>{kSongChanged});
  EXPECT_EQ(Doc.Rate(), 44100);
  EXPECT_EQ(Doc.Frames(), 88200);
  EXPECT_FALSE(Doc.Modified());

  // Three keystrokes into one field are one step; another field is the next.
  Told.clear();
  for (float t : {1.f, 1.2f, 1.25f}) Doc.EditEntry(2, {t, 0, 0}, 6);
  Doc.EditEntry(2, {1.25f, 1.75f, 0}, 7);
  EXPECT_EQ(Told.front(), kTableChanged | kSavedChanged);
  EXPECT_TRUE(Doc.Modified());
  Doc.Undo();
  EXPECT_EQ(Doc.Entry(2).EndTime, 0.0f);
  EXPECT_EQ(Doc.Entry(2).BeginTime, 1.25f);
  Doc.Undo();
  EXPECT_EQ(Doc.Entry(2).BeginTime, 0.0f);
  EXPECT_FALSE(Doc.Modified()) << "back where it was loaded";
  EXPECT_FALSE(Doc.CanUndo());
  Doc.Redo();
  Doc.Redo();
  EXPECT_EQ(Doc.Span(2).Landing, 55125);
  EXPECT_EQ(Doc.Span(2).Jump, 77175);

  // Saved: the table goes into the header, the Ogg bytes follow unchanged; reopened, it is exact.
  Doc.Save(Dir / "a.qv");
  EXPECT_FALSE(Doc.Modified());
  EXPECT_EQ(ReadBytes(Dir / "a.qv"), MakeQuorvane(ogg, {{0, 0, 0}, {0, 0, 0}, {1.25f, 1.75f, 0}}));
  TLoopDocument other;
  ASSERT_TRUE(other.Open(Dir / "a.qv"));
  EXPECT_TRUE(SameTable(other.Table(), Doc.Table()));
  EXPECT_EQ(other.Song()->DataOffset, 200);
  EXPECT_TRUE(std::equal(ogg.begin(), ogg.end(), other.Song()->Ogg().begin(), other.Song()->Ogg().end()));

  // Marked saved after another writer wrote the table: the mark goes, and undo steps back into unsaved.
  Doc.EditEntry(3, {0.5f, 1.0f, -1});
  Told.clear();
  Doc.MarkSaved();
  EXPECT_EQ(Told, std::vector<unsigned>{kSavedChanged});
  EXPECT_FALSE(Doc.Modified());
  Doc.Undo();
  EXPECT_TRUE(Doc.Modified());

  // Discarded: back to the table last saved (or marked so), nothing to undo into.
  Doc.EditEntry(5, {2, 3, 4});
  Told.clear();
  Doc.DiscardEdits();
  EXPECT_EQ(Told, std::vector<unsigned>{kTableChanged | kSavedChanged});
  EXPECT_FALSE(Doc.Modified());
  EXPECT_FALSE(Doc.CanUndo());
  EXPECT_EQ(Doc.Entry(3).LoopCount, -1) << "the marked table";
  EXPECT_EQ(Doc.Entry(5).LoopCount, 0);
}

// 20 is clamped to 15, so selecting 15 next changes nothing and is not announced; -3 then becomes
// 0. Three calls give two notifications.
TEST_F(Document, ASelectionIsClampedAndAnnouncedOnce) {
  Doc.Select(20);
  Doc.Select(15);
  Doc.Select(-3);
  EXPECT_EQ(Doc.Selected(), 0);
  EXPECT_EQ(Told, (std::vector<unsigned>{kSelectionChanged, kSelectionChanged}));
  EXPECT_EQ(Doc.Entry(16).LoopCount, 0) << "outside the table: zeros";
}

// The attempts run in order on one document, each relying on the state left by the one before: a
// missing file returns false, an unreadable one throws and keeps the song, and bad data throws and
// unloads it.
TEST_F(Document, RefusedFilesLeaveItAsTheEngineDoes) {
  WriteBytes(Dir / "a.qv", MakeQuorvane(CachedOgg(Fixture(22050, 1, 1.0)), {{0.25f, 0.5f, -1}}));
  WriteBytes(Dir / "bad.ogg", Bytes(3000, 7));
  std::filesystem::create_directory(Dir / "folder");
  ASSERT_TRUE(Doc.Open(Dir / "a.qv"));
  const auto song = Doc.Song();

  EXPECT_FALSE(Doc.Open(Dir / "missing.ogg")) << "nothing of that name: nothing changes";
  EXPECT_EQ(Doc.Song(), song);
  try {
    Doc.Open(Dir / "folder");
    // Reached only if no exception came; without it the test would pass silently.
    ADD_FAILURE() << "a folder opened";
  } catch (const EError& e) {
    EXPECT_EQ(e.Kind, TErrorKind::Unreadable);
    EXPECT_EQ(e.Path, Dir / "folder");
  }
  EXPECT_EQ(Doc.Song(), song) << "an unreadable file leaves the song";
  try {
    Doc.Open(Dir / "bad.ogg");
    ADD_FAILURE() << "garbage opened";
  } catch (const EError& e) {
    EXPECT_EQ(e.Kind, TErrorKind::NotAudio);
  }
  EXPECT_FALSE(Doc.Loaded()) << "refused data leaves nothing loaded";
  // 0.25 comes from the first entry of a.qv, loaded before the refusals.
  EXPECT_EQ(Doc.Entry(0).BeginTime, 0.25f) << "the table stays";
  try {
    Doc.Save(Dir / "x.qv");
    ADD_FAILURE() << "saved nothing";
  } catch (const EError& e) {
    EXPECT_EQ(e.Kind, TErrorKind::Refused);
  }
  // The refusal has to come before the target is created, or an empty file would be left behind.
  EXPECT_FALSE(std::filesystem::exists(Dir / "x.qv"));
}

// Other formats bring their loops along: a WAV's `smpl` loops with their counts, in order (one
// past the data passed over), a FLAC's, Opus' or MP3's loop tags into entry 0.
TEST_F(Document, OtherFormatsLoopsBecomeTheTable) {
  CodecFixture wav = Codec(TCodec::Wav24, 48000, 2, 40000);
  wav.Loops = {{1000, 21000, 0}, {500, 50000, 1}, {700, 800, 3}};
  WriteBytes(Dir / "m.wav", EncodeCodec(wav));
  ASSERT_TRUE(Doc.Open(Dir / "m.wav"));
  EXPECT_EQ(Told.back(), kSongChanged | kTableChanged);
  EXPECT_EQ(Doc.Span(0).Landing, 1000);
  EXPECT_EQ(Doc.Span(0).Jump, 21000) << "the chunk's last frame played, plus one";
  EXPECT_EQ(Doc.Entry(0).LoopCount, -1) << "play count 0 is endless";
  EXPECT_EQ(Doc.Span(1).Landing, 700) << "the loop past the data is passed over";
  EXPECT_EQ(Doc.Span(1).Jump, 800);
  EXPECT_EQ(Doc.Entry(1).LoopCount, 3);
  EXPECT_EQ(Doc.Entry(2).EndTime, 0.0f);

  for (TCodec codec : {TCodec::Flac, TCodec::Opus, TCodec::Mp3}) {
    SCOPED_TRACE(CodecName(codec));
    CodecFixture s = Codec(codec, codec == TCodec::Opus ? 48000 : 44100, 2, 30000);
    s.Comments = {"LOOP_START=1234", "LOOPEND=25000"};
    WriteBytes(Dir / CodecFixtureName(s), EncodeCodec(s));
    ASSERT_TRUE(Doc.Open(Dir / CodecFixtureName(s)));
    EXPECT_EQ(Doc.Span(0).Landing, 1234);
    EXPECT_EQ(Doc.Span(0).Jump, 25000);
    EXPECT_EQ(Doc.Entry(0).LoopCount, -1);
    EXPECT_EQ(Doc.Entry(1).EndTime, 0.0f) << "only the tags' loop";
  }
  // A Quorvane file holds Ogg Vorbis only: nothing is written for another format.
  EXPECT_THROW(Doc.Save(Dir / "out.qv"), EError);
  EXPECT_FALSE(std::filesystem::exists(Dir / "out.qv"));
  // Without loops of its own, a file keeps the table, as a plain Ogg does.
  const TLoopTable before = Doc.Table();
  WriteBytes(Dir / "plain.flac", EncodeCodec(Codec(TCodec::Flac, 44100, 1, 5000)));
  ASSERT_TRUE(Doc.Open(Dir / "plain.flac"));
  EXPECT_TRUE(SameTable(Doc.Table(), before));
}

}  // namespace
