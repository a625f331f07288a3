// The seam inspector window: layout, keys, following the main window, the score, suggestions and
// the preview.
#include "app/SeamInspector.h"

#include "app/ErrorText.h"
#include "app/Words.h"
#include "engine/LoopFrames.h"

#include <QCoreApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Room enough for the seam view on any screen larger than this.
constexpr QSize kFirstSize(900, 680);

// Runs the window in which one loop entry's seam is viewed, scored, moved and heard. The main
// window's document owns the table: edits made here go into it through EditEntry, and the
// subscription to it calls Follow, which takes the selected entry, turns its times into the frames
// FB and FE, and refreshes score, advice and views. Snap and Match merely leave a proposal in
// FSuggestion, which Apply writes to the document. A timer calls Tick to move the cursor and drive
// the preview, while the waveform overview is computed by a background job that must be cancelled
// before its song or this window goes.
QString Db(double Value) { return QString::asprintf("%.1f dB", Value); }

// Six decimals tell neighbouring frames apart: at 48000 Hz one frame lasts about 0.000021 s. A
// rate of 0 is taken as 1 to avoid dividing by zero.
QString FramePlace(int64_t Frame, int Rate) {
  return QCoreApplication::translate("TSeamInspector", "%1 秒（フレーム %2）")
      .arg(QString::asprintf("%.6f", static_cast<double>(Frame) / std::max(Rate, 1)))
      .arg(Frame);
}

}  // namespace

TSeamInspector::TSeamInspector(QWidget* Parent, TLoopDocument& Document, TTransport& Transport,
                               std::function<void(const QString&)> ShowError)
    : QMainWindow(Parent),
      FDocument(Document),
      FTransport(Transport),
      FShowError(std::move(ShowError)),
      FPreview(Transport.Device()) {
  setWindowTitle(tr("シーム調整 - Zantrope"));
  BuildLayout();
  BuildActions();
  Timer1 = new QTimer(this);
  Timer1->setInterval(40);
  connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Tick(); }); });
  FObserver = FDocument.Subscribe([this](unsigned) { Guarded([this] { Follow(); }); });
}

TSeamInspector::~TSeamInspector() {
  FDocument.Unsubscribe(FObserver);
  CancelOverview();
  FPreview.Stop();
}

void TSeamInspector::BuildLayout() {
  QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
  font.setPixelSize(12);
  setFont(font);
  // In a scroll area, so that the window fits a screen narrower than its layout.
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* client = new QWidget(scroll);
  scroll->setWidget(client);
  setCentralWidget(scroll);
  auto* column = new QVBoxLayout(client);

  auto* points = new QGridLayout;
  EntryLabel = new QLabel(client);
  QFont bold = font;
  bold.setBold(true);
  bold.setPixelSize(14);
  EntryLabel->setFont(bold);
  BeginLabel = new QLabel(client);
  EndLabel = new QLabel(client);
  BeginLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  EndLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  points->addWidget(EntryLabel, 0, 0, 2, 1);
  points->addWidget(new QLabel(tr("B（ループの先頭）:"), client), 0, 1);
  points->addWidget(BeginLabel, 0, 2);
  points->addWidget(new QLabel(tr("E（ループの終了）:"), client), 1, 1);
  points->addWidget(EndLabel, 1, 2);
  points->setColumnStretch(2, 1);
  points->setColumnMinimumWidth(0, 150);
  column->addLayout(points);

  OverviewProgress = new QProgressBar(client);
  OverviewProgress->setRange(0, 1000);
  OverviewProgress->setFormat(tr("波形を計算中… %p%"));
  OverviewProgress->setVisible(false);
  column->addWidget(OverviewProgress);
  OverviewView = new TOverviewView(client);
  column->addWidget(OverviewView);
  SeamView = new TSeamView(client);
  column->addWidget(SeamView, 1);

  auto* moveRow = new QHBoxLayout;
  moveRow->addWidget(new QLabel(tr("矢印キーで動かす点:"), client));
  MoveEnd = new QRadioButton(tr("E（キー E）"), client);
  MoveBegin = new QRadioButton(tr("B（キー B）"), client);
  MoveEnd->setChecked(true);
  connect(MoveBegin, &QRadioButton::toggled, this, [this](bool Begin) { SeamView->SetActivePoint(Begin); });
  for (QWidget* w : {static_cast<QWidget*>(MoveEnd), static_cast<QWidget*>(MoveBegin)}) {
    w->setFocusPolicy(Qt::NoFocus);
    moveRow->addWidget(w);
  }
  auto* keys = new QLabel(tr("←/→: 1フレーム　Shift: 10　Ctrl: 100　+/−・ホイール: ズーム　"
                             "ドラッグ: 左半分で E、右半分で B を移動"),
                          client);
  keys->setStyleSheet(QStringLiteral("color: rgb(90, 90, 90)"));
  moveRow->addSpacing(12);
  moveRow->addWidget(keys, 1);
  column->addLayout(moveRow);

  auto* lower = new QHBoxLayout;
  auto* scoreBox = new QGroupBox(tr("シームの評価"), client);
  auto* score = new QGridLayout(scoreBox);
  VerdictLabel = new QLabel(scoreBox);
  VerdictLabel->setFont(bold);
  MarginLabel = new QLabel(scoreBox);
  // Wrapped, so that a long line does not widen the window past a small screen.
  MarginLabel->setWordWrap(true);
  AdviceLabel = new QLabel(scoreBox);
  AdviceLabel->setWordWrap(true);
  SnrLabel = new QLabel(scoreBox);
  // The verdict and what decides it first; the signal-to-error ratio only describes.
  const std::pair<const char*, QLabel*> rows[] = {
      {QT_TR_NOOP("判定:"), VerdictLabel},
      {QT_TR_NOOP("余裕:"), MarginLabel},
      {QT_TR_NOOP("助言:"), AdviceLabel},
      {QT_TR_NOOP("シームのSN比:"), SnrLabel},
  };
  int row = 0;
  for (const auto& [text, label] : rows) {
    score->addWidget(new QLabel(tr(text), scoreBox), row, 0);
    score->addWidget(label, row++, 1);
  }
  score->setColumnStretch(1, 1);
  lower->addWidget(scoreBox, 1);

  auto* fixBox = new QGroupBox(tr("提案と試聴"), client);
  auto* fix = new QGridLayout(fixBox);
  SnapButton = new QPushButton(tr("ゼロ交差にスナップ (S)"), fixBox);
  MatchButton = new QPushButton(tr("波形を合わせる (M)"), fixBox);
  MatchRange = new QSpinBox(fixBox);
  MatchRange->setRange(1, 500);
  MatchRange->setValue(static_cast<int>(kMatchRangeMs));
  MatchRange->setPrefix(QStringLiteral("±"));
  MatchRange->setSuffix(QStringLiteral(" ms"));
  ApplyButton = new QPushButton(tr("提案を適用 (A)"), fixBox);
  ApplyButton->setEnabled(false);
  SuggestionLabel = new QLabel(fixBox);
  SuggestionLabel->setWordWrap(true);
  PreviewButton = new QPushButton(tr("シームを再生 (P)"), fixBox);
  PreviewBefore = new QDoubleSpinBox(fixBox);
  PreviewAfter = new QDoubleSpinBox(fixBox);
  for (QDoubleSpinBox* s : {PreviewBefore, PreviewAfter}) {
    s->setRange(0.5, 10);
    s->setSingleStep(0.5);
    s->setDecimals(1);
    s->setValue(2);
    s->setSuffix(tr(" 秒"));
  }
  PreviewBefore->setPrefix(tr("E の前 "));
  PreviewAfter->setPrefix(tr("B の後 "));
  PreviewRepeat = new QCheckBox(tr("止めるまで繰り返す"), fixBox);
  FindLoopsButton = new QPushButton(tr("ループを探す... (F)"), fixBox);
  fix->addWidget(SnapButton, 0, 0);
  fix->addWidget(MatchButton, 0, 1);
  fix->addWidget(MatchRange, 0, 2);
  fix->addWidget(ApplyButton, 0, 3);
  fix->addWidget(SuggestionLabel, 1, 0, 1, 4);
  fix->addWidget(PreviewButton, 2, 0);
  fix->addWidget(PreviewBefore, 2, 1);
  fix->addWidget(PreviewAfter, 2, 2);
  fix->addWidget(PreviewRepeat, 2, 3);
  fix->addWidget(FindLoopsButton, 3, 0);
  for (QWidget* w : {static_cast<QWidget*>(SnapButton), static_cast<QWidget*>(MatchButton),
                     static_cast<QWidget*>(ApplyButton), static_cast<QWidget*>(PreviewButton),
                     static_cast<QWidget*>(PreviewRepeat), static_cast<QWidget*>(FindLoopsButton)})
    w->setFocusPolicy(Qt::NoFocus);
  for (QWidget* w : {static_cast<QWidget*>(MatchRange), static_cast<QWidget*>(PreviewBefore),
                     static_cast<QWidget*>(PreviewAfter)})
    w->setFocusPolicy(Qt::ClickFocus);
  lower->addWidget(fixBox, 2);
  column->addLayout(lower);

  NoteLabel = new QLabel(client);
  NoteLabel->setWordWrap(true);
  NoteLabel->setStyleSheet(QStringLiteral("color: rgb(180, 60, 0)"));
  // Room for a note of two lines even while there is none: a note appearing does not make the
  // window scroll.
  NoteLabel->setMinimumHeight(2 * NoteLabel->fontMetrics().lineSpacing());
  column->addWidget(NoteLabel);

  connect(SnapButton, &QPushButton::clicked, this, [this] { Guarded([this] { Snap(); }); });
  connect(MatchButton, &QPushButton::clicked, this, [this] { Guarded([this] { Match(); }); });
  connect(ApplyButton, &QPushButton::clicked, this, [this] { Guarded([this] { Apply(); }); });
  connect(PreviewButton, &QPushButton::clicked, this, [this] { Guarded([this] { PreviewClick(); }); });
  connect(FindLoopsButton, &QPushButton::clicked, this, [this] { Guarded([this] { FindLoopsClick(); }); });
  OverviewView->OnSeek = [this](double Seconds) {
    Guarded([&] {
      FTransport.Seek(Seconds);
    });
  };
  OverviewView->OnSelect = [this](int Entry) { Guarded([&] { FTransport.SelectEntry(Entry); }); };
  SeamView->OnDrag = [this](bool Begin, int64_t Delta) {
    Guarded([&] { Move(Begin ? TPoint::Begin : TPoint::End, Delta); });
  };
  SeamView->setFocus();
  resize(kFirstSize);
}

QSize TSeamInspector::FittingSize(const QSize& Room) const {
  const auto* scroll = static_cast<const QScrollArea*>(centralWidget());
  const QWidget* client = scroll->widget();
  // The menu bar and the like around the content.
  const QSize chrome = size() - scroll->size();
  const int width = std::min(std::max(kFirstSize.width(), client->sizeHint().width() + chrome.width()), Room.width());
  const int inner = width - chrome.width();
  const int content = client->hasHeightForWidth() ? client->heightForWidth(inner) : client->sizeHint().height();
  const int height = std::min(std::max(kFirstSize.height(), content + chrome.height()), Room.height());
  return {width, height};
}

void TSeamInspector::BuildActions() {
  QMenu* menu = menuBar()->addMenu(tr("操作(&K)"));
  auto add = [&](const QString& Text, std::initializer_list<QKeySequence> Keys, std::function<void()> Handler) {
    QAction* a = menu->addAction(Text);
    a->setShortcuts(QList<QKeySequence>(Keys));
    connect(a, &QAction::triggered, this, [this, Handler] { Guarded(Handler); });
    return a;
  };
  struct TStep {
    const char* Text;
    QKeySequence Key;
    int64_t Delta;
  };
  const TStep steps[] = {
      {QT_TR_NOOP("1フレーム前へ"), QKeySequence(Qt::Key_Left), -1},
      {QT_TR_NOOP("1フレーム後へ"), QKeySequence(Qt::Key_Right), 1},
      {QT_TR_NOOP("10フレーム前へ"), QKeySequence(Qt::SHIFT | Qt::Key_Left), -10},
      {QT_TR_NOOP("10フレーム後へ"), QKeySequence(Qt::SHIFT | Qt::Key_Right), 10},
      {QT_TR_NOOP("100フレーム前へ"), QKeySequence(Qt::CTRL | Qt::Key_Left), -100},
      {QT_TR_NOOP("100フレーム後へ"), QKeySequence(Qt::CTRL | Qt::Key_Right), 100},
  };
  for (const TStep& s : steps) {
    const int64_t delta = s.Delta;
    add(tr(s.Text), {s.Key}, [this, delta] { Move(ActivePoint(), delta); });
  }
  add(tr("E を動かす"), {QKeySequence(Qt::Key_E)}, [this] { MoveEnd->setChecked(true); });
  add(tr("B を動かす"), {QKeySequence(Qt::Key_B)}, [this] { MoveBegin->setChecked(true); });
  menu->addSeparator();
  add(tr("拡大"), {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)}, [this] { SeamView->ZoomIn(); });
  add(tr("縮小"), {QKeySequence(Qt::Key_Minus)}, [this] { SeamView->ZoomOut(); });
  menu->addSeparator();
  add(tr("ゼロ交差にスナップ"), {QKeySequence(Qt::Key_S)}, [this] { Snap(); });
  add(tr("波形を合わせる"), {QKeySequence(Qt::Key_M)}, [this] { Match(); });
  add(tr("提案を適用"), {QKeySequence(Qt::Key_A)}, [this] { Apply(); });
  menu->addSeparator();
  add(tr("シームを再生／停止"), {QKeySequence(Qt::Key_P)}, [this] { PreviewClick(); });
  add(tr("試聴を止める"), {QKeySequence(Qt::Key_Escape)}, [this] { FPreview.Stop(); });
  menu->addSeparator();
  add(tr("ループを探す..."), {QKeySequence(Qt::Key_F)}, [this] { FindLoopsClick(); });
  menu->addSeparator();
  // The main window's history: what is done here is undone here too.
  Undo1 = add(tr("元に戻す"), {QKeySequence::Undo}, [this] { FDocument.Undo(); });
  Redo1 = add(tr("やり直し"), {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
              [this] { FDocument.Redo(); });
}

void TSeamInspector::Guarded(const std::function<void()>& Handler) {
  // The main window's error box shows what escapes.
  ::Guarded(Handler, [this](const QString& Message) { FShowError(Message); });
}

// Follow does nothing while the window is hidden, so what changed in the meantime is caught up
// with here.
void TSeamInspector::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  Timer1->start();
  Guarded([this] { Follow(); });
}

// Cancelling discards an unfinished overview; the next show reaches Follow, which starts it again
// because there is neither a waveform nor a job.
void TSeamInspector::closeEvent(QCloseEvent* Event) {
  Timer1->stop();
  FPreview.Stop();
  CancelOverview();
  Event->accept();
}

// ---- following the main window ----

void TSeamInspector::Follow() {
  // Hidden, nothing is kept up to date; showing the window follows again.
  if (!isVisible()) return;
  const TLoopDocument& document = FDocument;
  if (document.Song() != FSong) TakeLoad();
  if (FReader && !OverviewView->HasWaveform() && !FOverviewJob) StartOverview();

  const int entry = document.Selected();
  OverviewView->SetEntries(document.Table(), entry);
  const TLoopEntry values = document.Entry(entry);
  const int rate = FReader ? FReader->Rate() : 0;
  const TLoopSpan span = rate ? SpanOf(values, rate) : TLoopSpan{};
  const bool moved = entry != FEntry || span != FSpan || std::memcmp(&values, &FValues, sizeof values) != 0;
  FEntry = entry;
  FValues = values;
  if (span != FSpan || !FScore) {
    FSpan = span;
    FScore.reset();
    FAdvice.reset();
    if (Readable()) {
      FScore = ScoreSeam(*FReader, FSpan);
      FAdvice = AdviseSeam(*FReader, *FScore);
    }
  }
  if (moved) {
    FSuggestion.reset();
    SuggestionLabel->clear();
    ApplyButton->setEnabled(false);
  }
  ShowEntry();
  ShowScore();
}

void TSeamInspector::TakeLoad() {
  FSong = FDocument.Song();
  CancelOverview();
  FPreview.Stop();
  FSamples.Reset(nullptr);
  FReader.reset();
  FScore.reset();
  FSuggestion.reset();
  FSpan = {};
  if (FSong) {
    try {
      FReader = std::make_unique<TFrameReader>(*FSong);
    } catch (const std::runtime_error& e) {
      NoteLabel->setText(tr("この音声は解析できません: ") + ErrorText(e));
    }
  }
  FSamples.Reset(FReader.get());
  OverviewView->SetStream(FReader ? FReader->Rate() : 0, FReader ? FReader->Frames() : 0);
}

bool TSeamInspector::Readable() const {
  return FReader && FSpan.Landing >= 0 && FSpan.Landing < FSpan.Jump && FSpan.Jump <= FReader->Frames();
}

void TSeamInspector::ShowEntry() {
  EntryLabel->setText(tr("LoopData[%1]").arg(FEntry) + QStringLiteral("\n") +
                      (FValues.LoopCount == -1 ? tr("無限ループ") : tr("%1 回").arg(FValues.LoopCount)));
  if (!FReader) {
    BeginLabel->setText(QStringLiteral("—"));
    EndLabel->setText(QStringLiteral("—"));
    SeamView->SetSeam(nullptr, 0, 0, tr("ファイルが開かれていません"));
    NoteLabel->setText(FDocument.Loaded() ? NoteLabel->text() : QString());
    return;
  }
  const int rate = FReader->Rate();
  BeginLabel->setText(FramePlace(FSpan.Landing, rate));
  EndLabel->setText(FSpan.Jump >= kNeverFrame ? tr("なし（数ではありません）") : FramePlace(FSpan.Jump, rate));

  QString note;
  const QString why = EntryFaultText(EntryFault(FValues, rate, FReader->Frames()), FValues, FReader->Frames());
  if (!why.isEmpty()) note = tr("この設定では再生時にジャンプしません: ") + why;
  if (FSpan.Jump > FReader->Frames() && FSpan.Jump < kNeverFrame)
    note += (note.isEmpty() ? QString() : QStringLiteral("\n")) +
            tr("E がストリームの終端（フレーム %1）の後にあります。").arg(FReader->Frames());
  NoteLabel->setText(note);

  if (!Readable()) {
    SeamView->SetSeam(&FSamples, FSpan.Landing, FSpan.Jump, tr("この B と E ではシームがありません"));
    return;
  }
  FSamples.Prepare(FSpan.Landing, FSpan.Jump,
                   SeamView->MaxSideFrames() > 0 ? SeamView->MaxSideFrames()
                                                 : static_cast<int64_t>(TSeamView::kMaxSideSeconds * rate));
  SeamView->SetSeam(&FSamples, FSpan.Landing, FSpan.Jump);
}

QString TSeamInspector::AdviceText() const {
  if (!FScore) return tr("なし");
  if (FScore->Verdict == TSeamVerdict::Pause) {
    if (!FAdvice || FAdvice->Kind != TSeamAdviceKind::Trim) return tr("そのままにする（意図したフェード）。詰める無音はありません");
    QString text = tr("そのままにする（意図した間）か、E を最後の音（フレーム %1）まで詰める").arg(FAdvice->Times.Span.Jump);
    if (FAdvice->Times.Span.Landing != FSpan.Landing)
      text += tr("、B を最初の音（フレーム %1）へ").arg(FAdvice->Times.Span.Landing);
    return text + tr(": %1（余裕 %2）").arg(VerdictWord(FAdvice->Score.Verdict), QString::asprintf("%+.1f dB", FAdvice->Score.MarginDb));
  }
  // Where the seam's own audio alone judged it and its figures disagree, only listening tells.
  if (FScore->Confidence == TSeamConfidence::Low)
    return tr("確かではありません: 検出器の結果が分かれています。シームを聞いて確かめてください (P)");
  if (FScore->Verdict == TSeamVerdict::Clean) return tr("なし");
  if (!FAdvice) return tr("近くに良い終点はありません。ループを探す (F) で B と E の近くを探してください");
  return tr("波形を合わせる (M) で E を %1 フレーム動かすと: %2（余裕 %3）")
      .arg(FAdvice->EndShiftFrames > 0 ? QStringLiteral("+%1").arg(FAdvice->EndShiftFrames)
                                       : QString::number(FAdvice->EndShiftFrames))
      .arg(VerdictWord(FAdvice->Score.Verdict), QString::asprintf("%+.1f dB", FAdvice->Score.MarginDb));
}

void TSeamInspector::ShowScore() {
  for (QLabel* l : {VerdictLabel, MarginLabel, AdviceLabel, SnrLabel}) l->setText(QStringLiteral("—"));
  VerdictLabel->setStyleSheet(QString());
  if (!FScore) return;
  const TSeamScore& s = *FScore;
  QString basis;
  switch (s.Basis) {
    case TSeamBasis::Continuation: basis = tr("E の後に続く音楽と比べて"); break;
    case TSeamBasis::LeadIn: basis = tr("B に入る音楽と比べて"); break;
    case TSeamBasis::ReferenceFree: basis = tr("音楽そのものの粗さと比べて"); break;
    case TSeamBasis::EarlierPass: basis = tr("曲の前の繰り返しと比べて"); break;
  }
  if (s.Verdict == TSeamVerdict::Pause && s.Pause)
    MarginLabel->setText(tr("無音 %1 秒（ジャンプの前 %2 秒、後 %3 秒）%4")
                             .arg(QString::number(s.PauseSeconds(), 'f', 2),
                                  QString::number(double(s.Pause->SilenceBeforeFrames) / s.Rate, 'f', 2),
                                  QString::number(double(s.Pause->SilenceAfterFrames) / s.Rate, 'f', 2),
                                  s.Pause->FadeBefore || s.Pause->FadeAfter ? tr("、フェードあり") : QString()));
  else
    MarginLabel->setText(tr("%1（%2、0 dB 以下ならクリーン）").arg(QString::asprintf("%+.1f dB", s.MarginDb), basis));
  AdviceLabel->setText(AdviceText());
  SnrLabel->setText(s.SeamSnrDb ? Db(*s.SeamSnrDb) : tr("比べる音がありません"));
  const auto show = [&](const QString& Text, const char* Colour) {
    VerdictLabel->setText(Text);
    VerdictLabel->setStyleSheet(QLatin1String(Colour));
  };
  if (s.Confidence == TSeamConfidence::Low) {
    show(tr("シームを聞いて確かめてください（%1 かもしれません）").arg(VerdictWord(s.Verdict)), "color: rgb(90, 90, 90)");
    return;
  }
  switch (s.Verdict) {
    case TSeamVerdict::Clean: show(VerdictWord(s.Verdict), "color: rgb(0, 140, 60)"); break;
    case TSeamVerdict::Pause: show(VerdictText(s), "color: rgb(40, 90, 180)"); break;
    case TSeamVerdict::Audible: show(VerdictWord(s.Verdict), "color: rgb(200, 120, 0)"); break;
    case TSeamVerdict::Bad: show(VerdictWord(s.Verdict), "color: rgb(210, 30, 30)"); break;
  }
}

// ---- moving, suggesting ----

void TSeamInspector::Move(TPoint Point, int64_t Delta) {
  if (!Readable() || Delta == 0) return;
  const int64_t rate = FReader->Rate();
  const bool begin = Point == TPoint::Begin;
  const int64_t from = begin ? FSpan.Landing : FSpan.Jump;
  // B stays before E, E after B and within the stream.
  const int64_t low = begin ? 0 : FSpan.Landing + 1, high = begin ? FSpan.Jump - 1 : FReader->Frames();
  const int64_t step = Delta > 0 ? 1 : -1;
  TLoopEntry entry = FDocument.Entry(FEntry);
  // Far into a long stream a float time cannot name every frame: go on to the next one that it
  // can, so that a key always moves the point.
  for (int64_t target = std::clamp(from + Delta, low, high);; target += step) {
    if (target < low || target > high || target == from) return;
    const float time = begin ? LoopBeginTimeFor(target, rate) : LoopEndTimeFor(target, rate);
    const int64_t lands = begin ? LoopLandingFrame(time, rate) : LoopJumpFrame(time, rate);
    if (lands != from && lands >= low && lands <= high) {
      (begin ? entry.BeginTime : entry.EndTime) = time;
      break;
    }
  }
  FDocument.EditEntry(FEntry, entry);
}

void TSeamInspector::Offer(const TSeamFixAnswer& Found, const QString& Method) {
  FSuggestion.reset();
  ApplyButton->setEnabled(false);
  if (!Found) {
    SuggestionLabel->setText(Method + tr(": 提案できません: ") + SeamFixText(Found.Reason()));
    return;
  }
  const int rate = FReader->Rate();
  FSuggestion = SeamTimesFor(Found->Span, rate);
  const TSeamScore score = ScoreSeam(*FReader, FSuggestion->Span);
  const auto shift = [](int64_t D) { return D >= 0 ? QStringLiteral("+%1").arg(D) : QString::number(D); };
  QString text = Method + QCoreApplication::translate("TSeamInspector", ": B %1 (%2)、E %3 (%4)")
                              .arg(FSuggestion->Span.Landing)
                              .arg(shift(FSuggestion->Span.Landing - FSpan.Landing))
                              .arg(FSuggestion->Span.Jump)
                              .arg(shift(FSuggestion->Span.Jump - FSpan.Jump));
  if (Found->Correlation != 0) text += tr("、相関 %1").arg(QString::asprintf("%.4f", Found->Correlation));
  text += tr("　→ %1（余裕 %2）").arg(VerdictWord(score.Verdict), QString::asprintf("%+.1f dB", score.MarginDb));
  if (!FSuggestion->Exact) text += tr("（単精度の時間で表せる最も近いフレーム）");
  SuggestionLabel->setText(text);
  ApplyButton->setEnabled(true);
}

void TSeamInspector::Snap() {
  if (!Readable()) return;
  Offer(SnapToZeroCrossings(*FReader, FSpan), tr("スナップ"));
}

void TSeamInspector::Match() {
  if (!Readable()) return;
  Offer(MatchJumpFrame(*FReader, FSpan, MatchRange->value()), tr("マッチ"));
}

void TSeamInspector::Apply() {
  if (!FSuggestion) return;
  const TSeamTimes times = *FSuggestion;
  TLoopEntry entry = FDocument.Entry(FEntry);
  entry.BeginTime = times.BeginTime;
  entry.EndTime = times.EndTime;
  FDocument.EditEntry(FEntry, entry);
}

// ---- preview, overview, cursor ----

void TSeamInspector::PreviewClick() {
  if (FPreview.Playing()) {
    FPreview.Stop();
    Tick();
    return;
  }
  if (!Readable()) return;
  PreviewEntry(FDocument.Entry(FEntry), PreviewRepeat->isChecked());
}

void TSeamInspector::PreviewEntry(const TLoopEntry& Entry, bool Repeat) {
  if (!FSong) return;
  // The main window's playback falls silent, where it is.
  FTransport.Silence();
  if (!FTransport.Device().Initialized()) {
    NoteLabel->setText(NothingHeardText());
    return;
  }
  FPreview.Start(*FSong, Entry, PreviewBefore->value(), PreviewAfter->value(), Repeat);
  Timer1->start();
  Tick();
}

void TSeamInspector::FindLoopsClick() {
  // Any loaded stream: the entry itself need not make a seam yet.
  if (!FReader) return;
  if (!FinderDialog) {
    FinderDialog = new TLoopFinderDialog(this, FDocument);
    FinderDialog->ShowError = FShowError;
    FinderDialog->PreviewCandidate = [this](const TLoopCandidate& C) {
      Guarded([&] {
        // With this window hidden nothing shows a repeat or stops it: a candidate plays once.
        if (FReader) PreviewEntry({C.BeginTime, C.EndTime, 1}, isVisible() && PreviewRepeat->isChecked());
      });
    };
  }
  FinderDialog->show();
  FinderDialog->raise();
  FinderDialog->activateWindow();
}

void TSeamInspector::StartOverview() {
  FOverviewJob = std::make_unique<TBackgroundJob>(
      this, [this](double Fraction) { OverviewProgress->setValue(static_cast<int>(Fraction * 1000)); });
  // The worker keeps the song: the document may take another one while it runs.
  FOverviewJob->Start([this, song = FSong](const TJobControl& Control) -> TBackgroundJob::TFinish {
    std::optional<TOverview> result;
    QString error;
    try {
      result = ComputeOverview(*song, Control);
    } catch (const std::exception& e) {
      error = ErrorText(e);
    }
    return [this, result = std::move(result), error]() mutable {
      if (result) OverviewView->SetOverview(std::make_shared<const TOverview>(std::move(*result)));
      if (!error.isEmpty()) NoteLabel->setText(tr("波形を計算できません: ") + error);
      OverviewProgress->setVisible(false);
    };
  });
  OverviewProgress->setValue(0);
  OverviewProgress->setVisible(true);
}

// Leaves FOverviewJob empty, which is what allows Follow to start another one. Without a job it
// does nothing, so it can be called at any time.
void TSeamInspector::CancelOverview() {
  if (!FOverviewJob) return;
  FOverviewJob.reset();  // cancels and waits; its result is dropped
  OverviewProgress->setVisible(false);
}

void TSeamInspector::Tick() {
  OverviewView->SetCursor(FTransport.Position());
  // PLAY in the main window takes over from the preview.
  if (FPreview.Playing() && FTransport.Running()) FPreview.Stop();
  FPreview.Poll();
  // Hidden, the timer only drives a preview to its end.
  if (!isVisible() && !FPreview.Playing()) Timer1->stop();
  if (FPreview.Playing() != FPreviewShown) {
    FPreviewShown = FPreview.Playing();
    PreviewButton->setText(FPreviewShown ? tr("試聴を止める (P)") : tr("シームを再生 (P)"));
  }
}
