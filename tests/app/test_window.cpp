// The main window on the offline sound backend: start state, the loop editor's change
// notification, file commands, transport, and the refill wiring end to end.
#include "app/ExportDialog.h"
#include "app/LoopFinderDialog.h"
#include "app/RepairHint.h"
#include "app/SeamInspector.h"
#include "app/Unit1.h"
#include "tests/analysis/Music.h"
#include "tests/sound/VexaTestSupport.h"
#include "tests/support/EngineAccess.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/Run.h"

#include "engine/LoopFrames.h"
#include "interop/VorbisComments.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <bit>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace {

using Engine = TOggDataTestAccess;

class Window : public testing::Test {
protected:
  // The factory has to be set before the form is made, because the form starts its sound output
  // while it is being constructed. The hooks follow at once, before show and before any test
  // triggers an action.
  void SetUp() override {
    Driver = std::make_shared<TOfflineDriver>();
    // The lambda takes its own shared pointer instead of this, so the factory stays valid whatever
    // becomes of the fixture object.
    std::shared_ptr<TOfflineDriver> d = Driver;
    SetSoundBackendFactory([d] { return d->CreateBackend(); });
    Form = std::make_unique<TForm1>();
    Form->ShowError = [this](const QString& Message) { Errors.push_back(Message); };
    // Answers are used up from the front, one for each dialog, and an empty list acts as a
    // cancelled dialog. A save dialog's proposed name is noted before that check, so a test can
    // read the proposal even when it lets the dialog be cancelled.
    Form->RunDialog = [this](const TForm1::TFileDialog& Dialog) -> std::optional<QString> {
      if (Dialog.Save) ProposedSave = Dialog.FileName;
      if (Answers.empty()) return std::nullopt;
      QString answer = Answers.front();
      Answers.erase(Answers.begin());
      return answer;
    };
    // Counts the question and returns Unsaved, which starts as Discard. A test that doesn't care
    // about unsaved edits can therefore open file after file without being stopped.
    Form->AskUnsaved = [this] {
      ++Questions;
      return Unsaved;
    };
    Form->show();
  }
  void TearDown() override {
    // The form goes while the offline driver is still the installed backend; only then is the SDL
    // factory put back for later tests. Tests that have already reset the form lose nothing, since
    // resetting an empty pointer does nothing.
    Form.reset();
    SetSoundBackendFactory(CreateSdlBackend);
  }

  void Open(const std::string& Path) {
    Answers = {QString::fromStdString(Path)};
    Form->Open1->trigger();
  }
  QRgb Pixel(int X, int Y) const { return Form->Image2->Picture.pixel(X, Y); }
  TLoopEntry Entry(int I) const { return Form->Document.Entry(I); }
  // What the window says of a file in none of the formats it reads.
  static QString NoFormat(const std::string& Path) {
    return QString::fromStdString("ファイルの読み込みに失敗：「" + Path + "」は WAV・FLAC・Ogg・MP3 のいずれのファイルでもありません");
  }
  // An entry set as another window would (an edit of the user's).
  void Set(int I, const TLoopEntry& E) { Form->Document.EditEntry(I, E); }

  // The fixture keeps a share of the driver so that tests can still call Render on it after the
  // form has been destroyed.
  std::shared_ptr<TOfflineDriver> Driver;
  std::unique_ptr<TForm1> Form;
  std::vector<QString> Errors;
  std::vector<QString> Answers;
  // Keeps the name from the latest save dialog; it is not cleared between dialogs.
  QString ProposedSave;
  int Questions = 0;          // times unsaved edits were asked about
  TForm1::TUnsavedAnswer Unsaved = TForm1::TUnsavedAnswer::Discard;
  TempDir Dir;
};

// A plain TEST without the window fixture: the program runs as a child process, and only its exit
// code and output are looked at.
TEST(Program, HelpAndVersionNeedNoDisplay) {
  // The child inherits this environment: no display, no platform chosen.
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM"), display = qgetenv("DISPLAY");
  qunsetenv("QT_QPA_PLATFORM");
  qunsetenv("DISPLAY");
  const RunResult version = RunProgram("zantrope", {"--version"});
  const RunResult help = RunProgram("zantrope", {"--help"});
  // The environment is put back before the checks, so the tests that follow in this process find
  // their platform and display again whatever the child did.
  qputenv("QT_QPA_PLATFORM", platform);
  if (!display.isEmpty()) qputenv("DISPLAY", display);
  EXPECT_EQ(version.ExitCode, 0) << version.Err;
  // rfind with start position 0 can match only at the very beginning, so this asks whether the
  // output starts with the program's name.
  EXPECT_EQ(version.Out.rfind("Zantrope ", 0), 0u) << version.Out;
  EXPECT_EQ(help.ExitCode, 0) << help.Err;
  EXPECT_NE(help.Out.find("[FILE]"), std::string::npos) << help.Out;
}

TEST_F(Window, StartState) {
  EXPECT_EQ(Form->windowTitle(), "Zantrope");
  EXPECT_EQ(Form->Edit1->text(), "0.0000");
  EXPECT_EQ(Form->Edit2->text(), "0.0000");
  EXPECT_EQ(Form->Edit3->text(), "0");
  EXPECT_EQ(Form->SpinEdit1->value(), 0);
  // Entry 0 is selected at the start, so its band, rows 120 to 127, has the selection colour, and
  // the 120 rows of the other fifteen bands above it are white.
  for (int y = 0; y < 120; ++y) ASSERT_EQ(Pixel(0, y), qRgb(255, 255, 255)) << y;
  for (int y = 120; y < 128; ++y) ASSERT_EQ(Pixel(300, y), qRgb(204, 204, 255)) << y;
  EXPECT_EQ(Form->ScrollBar1->value(), 0);
  EXPECT_EQ(Form->ScrollBar1->minimum(), 0);
  EXPECT_EQ(Form->ScrollBar1->maximum(), 100);
  // The handler is called directly, so the test doesn't depend on when the timer next fires.
  Form->Timer1Timer();
  EXPECT_EQ(Form->ProgressBar1->value(), 0);
  EXPECT_EQ(Form->ProgressBar2->value(), 0);
  EXPECT_EQ(Form->Edit4->text(), "0.00 sec");
  EXPECT_TRUE(Errors.empty());
  // The layout's places and sizes.
  EXPECT_EQ(Form->Image2->geometry(), QRect(24, 72, 600, 129));
  EXPECT_EQ(Form->ScrollBar1->geometry(), QRect(8, 200, 648, 16));
  EXPECT_EQ(Form->Button3->text(), "PLAY");
  EXPECT_EQ(Form->Open1->text(), "Ogg,Quorvaneファイルを開く");
}

TEST_F(Window, EveryKeystrokeStoresTheWholeTextAndJunkIsRefused) {
  std::vector<float> stored;
  // This connection comes after the form's own one, and Qt calls slots in the order they were
  // connected. The entry has therefore already been updated when it is read here.
  QObject::connect(Form->Edit1, &QLineEdit::textChanged,
                   [&] { stored.push_back(Entry(0).BeginTime); });
  Form->Edit1->clear();
  QTest::keyClicks(Form->Edit1, "12.5");
  // Five text changes give five readings: the cleared field, then 1, 12, 12. and 12.5. The text
  // with the bare point still reads as 12, which is why 12 appears twice.
  EXPECT_EQ(stored, (std::vector<float>{0, 1, 12, 12, 12.5f}));

  // The three numbers are the whole entry expected after the text is set, and the rows build on
  // each other. A refused text repeats the numbers of the row above; the 12.5 comes from the keys
  // typed before the table.
  struct Case {
    QLineEdit* edit;
    const char* text;
    float begin, end;
    int32_t count;
  } cases[] = {
      {Form->Edit2, "-2.25", 12.5f, -2.25f, 0},
      {Form->Edit2, "abc", 12.5f, -2.25f, 0},  // refused: the table keeps its value
      {Form->Edit2, "1,5", 12.5f, -2.25f, 0},  // not the user's decimal separator
      {Form->Edit2, "1e40", 12.5f, -2.25f, 0}, // beyond single precision: no finite time
      {Form->Edit3, "-1", 12.5f, -2.25f, -1},
      {Form->Edit3, "2.5", 12.5f, -2.25f, -1},
      {Form->Edit3, "ten", 12.5f, -2.25f, -1},
      {Form->Edit3, "99999999999", 12.5f, -2.25f, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    c.edit->setText(c.text);
    EXPECT_EQ(Entry(0).BeginTime, c.begin);
    EXPECT_EQ(Entry(0).EndTime, c.end);
    EXPECT_EQ(Entry(0).LoopCount, c.count);
    EXPECT_EQ(c.edit->text(), c.text) << "the text stays as typed";
    // A refused text is marked where it is typed, and the status bar says why.
    const bool refused = QString(c.text) != "-2.25" && QString(c.text) != "-1";
    EXPECT_EQ(!c.edit->styleSheet().isEmpty(), refused);
    EXPECT_EQ(Form->statusBar()->currentMessage().contains(c.text), refused);
  }
  EXPECT_TRUE(Errors.empty());
}

TEST_F(Window, NanAndInfinityAreNoTimes) {
  const char* const texts[] = {"nan", "NaN", "+NaN", "-nan", "inf", "-inf", "+INF", "infinity",
                               "Infinity", "-Infinity", " inf "};
  for (QLineEdit* edit : {Form->Edit1, Form->Edit2})
    for (const char* text : texts) {
      SCOPED_TRACE(text);
      // A valid time goes in first, so a refused text has something other than zero to leave in
      // place. It also clears the way for the next text of the list.
      edit->setText("7.5");
      edit->setText(text);
      const TLoopEntry e = Entry(0);
      EXPECT_EQ(edit == Form->Edit1 ? e.BeginTime : e.EndTime, 7.5f) << "refused like any other word";
    }

  // What Save writes: the last finite times typed; nothing non-finite is ever stored.
  const Bytes& ogg = CachedOgg(Fixture(8000, 1, 2.0));
  WriteBytes(Dir / "a.ogg", ogg);
  Open(Dir / "a.ogg");
  Form->Edit1->setText("inf");
  Form->Edit2->setText("NaN");
  Form->Edit3->setText("2");
  Answers = {QString::fromStdString(Dir / "a.qv")};
  Form->Save1->trigger();
  // Both 7.5 values are left from the loop above: opening a plain Ogg keeps the table, and the inf
  // and NaN typed after it are refused. Only the count 2 is new.
  EXPECT_EQ(ReadBytes(Dir / "a.qv"), MakeQuorvane(ogg, {{7.5f, 7.5f, 2}}));
  EXPECT_TRUE(Errors.empty());
}

TEST_F(Window, AForgedLengthOpensWithAWarningAndItsRealLength) {
  // The last granule position claims 5 * 3600 * 44100 frames, which is 18000 seconds, while the
  // audio lasts 2. The scroll bar must follow the audio, and the status bar must name the claimed
  // 18000.0.
  WriteBytes(Dir / "forged.ogg", WithLastGranule(CachedOgg(Fixture(44100, 2, 2.0)), int64_t{5} * 3600 * 44100));
  Open(Dir / "forged.ogg");
  ASSERT_TRUE(Errors.empty()) << Errors.front().toStdString();
  EXPECT_LE(Form->ScrollBar1->maximum(), 3) << "the length is what decodes";
  EXPECT_TRUE(Form->statusBar()->currentMessage().contains("18000.0")) << Form->statusBar()->currentMessage().toStdString();
}

// A header of another format that claims less (a FLAC's sample count) or more (an MP3's Info
// header, the file cut short) than decodes gets the same warning, with the length that plays.
TEST_F(Window, AnyFormatsHeaderThatClaimsOtherThanDecodesIsNoted) {
  const Bytes mp3 = EncodeCodec(Codec(TCodec::Mp3, 44100, 2, 4 * 44100));
  const Bytes flac = EncodeCodec(Codec(TCodec::Flac, 44100, 2, 4 * 44100));
  struct File {
    std::string Name;
    Bytes Data;
    QString Claim;
    QString Holds;  // none: the seconds that decode
  };
  const File files[] = {
      // A claim too short for seconds to tell is given in samples.
      {"fewer.ogg", WithLastGranule(CachedOgg(Fixture(44100, 2, 4.0)), 100), "（100 サンプル）", ""},
      {"cut.mp3", Bytes(mp3.begin(), mp3.begin() + static_cast<std::ptrdiff_t>(mp3.size() / 2)), "（4.0 秒）", ""},
      {"fewer.flac", WithFlacTotal(flac, 1000), "（1000 サンプル）", ""},
      // Both would read 4.0 seconds: both are given in samples.
      {"more.flac", WithFlacTotal(flac, 4 * 44100 + 1000), "（177400 サンプル）", "再生できるのは 176400 サンプルです"},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.Name);
    WriteBytes(Dir / f.Name, f.Data);
    Open(Dir / f.Name);
    ASSERT_TRUE(Errors.empty()) << Errors.front().toStdString();
    const TSongInfo& info = Form->Document.Song()->Info;
    const QString shown = Form->statusBar()->currentMessage();
    EXPECT_TRUE(shown.contains("ファイルの長さの記録" + f.Claim + "は中身と合いません")) << shown.toStdString();
    const QString holds =
        f.Holds.isEmpty() ? QString::asprintf("再生できるのは %.1f 秒", static_cast<double>(info.Frames) / info.Rate) : f.Holds;
    EXPECT_TRUE(shown.contains(holds)) << shown.toStdString();
  }
}

TEST_F(Window, AStreamCutOffOpensWithAWarningOfWhatPlays) {
  const Bytes& whole = CachedOgg(Fixture(44100, 2, 5.0));
  WriteBytes(Dir / "cut.ogg", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
  Open(Dir / "cut.ogg");
  ASSERT_TRUE(Errors.empty()) << Errors.front().toStdString();
  const QString shown = Form->statusBar()->currentMessage();
  EXPECT_TRUE(shown.contains("ファイルは途中で切れています")) << shown.toStdString();
  const TSongInfo& info = Form->Document.Song()->Info;
  ASSERT_GT(info.EndsAtByte, 0);
  EXPECT_TRUE(shown.contains(QString::number(info.EndsAtByte))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QString::asprintf("最初の %.1f 秒", static_cast<double>(info.Frames) / info.Rate)))
      << shown.toStdString();

  WriteBytes(Dir / "whole.ogg", whole);
  Open(Dir / "whole.ogg");
  EXPECT_FALSE(Form->statusBar()->currentMessage().contains("切れて")) << "a whole stream is not cut";

  // A FLAC whose header claims its whole length: the length that decodes, and the warning before
  // the format's note, where a window of its own size still shows it.
  const Bytes flac = EncodeCodec(Codec(TCodec::Flac, 44100, 2, 4 * 44100));
  WriteBytes(Dir / "cut.flac", Bytes(flac.begin(), flac.begin() + static_cast<std::ptrdiff_t>(flac.size() / 2)));
  Open(Dir / "cut.flac");
  ASSERT_TRUE(Errors.empty()) << Errors.front().toStdString();
  EXPECT_LT(Form->Document.Song()->Info.Frames, 3 * 44100);
  EXPECT_TRUE(Form->statusBar()->currentMessage().startsWith("ファイルの長さの記録（4.0 秒）は中身と合いません"))
      << Form->statusBar()->currentMessage().toStdString();
}

TEST_F(Window, WindowShortcutsWorkInsideTheFields) {
  WriteBytes(Dir / "a.ogg", CachedOgg(Fixture(8000, 1, 2.0)));
  Open(Dir / "a.ogg");
  int exports = 0;
  Form->RunExportDialog = [&](TExportDialog& d) {
    ++exports;
    EXPECT_EQ(d.font().family(), Form->font().family()) << "the window's font, not the default";
  };
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  Form->Edit1->setFocus();
  QTest::keyClicks(Form->Edit1, "3");
  QTest::keyClick(Form->Edit1, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(exports, 1) << "Ctrl+E opens the export dialog from a time field";
  QTest::keyClick(Form->Edit3, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Entry(0).BeginTime, 0.0f) << "Ctrl+Z takes back the typed time, as the menu does";
  EXPECT_EQ(Form->Edit1->text(), "0.0000");
}

TEST_F(Window, FramesAreShownAndTypedAtTheStreamsRate) {
  EXPECT_FALSE(Form->BeginFrameEdit->isEnabled()) << "no stream, no frames";
  WriteBytes(Dir / "a.ogg", CachedOgg(Fixture(8000, 1, 3.0)));
  Open(Dir / "a.ogg");
  Form->SpinEdit1->setValue(4);
  EXPECT_EQ(Form->BeginFrameEdit->text(), "0");
  // Selecting everything first makes the typed digits replace the shown 0 instead of joining it.
  Form->BeginFrameEdit->selectAll();
  QTest::keyClicks(Form->BeginFrameEdit, "12345");
  Form->EndFrameEdit->selectAll();
  QTest::keyClicks(Form->EndFrameEdit, "20001");
  EXPECT_EQ(Form->Document.Span(4).Landing, 12345);
  EXPECT_EQ(Form->Document.Span(4).Jump, 20001);
  // 12345 / 8000 is 1.543125, shown with four decimals. The shown 1.5431 would give frame 12344.8,
  // so the frame field has to come from the stored entry and not from the text beside it.
  EXPECT_EQ(Form->Edit1->text(), "1.5431") << "the time field follows";
  EXPECT_EQ(Form->BeginFrameEdit->text(), "12345");
  Form->EndFrameEdit->selectAll();
  QTest::keyClicks(Form->EndFrameEdit, "x");
  EXPECT_EQ(Form->Document.Span(4).Jump, 20001) << "junk is refused";
  EXPECT_FALSE(Form->EndFrameEdit->styleSheet().isEmpty());
  // Going to another entry and back refreshes the fields from the document, which replaces the
  // refused x and takes its mark away.
  Form->SpinEdit1->setValue(0);
  Form->SpinEdit1->setValue(4);
  EXPECT_EQ(Form->EndFrameEdit->text(), "20001") << "browsing shows the entry's frames again";
  EXPECT_TRUE(Form->EndFrameEdit->styleSheet().isEmpty());
  Form->Edit2->setText("2.5");
  EXPECT_EQ(Form->EndFrameEdit->text(), "20000") << "a typed time shows its frame";
}

TEST_F(Window, BrowsingEntriesKeepsTheirExactValues) {
  // Frame-exact points (a finder's, the inspector's) survive selecting, browsing and coming back:
  // the fields show four decimals but never write them back.
  const TLoopEntry exact{LoopBeginTimeFor(534528, 44100), LoopEndTimeFor(1879578, 44100), -1};
  Set(3, {1.23456f, 2.0f, 4});
  // 534528 / 44100 is about 12.12082, shown as 12.1208. Those four decimals stand for about frame
  // 534527.3, so a field that wrote its text back while browsing would move the point, and the
  // checks below would see it.
  Set(5, exact);
  Form->SpinEdit1->setValue(3);
  EXPECT_EQ(Form->Edit1->text(), "1.2346");
  EXPECT_EQ(Entry(3).BeginTime, 1.23456f);
  EXPECT_EQ(Entry(3).LoopCount, 4);
  for (int y = 96; y < 104; ++y) ASSERT_EQ(Pixel(0, y), qRgb(204, 204, 255)) << "band 3 selected";
  // Entry 5 is left and selected again several times, with entry 3 in between, so a small loss on
  // each visit would add up and show.
  for (int i : {5, 1, 5, 3, 5}) Form->SpinEdit1->setValue(i);
  EXPECT_EQ(SpanOf(Entry(5), 44100).Landing, 534528);
  EXPECT_EQ(SpanOf(Entry(5), 44100).Jump, 1879578);
  EXPECT_EQ(Entry(3).BeginTime, 1.23456f);
  // The player plays what the document holds.
  for (int i = 0; i < kLoopEntryCount; ++i)
    EXPECT_EQ(std::memcmp(&Form->Document.Table()[i], &Form->OggData->LoopData[i], sizeof(TLoopEntry)), 0) << i;
}

TEST_F(Window, SpinBoxStaysWithinTheTable) {
  int changes = 0;
  // textChanged fires only when the text really differs, so the counter sees a refresh only if it
  // brings other values. Entry 14 is given its own numbers for that reason.
  QObject::connect(Form->Edit1, &QLineEdit::textChanged, [&] { ++changes; });
  Set(14, {1, 2, 3});
  // Selecting 14 then 15 refreshes the fields (entry 14's differ from entry 15's zeros); stepping
  // on past 15 must not refresh them again.
  Form->SpinEdit1->setValue(14);
  Form->SpinEdit1->setValue(15);
  Set(15, {5, 6, 7});
  EXPECT_EQ(Form->Edit1->text(), "5.0000") << "another window's edit shows";
  // The count starts again here because the steps above were meant to change the fields. From this
  // point a change would mean that a handler ran although the box could not move.
  changes = 0;
  Form->SpinEdit1->stepUp();
  Form->SpinEdit1->setValue(20);
  EXPECT_EQ(Form->SpinEdit1->value(), 15);
  EXPECT_EQ(changes, 0) << "stepping past 15 runs no handler";
  Form->SpinEdit1->setValue(0);
  Set(0, {5, 6, 7});
  changes = 0;
  Form->SpinEdit1->stepDown();
  EXPECT_EQ(changes, 0);
  // Both end entries go back to zeros, so the typing below starts from blank fields and a 7.5000
  // in the first one can come only from entry 15.
  Set(0, {0, 0, 0});
  Set(15, {0, 0, 0});

  Form->SpinEdit1->selectAll();
  QTest::keyClicks(Form->SpinEdit1, "x");
  EXPECT_EQ(Form->SpinEdit1->text(), "0") << "letters are refused";
  // 20 selects entry 15 while it stands there, and becomes 15 when the box loses the focus.
  Set(15, {7.5f, 8.0f, 3});
  Form->SpinEdit1->selectAll();
  // The digits arrive one by one, so the box passes through 2 before it reaches 20. Only the state
  // after the last digit is checked.
  QTest::keyClicks(Form->SpinEdit1, "20");
  EXPECT_EQ(Form->SpinEdit1->text(), "20");
  EXPECT_EQ(Form->Edit1->text(), "7.5000");
  QTest::keyClick(Form->SpinEdit1, Qt::Key_Return);
  EXPECT_EQ(Form->SpinEdit1->text(), "15");
  EXPECT_EQ(Form->Edit3->text(), "3");
}

TEST_F(Window, OpenQuorvaneFillsTheWindow) {
  const std::string path = Dir / "song.qv";
  WriteBytes(path, MakeQuorvane(CachedOgg(Fixture(8000, 1, 90.5)), {{1.5f, 3.25f, -1}, {0, 60, 2}}));
  Open(path);
  ASSERT_TRUE(Errors.empty()) << Errors.front().toStdString();
  EXPECT_EQ(Form->windowTitle(), QString::fromStdString("QuorvaneEditor : " + path));
  // The bar counts whole seconds, and halves go to the even neighbour: 90.5 becomes 90, while the
  // 91.5 of the second file becomes 92. Rounding halves up would give 91 for the first.
  EXPECT_EQ(Form->ScrollBar1->maximum(), 90) << "90.5 rounds to even";
  EXPECT_EQ(Form->Edit1->text(), "1.5000");
  EXPECT_EQ(Form->Edit2->text(), "3.2500");
  EXPECT_EQ(Form->Edit3->text(), "-1");
  // The map is 600 pixels wide for the whole length, so 1.5 s lies at 600 * 1.5 / 90.5, about 10,
  // and 3.25 s at about 21.5. Row 124 is in the middle of entry 0's band.
  EXPECT_EQ(Pixel(20, 124), qRgb(0, 0, 255)) << "entry 0's bar from x = 10 to 21";
  // Row 116 belongs to entry 1's band, rows 112 to 119. Its loop from 0 to 60 s reaches to about x
  // = 398, so 200 is well inside.
  EXPECT_EQ(Pixel(200, 116), qRgb(0, 0, 255)) << "entry 1's bar";
  // Open has used up the only answer, so this save dialog is cancelled and nothing is written.
  // Only the proposed name is of interest.
  Form->Save1->trigger();
  EXPECT_EQ(ProposedSave, QString::fromStdString(path)) << "a .qv proposes itself";

  WriteBytes(Dir / "other.ogg", CachedOgg(Fixture(8000, 1, 91.5)));
  Open(Dir / "other.ogg");
  EXPECT_EQ(Form->ScrollBar1->maximum(), 92);
  EXPECT_EQ(Form->Edit1->text(), "1.5000") << "a plain Ogg keeps the table";
  Answers = {QString::fromStdString(Dir / "saved.qv")};
  Form->Save1->trigger();
  EXPECT_EQ(ProposedSave, QString::fromStdString(Dir / "other.qv"));
  const Bytes saved = ReadBytes(Dir / "saved.qv");
  // The saved file joins the audio of the second file with the table that came from the first.
  EXPECT_EQ(saved, MakeQuorvane(CachedOgg(Fixture(8000, 1, 91.5)), {{1.5f, 3.25f, -1}, {0, 60, 2}}));
}

TEST_F(Window, FailedOpensKeepTheWindowsState) {
  WriteBytes(Dir / "bad.ogg", Bytes(500, 3));
  Open(Dir / "bad.ogg");
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], NoFormat(Dir / "bad.ogg"));
  Open(Dir / "typed-but-missing.ogg");
  ASSERT_EQ(Errors.size(), 2u) << "a mistyped name is said";
  EXPECT_EQ(Errors[1], QString::fromStdString("ファイル「" + (Dir / "typed-but-missing.ogg") + "」が見つかりません"));
  EXPECT_EQ(Form->windowTitle(), "Zantrope");
  EXPECT_EQ(Form->ScrollBar1->maximum(), 100);
  Answers = {QString::fromStdString(Dir / "nothing.qv")};
  Form->Save1->trigger();
  EXPECT_EQ(Dir.List(), std::vector<std::string>{"bad.ogg"}) << "nothing loaded: nothing saved";
}

// Every format opens as Ogg Vorbis does, its own loops in the table to the frame; the caption and
// the status bar name the format, and Save says what it does with it.
TEST_F(Window, EveryFormatOpensWithItsOwnLoopsExactly) {
  struct Case {
    CodecFixture Spec;
    const char* Format;
    TLoopSpan Span;
    int32_t Count;
    const char* Save;
  };
  const auto with = [](CodecFixture S, std::vector<std::string> Comments, std::vector<TSmplLoop> Loops = {}) {
    S.Comments = std::move(Comments);
    S.Loops = std::move(Loops);
    return S;
  };
  const Case cases[] = {
      {with(Codec(TCodec::Flac, 44100, 2, 44100), {"LOOPSTART=1234", "LOOPLENGTH=20001"}), "FLAC", {1234, 21235}, -1,
       "FLAC形式で保存（ループをファイルに書き込む）"},
      {with(Codec(TCodec::Wav24, 22050, 1, 30000), {}, {{777, 20000, 3}}), "WAV", {777, 20000}, 3,
       "WAV形式で保存（ループをファイルに書き込む）"},
      // Opus loop tags count 48 kHz samples after the pre-skip.
      {with(Codec(TCodec::Opus, 48000, 2, 48000), {"LOOPSTART=4801", "LOOPLENGTH=30000"}), "Ogg Opus", {4801, 34801}, -1,
       "Ogg Opus形式で保存（ループをファイルに書き込む）"},
      {with(Codec(TCodec::Mp3, 44100, 2, 44100), {"LOOPSTART=1000", "LOOPLENGTH=30000"}), "MP3", {1000, 31000}, -1,
       "保存できません（MP3 は読み込み専用）"},
  };
  for (const Case& c : cases) {
    const std::string path = Dir / CodecFixtureName(c.Spec);
    WriteBytes(path, EncodeCodec(c.Spec));
    Errors.clear();
    Open(path);
    ASSERT_TRUE(Errors.empty()) << c.Format << ": " << Errors[0].toStdString();
    EXPECT_EQ(Form->Document.Span(0), c.Span) << c.Format;
    EXPECT_EQ(Entry(0).LoopCount, c.Count) << c.Format;
    EXPECT_EQ(Form->BeginFrameEdit->text().toLongLong(), c.Span.Landing) << c.Format;
    EXPECT_EQ(Form->EndFrameEdit->text().toLongLong(), c.Span.Jump) << c.Format;
    EXPECT_EQ(Form->windowTitle().toStdString(), "QuorvaneEditor : " + path + " [" + c.Format + "]");
    EXPECT_TRUE(Form->statusBar()->currentMessage().startsWith(QString::fromUtf8(c.Format)))
        << Form->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(Form->Save1->text().toStdString(), c.Save);
    EXPECT_GT(Form->ScrollBar1->maximum(), 0) << c.Format;
  }
  // Back on an Ogg Vorbis song, Save is the Quorvane save again.
  WriteBytes(Dir / "a.ogg", CachedOgg(Fixture(8000, 1, 2.0)));
  Open(Dir / "a.ogg");
  EXPECT_EQ(Form->Save1->text(), "Quorvane形式で保存");
  EXPECT_EQ(Form->windowTitle().toStdString(), "QuorvaneEditor : " + (Dir / "a.ogg"));
}

// A file whose bytes name another format than Ogg Vorbis, but which that codec refuses, is told by
// its format; nothing is loaded.
TEST_F(Window, AFileItsCodecRefusesIsToldByItsFormat) {
  const auto bytes = [](std::string_view Text) { return Bytes(Text.begin(), Text.end()); };
  const std::pair<std::string, Bytes> cases[] = {
      {"WAV", bytes(std::string_view("RIFF\x10\0\0\0WAVEjunkjunk", 20))},
      {"FLAC", bytes(std::string_view("fLaC\0\0\0\x22junk", 12))},
      {"MP3", bytes(std::string_view("ID3\x03\0\0\0\0\0\0junkjunkjunkjunkjunk", 30))},
  };
  for (const auto& [format, data] : cases) {
    const std::string path = Dir / ("bad." + format);
    WriteBytes(path, data);
    Errors.clear();
    Open(path);
    ASSERT_EQ(Errors.size(), 1u) << format;
    EXPECT_EQ(Errors[0].toStdString(), "ファイルの読み込みに失敗：「" + path + "」は " + format + " のファイルとして読めません");
    EXPECT_FALSE(Form->Document.Loaded());
    EXPECT_EQ(Form->windowTitle(), "Zantrope");
  }
}

// The bytes after a FLAC file's metadata blocks: its audio frames.
Bytes FlacAudio(const Bytes& Flac) {
  size_t at = 4;
  for (bool last = false; !last && at + 4 <= Flac.size();) {
    last = Flac[at] & 0x80;
    at += 4 + (size_t(Flac[at + 1]) << 16 | size_t(Flac[at + 2]) << 8 | Flac[at + 3]);
  }
  return Bytes(Flac.begin() + long(std::min(at, Flac.size())), Flac.end());
}

// A file whose audio breaks is told by its format, in the window's words: a FLAC whose frames are
// garbled past its metadata decodes nothing.
TEST_F(Window, DamagedAudioIsToldByItsFormat) {
  Bytes flac = EncodeCodec(Codec(TCodec::Flac, 44100, 2, 44100));
  const size_t audio = flac.size() - FlacAudio(flac).size();
  std::fill(flac.begin() + long(audio), flac.end(), uint8_t{0x55});
  const std::string path = Dir / "damaged.flac";
  WriteBytes(path, flac);
  Open(path);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0].toStdString(), "FLAC ファイル「" + path + "」の音声がフレーム 0 で壊れています：そこから先は再生できません");
  EXPECT_FALSE(Form->Document.Loaded());
}

// Save of a FLAC writes the edited table back into the file itself as loop tags (every target's),
// asking before it replaces it; the audio frames keep their bytes, and reopened it shows the same frames.
TEST_F(Window, AFlacSavesItsLoopsIntoItselfAndReopensExactly) {
  CodecFixture spec = Codec(TCodec::Flac, 44100, 2, 44100);
  spec.Comments = {"TITLE=theme", "LOOPSTART=1234", "LOOPLENGTH=20001"};
  const std::string path = Dir / "song.flac";
  const Bytes original = EncodeCodec(spec);
  WriteBytes(path, original);
  Open(path);
  ASSERT_TRUE(Errors.empty());
  Set(0, {LoopBeginTimeFor(5000, 44100), LoopEndTimeFor(30001, 44100), -1});
  EXPECT_EQ(Form->windowTitle().toStdString(), "QuorvaneEditor : " + path + " [FLAC] *");

  std::vector<QString> asked;
  Form->AskReplace = [&](const QString& Path) {
    asked.push_back(Path);
    return asked.size() > 1;  // no, then yes
  };
  Answers = {QString::fromStdString(path)};
  Form->Save1->trigger();
  EXPECT_EQ(ProposedSave.toStdString(), path) << "the file itself";
  EXPECT_EQ(ReadBytes(path), original) << "replacing it was refused";
  EXPECT_TRUE(Form->Document.Modified());
  Answers = {QString::fromStdString(path)};
  Form->Save1->trigger();
  ASSERT_TRUE(Errors.empty()) << Errors[0].toStdString();
  EXPECT_EQ(asked, (std::vector<QString>{QString::fromStdString(path), QString::fromStdString(path)}));
  EXPECT_EQ(Form->windowTitle().toStdString(), "QuorvaneEditor : " + path + " [FLAC]");
  EXPECT_FALSE(Form->Document.Modified());

  const Bytes saved = ReadBytes(path);
  EXPECT_NE(saved, original);
  EXPECT_EQ(FlacAudio(saved), FlacAudio(original));
  EXPECT_EQ(Dir.List(), std::vector<std::string>{"song.flac"}) << "no temporary file left";
  Open(path);
  EXPECT_EQ(Questions, 0) << "nothing unsaved after the save";
  EXPECT_EQ(Form->Document.Span(0), (TLoopSpan{5000, 30001}));
  const std::vector<std::string>& comments = Form->Document.Song()->Info.Comments;
  for (const char* tag : {"TITLE=theme", "LOOPSTART=5000", "LOOPLENGTH=25001", "LOOP_START=5000"})
    EXPECT_NE(std::find(comments.begin(), comments.end(), tag), comments.end()) << tag;
}

// The bytes of a WAV file's `data` chunk.
Bytes WavData(const Bytes& Wav) {
  for (size_t at = 12; at + 8 <= Wav.size();) {
    const size_t size = Wav[at + 4] | Wav[at + 5] << 8 | Wav[at + 6] << 16 | size_t(Wav[at + 7]) << 24;
    if (std::equal(Wav.begin() + long(at), Wav.begin() + long(at) + 4, "data"))
      return Bytes(Wav.begin() + long(at), Wav.begin() + long(std::min(Wav.size(), at + 8 + size)));
    at += 8 + size + (size & 1);
  }
  return {};
}

// Save of a WAV writes a `smpl` loop for every entry that can jump, in table order (endless: play
// count 0); the samples keep their bytes, the input is untouched, and the loops read back exactly.
TEST_F(Window, AWavSavesEveryEntryThatJumpsAsSmplLoopsInOrder) {
  CodecFixture spec = Codec(TCodec::Wav16, 22050, 1, 30000);
  spec.Loops = {{100, 5000, 0}, {6000, 9000, 2}};
  const Bytes original = EncodeCodec(spec);
  WriteBytes(Dir / "in.wav", original);
  Open(Dir / "in.wav");
  ASSERT_TRUE(Errors.empty());
  EXPECT_EQ(Form->Document.Span(1), (TLoopSpan{6000, 9000}));
  EXPECT_EQ(Entry(1).LoopCount, 2);
  TLoopEntry endless = Entry(1);
  endless.LoopCount = -1;
  Set(1, endless);
  Set(2, {LoopBeginTimeFor(10000, 22050), LoopEndTimeFor(20000, 22050), 4});
  Set(3, {LoopBeginTimeFor(1000, 22050), LoopEndTimeFor(2000, 22050), 0});  // never jumps: not written
  Answers = {QString::fromStdString(Dir / "out.wav")};
  Form->Save1->trigger();
  ASSERT_TRUE(Errors.empty()) << Errors[0].toStdString();
  EXPECT_FALSE(Form->Document.Modified());
  EXPECT_EQ(ReadBytes(Dir / "in.wav"), original);
  EXPECT_EQ(WavData(ReadBytes(Dir / "out.wav")), WavData(original));
  ASSERT_FALSE(WavData(original).empty());

  Open(Dir / "out.wav");
  const std::vector<TSampleLoop>& loops = Form->Document.Song()->Info.SampleLoops;
  const std::vector<std::array<int64_t, 3>> expected = {{100, 5000, 0}, {6000, 9000, 0}, {10000, 20000, 4}};
  ASSERT_EQ(loops.size(), expected.size());
  for (size_t i = 0; i < loops.size(); ++i)
    EXPECT_EQ((std::array<int64_t, 3>{loops[i].Start, loops[i].End, loops[i].Count}), expected[i]) << i;
  EXPECT_EQ(Form->Document.Span(2), (TLoopSpan{10000, 20000}));
  EXPECT_EQ(Entry(2).LoopCount, 4);
}

// What Save cannot write is refused with the reason before anything is written: an MP3 (read
// only), a Quorvane or another format's name for a song that is no Ogg Vorbis, a target that
// cannot be written. The edits stay unsaved, the files as they were; a failed save keeps the
// window open.
TEST_F(Window, SavesThatCannotBeWrittenAreRefusedAndLoseNothing) {
  CodecFixture mp3 = Codec(TCodec::Mp3, 44100, 2, 44100);
  mp3.Comments = {"LOOPSTART=1000", "LOOPLENGTH=30000"};
  WriteBytes(Dir / "a.mp3", EncodeCodec(mp3));
  CodecFixture flac = Codec(TCodec::Flac, 44100, 2, 44100);
  flac.Comments = {"LOOPSTART=1234", "LOOPLENGTH=20001"};
  const Bytes flacBytes = EncodeCodec(flac);
  WriteBytes(Dir / "b.flac", flacBytes);
  const std::vector<std::string> files = Dir.List();
  Form->AskReplace = [](const QString&) { return true; };

  Open(Dir / "a.mp3");
  Set(0, {LoopBeginTimeFor(2000, 44100), LoopEndTimeFor(30000, 44100), -1});
  Answers = {QString::fromStdString(Dir / "x.mp3")};
  Form->Save1->trigger();
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_TRUE(Errors[0].contains("MP3") && Errors[0].contains("読み込み専用")) << Errors[0].toStdString();
  EXPECT_EQ(Answers.size(), 1u) << "no Save dialog";
  // Asked to save first, the refusal keeps the edits and the window.
  Unsaved = TForm1::TUnsavedAnswer::Save;
  EXPECT_FALSE(Form->close());
  EXPECT_TRUE(Form->Document.Modified());

  Unsaved = TForm1::TUnsavedAnswer::Discard;
  Open(Dir / "b.flac");
  Set(0, {LoopBeginTimeFor(2000, 44100), LoopEndTimeFor(30000, 44100), -1});
  struct Case {
    std::string Target;
    const char* Says;
  };
  const Case cases[] = {
      {Dir / "b.qv", "Quorvane ファイルに入るのは Ogg Vorbis だけです"},
      {Dir / "b.wav", "拡張子が別の形式"},
      {Dir / "missing/b.flac", "書き込めません"},
  };
  for (const Case& c : cases) {
    Errors.clear();
    Answers = {QString::fromStdString(c.Target)};
    Form->Save1->trigger();
    ASSERT_EQ(Errors.size(), 1u) << c.Target;
    EXPECT_TRUE(Errors[0].contains(QString::fromUtf8(c.Says))) << Errors[0].toStdString();
    EXPECT_TRUE(Form->Document.Modified()) << c.Target;
  }
  // A save that fails on the way out keeps the window open.
  Errors.clear();
  Unsaved = TForm1::TUnsavedAnswer::Save;
  Answers = {QString::fromStdString(Dir / "missing/b.flac")};
  EXPECT_FALSE(Form->close());
  EXPECT_EQ(Errors.size(), 1u);

  // A file the user may not write (as root: as an ordinary user).
  GiveToOrdinaryUser(Dir.Path());
  std::filesystem::permissions(Dir / "b.flac", std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
  const std::string said = RunAsOrdinaryUser([&] {
    Errors.clear();
    Answers = {QString::fromStdString(Dir / "b.flac")};
    Form->Save1->trigger();
    return Errors.size() == 1 ? Errors[0].toStdString() : std::to_string(Errors.size()) + " errors";
  });
  EXPECT_NE(said.find("書き込めません"), std::string::npos) << said;
  EXPECT_EQ(ReadBytes(Dir / "b.flac"), flacBytes);
  EXPECT_EQ(Dir.List(), files);
  EXPECT_TRUE(Form->Document.Modified());
  Unsaved = TForm1::TUnsavedAnswer::Discard;
}
TEST_F(Window, AFileNamedOnTheCommandLineOpensAsOpenDoes) {
  WriteBytes(Dir / "song.qv", MakeQuorvane(CachedOgg(Fixture(8000, 1, 12.0)), {{1.5f, 3.25f, -1}}));
  WriteBytes(Dir / "bad.ogg", Bytes(500, 3));
  std::filesystem::create_directory(Dir / "folder");
  // A relative name is taken from the folder the program starts in and shown in full.
  const std::filesystem::path start = std::filesystem::current_path();
  std::filesystem::current_path(Dir.Path());
  Form->OpenFromCommandLine("song.qv");
  std::filesystem::current_path(start);
  ASSERT_TRUE(Errors.empty()) << Errors.front().toStdString();
  EXPECT_EQ(Form->windowTitle(), QString::fromStdString("QuorvaneEditor : " + (Dir / "song.qv")));
  EXPECT_EQ(Form->Edit2->text(), "3.2500");
  EXPECT_EQ(Form->ScrollBar1->maximum(), 12);
  Form->Save1->trigger();
  EXPECT_EQ(ProposedSave, QString::fromStdString(Dir / "song.qv"));
  // The first Open dialog starts beside it.
  QString startsIn;
  Form->RunDialog = [&](const TForm1::TFileDialog& Dialog) -> std::optional<QString> {
    startsIn = Dialog.Directory;
    return std::nullopt;
  };
  Form->Open1->trigger();
  EXPECT_EQ(startsIn, QString::fromStdString(Dir.Path()));

  // Names that load nothing get Open's messages, in the window's words, naming the file.
  const struct {
    std::string Name;
    QString Message;
  } refused[] = {
      {"missing.qv", QString::fromStdString("ファイル「" + (Dir / "missing.qv") + "」が見つかりません")},
      {"folder", QString::fromStdString("ファイル「" + (Dir / "folder") + "」を読めません：フォルダです")},
      {"bad.ogg", NoFormat(Dir / "bad.ogg")},
      {"fifo", QString::fromStdString("ファイル「" + (Dir / "fifo") + "」を読めません：FIFO で、ファイルではありません")},
      {"huge.ogg", QString::fromStdString("ファイル「" + (Dir / "huge.ogg") + "」は大きすぎます：曲として読めるのは 1073741824 バイトまでです")},
  };
  // A FIFO with no writer, and a file larger than any song (sparse: it takes no room).
  ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
  WriteBytes(Dir / "huge.ogg", Bytes(8, 0));
  std::filesystem::resize_file(Dir / "huge.ogg", (uintmax_t{1} << 30) + 1);
  for (const auto& c : refused) {
    Errors.clear();
    Form->OpenFromCommandLine(QString::fromStdString(Dir / c.Name));
    EXPECT_EQ(Errors, std::vector<QString>{c.Message}) << c.Name;
  }
  EXPECT_EQ(Form->windowTitle(), "Zantrope") << "the refused data closed the stream, as Open's does";
}

TEST_F(Window, AFailedLoadShowsNothingLoaded) {
  const QImage startMap = Form->Image2->Picture.copy();
  int dialogs = 0;
  const auto runDialog = Form->RunDialog;
  Form->RunDialog = [&](const TForm1::TFileDialog& Dialog) {
    ++dialogs;
    return runDialog(Dialog);
  };
  WriteBytes(Dir / "good.ogg", CachedOgg(Fixture(8000, 1, 30.0)));
  WriteBytes(Dir / "bad.ogg", Bytes(500, 3));
  Open(Dir / "good.ogg");
  Form->ScrollBar1->setValue(7);
  Open(Dir / "typed-but-missing.ogg");
  EXPECT_EQ(Form->windowTitle(), QString::fromStdString("QuorvaneEditor : " + (Dir / "good.ogg")))
      << "nothing loaded from a missing name: the window stays as it was";
  ASSERT_NE(Form->Image2->Picture, startMap) << "the loaded file's grid lines";
  ASSERT_EQ(Errors.size(), 1u);
  Errors.clear();

  Open(Dir / "bad.ogg");
  ASSERT_EQ(Errors, std::vector<QString>{NoFormat(Dir / "bad.ogg")});
  EXPECT_EQ(Form->windowTitle(), "Zantrope");
  EXPECT_EQ(Form->ScrollBar1->maximum(), 100);
  EXPECT_EQ(Form->ScrollBar1->value(), 0);
  EXPECT_EQ(Form->Image2->Picture, startMap) << "no grid lines any more";

  // Save says there is nothing to save, without asking for a name or writing anything.
  dialogs = 0;
  Answers = {QString::fromStdString(Dir / "out.qv")};
  Form->Save1->trigger();
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(Errors.size(), 2u);
  EXPECT_EQ(Errors.back(), "保存するデータがありません");
  EXPECT_EQ(Dir.List(), (std::vector<std::string>{"bad.ogg", "good.ogg"}));
}

TEST_F(Window, BarSeeksToWholeSecondsButTheTimerNever) {
  WriteBytes(Dir / "a.ogg", CachedOgg(Fixture(44100, 1, 30.0)));
  Open(Dir / "a.ogg");
  SeekRecorder seeks;
  Form->ScrollBar1->setValue(7);
  EXPECT_EQ(SeekRecorder::Calls, std::vector<double>{7.0});
  SeekRecorder::Calls.clear();
  Form->OggData->Seek(12.0f);
  // The direct seek above may have been recorded as well. Emptying the list again leaves only what
  // the timer handler itself causes.
  SeekRecorder::Calls.clear();
  // The handler moves the bar to follow the playing position. If that move counted as one by the
  // user, the music would be sought to a whole second on each tick.
  Form->Timer1Timer();
  EXPECT_EQ(Form->ScrollBar1->value(), 12);
  EXPECT_TRUE(SeekRecorder::Calls.empty());

  // A shorter file opened while the bar stands further right is sought to the new maximum.
  WriteBytes(Dir / "b.ogg", CachedOgg(Fixture(44100, 1, 5.4)));
  Open(Dir / "b.ogg");
  // The length 5.4 rounds to a maximum of 5, so the bar at 12 is pushed down to 5, and the engine
  // is expected to follow it there.
  EXPECT_EQ(Form->ScrollBar1->value(), 5);
  EXPECT_NEAR(Form->OggData->GetPosition(), 5.0f, 0.001f);
}

TEST_F(Window, SaysWhatAFilesLoopTagsHoldAndTakesThemIntoTheSelectedEntry) {
  const std::string path = Dir / "tagged.ogg";
  WriteBytes(path, CachedOgg(Fixture(48000, 2, 20.0, {"TITLE=Theme", "LOOPSTART=96001", "LOOPLENGTH=480000"})));
  Open(path);
  ASSERT_TRUE(Errors.empty());
  EXPECT_TRUE(Form->statusBar()->currentMessage().startsWith("ループタグあり：96001 ～ 576001 サンプル"))
      << Form->statusBar()->currentMessage().toStdString();
  ASSERT_TRUE(Form->TagsToEntry1->isEnabled());
  EXPECT_EQ(Form->Edit3->text(), "0") << "opening takes nothing into the table";

  Form->SpinEdit1->setValue(2);
  Form->Edit3->setText("3");
  Form->TagsToEntry1->trigger();
  EXPECT_EQ(LoopLandingFrame(Entry(2).BeginTime, 48000), 96001) << "exact, not the four decimals shown";
  EXPECT_EQ(LoopJumpFrame(Entry(2).EndTime, 48000), 576001);
  EXPECT_EQ(Entry(2).LoopCount, 3) << "a count the user chose stays";
  EXPECT_EQ(Form->Edit1->text(), "2.0000");
  EXPECT_EQ(Form->Edit2->text(), "12.0000");
  Form->SpinEdit1->setValue(4);
  Form->TagsToEntry1->trigger();
  EXPECT_EQ(Entry(4).LoopCount, -1) << "count 0 would never jump";

  // No tags, or tags that make no loop: nothing is offered. The edits above were discarded, so
  // nothing jumps, and the finder is offered.
  for (const auto& [comments, says] : std::vector<std::pair<std::vector<std::string>, QString>>{
           {{"TITLE=plain"}, "まだループがありません — Ctrl+F で探せます"}, {{"LOOPSTART=abc", "LOOPLENGTH=10"}, "ループタグはループになりません：LOOPSTART=abc：サンプル数でも時間 [h:]mm:ss[.fff] でもありません"}}) {
    WriteBytes(Dir / "other.ogg", EncodeOgg(Fixture(44100, 2, 2.0, comments)));
    Open(Dir / "other.ogg");
    EXPECT_FALSE(Form->TagsToEntry1->isEnabled());
    const QString message = Form->statusBar()->currentMessage();
    EXPECT_TRUE(says.isEmpty() ? message.isEmpty() : message.startsWith(says)) << message.toStdString();
  }
  WriteBytes(Dir / "bad.ogg", Bytes(500, 3));
  Open(Dir / "bad.ogg");
  EXPECT_FALSE(Form->TagsToEntry1->isEnabled());
  EXPECT_TRUE(Form->statusBar()->currentMessage().isEmpty());
}

// Music whose exact loop lands a third into its first body; typed to the whole second (5 and
// 13 s) the loop is 10006 frames too long.
Bytes RoundedPiece(std::vector<std::string> Comments) {
  MusicSpec m;
  m.IntroSeconds = 2.5037;
  m.BodySeconds = 7.7731;
  OggFixture spec = Fixture(m.Rate, m.Channels, double(m.Frames()) / m.Rate, std::move(Comments));
  spec.Frames = m.Frames();
  return EncodeOggSignal(spec, [m](int64_t Frame, int Channel) { return MusicSample(m, Frame, Channel); });
}

bool WaitForHint(const TRepairHint& Hint) {
  return QTest::qWaitFor([&] { return !Hint.Searching(); }, 20000);
}

TEST_F(Window, PointsTypedOrTaggedToTheSecondAreOfferedTheSeamTheyRound) {
  const int64_t L = std::llround(7.7731 * 44100);
  const std::string path = Dir / "piece.ogg";
  WriteBytes(path, RoundedPiece({"LOOPSTART=0:05", "LOOPEND=0:13"}));
  Open(path);
  ASSERT_TRUE(Errors.empty());
  TRepairHint& hint = *Form->RepairHint1;
  EXPECT_FALSE(hint.isVisible()) << "opening offers nothing";

  // Typed: only once the typing pauses, only for few decimals.
  Form->Edit3->setText("-1");
  Form->Edit1->setText("5.09473");
  Form->Edit2->setText("13.12345");
  EXPECT_FALSE(hint.Searching()) << "five decimals are exact enough";
  Form->Edit1->setText("5");
  Form->Edit2->setText("13");
  EXPECT_TRUE(hint.Searching());
  ASSERT_TRUE(WaitForHint(hint));
  ASSERT_TRUE(hint.Offered());
  EXPECT_TRUE(hint.isVisible());
  EXPECT_TRUE(hint.Text->text().startsWith("丸め？ E −100")) << hint.Text->text().toStdString();
  QTest::mouseClick(hint.ApplyButton, Qt::LeftButton);
  EXPECT_FALSE(hint.isVisible());
  const TLoopSpan taken = Form->Document.Span(0);
  EXPECT_EQ(taken.Landing, 5 * 44100);
  EXPECT_NEAR(taken.Jump - taken.Landing, L, 1);
  Form->Undo1->trigger();
  EXPECT_EQ(Form->Document.Span(0).Jump, 13 * 44100) << "one edit, undone as one";

  // An edit of the points withdraws an offer made for the old ones; of the count, not.
  Form->Edit2->setText("12");
  Form->Edit2->setText("13");
  ASSERT_TRUE(WaitForHint(hint));
  ASSERT_TRUE(hint.Offered());
  Form->Edit3->setText("2");
  EXPECT_TRUE(hint.isVisible());
  Form->Edit1->setText("5.5");
  EXPECT_FALSE(hint.isVisible());

  // Tags given as times: taking them in offers the same repair.
  Form->SpinEdit1->setValue(1);
  Form->TagsToEntry1->trigger();
  ASSERT_TRUE(WaitForHint(hint));
  ASSERT_TRUE(hint.Offered());
  EXPECT_EQ(hint.OfferedEntry(), 1);
  EXPECT_TRUE(hint.Text->toolTip().contains("LoopData[1] の B は 1 秒単位")) << hint.Text->toolTip().toStdString();
  EXPECT_TRUE(Errors.empty());
}

TEST_F(Window, ExportsTheSelectedEntryAsLoopTagsWithoutReencoding) {
  const Bytes ogg = CachedOgg(Fixture(32000, 1, 12.0, {"TITLE=Theme", "LOOPSTART=5"}));
  const std::string song = Dir / "song.qv";
  WriteBytes(song, MakeQuorvane(ogg, {{1.5f, 9.25f, -1}, {0, 0, 0}, {2.0f, 4.0f, 2}}));
  Form->ExportTags1->trigger();
  EXPECT_EQ(Errors, std::vector<QString>{"書き出すデータがありません"});
  Errors.clear();
  Open(song);

  // The menu item opens the export dialog on its kind; Export there writes the file.
  const auto exportTo = [&](const std::string& Out, int Target) {
    QString said;
    Form->RunExportDialog = [&](TExportDialog& Dialog) {
      EXPECT_EQ(Dialog.Kind(), TExportKind::LoopTags);
      EXPECT_EQ(Dialog.PathEdit->text(), QString::fromStdString(Dir / "song-loop.ogg"));
      Dialog.TargetBox->setCurrentIndex(Target);
      Dialog.PathEdit->setText(QString::fromStdString(Out));
      Dialog.StartExport();
      if (Dialog.Running()) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return Dialog.LastResult.has_value(); }, 30000));
      }
      said = Dialog.StatusLabel->text();
    };
    Form->ExportTags1->trigger();
    return said;
  };
  struct Case {
    int Entry, Target;
    std::vector<std::string> Tags;
  };
  for (const Case& c : {Case{0, 0, {"LOOPSTART=48000", "LOOPLENGTH=248000", "LOOPEND=296000"}},
                        Case{2, 1, {"LOOPSTART=64000", "LOOPLENGTH=64000"}},
                        Case{2, 3, {"LOOP_START=64000", "LOOP_END=128000"}}}) {
    SCOPED_TRACE(c.Target);
    Form->SpinEdit1->setValue(c.Entry);
    const std::string out = Dir / ("out" + std::to_string(c.Target) + ".ogg");
    EXPECT_TRUE(exportTo(out, c.Target).startsWith("書き出しました"));
    ASSERT_TRUE(Errors.empty()) << Errors.front().toStdString();
    const Bytes written = ReadBytes(out);
    std::vector<std::string> expected = c.Tags;
    expected.push_back("TITLE=Theme");
    EXPECT_EQ(ReadCommentHeader(written).Comments, expected) << "the old loop tag goes, other comments stay";
    EXPECT_EQ(DecodeStraight(written), DecodeStraight(ogg));
  }

  // An existing file is replaced only after the user agrees; an entry that cannot jump is said; the
  // opened file is never written over.
  std::vector<QString> asked;
  Form->AskReplace = [&](const QString& Path) {
    asked.push_back(Path);
    return false;
  };
  const std::vector<std::string> before = Dir.List();
  const Bytes kept = ReadBytes(Dir / "out0.ogg");
  exportTo(Dir / "out0.ogg", 3);
  EXPECT_EQ(asked, std::vector<QString>{QString::fromStdString(Dir / "out0.ogg")});
  EXPECT_EQ(ReadBytes(Dir / "out0.ogg"), kept);
  Form->SpinEdit1->setValue(1);
  EXPECT_EQ(exportTo(Dir / "never.ogg", 0), "書き出せません：LoopData[1] はジャンプできません：ループ回数 0 ではジャンプしません");
  Form->SpinEdit1->setValue(0);
  EXPECT_EQ(exportTo(song, 0), "開いているファイルには書き出せません");
  EXPECT_EQ(Dir.List(), before);
  EXPECT_EQ(ReadBytes(song), MakeQuorvane(ogg, {{1.5f, 9.25f, -1}, {0, 0, 0}, {2.0f, 4.0f, 2}}));
}

TEST_F(Window, TheExportDialogStartsAtTheSelectedEntryBesideTheOpenedFile) {
  int shown = 0;
  Form->RunExportDialog = [&](TExportDialog&) { ++shown; };
  Form->ExportAudio1->trigger();
  EXPECT_EQ(Errors, std::vector<QString>{"書き出すデータがありません"});
  EXPECT_EQ(shown, 0);
  const std::string path = Dir / "song.qv";
  // The empty braces are entries 1 and 2 with zeros, which puts the loop from 2 to 4 s into entry
  // 3, the one selected below.
  WriteBytes(path, MakeQuorvane(CachedOgg(Fixture(8000, 1, 10.0)), {{1.5f, 3.25f, -1}, {}, {}, {2, 4, 1}}));
  Open(path);
  Form->SpinEdit1->setValue(3);
  // The checks run inside the hook because the dialog is handed over only for the length of this
  // call. The count after the trigger proves that they ran.
  Form->RunExportDialog = [&](TExportDialog& Dialog) {
    ++shown;
    EXPECT_EQ(Dialog.EntryBox->value(), 3);
    EXPECT_EQ(Dialog.PathEdit->text(), QString::fromStdString(Dir / "song-loops.wav"));
    EXPECT_EQ(Dialog.Kind(), TExportKind::Render);
  };
  Form->ExportAudio1->trigger();
  EXPECT_EQ(shown, 1);
}

TEST_F(Window, UndoAndRedoTakeBackWholeEditsAndTheCaptionMarksUnsavedOnes) {
  const std::string path = Dir / "song.qv";
  const QString caption = QString::fromStdString("QuorvaneEditor : " + path);
  WriteBytes(path, MakeQuorvane(CachedOgg(Fixture(8000, 1, 30.0)), {{1.5f, 3.25f, -1}, {4, 8, 2}}));
  Open(path);
  EXPECT_FALSE(Form->Undo1->isEnabled());
  EXPECT_EQ(Form->windowTitle(), caption);

  // Typing 12.5 stores 1, 12, 12. and 12.5 (one step); the count is a second one.
  for (const char* text : {"1", "12", "12.", "12.5"}) Form->Edit1->setText(text);
  Form->Edit3->setText("4");
  EXPECT_EQ(Form->windowTitle(), caption + " *");
  // The latest step is the count, so it goes first and leaves the typed time in place.
  Form->Undo1->trigger();
  EXPECT_EQ(Entry(0).LoopCount, -1);
  EXPECT_EQ(Entry(0).BeginTime, 12.5f);
  EXPECT_EQ(Form->Edit3->text(), "-1");
  Form->Undo1->trigger();
  EXPECT_EQ(Entry(0).BeginTime, 1.5f);
  EXPECT_EQ(Form->Edit1->text(), "1.5000");
  EXPECT_EQ(Form->windowTitle(), caption) << "back where the file was";
  EXPECT_FALSE(Form->Undo1->isEnabled());
  Form->Redo1->trigger();
  Form->Redo1->trigger();
  EXPECT_EQ(Entry(0).BeginTime, 12.5f);
  EXPECT_EQ(Entry(0).LoopCount, 4);
  EXPECT_FALSE(Form->Redo1->isEnabled());

  // Selecting an entry writes back what the fields show: no edit to undo.
  Form->SpinEdit1->setValue(1);
  // Entry 1 is selected now, yet the undo changes entry 0: steps belong to the table and not to
  // the entry on show.
  Form->Undo1->trigger();
  EXPECT_EQ(Entry(0).LoopCount, -1);
  EXPECT_EQ(Entry(1).BeginTime, 4.0f);

  // Clearing the table is one step; so is taking in a file's loop tags, exactly.
  Form->ClearTable1->trigger();
  for (int i = 0; i < kLoopEntryCount; ++i) ASSERT_EQ(Entry(i).EndTime, 0.0f) << i;
  Form->Undo1->trigger();
  EXPECT_EQ(Entry(0).BeginTime, 12.5f);
  EXPECT_EQ(Entry(1).EndTime, 8.0f);

  // Saving clears the mark; an edit after it marks again, and undoing it clears it again.
  Answers = {QString::fromStdString(Dir / "saved.qv")};
  Form->Save1->trigger();
  // The mark is gone, but the caption still names the opened song.qv and not the saved.qv just
  // written.
  EXPECT_EQ(Form->windowTitle(), caption);
  Form->Edit2->setText("9");
  EXPECT_EQ(Form->windowTitle(), caption + " *");
  Form->Undo1->trigger();
  EXPECT_EQ(Form->windowTitle(), caption);
  EXPECT_EQ(Questions, 0);
}

TEST_F(Window, UnsavedEditsAreOfferedForSavingBeforeTheyAreLost) {
  const std::string path = Dir / "song.qv";
  WriteBytes(path, MakeQuorvane(CachedOgg(Fixture(8000, 1, 30.0)), {{1.5f, 3.25f, -1}}));
  WriteBytes(Dir / "other.ogg", CachedOgg(Fixture(8000, 1, 20.0)));
  Open(path);
  Form->Edit3->setText("7");

  // Cancel: neither the close nor the open goes on.
  Unsaved = TForm1::TUnsavedAnswer::Cancel;
  EXPECT_FALSE(Form->close());
  EXPECT_TRUE(Form->isVisible());
  Open(Dir / "other.ogg");
  EXPECT_EQ(Questions, 2);
  EXPECT_EQ(Answers.size(), 1u) << "no Open dialog after Cancel";
  EXPECT_EQ(Form->windowTitle().toStdString(), "QuorvaneEditor : " + path + " *");

  // Save: the Save dialog, then the open goes on; a cancelled Save dialog stops it.
  Unsaved = TForm1::TUnsavedAnswer::Save;
  Answers = {};
  Form->Open1->trigger();
  EXPECT_EQ(Form->windowTitle().toStdString(), "QuorvaneEditor : " + path + " *") << "Save dialog cancelled";
  Answers = {QString::fromStdString(Dir / "kept.qv"), QString::fromStdString(Dir / "other.ogg")};
  Form->Open1->trigger();
  EXPECT_EQ(Form->windowTitle().toStdString(), "QuorvaneEditor : " + (Dir / "other.ogg"));
  EXPECT_EQ(ReadBytes(Dir / "kept.qv"), MakeQuorvane(CachedOgg(Fixture(8000, 1, 30.0)), {{1.5f, 3.25f, 7}}));

  // Discard: goes on without writing; with nothing unsaved there is no question.
  Form->Edit3->setText("8");
  const int asked = Questions;
  Unsaved = TForm1::TUnsavedAnswer::Discard;
  Open(Dir / "other.ogg");
  EXPECT_EQ(Questions, asked + 1);
  // A plain Ogg keeps the table as it was before the discarded edit, and the status bar says whose it is.
  EXPECT_EQ(Form->Edit3->text(), "7");
  EXPECT_EQ(Entry(0).LoopCount, 7);
  EXPECT_FALSE(Form->Undo1->isEnabled()) << "a discarded edit is not undone back";
  EXPECT_TRUE(Form->statusBar()->currentMessage().contains("前のファイル")) << Form->statusBar()->currentMessage().toStdString();
  EXPECT_TRUE(Form->close());
  EXPECT_EQ(Questions, asked + 1);
  EXPECT_EQ(Dir.List(), (std::vector<std::string>{"kept.qv", "other.ogg", "song.qv"}));
}

TEST_F(Window, DialogsStartInTheFolderUsedLastAcrossRuns) {
  std::filesystem::create_directories(Dir / "music");
  WriteBytes(Dir / "music/a.ogg", CachedOgg(Fixture(8000, 1, 5.0)));
  std::vector<QString> started;
  // A copy of the fixture's hook outlives the form it was set on, so the same recorder can serve
  // the second form too.
  const auto answer = Form->RunDialog;
  const auto record = [&](const TForm1::TFileDialog& Dialog) {
    started.push_back(Dialog.Directory);
    return answer(Dialog);
  };
  Form->RunDialog = record;
  Open(Dir / "music/a.ogg");
  Form.reset();  // the next run
  // A second form in the same process stands for the next run. Whatever it knows of the folder
  // must have been stored outside the first form, and the hook has to be set on it again.
  Form = std::make_unique<TForm1>();
  Form->RunDialog = record;
  Form->Open1->trigger();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1], QString::fromStdString(Dir / "music"));
}

// A larger window (maximised) gives the loop map the room; the controls keep their sizes, below the
// map, with the levels at the right edge; nothing overlaps. Back at its size, the layout is exact.
TEST_F(Window, ALargerWindowGivesTheLoopMapTheRoom) {
  WriteBytes(Dir / "a.qv", MakeQuorvane(CachedOgg(Fixture(8000, 1, 10.0)), {{0, 5.0f, -1}}));
  Open(Dir / "a.qv");
  const QSize normal = Form->size();
  std::map<const QWidget*, QRect> layout;
  for (const QWidget* w : Form->centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) layout[w] = w->geometry();
  Form->resize(normal + QSize(500, 300));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form->centralWidget()->width() >= 663 + 500; }));
  const QRect client = Form->centralWidget()->rect();
  EXPECT_EQ(Form->Image2->geometry(), QRect(24, 72, 1100, 429));
  EXPECT_EQ(Form->ScrollBar1->geometry(), QRect(8, 500, 1148, 16));
  EXPECT_EQ(Form->Button3->geometry(), QRect(24, 524, 81, 25));
  EXPECT_EQ(Form->ProgressBar1->geometry(), QRect(988, 521, 170, 16));
  EXPECT_EQ(Form->Edit1->geometry(), layout[Form->Edit1]) << "the fields above the map stay";
  const auto children = Form->centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (const QWidget* w : children) {
    EXPECT_TRUE(client.contains(w->geometry())) << w->metaObject()->className();
    EXPECT_EQ(w->size(), w == Form->Image2 || w == Form->ScrollBar1 ? w->size() : layout[w].size());
    if (w != Form->Image2 && layout[w].top() >= 72 + 129) {
      EXPECT_GE(w->y(), Form->Image2->geometry().bottom());
    }
  }
  // The map is drawn over all of its room: the selected entry's band reaches the bottom right.
  EXPECT_EQ(Form->Image2->Picture.size(), QSize(600, 129));
  const QImage shown = Form->Image2->grab().toImage();
  EXPECT_EQ(shown.pixel(shown.width() - 2, shown.height() * 124 / 129), qRgb(204, 204, 255));

  Form->resize(normal);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form->centralWidget()->width() == 663; }));
  for (const QWidget* w : children) EXPECT_EQ(w->geometry(), layout[w]) << w->metaObject()->className();
}

TEST_F(Window, NoControlIsCutOffAndTheSpaceKeyPlaysAndPauses) {
  EXPECT_EQ(Form->minimumSize(), Form->size());
  const QRect client = Form->centralWidget()->rect();
  // Only direct children are compared, because a widget's geometry is relative to its parent;
  // deeper ones would be measured in another coordinate system.
  for (const QWidget* w : Form->centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    EXPECT_TRUE(client.contains(w->geometry())) << w->metaObject()->className();

  WriteBytes(Dir / "a.ogg", CachedOgg(Fixture(8000, 1, 5.0)));
  Open(Dir / "a.ogg");
  EXPECT_EQ(Form->PlayPause1->shortcut(), QKeySequence(Qt::Key_Space));
  Form->PlayPause1->trigger();
  EXPECT_TRUE(Form->OggData->Playing());
  Form->PlayPause1->trigger();
  EXPECT_FALSE(Form->OggData->Playing());
}

// The sound output end to end: the offline backend renders what the sound buffer holds, while
// the notification thread refills it from the engine.
class WindowSound : public Window {
protected:
  // The thread belongs to the form's sound output, so the pointer is of use only while the form
  // exists.
  TVexaNotifyThread* Thread() { return TVexaTestAccess::Thread(*Form->SoundOutput->WaveData()); }

  // Renders Halves halves in steps, waiting after each half boundary for its refill.
  std::vector<int16_t> Render(int Halves) {
    std::vector<int16_t> out;
    std::vector<int16_t> chunk(1050 * 2);
    for (int h = 0; h < Halves; ++h) {
      // 21 steps of 1050 frames make 22050, which is half a second at 44100 and exactly one half
      // of the buffer. In two channels that is 44100 samples for each half.
      for (int i = 0; i < 21; ++i) {
        EXPECT_TRUE(Driver->Render(1050, chunk.data()));
        out.insert(out.end(), chunk.begin(), chunk.end());
      }
      // Each half played brings one more event on top of the start event, so after three halves
      // four events must have been handled. Waiting here keeps the driver from reading a half
      // before its refill is complete.
      ++Events;
      EXPECT_TRUE(WaitUntil([&] { return Thread()->HandledEvents() >= Events; })) << "refill " << Events;
    }
    return out;
  }
  uint32_t Events = 1;  // the start event of FormCreate's Play
};

// A FLAC's loop as heard: after its end frame comes its begin frame, to the sample.
TEST_F(WindowSound, AFlacLoopJumpsOnItsFrames) {
  CodecFixture spec = Codec(TCodec::Flac, 44100, 2, 3 * 44100);
  spec.Comments = {"LOOPSTART=30001", "LOOPLENGTH=40000"};
  WriteBytes(Dir / "a.flac", EncodeCodec(spec));
  ASSERT_TRUE(WaitUntil([&] { return Thread()->HandledEvents() >= 1; }));
  Open(Dir / "a.flac");
  ASSERT_TRUE(Errors.empty());
  Form->Button3Click();  // PLAY
  const auto played = Render(2 + 5);  // one second of silence first, then the song
  const size_t at = 2 * 44100;
  ASSERT_FALSE(std::all_of(played.begin() + at, played.end(), [](int16_t s) { return s == 0; }));
  for (size_t k = 0; k < 2 * 20000; ++k)
    ASSERT_EQ(played[at + 2 * 70001 + k], played[at + 2 * 30001 + k]) << "sample " << k << " after the jump";
  EXPECT_NE(played[at + 2 * 70001 - 2], played[at + 2 * 30001 - 2]) << "the frame before the jump is the song's own";
}

TEST_F(WindowSound, PlayPauseStopAsHeard) {
  const Bytes& ogg = CachedOgg(Fixture(44100, 2, 6.0));
  WriteBytes(Dir / "a.ogg", ogg);
  // The start event has to be handled before the file is opened; otherwise the count that Render
  // waits for could be met one refill too early.
  ASSERT_TRUE(WaitUntil([&] { return Thread()->HandledEvents() >= 1; }));
  Open(Dir / "a.ogg");
  Form->Button3Click();  // PLAY

  // One second of the silence written before PLAY, then the music from its start.
  const auto played = Render(2 + 6);
  const std::vector<int16_t> src = DecodeStraight(ogg);
  ASSERT_EQ(played.size(), 8u * 44100);
  // Both halves of the buffer held silence when PLAY came. The first half is refilled with music
  // only after it has played, and it sounds again only after the second, so one second, or 2 *
  // 44100 samples, stays silent.
  for (size_t i = 0; i < 2 * 44100; ++i) ASSERT_EQ(played[i], 0) << i;
  // The samples are scaled by 254 / 256 with the fraction cut off, so 10000 is heard as 9921. The
  // comparison is exact, so one sample lost or repeated at a refill would make it fail.
  for (size_t i = 0; i < 6 * 44100; ++i)
    ASSERT_EQ(played[2 * 44100 + i], static_cast<int16_t>(src[i] * 254 / 256)) << "sample " << i;

  Form->Button2Click();  // PAUSE: the last second goes on sounding
  // Four halves are two seconds. The second of them, from sample 2 * 44100 on, is compared with
  // the second rendered next, so a repeat of the same buffer contents is what passes.
  const auto paused = Render(4);
  const auto again = Render(2);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), paused.begin() + 2 * 44100));

  Form->Button4Click();  // STOP: silence once the buffered second has played
  // The first second may still hold music that was buffered, so the zeros are demanded only from
  // sample 2 * 44100 on.
  const auto stopped = Render(4);
  EXPECT_TRUE(std::all_of(stopped.begin() + 2 * 44100, stopped.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(WindowSound, ClosingWhileARefillDecodesLetsItFinish) {
  WriteBytes(Dir / "a.ogg", CachedOgg(Fixture(44100, 2, 3.0)));
  ASSERT_TRUE(WaitUntil([&] { return Thread()->HandledEvents() >= 1; }));
  Open(Dir / "a.ogg");
  Form->Button3Click();
  // The refill of the first half is held in its fill until the window, going, begins to free
  // the sound buffer; it must then finish without touching anything already gone.
  TVexaNotifyThread* thread = Thread();
  // The pointer is captured by value, because the form it came from is being destroyed when the
  // condition is checked.
  ReadHold::Arm([thread] { return thread->Terminated(); });
  // 22 steps are 23100 frames, just past the half at 22050, which sets off the refill. The
  // fixture's Render is no use here, as it would wait for the very refill that is being held.
  for (int i = 0; i < 22; ++i) ASSERT_TRUE(Driver->Render(1050));  // past the middle
  // Without this wait the form could be gone before the refill had begun, and the test would pass
  // without the two ever meeting.
  ASSERT_TRUE(WaitUntil([] { return ReadHold::Holding.load(); })) << "the half's refill began";
  Form.reset();
  EXPECT_TRUE(ReadHold::Released) << "the window went before the refill had finished";
  EXPECT_FALSE(Driver->Render(1050)) << "the device is gone with the window";
}

TEST_F(WindowSound, ClosingWhilePlayingStopsBeforeFreeing) {
  WriteBytes(Dir / "a.ogg", CachedOgg(Fixture(44100, 2, 3.0)));
  ASSERT_TRUE(WaitUntil([&] { return Thread()->HandledEvents() >= 1; }));
  Open(Dir / "a.ogg");
  Form->Button3Click();
  // Three halves, so music has already been refilled and is about to sound when the window goes.
  // No refill is held this time.
  Render(3);
  Form.reset();
  EXPECT_FALSE(Driver->Render(1050)) << "the device is gone with the window";
}

}  // namespace

// Every shortcut of the window's menus, from every field that takes typing: none of them swallows
// it (the spin box has the focus at start-up, and hands keys on to its own editor).
TEST_F(Window, EveryShortcutWorksFromEveryField) {
  WriteBytes(Dir / "a.ogg", CachedOgg(Fixture(8000, 1, 2.0)));
  Open(Dir / "a.ogg");
  Form->RunExportDialog = [](TExportDialog&) {};
  int32_t edits = 0;
  // Undo and redo act only with something to undo or redo.
  const auto something = [&] { Set(5, {1, 2, ++edits}); };
  const auto undone = [&] {
    something();
    Form->Document.Undo();
  };
  const auto nothing = [] {};
  const struct {
    QAction* Action;
    QKeySequence Keys;
    std::function<void()> Before;
  } shortcuts[] = {
      {Form->Open1, QKeySequence(Qt::CTRL | Qt::Key_O), nothing},
      {Form->Save1, QKeySequence(Qt::CTRL | Qt::Key_S), nothing},
      {Form->ExportAudio1, QKeySequence(Qt::CTRL | Qt::Key_E), nothing},
      {Form->Undo1, QKeySequence(Qt::CTRL | Qt::Key_Z), something},
      {Form->Redo1, QKeySequence(Qt::CTRL | Qt::Key_Y), undone},
      {Form->FindLoops1, QKeySequence(Qt::CTRL | Qt::Key_F), nothing},
      {Form->SeamInspector1, QKeySequence(Qt::CTRL | Qt::Key_I), nothing},
  };
  QWidget* const fields[] = {Form->SpinEdit1, Form->Edit1, Form->Edit2, Form->Edit3, Form->BeginFrameEdit, Form->EndFrameEdit};
  for (const auto& [action, keys, before] : shortcuts) {
    EXPECT_TRUE(action->shortcuts().contains(keys)) << action->text().toStdString() << " shows its key in the menu";
    QSignalSpy fired(action, &QAction::triggered);
    for (QWidget* field : fields) {
      before();
      // Saved, so that opening asks nothing.
      if (action == Form->Open1) Form->Document.MarkSaved();
      Form->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
      field->setFocus();
      const QKeyCombination key = keys[0];
      QTest::keyClick(field, key.key(), key.keyboardModifiers());
    }
    EXPECT_EQ(fired.count(), static_cast<int>(std::size(fields))) << action->text().toStdString();
  }
  EXPECT_TRUE(Errors.empty()) << Errors.front().toStdString();
}

// The finder from the main window: Ctrl+F over the loaded song, offered when a file opens with
// nothing that jumps; its list in its own order, sortable, with no figure of repetition for the
// whole file.
TEST_F(Window, TheFinderIsOfferedAndOpensOverTheLoadedSong) {
  Form->FindLoops1->trigger();
  EXPECT_EQ(Form->statusBar()->currentMessage(), "ファイルを開くと、ループを探せます");
  EXPECT_EQ(Form->FinderDialog1, nullptr);

  MusicSpec whole;
  whole.IntroSeconds = whole.EndingSeconds = 0;
  whole.BodySeconds = 8;
  whole.Copies = 1;
  whole.DroneLevel = 0.05;
  WriteBytes(Dir / "whole.ogg", MusicOgg(whole));
  Open(Dir / "whole.ogg");
  EXPECT_TRUE(Form->statusBar()->currentMessage().endsWith("まだループがありません — Ctrl+F で探せます"))
      << Form->statusBar()->currentMessage().toStdString();
  Form->FindLoops1->trigger();
  ASSERT_NE(Form->FinderDialog1, nullptr);
  TLoopFinderDialog& d = *Form->FinderDialog1;
  EXPECT_TRUE(d.isVisible());
  d.StartSearch();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !d.Searching(); }, 60000));
  ASSERT_FALSE(d.Candidates().empty()) << d.StatusLabel->text().toStdString();
  const TLoopCandidate& first = d.Candidates().front();
  ASSERT_EQ(first.Kind, TLoopKind::WholeFile);
  EXPECT_EQ(d.Table->horizontalHeaderItem(5)->text(), "類似度");
  EXPECT_EQ(d.Table->item(0, 0)->text(), "1");
  EXPECT_EQ(d.Table->item(0, 4)->text(), "ファイル全体");
  EXPECT_EQ(d.Table->item(0, 5)->text(), "—") << "the whole file is like itself by construction";

  // Sorted by another column, the rows still take their own candidate.
  const int rows = d.Table->rowCount();
  d.Table->sortByColumn(0, Qt::DescendingOrder);
  EXPECT_EQ(d.Table->item(0, 0)->text(), QString::number(rows));
  d.Table->selectRow(0);
  ASSERT_TRUE(d.Selected());
  EXPECT_EQ(d.Selected()->Span, d.Candidates().back().Span);
  d.Table->sortByColumn(0, Qt::AscendingOrder);
  d.Table->selectRow(0);
  d.UseButton->click();
  EXPECT_EQ(Form->Document.Span(0), first.Span);
  EXPECT_EQ(Entry(0).LoopCount, -1);
  EXPECT_TRUE(Errors.empty()) << Errors.front().toStdString();
}

// The status bar names what is loaded for every format: format, rate, channels and length.
TEST_F(Window, TheStatusBarShowsTheSongsFactsInEveryFormat) {
  EXPECT_TRUE(Form->SongFacts1->text().isEmpty());
  struct TCase {
    const char* Name;
    Bytes File;
    const char* Says;
  };
  const TCase cases[] = {
      {"a.ogg", CachedOgg(Fixture(8000, 1, 2.0)), "Ogg Vorbis・8000 Hz・モノラル・0:02.0"},
      {"a.qv", MakeQuorvane(CachedOgg(Fixture(44100, 2, 3.0)), {{0.5f, 1.5f, -1}}), "Quorvane（Ogg Vorbis）・44100 Hz・ステレオ・0:03.0"},
      {"a.flac", EncodeCodec(Codec(TCodec::Flac, 48000, 2, 48000 * 61 + 2400)), "FLAC・48000 Hz・ステレオ・1:01.0"},
      {"a.wav", EncodeCodec(Codec(TCodec::Wav16, 22050, 6, 22050)), "WAV・22050 Hz・6 チャンネル・0:01.0"},
      {"a.opus", EncodeCodec(Codec(TCodec::Opus, 48000, 1, 48000)), "Ogg Opus・48000 Hz・モノラル・0:01.0"},
  };
  for (const TCase& c : cases) {
    WriteBytes(Dir / c.Name, c.File);
    Open(Dir / c.Name);
    ASSERT_TRUE(Errors.empty()) << Errors.front().toStdString();
    EXPECT_EQ(Form->SongFacts1->text().toStdString(), c.Says);
  }
}

// Without a sound device the window says so once, and PLAY and a preview say why nothing is heard.
TEST_F(Window, WithoutASoundDeviceTheWindowSaysWhyNothingIsHeard) {
  Form.reset();
  SetSoundBackendFactory([] { return std::unique_ptr<TSoundBackend>(new TFailingBackend); });
  Form = std::make_unique<TForm1>();
  Form->ShowError = [this](const QString& Message) { Errors.push_back(Message); };
  Form->RunDialog = [this](const TForm1::TFileDialog&) -> std::optional<QString> {
    if (Answers.empty()) return std::nullopt;
    const QString answer = Answers.front();
    Answers.erase(Answers.begin());
    return answer;
  };
  ASSERT_TRUE(Form->Created());
  EXPECT_EQ(Form->statusBar()->currentMessage(), "サウンドデバイスがありません：再生しても音は出ません");
  WriteBytes(Dir / "a.qv", MakeQuorvane(CachedOgg(Fixture(8000, 1, 3.0)), {{0.5f, 2.5f, -1}}));
  Open(Dir / "a.qv");
  Form->Button3->click();
  EXPECT_EQ(Form->statusBar()->currentMessage(), "サウンドデバイスがないため、音は出ません");
  Form->SeamInspector1->trigger();
  ASSERT_NE(Form->SeamInspectorWindow, nullptr);
  Form->SeamInspectorWindow->PreviewButton->click();
  EXPECT_EQ(Form->SeamInspectorWindow->NoteLabel->text(), "サウンドデバイスがないため、音は出ません");
  EXPECT_FALSE(Form->SeamInspectorWindow->Preview().Playing());
  EXPECT_TRUE(Errors.empty()) << Errors.front().toStdString();
}

// The export dialog's loop-tag kind names what it writes for the song: its own format's loops.
TEST_F(Window, TheExportDialogNamesTheLoopTagKindByTheSongsFormat) {
  struct TCase {
    const char* Name;
    Bytes File;
    const char* Says;
    bool Enabled;
  };
  const TCase cases[] = {
      {"a.qv", MakeQuorvane(CachedOgg(Fixture(8000, 1, 2.0)), {}), "ループタグ付き Ogg Vorbis（再エンコードなし）", true},
      {"a.flac", EncodeCodec(Codec(TCodec::Flac, 44100, 2, 44100)), "ループタグ付き FLAC（再エンコードなし）", true},
      {"a.opus", EncodeCodec(Codec(TCodec::Opus, 48000, 2, 48000)), "ループタグ付き Ogg Opus（再エンコードなし）", true},
      {"a.wav", EncodeCodec(Codec(TCodec::Wav16, 44100, 2, 44100)), "ループポイントを書き込んだ WAV（smpl、再エンコードなし）", true},
      {"a.mp3", EncodeCodec(Codec(TCodec::Mp3, 44100, 2, 44100)), "ループタグ（MP3 は読み込み専用のため書けません）", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(Dir / c.Name, c.File);
    Open(Dir / c.Name);
    ASSERT_TRUE(Errors.empty()) << Errors.front().toStdString();
    TExportDialog d(Form.get(), Form->Document, QString::fromStdString(Dir / c.Name));
    const int item = d.KindBox->findData(static_cast<int>(TExportKind::LoopTags));
    EXPECT_EQ(d.KindBox->itemText(item).toStdString(), c.Says);
    const auto* model = qobject_cast<const QStandardItemModel*>(d.KindBox->model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->item(item)->isEnabled(), c.Enabled);
  }
}
