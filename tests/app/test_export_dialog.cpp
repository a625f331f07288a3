// The export dialog: each kind writes what its command-line twin writes, the work runs off the
// window's thread, and cancel or an error leaves no file.
#include "app/ExportDialog.h"
#include "app/Words.h"
#include "app/LoopFinderDialog.h"
#include "app/Translation.h"
#include "decoder/OggWuvorbisLib.h"
#include "interop/VorbisComments.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"

#include <QTest>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <thread>

namespace {

std::string ReadText(const std::string& Path) {
  const Bytes bytes = ReadBytes(Path);
  return {bytes.begin(), bytes.end()};
}

// Drives the export dialog through its widgets and judges it by what lies on disk afterwards:
// sound files are reopened with libsndfile, tags are read from the Ogg's comment header, and the
// folder is listed. SetUp writes a six-second 48000 Hz song and opens it as the document to
// export. A test sets the widgets, then calls Run, which waits for LastResult, or StartExport
// itself where a refusal or a cancel is expected. Later steps look at files that earlier steps
// wrote, so their order matters.
class ExportDialog : public testing::Test {
protected:
  void SetUp() override {
    LoadVorbisFileDLL(DecoderModulePath());
    // At 48000 Hz entry 0 spans frames 48000 to 144000 and entry 2 spans 24000 to 120000; entry 1
    // is all zero and can never jump. Many numbers expected below come from these.
    WriteBytes(Song, MakeQuorvane(CachedOgg(Fixture(48000, 2, 6.0, {"TITLE=Theme"})),
                                  {{1.0f, 3.0f, -1}, {0, 0, 0}, {0.5f, 2.5f, 2}}));
    Document.Open(Song);
  }
  // Starts the export and waits for its end, the window's thread running meanwhile.
  void Run(TExportDialog& D) {
    D.StartExport();
    EXPECT_TRUE(D.Running());
    // qWaitFor keeps handling the window's events while it waits. It stops as soon as LastResult
    // holds a value, so a result still there from an earlier run would end the wait too soon.
    ASSERT_TRUE(QTest::qWaitFor([&] { return D.LastResult.has_value(); }, 30000));
  }
  // A file that cannot be opened gives -1, which matches no expected length; one without loop data
  // leaves Instrument zeroed, so its loop_count is 0.
  int64_t WavFrames(const std::string& Path, SF_INSTRUMENT* Instrument = nullptr) {
    SF_INFO info{};
    SNDFILE* f = sf_open(Path.c_str(), SFM_READ, &info);
    if (!f) return -1;
    if (Instrument && sf_command(f, SFC_GET_INSTRUMENT, Instrument, sizeof *Instrument) != SF_TRUE) *Instrument = {};
    sf_close(f);
    return info.frames;
  }

  // Dir comes first because Song's initialiser uses it.
  TempDir Dir;
  std::string Song = Dir / "song.qv";
  TLoopDocument Document;
};

TEST_F(ExportDialog, EachKindWritesItsFiles) {
  TExportDialog d(nullptr, Document, QString::fromStdString(Song));
  EXPECT_EQ(d.PathEdit->text(), QString::fromStdString(Dir / "song-loops.wav"));

  // Two passes of [1 s, 3 s) at 48000 Hz, a second's delay and fade: 5 + 1 + 1 s at 44100 Hz.
  d.LoopsBox->setValue(2);
  d.DelayBox->setValue(1);
  d.FadeBox->setValue(1);
  Run(d);
  ASSERT_TRUE(d.LastResult->Written) << d.LastResult->Error.toStdString();
  EXPECT_EQ(WavFrames(Dir / "song-loops.wav"), 7 * 44100);
  EXPECT_EQ(d.Progress->value(), 100);

  EXPECT_FALSE(d.QualityBox->isEnabled()) << "a WAV render has no quality";
  d.SelectKind(TExportKind::Split);
  EXPECT_EQ(d.PathEdit->text(), QString::fromStdString(Dir / "song"));
  EXPECT_FALSE(d.LastResult) << "the render's result goes with its kind";
  EXPECT_TRUE(d.StatusLabel->text().isEmpty());
  d.EntryBox->setValue(2);
  Run(d);
  ASSERT_TRUE(d.LastResult->Written) << d.LastResult->Error.toStdString();
  EXPECT_EQ(WavFrames(Dir / "song-intro.wav"), 24000);
  EXPECT_EQ(WavFrames(Dir / "song-loop.wav"), 96000);
  EXPECT_EQ(WavFrames(Dir / "song-outro.wav"), 6 * 48000 - 120000);

  d.SelectKind(TExportKind::LoopedWav);
  EXPECT_EQ(d.PathEdit->text(), QString::fromStdString(Dir / "song-looped.wav")) << "not the split's loop file";
  d.EntryBox->setValue(-1);  // every entry that can jump
  Run(d);
  ASSERT_TRUE(d.LastResult->Written) << d.LastResult->Error.toStdString();
  SF_INSTRUMENT inst{};
  EXPECT_EQ(WavFrames(Dir / "song-looped.wav", &inst), 6 * 48000);
  EXPECT_EQ(WavFrames(Dir / "song-loop.wav"), 96000) << "the split's loop file stays";
  ASSERT_EQ(inst.loop_count, 2);
  EXPECT_EQ(inst.loops[0].start, 48000u);
  EXPECT_EQ(inst.loops[1].count, 2u);

  d.SelectKind(TExportKind::LoopTags);
  d.TargetBox->setCurrentIndex(3);  // zmusic
  d.EntryBox->setValue(2);
  Run(d);
  ASSERT_TRUE(d.LastResult->Written) << d.LastResult->Error.toStdString();
  EXPECT_EQ(ReadCommentHeader(ReadBytes(Dir / "song-loop.ogg")).Comments,
            (std::vector<std::string>{"LOOP_START=24000", "LOOP_END=120000", "TITLE=Theme"}));

  d.SelectKind(TExportKind::Encode);
  EXPECT_EQ(d.PathEdit->text(), QString::fromStdString(Dir / "song-encoded.ogg"));
  EXPECT_TRUE(d.QualityBox->isEnabled() && d.TargetBox->isEnabled());
  d.PathEdit->setText(QString::fromStdString(Dir / "song.opus"));
  Run(d);
  ASSERT_TRUE(d.LastResult->Written) << d.LastResult->Error.toStdString();
  EXPECT_EQ(ReadCommentHeader(ReadBytes(Dir / "song-loop.ogg")).Comments.size(), 3u) << "the tags' export untouched";
  EXPECT_EQ(ReadOpusTags(ReadBytes(Dir / "song.opus")).Comments,
            (std::vector<std::string>{"LOOP_START=24000", "LOOP_END=120000", "TITLE=Theme"}))
      << "entry 2 at 48000 Hz, zmusic's tags";
  EXPECT_TRUE(d.LastResult->Note.contains(QStringLiteral("dB"))) << d.LastResult->Note.toStdString();
  // The verdicts in the window's words, not the command line's.
  EXPECT_TRUE(d.LastResult->Note.contains(VerdictWord(TSeamVerdict::Clean)) ||
              d.LastResult->Note.contains(VerdictWord(TSeamVerdict::Audible)) ||
              d.LastResult->Note.contains(VerdictWord(TSeamVerdict::Bad)))
      << d.LastResult->Note.toStdString();
  for (const char* english : {"clean", "audible", "bad"})
    EXPECT_FALSE(d.LastResult->Note.contains(QLatin1String(english))) << d.LastResult->Note.toStdString();
}

// An engine's files: the audio and the text beside it, or a split and its code, one set; the
// question before replacing names every file of it.
TEST_F(ExportDialog, AnEngineTargetWritesItsFilesTogether) {
  TExportDialog d(nullptr, Document, QString::fromStdString(Song));
  d.SelectKind(TExportKind::Engine);
  EXPECT_TRUE(d.EngineBox->isEnabled());
  EXPECT_FALSE(d.TargetBox->isEnabled());
  EXPECT_EQ(d.PathEdit->text(), QString::fromStdString(Dir / "song-godot.ogg")) << "a Quorvane file's stream is an Ogg";
  d.EntryBox->setValue(0);
  Run(d);
  ASSERT_TRUE(d.LastResult->Written) << d.LastResult->Error.toStdString();
  EXPECT_EQ(DecodeStraight(ReadBytes(Dir / "song-godot.ogg")).size(), size_t{3 * 48000 * 2}) << "cut at E, 3 s";
  EXPECT_NE(ReadText(Dir / "song-godot.ogg.import").find("loop_offset=" + GodotLoopOffset(48000, 48000).Text + "\n"), std::string::npos);

  d.EngineBox->setCurrentIndex(d.EngineBox->findData(static_cast<int>(TEngine::Love)));
  EXPECT_EQ(d.PathEdit->text(), QString::fromStdString(Dir / "song-love"));
  WriteBytes(Dir / "song-love-love.txt", {'x'});
  QStringList asked;
  d.AskReplace = [&](const QStringList& Existing) { return asked = Existing, true; };
  Run(d);
  ASSERT_TRUE(d.LastResult->Written) << d.LastResult->Error.toStdString();
  EXPECT_EQ(asked, QStringList{QString::fromStdString(Dir / "song-love-love.txt")});
  EXPECT_EQ(WavFrames(Dir / "song-love-intro.wav"), 48000);
  EXPECT_NE(ReadText(Dir / "song-love-love.txt").find("newQueueableSource"), std::string::npos);

  // An encode for an engine: its files from the encoded audio, or, for a format it cannot take,
  // a refusal that leaves no file.
  d.SelectKind(TExportKind::Encode);
  EXPECT_FALSE(d.EngineBox->isEnabled());
  d.EncodeForEngineBox->setChecked(true);
  EXPECT_TRUE(d.EngineBox->isEnabled() && d.QualityBox->isEnabled());
  EXPECT_FALSE(d.TargetBox->isEnabled()) << "the engine's files carry its own tags";
  d.EngineBox->setCurrentIndex(d.EngineBox->findData(static_cast<int>(TEngine::Godot)));
  d.EntryBox->setValue(0);
  d.PathEdit->setText(QString::fromStdString(Dir / "enc.opus"));
  Run(d);
  EXPECT_FALSE(d.LastResult->Written);
  EXPECT_EQ(d.StatusLabel->text().toStdString(), "書き出せません：Godot 向けのループは Ogg Vorbis か WAV のファイルにだけ書き出せます：「" +
                                                     Dir / "enc.opus" + "」は Ogg Opus です");
  EXPECT_FALSE(std::filesystem::exists(Dir / "enc.opus") || std::filesystem::exists(Dir / "enc.opus.import"));
  d.PathEdit->setText(QString::fromStdString(Dir / "enc.ogg"));
  Run(d);
  ASSERT_TRUE(d.LastResult->Written) << d.LastResult->Error.toStdString();
  EXPECT_EQ(DecodeStraight(ReadBytes(Dir / "enc.ogg")).size(), size_t{3 * 48000 * 2}) << "cut at E, 3 s";
  EXPECT_NE(ReadText(Dir / "enc.ogg.import").find("loop_offset=" + GodotLoopOffset(48000, 48000).Text + "\n"), std::string::npos);
  EXPECT_TRUE(d.LastResult->Note.contains(QStringLiteral("dB"))) << "the seam compared";
}

// Loop tags go into a FLAC in its own format, beside it; its audio frames are not decoded again.
TEST_F(ExportDialog, LoopTagsOfAFlacGoIntoAFlac) {
  CodecFixture spec = Codec(TCodec::Flac, 44100, 1, 44100);
  spec.Comments = {"TITLE=Theme"};
  WriteBytes(Dir / "master.flac", EncodeCodec(spec));
  TLoopDocument flac;
  ASSERT_TRUE(flac.Open(Dir / "master.flac"));
  flac.EditEntry(0, {LoopBeginTimeFor(1000, 44100), LoopEndTimeFor(21000, 44100), -1});
  TExportDialog d(nullptr, flac, QString::fromStdString(Dir / "master.flac"));
  d.SelectKind(TExportKind::LoopTags);
  EXPECT_EQ(d.PathEdit->text(), QString::fromStdString(Dir / "master-loop.flac"));
  d.TargetBox->setCurrentIndex(3);  // zmusic
  Run(d);
  ASSERT_TRUE(d.LastResult->Written) << d.LastResult->Error.toStdString();
  TLoopDocument back;
  ASSERT_TRUE(back.Open(Dir / "master-loop.flac"));
  EXPECT_EQ(back.Song()->Format, TFormat::Flac);
  EXPECT_EQ(back.Span(0), (TLoopSpan{1000, 21000}));
  const std::vector<std::string>& comments = back.Song()->Info.Comments;
  EXPECT_NE(std::find(comments.begin(), comments.end(), "LOOP_START=1000"), comments.end());
}

TEST_F(ExportDialog, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
  TExportDialog d(nullptr, Document, QString::fromStdString(Song));
  std::vector<QStringList> asked;
  bool agree = false;
  d.AskReplace = [&](const QStringList& Existing) {
    asked.push_back(Existing);
    return agree;
  };
  d.SelectKind(TExportKind::Split);
  WriteBytes(Dir / "song-loop.wav", Bytes{1, 2, 3});
  // Called directly, since Run expects the export to be running: the question is answered inside
  // StartExport, and a no ends it before any work begins.
  d.StartExport();
  EXPECT_FALSE(d.Running());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], QStringList{QString::fromStdString(Dir / "song-loop.wav")}) << "the one of three that exists";
  EXPECT_EQ(ReadBytes(Dir / "song-loop.wav"), (Bytes{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(Dir / "song-intro.wav")) << "no file of the set written";

  agree = true;
  Run(d);
  ASSERT_TRUE(d.LastResult->Written) << d.LastResult->Error.toStdString();
  EXPECT_EQ(WavFrames(Dir / "song-loop.wav"), 96000);
  EXPECT_EQ(asked.size(), 2u);
}

// What the dialog says is whole sentences in the window's language: why an export cannot start,
// and where the audio of a damaged file breaks, by its byte.
TEST_F(ExportDialog, SaysWhyInTheWindowsLanguage) {
  WriteBytes(Dir / "damaged.ogg", ReadBytes(std::string(ZANTROPE_FUZZ_REGRESSIONS) + "/fuzz_load/decoder-error-then-seek-sigfpe.ogg"));
  TLoopDocument damaged;
  damaged.Open(Dir / "damaged.ogg");
  // Ten thousand passes of a ten-second loop: more than a day.
  WriteBytes(Dir / "long.qv", MakeQuorvane(CachedOgg(Fixture(8000, 1, 12.0)), {{0.0f, 10.0f, -1}}));
  TLoopDocument longLoop;
  longLoop.Open(Dir / "long.qv");
  // Two streams one after the other: no one set of loop tags describes both.
  OggFixture second = Fixture(8000, 1, 1.0);
  second.Serial = 0x12345678;
  Bytes chainedOgg = CachedOgg(Fixture(8000, 1, 2.0));
  chainedOgg.insert(chainedOgg.end(), CachedOgg(second).begin(), CachedOgg(second).end());
  WriteBytes(Dir / "chained.qv", MakeQuorvane(chainedOgg, {{0.5f, 1.5f, -1}}));
  TLoopDocument chained;
  chained.Open(Dir / "chained.qv");
  struct Case {
    bool English;
    TLoopDocument& From;
    TExportKind Kind;
    int Entry;
    bool Outro;
    double Loops;
    const char* Says;
  };
  const Case cases[] = {
      {false, Document, TExportKind::LoopedWav, 1, false, 2, "書き出せません：LoopData[1] はジャンプできません：ループ回数 0 ではジャンプしません"},
      {true, Document, TExportKind::LoopedWav, 1, false, 2, "Cannot export: LoopData[1] can never jump: its count 0 never jumps"},
      {false, Document, TExportKind::Render, 0, true, 1.5, "書き出せません：終わりまで書き出すときは、ループ回数を整数にしてください"},
      {true, Document, TExportKind::Render, 0, true, 1.5, "Cannot export: to render up to the end, give a whole number of loops"},
      {false, damaged, TExportKind::Render, -1, false, 1, "書き出せません：音声がバイト 3356 で壊れています：そこから先は再生できません"},
      {true, damaged, TExportKind::Render, -1, false, 1, "Cannot export: the audio is damaged at byte 3356: nothing plays past there"},
      {false, longLoop, TExportKind::Render, 0, false, 10000, "書き出せません：1日より長くなります。ループ回数を減らしてください"},
      {true, longLoop, TExportKind::Render, 0, false, 10000, "Cannot export: it would last more than a day; render fewer loops"},
      {false, chained, TExportKind::LoopTags, -1, false, 1,
       "書き出せません：連結（または多重化）された Ogg ストリームには、ひと組のループタグを書き込めません"},
      {true, chained, TExportKind::LoopTags, -1, false, 1,
       "Cannot export: a chained (or multiplexed) Ogg stream cannot carry one set of loop tags"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Says);
    const std::unique_ptr<QTranslator> english = c.English ? InstallTranslation(QLocale(QLocale::English)) : nullptr;
    ASSERT_EQ(c.English, english != nullptr);
    TExportDialog d(nullptr, c.From, QString::fromStdString(Song));
    d.SelectKind(c.Kind);
    d.EntryBox->setValue(c.Entry);
    d.OutroBox->setChecked(c.Outro);
    d.LoopsBox->setValue(c.Loops);
    const std::string out = Dir / (c.Kind == TExportKind::LoopTags ? "out.ogg" : "out.wav");
    d.PathEdit->setText(QString::fromStdString(out));
    d.StartExport();
    if (d.Running()) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return d.LastResult.has_value(); }, 30000));
    }
    EXPECT_EQ(d.StatusLabel->text().toStdString(), c.Says);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // Loop tags go into the song's own format, whose name the output must bear: no Ogg under a WAV name.
  TExportDialog d(nullptr, Document, QString::fromStdString(Song));
  d.SelectKind(TExportKind::LoopTags);
  d.PathEdit->setText(QString::fromStdString(Dir / "tags.wav"));
  d.StartExport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.LastResult.has_value(); }, 30000));
  EXPECT_EQ(d.StatusLabel->text().toStdString(),
            "書き出せません：「" + Dir / "tags.wav" + "」には Ogg Vorbis のファイルを書きます：拡張子が別の形式を表しています");
  EXPECT_FALSE(std::filesystem::exists(Dir / "tags.wav"));
}

TEST_F(ExportDialog, CancelAndErrorsLeaveNoFile) {
  TExportDialog d(nullptr, Document, QString::fromStdString(Song));
  d.LoopsBox->setValue(5000);  // hours of audio
  d.StartExport();
  ASSERT_TRUE(d.Running());
  EXPECT_FALSE(d.StartButton->isEnabled());
  EXPECT_EQ(d.CloseButton->text(), "キャンセル");
  d.CloseButton->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.LastResult.has_value(); }, 30000));
  EXPECT_FALSE(d.LastResult->Written);
  EXPECT_TRUE(d.LastResult->Error.isEmpty());
  EXPECT_EQ(d.StatusLabel->text(), "キャンセルしました：ファイルは作られていません");
  EXPECT_EQ(Dir.List(), std::vector<std::string>{"song.qv"});

  struct Case {
    TExportKind Kind;
    int Entry;
    std::string Output;
    const char* Says;
  };
  for (const Case& c : {Case{TExportKind::Split, 1, Dir / "cut", "書き出せません：LoopData[1] はジャンプできません：ループ回数 0 ではジャンプしません"},
                        Case{TExportKind::Render, 0, Dir / "missing/out.wav", "書き出せません："},
                        Case{TExportKind::LoopTags, 0, Song, "開いているファイルには書き出せません"}}) {
    d.SelectKind(c.Kind);
    d.EntryBox->setValue(c.Entry);
    d.LoopsBox->setValue(1);
    d.PathEdit->setText(QString::fromStdString(c.Output));
    d.LastResult.reset();
    d.StartExport();
    if (d.Running()) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return d.LastResult.has_value(); }, 30000));
    }
    EXPECT_TRUE(d.StatusLabel->text().startsWith(QString::fromUtf8(c.Says))) << d.StatusLabel->text().toStdString();
    EXPECT_EQ(Dir.List(), std::vector<std::string>{"song.qv"});
  }

  // Destroying the dialog while an export runs stops it and waits: nothing is left.
  {
    TExportDialog running(nullptr, Document, QString::fromStdString(Song));
    running.LoopsBox->setValue(5000);
    running.StartExport();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(Dir.List(), std::vector<std::string>{"song.qv"});
}

}  // namespace
