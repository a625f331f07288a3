// The English translation: with it installed no text of the window or its dialogs is left in
// Japanese; a Japanese locale keeps the texts as they are.
#include "app/ErrorText.h"
#include "app/ExportDialog.h"
#include "app/LoopFinderDialog.h"
#include "app/SeamInspector.h"
#include "app/Translation.h"
#include "app/Unit1.h"
#include "platform/Errors.h"
#include "tests/sound/VexaTestSupport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QTableWidget>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool HasJapanese(const QString& Text) {
  for (const QChar c : Text) {
    const char16_t u = c.unicode();
    if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF)) return true;
  }
  return false;
}

// Every text a user can see in Root and below.
QStringList Texts(const QWidget& Root) {
  QStringList texts{Root.windowTitle()};
  for (const QLabel* l : Root.findChildren<QLabel*>()) texts << l->text();
  for (const QAbstractButton* b : Root.findChildren<QAbstractButton*>()) texts << b->text();
  for (const QAction* a : Root.findChildren<QAction*>()) texts << a->text();
  for (const QComboBox* c : Root.findChildren<QComboBox*>())
    for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
  for (const QAbstractSpinBox* s : Root.findChildren<QAbstractSpinBox*>()) texts << s->specialValueText();
  for (const QDoubleSpinBox* s : Root.findChildren<QDoubleSpinBox*>()) texts << s->prefix() << s->suffix();
  for (const QTableWidget* t : Root.findChildren<QTableWidget*>())
    for (int c = 0; c < t->columnCount(); ++c) texts << t->horizontalHeaderItem(c)->text();
  return texts;
}

TEST(Translation, EnglishLeavesNoJapaneseText) {
  auto driver = std::make_shared<TOfflineDriver>();
  SetSoundBackendFactory([driver] { return driver->CreateBackend(); });
  {
    const std::unique_ptr<QTranslator> english = InstallTranslation(QLocale(QLocale::English));
    ASSERT_TRUE(english);
    TForm1 form;
    EXPECT_EQ(form.Open1->text(), "Open Ogg or Quorvane file");
    EXPECT_EQ(form.Label4->text(), "Loop begin time (BeginTime)");
    TExportDialog dialog(&form, form.Document, QString());
    TLoopFinderDialog finder(&form, form.Document);
    form.SeamInspector1->trigger();
    ASSERT_TRUE(form.SeamInspectorWindow);
    for (const QWidget* w : {static_cast<const QWidget*>(&form), static_cast<const QWidget*>(&dialog),
                             static_cast<const QWidget*>(&finder), static_cast<const QWidget*>(form.SeamInspectorWindow)})
      for (const QString& text : Texts(*w)) EXPECT_FALSE(HasJapanese(text)) << text.toStdString();
  }
  // Freed: the texts are Japanese again, as they are under a Japanese locale.
  EXPECT_FALSE(InstallTranslation(QLocale(QLocale::Japanese)));
  TForm1 form;
  EXPECT_EQ(form.Open1->text(), "Ogg,Quorvaneファイルを開く");
  SetSoundBackendFactory(CreateSdlBackend);
}

// Qt's own dialogs follow the window: Japanese in the Japanese window, English elsewhere.
TEST(Translation, QtsOwnDialogsSpeakTheWindowsLanguage) {
  const auto texts = [] {
    QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    QFileDialog files(nullptr, QString(), QString());
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    return Texts(buttons) + Texts(files);
  };
  {
    const std::unique_ptr<QTranslator> qt = InstallQtTranslation(QLocale(QLocale::Japanese));
    ASSERT_TRUE(qt) << "Qt's translations are installed";
    const QStringList japanese = texts();
    for (const char* english : {"Save", "Cancel", "Look in:", "File name:", "Files of type:"})
      EXPECT_FALSE(japanese.contains(english)) << english;
    EXPECT_TRUE(std::any_of(japanese.begin(), japanese.end(), HasJapanese));
  }
  EXPECT_FALSE(InstallQtTranslation(QLocale(QLocale::English)));
  const QStringList english = texts();
  for (const char* text : {"Save", "Cancel", "Look in:"}) EXPECT_TRUE(english.contains(text)) << text;
}

// Sentences made from values, in either language; nothing of the English detail leaks through.
TEST(Translation, ErrorsAreWholeSentencesInTheWindowsLanguage) {
  const auto damaged = [](const std::string& Path, int64_t AtByte) {
    EError e(TErrorKind::Damaged, Path, "its audio is damaged somewhere");
    e.AtByte = AtByte;
    return e;
  };
  TLoopTable table{};
  table[1] = {2.0f, 1.0f, -1};
  const TEntryChoice backwards{std::nullopt, 1, TEntryFault::Backwards, true};
  const TEntryChoice none{std::nullopt, -1, TEntryFault::None, false};
  struct Case {
    QString Made;
    const char* Japanese;
    const char* English;
  };
  for (const bool english : {false, true}) {
    const std::unique_ptr<QTranslator> translation = english ? InstallTranslation(QLocale(QLocale::English)) : nullptr;
    const Case cases[] = {
        {ErrorText(damaged("a.ogg", 4096)), "ファイル「a.ogg」の音声がバイト 4096 で壊れています：そこから先は再生できません",
         "The audio of \"a.ogg\" is damaged at byte 4096: nothing plays past there"},
        {ErrorText(damaged("", 4096)), "音声がバイト 4096 で壊れています：そこから先は再生できません",
         "the audio is damaged at byte 4096: nothing plays past there"},
        {ErrorText(damaged("", -1)), "音声が壊れています：そこから先は再生できません", "the audio is damaged: nothing plays past there"},
        // A failed seek, as every source raises it: the frame, never the decoder's English.
        {ErrorText(DamagedAt(5000, "b.ogg", "the decoder cannot seek to frame 5000")),
         "ファイル「b.ogg」の音声がフレーム 5000 で壊れています：そこから先は再生できません",
         "The audio of \"b.ogg\" is damaged at frame 5000: nothing plays past there"},
        {ErrorText(DamagedAt(5000, "", "the decoder cannot seek to frame 5000")),
         "音声がフレーム 5000 で壊れています：そこから先は再生できません", "the audio is damaged at frame 5000: nothing plays past there"},
        {ErrorText(EError(TErrorKind::Damaged, "c.ogg", "the decoder gave up")),
         "ファイル「c.ogg」の音声が壊れています：そこから先は再生できません",
         "The audio of \"c.ogg\" is damaged: nothing plays past there"},
        {ErrorText(EError(TErrorKind::Unplayable, "d.ogg", "the stream names no rate or channel count")),
         "ファイル「d.ogg」はサンプルレートかチャンネル数のために再生できません",
         "\"d.ogg\" cannot be played: its sample rate or channel count is not one that plays"},
        {EntryChoiceText(backwards, table, 1000), "LoopData[1] はジャンプできません：始まりが終わりと同じか、その後です",
         "LoopData[1] can never jump: it begins at or after its end"},
        {EntryChoiceText(none, table, 1000), "ジャンプできるループエントリがありません", "no loop entry can jump"},
        {SeamFixText({TSeamFixFault::NoCrossingNearEnd}), "E の前後 25 ms 以内にゼロ交差がありません",
         "no zero crossing within 25 ms of E"},
        {SeamFixText({TSeamFixFault::NoRoomToCompare, 2.5, 2205}),
         "E の前後 2.5 ms 以内に、後ろに比べる 2205 フレームを残す終わりがありません",
         "no end within 2.5 ms of E leaves 2205 frames after it to compare"},
        {TagIssueText({TTagFault::NoLengthOrEnd, "LOOPSTART=5"}), "LOOPSTART=5：LOOPLENGTH も LOOPEND もありません",
         "LOOPSTART=5: no LOOPLENGTH or LOOPEND"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.Made.toStdString(), english ? c.English : c.Japanese);
  }
}

// Each reason an error can carry; a reason added without a case here fails the build (-Wswitch).
bool IsReason(TErrorReason Reason) {
  switch (Reason) {
    case TErrorReason::None: return false;
    case TErrorReason::ChainedStream: case TErrorReason::ReadOnlyFormat: case TErrorReason::OtherFormatName:
    case TErrorReason::QuorvaneNeedsVorbis: case TErrorReason::NoEncodeName: case TErrorReason::NoRenderName:
    case TErrorReason::NoSongOutputName:
    case TErrorReason::NothingLoaded: case TErrorReason::OutputIsInput: case TErrorReason::NoEntryJumps:
    case TErrorReason::EntryCannotJump: case TErrorReason::NothingToEncode: case TErrorReason::LoopOutsideStream:
    case TErrorReason::LoopTimesInexact: case TErrorReason::EncodedLengthDiffers:
    case TErrorReason::EncoderRefusesAudio: case TErrorReason::EncoderFailed: case TErrorReason::BadComment:
    case TErrorReason::CommentsTooLarge: case TErrorReason::UnusualHeaderPages: case TErrorReason::DamagedHeaders:
    case TErrorReason::PageChecksum: case TErrorReason::AudioWouldChange: case TErrorReason::Rf64Chunks:
    case TErrorReason::TooManyLoops: case TErrorReason::LoopDoesNotFit: case TErrorReason::LoopPointsRefused:
    case TErrorReason::PastFormatLimit: case TErrorReason::FormatCannotHold: case TErrorReason::NothingToWrite:
    case TErrorReason::StreamEndsEarly: case TErrorReason::VendorPushesTags: case TErrorReason::LoopsNotPositive:
    case TErrorReason::LoopsNotWhole: case TErrorReason::FadeOutOfRange: case TErrorReason::FadeDelayOutOfRange:
    case TErrorReason::LengthOutOfRange: case TErrorReason::RenderTooLong: case TErrorReason::MinLongerThanMax:
    case TErrorReason::NearOutsidePiece: case TErrorReason::UnusableRate: case TErrorReason::NoKnownFormat:
    case TErrorReason::EmptyFile: case TErrorReason::TooManyLinks: case TErrorReason::GodotNeedsOggOrWav:
    case TErrorReason::GodotLoopAtStart:
      return true;
  }
  return false;
}

// The window words every reason itself, each value in its place, in either language: nothing
// of the English made below it, nor the command line's advice, reaches it.
TEST(Translation, EveryReasonIsWordedByTheWindow) {
  const std::string below = "an English sentence from below (OUT.wav --loop B:E)";
  for (const bool english : {false, true}) {
    const std::unique_ptr<QTranslator> translation = english ? InstallTranslation(QLocale(QLocale::English)) : nullptr;
    for (int r = 1; IsReason(TErrorReason(r)); ++r) {
      const EError e = Failure(TErrorKind::Refused, TErrorReason(r), below,
                               {.Format = "FLAC", .Entry = 3, .Value = 16, .AtByte = 4096, .AtFrame = 5000}, "a.flac");
      const QString text = ErrorText(e);
      SCOPED_TRACE(text.toStdString());
      EXPECT_FALSE(text.isEmpty()) << r;
      EXPECT_EQ(HasJapanese(text), !english) << r;
      for (const char* leak : {"sentence", "OUT.", "--", "%"}) EXPECT_FALSE(text.contains(QLatin1String(leak))) << r;
    }
  }
}

}  // namespace
