// The seam inspector over the main window on the offline sound backend: keys and undo, Snap and
// Match, the score it shows, following the main window, and the preview as heard.
#include "app/SeamInspector.h"
#include "app/Unit1.h"
#include "tests/analysis/Music.h"
#include "tests/analysis/Phrase.h"
#include "tests/sound/VexaTestSupport.h"
#include "tests/support/Fixtures.h"

#include "engine/LoopFrames.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class Inspector : public testing::Test {
protected:
  void SetUp() override {
    Driver = std::make_shared<TOfflineDriver>();
    std::shared_ptr<TOfflineDriver> d = Driver;
    SetSoundBackendFactory([d] { return d->CreateBackend(); });
    Form = std::make_unique<TForm1>();
    Form->ShowError = [this](const QString& Message) { Errors.push_back(Message); };
    Form->RunDialog = [this](const TForm1::TFileDialog&) -> std::optional<QString> { return Answer; };
    Form->AskUnsaved = [] { return TForm1::TUnsavedAnswer::Discard; };
    Form->show();
  }
  void TearDown() override {
    Form.reset();
    SetSoundBackendFactory(CreateSdlBackend);
    EXPECT_TRUE(Errors.empty()) << Errors.front().toStdString();
  }

  // Opens Ogg as a Quorvane file with Loops, then the inspector (Ctrl+I's command).
  TSeamInspector& Open(const Bytes& Ogg, const std::vector<RawLoop>& Loops) {
    Source = Ogg;
    WriteBytes(Dir / "a.qv", MakeQuorvane(Ogg, Loops));
    Answer = QString::fromStdString(Dir / "a.qv");
    Form->Open1->trigger();
    Form->SeamInspector1->trigger();
    TSeamInspector* w = Form->SeamInspectorWindow;
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    return *w;
  }
  void Key(int K, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(Form->SeamInspectorWindow, static_cast<Qt::Key>(K), Modifiers);
  }
  int64_t Landing(int I) { return LoopLandingFrame(Form->OggData->GetLoopEntry(I).BeginTime, Form->OggData->Rate); }
  int64_t Jump(int I) { return LoopJumpFrame(Form->OggData->GetLoopEntry(I).EndTime, Form->OggData->Rate); }

  std::shared_ptr<TOfflineDriver> Driver;
  std::unique_ptr<TForm1> Form;
  std::vector<QString> Errors;
  std::optional<QString> Answer;
  Bytes Source;
  TempDir Dir;
};

// What a preview of Clip from a 44100 Hz stereo Ogg sounds like on a new buffer: half a second of
// silence, then [Start, Jump) and [Landing, End) through the volume stage's 254/256.
std::vector<int16_t> HeardClip(const Bytes& Ogg, const TSeamPreview::TClip& Clip) {
  const std::vector<int16_t> src = DecodeStraight(Ogg);
  std::vector<int16_t> heard(22050 * 2, 0);
  for (const auto& [from, to] : {std::pair{Clip.Start, Clip.Jump}, std::pair{Clip.Landing, Clip.End}})
    for (int64_t f = from; f < to; ++f)
      for (int c = 0; c < 2; ++c) heard.push_back(static_cast<int16_t>(src[f * 2 + c] * 254 / 256));
  return heard;
}

const Bytes& Phrase() {
  static const Bytes ogg = PhraseOgg(44100, 2, 6.0);
  return ogg;
}

TEST_F(Inspector, KeysMovePointsByExactFramesAndUndoTakesEachBack) {
  TSeamInspector& w = Open(Phrase(), {{1.0f, 4.0f, -1}});
  struct Case {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    int64_t DB, DE;
  } cases[] = {
      {Qt::Key_Right, Qt::NoModifier, 0, 1},
      {Qt::Key_Left, Qt::ShiftModifier, 0, -10},
      {Qt::Key_Right, Qt::ControlModifier, 0, 100},
      {Qt::Key_B, Qt::NoModifier, 0, 0},  // the arrows move B from now on
      {Qt::Key_Right, Qt::NoModifier, 1, 0},
      {Qt::Key_Left, Qt::ControlModifier, -100, 0},
      {Qt::Key_E, Qt::NoModifier, 0, 0},
      {Qt::Key_Left, Qt::NoModifier, 0, -1},
  };
  std::vector<std::pair<int64_t, int64_t>> states = {{Landing(0), Jump(0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.Key | c.Modifiers).toString().toStdString());
    const auto [b, e] = states.back();
    Key(c.Key, c.Modifiers);
    EXPECT_EQ(Landing(0), b + c.DB);
    EXPECT_EQ(Jump(0), e + c.DE);
    EXPECT_EQ(w.Span().Landing, Landing(0)) << "the inspector follows its own edit";
    EXPECT_EQ(w.Span().Jump, Jump(0));
    EXPECT_EQ(Form->OggData->GetLoopEntry(0).LoopCount, -1);
    if (c.DB || c.DE) states.push_back({Landing(0), Jump(0)});
  }
  EXPECT_TRUE(Form->windowTitle().endsWith(" *"));
  // Each key was one edit of the main window's history; Ctrl+Z here takes them back in turn.
  while (states.size() > 1) {
    states.pop_back();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Landing(0), states.back().first);
    EXPECT_EQ(Jump(0), states.back().second);
  }
  EXPECT_EQ(Form->OggData->GetLoopEntry(0).EndTime, 4.0f) << "the very time first loaded";
  EXPECT_EQ(Form->Edit2->text(), "4.0000");
}

TEST_F(Inspector, ADragIsOneEditMadeOnReleaseAndTheViewZooms) {
  TSeamInspector& w = Open(Phrase(), {{1.0f, 4.0f, -1}});
  TSeamView* view = w.SeamView;
  const int mid = view->width() / 2, y = view->height() / 2;
  const double scale = 2.0 * static_cast<double>(view->SideFrames()) / view->width();
  struct Case {
    int From, To;  // from the seam
    int64_t DB, DE;
  } cases[] = {{-100, -40, 0, std::llround(60 * scale)}, {100, 70, -std::llround(30 * scale), 0}};
  for (const Case& c : cases) {
    const int64_t b = Landing(0), e = Jump(0);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(mid + c.From, y));
    for (int x = c.From; x != c.To; x += c.To > c.From ? 5 : -5) {
      QTest::mouseMove(view, QPoint(mid + x, y));
      EXPECT_EQ(Jump(0), e) << "nothing changes while dragging";
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(mid + c.To, y));
    EXPECT_EQ(Landing(0), b + c.DB);
    EXPECT_EQ(Jump(0), e + c.DE);
    Form->Undo1->trigger();
    EXPECT_EQ(Landing(0), b) << "the whole drag was one edit";
    EXPECT_EQ(Jump(0), e);
  }

  // Zoom from single samples out to five seconds either side, drawn at each end.
  for (int i = 0; i < 40; ++i) Key(Qt::Key_Plus);
  EXPECT_EQ(view->SideFrames(), TSeamView::kMinSideFrames);
  EXPECT_FALSE(view->grab().isNull());
  for (int i = 0; i < 40; ++i) Key(Qt::Key_Minus);
  EXPECT_EQ(view->SideFrames(), 5 * 44100);
  EXPECT_FALSE(view->grab().isNull());
}

// The view marks the point the keys move, and close up the samples fill the lane's height.
TEST_F(Inspector, TheViewMarksTheMovingPointAndScalesSamplesToItsHeight) {
  TSeamInspector& w = Open(Phrase(), {{1.0f, 4.0f, -1}});
  TSeamView* view = w.SeamView;
  const QRgb marked = qRgb(255, 236, 190);
  for (const auto& [key, begin] : {std::pair{Qt::Key_B, true}, std::pair{Qt::Key_E, false}}) {
    Key(key);
    EXPECT_EQ(view->ActiveBegin(), begin);
    const QImage shot = view->grab().toImage();
    EXPECT_EQ(shot.pixel(shot.width() - 4, 8) == marked, begin) << "B's half of the labels";
    EXPECT_EQ(shot.pixel(3, 8) == marked, !begin) << "E's half";
  }

  // How far the lines reach from their lane's middle, as a share of half a lane.
  const auto reach = [&] {
    const QImage shot = view->grab().toImage();
    const int lane = (shot.height() - 32) / 2;
    int far = 0;
    for (const int top : {16, 16 + lane})
      for (int y = top; y < top + lane; ++y)
        for (int x = 0; x < shot.width(); ++x) {
          const QColor c = shot.pixelColor(x, y);
          if (c.blue() > c.red() + 40) far = std::max(far, std::abs(y - (top + lane / 2)));
        }
    return far / (lane / 2.0);
  };
  EXPECT_EQ(view->VerticalGain(), 1) << "seconds wide: as loud as it is";
  for (int i = 0; i < 40; ++i) Key(Qt::Key_Plus);
  ASSERT_EQ(view->SideFrames(), TSeamView::kMinSideFrames);
  EXPECT_GT(view->VerticalGain(), 1);
  EXPECT_GT(reach(), 0.8) << "the loudest of the few samples shown nearly fills its lane";
  EXPECT_LE(reach(), 1.0);
}

TEST_F(Inspector, SnapLandsOnZeroCrossingsOfOneDirection) {
  const Bytes& ogg = CachedOgg(Fixture(44100, 2, 4.0));
  TSeamInspector& w = Open(ogg, {{1.0f, 3.0f, 2}});
  Key(Qt::Key_S);
  ASSERT_TRUE(w.Suggestion()) << w.SuggestionLabel->text().toStdString();
  EXPECT_EQ(Landing(0), 44100) << "a suggestion changes nothing until applied";
  Key(Qt::Key_A);
  const int64_t b = Landing(0), e = Jump(0);
  EXPECT_FALSE(w.Suggestion()) << "applied: nothing more is offered";
  EXPECT_LE(std::abs(b - 44100), 1103);
  EXPECT_LE(std::abs(e - 132300), 1103);
  EXPECT_EQ(Form->OggData->GetLoopEntry(0).LoopCount, 2);
  // The channels' mean crosses zero at both points, the same way.
  TFrameReader reader(ogg);
  auto crossing = [&](int64_t F) {
    const std::vector<float> s = reader.ReadRange(F - 1, 2);
    const float before = (s[0] + s[1]) / 2, at = (s[2] + s[3]) / 2;
    return before < 0 && at >= 0 ? 1 : before > 0 && at <= 0 ? -1 : 0;
  };
  EXPECT_NE(crossing(b), 0);
  EXPECT_EQ(crossing(b), crossing(e));
  Form->Undo1->trigger();
  EXPECT_EQ(Landing(0), 44100);
  EXPECT_EQ(Jump(0), 132300);
}

TEST_F(Inspector, SaysInItsOwnWordsWhySnapOrMatchHasNothing) {
  // A constant offset never crosses zero; silence after B leaves nothing to match.
  const Bytes ogg = EncodeOggSignal(Fixture(44100, 2, 3.0), [](int64_t f, int) { return f < 66150 ? 0.25f : 0.0f; });
  TSeamInspector& w = Open(ogg, {{0.5f, 2.0f, -1}});
  Key(Qt::Key_S);
  EXPECT_FALSE(w.Suggestion());
  EXPECT_EQ(w.SuggestionLabel->text(), "スナップ: 提案できません: B の前後 25 ms 以内にゼロ交差がありません");
  Form->Edit1->setText("1.6");
  Key(Qt::Key_M);
  EXPECT_FALSE(w.Suggestion());
  EXPECT_EQ(w.SuggestionLabel->text(), "マッチ: 提案できません: B の後ろが無音で、比べるものがありません");
}

TEST_F(Inspector, MatchFindsTheEndThatContinuesTheMusic) {
  // An end 30 frames late in music that repeats every second: the match is the whole second.
  TSeamInspector& w = Open(Phrase(), {{1.0f, LoopEndTimeFor(132330, 44100), -1}});
  EXPECT_NE(w.Score()->Verdict, TSeamVerdict::Clean);
  w.MatchRange->setValue(5);
  Key(Qt::Key_M);
  ASSERT_TRUE(w.Suggestion()) << w.SuggestionLabel->text().toStdString();
  w.ApplyButton->click();
  EXPECT_EQ(Landing(0), 44100) << "Match keeps B";
  EXPECT_LE(std::abs(Jump(0) - 132300), 1);
  EXPECT_EQ(w.Score()->Verdict, TSeamVerdict::Clean);
}

TEST_F(Inspector, ShowsTheScoreOfTheSelectedEntryAsTheAnalysisGivesIt) {
  // Entry 0 loops whole seconds of the phrase; entry 1 ends 1 ms late.
  TSeamInspector& w = Open(Phrase(), {{1.0f, 4.0f, -1}, {1.0f, LoopEndTimeFor(176400 + 44, 44100), 3}});
  const QRect room = w.screen()->availableGeometry();
  EXPECT_TRUE(room.contains(w.geometry())) << "it opens within the screen";
  TFrameReader reader(Phrase());
  std::optional<double> perfectSnr;
  for (const int entry : {0, 1}) {
    SCOPED_TRACE(entry);
    Form->SpinEdit1->setValue(entry);
    EXPECT_EQ(w.Entry(), entry);
    EXPECT_EQ(w.Span().Jump, entry == 0 ? 176400 : 176444);
    ASSERT_TRUE(w.Score());
    const TSeamScore s = ScoreSeam(reader, {44100, w.Span().Jump});
    EXPECT_EQ(w.Score()->MarginDb, s.MarginDb);
    EXPECT_EQ(w.Score()->SeamSnrDb, s.SeamSnrDb);
    EXPECT_EQ(w.Score()->Verdict, s.Verdict);
    EXPECT_EQ(w.SnrLabel->text(), QString::asprintf("%.1f dB", *s.SeamSnrDb));
    EXPECT_TRUE(w.MarginLabel->text().startsWith(QString::asprintf("%+.1f dB", s.MarginDb)));
    EXPECT_TRUE(w.MarginLabel->text().contains("E の後に続く音楽と比べて"));
    const auto* scroll = qobject_cast<QScrollArea*>(w.centralWidget());
    ASSERT_TRUE(scroll);
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), 900) << "the score's lines do not widen the window";
    if (entry == 0) {
      EXPECT_EQ(w.VerdictLabel->text(), "クリーン") << "the window's own word only";
      EXPECT_EQ(w.AdviceLabel->text(), "なし");
      perfectSnr = s.SeamSnrDb;
    } else {
      EXPECT_NE(s.Verdict, TSeamVerdict::Clean);
      EXPECT_LT(*s.SeamSnrDb, *perfectSnr - 10);
      // The advice: Match takes E back the 44 frames it is late, and the seam is clean again.
      ASSERT_TRUE(w.Advice());
      EXPECT_EQ(w.Advice()->EndShiftFrames, -44);
      EXPECT_EQ(w.AdviceLabel->text(), "波形を合わせる (M) で E を -44 フレーム動かすと: クリーン（余裕 " +
                                           QString::asprintf("%+.1f dB", w.Advice()->Score.MarginDb) + "）");
    }
  }
  EXPECT_TRUE(w.BeginLabel->text().contains("フレーム 44100"));
  EXPECT_TRUE(w.EndLabel->text().contains("4.000998 秒（フレーム 176444）"));
}

TEST_F(Inspector, OpensAtItsContentsSizeWithinTheScreen) {
  // Entry 2 ends past the stream: its note, below everything else, has two lines.
  TSeamInspector& w = Open(Phrase(), {{1.0f, 4.0f, -1}, {}, {2.0f, 9.0f, 0}});
  EXPECT_TRUE(w.screen()->availableGeometry().contains(w.geometry())) << "it opened within the test's screen";
  const auto* scroll = qobject_cast<QScrollArea*>(w.centralWidget());
  ASSERT_TRUE(scroll);
  const auto scrolls = [&](const QSize& Size, int Entry) {
    Form->SpinEdit1->setValue(Entry);
    w.resize(Size);
    QCoreApplication::processEvents();
    return scroll->verticalScrollBar()->maximum() > 0 || scroll->horizontalScrollBar()->maximum() > 0;
  };
  ASSERT_TRUE(scrolls({900, 680}, 2)) << "the content is taller than the first size";
  struct Case {
    QSize Room;
    bool Fits;  // all of the content fits in the room
  };
  for (const Case& c : {Case{{1280, 870}, true}, Case{{2560, 1400}, true}, Case{{800, 560}, false}}) {
    SCOPED_TRACE(c.Room.height());
    // Sized while an entry without a note is shown, as when it first opens.
    Form->SpinEdit1->setValue(0);
    ASSERT_TRUE(w.NoteLabel->text().isEmpty());
    const QSize size = w.FittingSize(c.Room);
    EXPECT_LE(size.width(), c.Room.width());
    EXPECT_LE(size.height(), c.Room.height());
    EXPECT_GE(size.width(), std::min(900, c.Room.width()));
    EXPECT_GE(size.height(), std::min(680, c.Room.height()));
    EXPECT_EQ(scrolls(size, 2), !c.Fits);
    EXPECT_EQ(w.NoteLabel->text().count('\n'), 1) << w.NoteLabel->text().toStdString();
  }
}

TEST_F(Inspector, FollowsEditsAndLoadsAndFlagsEntriesPastTheEnd) {
  TSeamInspector& w = Open(Phrase(), {{1.0f, 4.0f, -1}, {}, {2.0f, 9.0f, 1}});
  ASSERT_TRUE(WaitUntil([&] {
    QCoreApplication::processEvents();  // the overview's result comes back queued
    return !w.ComputingOverview();
  }));
  EXPECT_TRUE(w.OverviewView->HasWaveform());
  EXPECT_FALSE(w.OverviewView->PastEnd(0));
  EXPECT_TRUE(w.OverviewView->PastEnd(2)) << "its end lies past the stream's 6 s";
  EXPECT_EQ(w.OverviewView->SpanLabel(2), "#2 ×1  終端の後") << "the window's words only";
  EXPECT_TRUE(w.OverviewView->SpanRect(1).isNull()) << "an entry left at zero has no span";
  EXPECT_LT(w.OverviewView->SpanRect(0).left(), w.OverviewView->SpanRect(0).right());

  Form->Edit2->setText("3.5");  // typed in the main window
  EXPECT_EQ(w.Span().Jump, 154350);
  Form->SpinEdit1->setValue(2);
  EXPECT_EQ(w.Entry(), 2);
  EXPECT_FALSE(w.Score()) << "a seam past the stream cannot be scored";
  EXPECT_FALSE(w.NoteLabel->text().isEmpty());

  // Another file: its own length and waveform.
  const Bytes& other = CachedOgg(Fixture(22050, 1, 3.0));
  WriteBytes(Dir / "b.ogg", other);
  Answer = QString::fromStdString(Dir / "b.ogg");
  Form->Open1->trigger();
  EXPECT_FALSE(w.OverviewView->HasWaveform());
  ASSERT_TRUE(WaitUntil([&] {
    QCoreApplication::processEvents();  // the overview's result comes back queued
    return !w.ComputingOverview();
  }));
  EXPECT_TRUE(w.OverviewView->HasWaveform());
  EXPECT_EQ(w.OverviewView->XOfFrame(66150), w.OverviewView->width() - 1) << "the new stream's end";
}

TEST_F(Inspector, PreviewPlaysTheSeamWithOnlyItsEntryThenSilence) {
  const Bytes& ogg = CachedOgg(Fixture(44100, 2, 6.0));
  // Entry 1 would jump within the clip if it were played with the whole table.
  TSeamInspector& w = Open(ogg, {{1.0f, 4.0f, 2}, {0.25f, 3.5f, -1}});
  w.PreviewBefore->setValue(1.0);
  w.PreviewAfter->setValue(0.7);  // the clip ends within a half of the buffer
  Key(Qt::Key_P);
  ASSERT_TRUE(w.Preview().Playing());
  const TSeamPreview::TClip clip = w.Preview().Clip();
  EXPECT_EQ(clip.Start, 132300);
  EXPECT_EQ(clip.Jump, 176400);
  EXPECT_EQ(clip.Landing, 44100);
  EXPECT_EQ(clip.End, 74970);
  TVexaNotifyThread* thread = TVexaTestAccess::Thread(*w.Preview().Output()->WaveData());
  ASSERT_TRUE(WaitUntil([&] { return thread->HandledEvents() >= 1; })) << "the start's refill";

  // Half a second of the new buffer's silence, the clip, then silence.
  std::vector<int16_t> heard;
  std::vector<int16_t> chunk(1050 * 2);
  for (uint32_t half = 1; half <= 6; ++half) {
    for (int i = 0; i < 21; ++i) {
      ASSERT_TRUE(Driver->Render(1050, chunk.data()));
      heard.insert(heard.end(), chunk.begin(), chunk.end());
    }
    ASSERT_TRUE(WaitUntil([&] { return thread->HandledEvents() >= half + 1; })) << "refill " << half + 1;
    if (half == 4) {
      w.Tick();
      EXPECT_TRUE(w.Preview().Playing()) << "the clip's last half is still sounding";
    }
  }
  std::vector<int16_t> expected = HeardClip(ogg, clip);
  expected.resize(heard.size(), 0);
  for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], expected[i]) << "frame " << i / 2;

  w.Tick();
  EXPECT_FALSE(w.Preview().Playing()) << "the clip has been heard";
  EXPECT_EQ(Form->OggData->GetLoopEntry(1).BeginTime, 0.25f) << "the main window's table is untouched";
  EXPECT_EQ(Form->OggData->GetLoopEntry(0).LoopCount, 2);
}

TEST_F(Inspector, EveryPreviewPlaysAndARepeatedOneGoesOnUntilStopped) {
  const Bytes& ogg = CachedOgg(Fixture(44100, 2, 6.0));
  TSeamInspector& w = Open(ogg, {{1.0f, 4.0f, -1}});
  w.PreviewBefore->setValue(0.5);
  w.PreviewAfter->setValue(0.5);
  // Previews one after the other: each new wave gets its channel, wherever it is allocated.
  for (int i = 0; i < 4; ++i) {
    Key(Qt::Key_P);
    ASSERT_TRUE(w.Preview().Playing());
    TVexaNotifyThread* thread = TVexaTestAccess::Thread(*w.Preview().Output()->WaveData());
    ASSERT_TRUE(WaitUntil([&] { return thread->HandledEvents() >= 1; })) << "preview " << i << " started";
    Key(Qt::Key_Escape);
    EXPECT_FALSE(w.Preview().Playing());
  }

  w.PreviewRepeat->setChecked(true);
  Key(Qt::Key_P);
  const TSeamPreview::TClip clip = w.Preview().Clip();
  // Each pass: a new buffer's half second of silence, then the clip; the next pass starts once
  // the clip has been heard.
  std::vector<int16_t> expected = HeardClip(ogg, clip);
  std::vector<int16_t> chunk(1050 * 2);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    TVexaNotifyThread* thread = TVexaTestAccess::Thread(*w.Preview().Output()->WaveData());
    ASSERT_TRUE(WaitUntil([&] { return thread->HandledEvents() >= 1; }));
    std::vector<int16_t> heard;
    for (uint32_t half = 1; half <= 4; ++half) {
      for (int i = 0; i < 21; ++i) {
        ASSERT_TRUE(Driver->Render(1050, chunk.data()));
        heard.insert(heard.end(), chunk.begin(), chunk.end());
      }
      ASSERT_TRUE(WaitUntil([&] { return thread->HandledEvents() >= half + 1; }));
    }
    std::vector<int16_t> want = expected;
    want.resize(heard.size(), 0);
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], want[i]) << "frame " << i / 2;
    w.Tick();
    ASSERT_TRUE(w.Preview().Playing()) << "repeats until stopped";
    EXPECT_EQ(w.Preview().Clip().Start, clip.Start);
  }
  Key(Qt::Key_Escape);
  EXPECT_FALSE(w.Preview().Playing());
}

// A sweep never repeats: the finder says so in the window's words only.
TEST_F(Inspector, TheFinderSaysWhenNothingLoops) {
  // Silence: nothing sounds, so not even the whole file is offered.
  TSeamInspector& w = Open(EncodeOggSignal(Fixture(22050, 1, 6.0), [](int64_t, int) { return 0.0f; }), {});
  Key(Qt::Key_F);
  ASSERT_TRUE(w.FinderDialog);
  TLoopFinderDialog& d = *w.FinderDialog;
  d.StartSearch();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !d.Searching(); }, 60000));
  EXPECT_TRUE(d.Candidates().empty());
  EXPECT_EQ(d.StatusLabel->text(), "よいループは見つかりませんでした");
  EXPECT_EQ(d.font().family(), w.font().family()) << "the inspector's font, not the default";
}

TEST_F(Inspector, TheFinderSaysInItsOwnWordsWhatItCannotSearch) {
  // Entry 1 ends past the stream's 6 s; entry 2 is left at zero.
  TSeamInspector& w = Open(CachedOgg(Fixture(22050, 1, 6.0)), {{1.0f, 4.0f, -1}, {2.0f, 30.0f, -1}});
  Key(Qt::Key_F);
  ASSERT_TRUE(w.FinderDialog);
  TLoopFinderDialog& d = *w.FinderDialog;
  struct Case {
    double Min, Max;
    int Near;  // the entry to search near, or -1
    const char* Says;
  };
  const Case cases[] = {
      {5, 3, -1, "最短のループが最長のループより長くなっています"},
      {1, 0, 1, "LoopData[1] の B と E の近くは探せません：B を E より前に、E をストリームの中にしてください"},
      {1, 0, 2, "LoopData[2] の B と E の近くは探せません：B を E より前に、E をストリームの中にしてください"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Says);
    d.MinLength->setValue(c.Min);
    d.MaxLength->setValue(c.Max);
    d.NearBox->setChecked(c.Near >= 0);
    Form->SpinEdit1->setValue(std::max(c.Near, 0));
    d.StartSearch();
    EXPECT_FALSE(d.Searching()) << "nothing starts";
    EXPECT_EQ(d.StatusLabel->text(), c.Says);
  }
}

TEST_F(Inspector, FindsLoopsOffTheWindowsThreadThenPreviewsAndUsesOne) {
  MusicSpec music;
  music.Rate = 22050;  // quick to encode and to search
  const Bytes ogg = MusicOgg(music);
  TSeamInspector& w = Open(ogg, {{0, 0, 3}});
  Key(Qt::Key_F);
  ASSERT_TRUE(w.FinderDialog);
  TLoopFinderDialog& d = *w.FinderDialog;

  // Cancelled: nothing listed.
  d.StartSearch();
  ASSERT_TRUE(d.Searching());
  EXPECT_FALSE(d.FindButton->isEnabled());
  d.CancelButton->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !d.Searching(); }, 60000));
  EXPECT_TRUE(d.Candidates().empty());
  EXPECT_EQ(d.StatusLabel->text(), "キャンセルしました");
  EXPECT_EQ(d.Progress->value(), 0) << "a cancelled search leaves no progress shown";

  d.StartSearch();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !d.Searching(); }, 60000));
  ASSERT_FALSE(d.Candidates().empty()) << d.StatusLabel->text().toStdString();
  const TLoopCandidate best = d.Candidates().front();
  EXPECT_NEAR(static_cast<double>(best.LengthFrames()), static_cast<double>(music.BodyFrames()), 22.05)
      << "within a millisecond of the body";
  EXPECT_EQ(d.Table->rowCount(), static_cast<int>(d.Candidates().size()));
  EXPECT_EQ(d.StatusLabel->text(), QString("%1 個の候補").arg(d.Candidates().size()));
  EXPECT_EQ(d.Table->item(0, 6)->text(), "クリーン");
  EXPECT_EQ(d.Table->item(0, 7)->text(), QString::asprintf("%+.1f dB", best.Seam.MarginDb));

  // Selecting it plays its seam; using it writes it into the selected entry, as one edit.
  d.Table->selectRow(0);
  ASSERT_TRUE(w.Preview().Playing());
  EXPECT_EQ(w.Preview().Clip().Jump, best.Span.Jump);
  EXPECT_EQ(w.Preview().Clip().Landing, best.Span.Landing);
  d.UseButton->click();
  EXPECT_EQ(Landing(0), best.Span.Landing);
  EXPECT_EQ(Jump(0), best.Span.Jump);
  EXPECT_EQ(Form->OggData->GetLoopEntry(0).LoopCount, 3) << "the entry's own count stays";
  Form->Undo1->trigger();
  EXPECT_EQ(Form->OggData->GetLoopEntry(0).EndTime, 0.0f);

  // With the inspector closed the finder still writes the entry selected in the main window,
  // not the one the inspector showed last.
  w.close();
  Form->SpinEdit1->setValue(2);
  EXPECT_EQ(d.UseButton->text(), "LoopData[2] に使う") << "the button names the entry it writes";
  // A candidate previewed meanwhile plays once, driven to its end; reopening starts nothing.
  w.PreviewRepeat->setChecked(true);
  d.Table->clearSelection();
  d.Table->selectRow(0);
  ASSERT_TRUE(w.Preview().Playing());
  EXPECT_FALSE(w.Preview().Repeating());
  EXPECT_TRUE(w.Timer1->isActive());
  d.UseButton->click();
  EXPECT_EQ(Landing(2), best.Span.Landing);
  EXPECT_EQ(Jump(2), best.Span.Jump);
  EXPECT_EQ(Form->Document.Entry(0).EndTime, 0.0f);
  Form->Undo1->trigger();

  // Another file: the list goes.
  Open(CachedOgg(Fixture(22050, 1, 3.0)), {});
  EXPECT_TRUE(d.Candidates().empty());
  EXPECT_EQ(d.Table->rowCount(), 0);
}

// Closing the main window while a search runs ends the event loop, whatever moment of the search
// the close comes at (before its worker reports, early, late): the finder goes with it, the search
// is cancelled rather than finished, and its worker ends.
TEST_F(Inspector, ClosingTheWindowDuringASearchEndsTheEventLoop) {
  MusicSpec music;
  music.Rate = 22050;
  music.Copies = 4;  // a search long enough to be closed at each moment
  TSeamInspector& w = Open(MusicOgg(music), {{0, 0, 3}});
  Key(Qt::Key_F);
  ASSERT_TRUE(w.FinderDialog);
  TLoopFinderDialog& d = *w.FinderDialog;
  for (const int percent : {-1, 0, 20, 60}) {  // -1: at once, before the worker runs
    SCOPED_TRACE(percent);
    Form->show();
    Form->SeamInspector1->trigger();
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.StartSearch();
    ASSERT_TRUE(d.Searching());
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (d.Progress->value() < percent) return;
      poll.stop();
      Form->close();
    });
    poll.start(percent < 0 ? 0 : 2);
    // Not a time limit on the close: what ends a loop that would never end.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(120000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the loop ends because the last window closed";
    EXPECT_FALSE(Form->isVisible());
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(w.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.Searching(); }, 60000)) << "the worker ends";
    EXPECT_EQ(d.StatusLabel->text(), "キャンセルしました") << "cancelled, not run to its end";
  }
}

}  // namespace
