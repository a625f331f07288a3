// The loop finder dialog.
#include "app/LoopFinderDialog.h"

#include "app/ErrorText.h"
#include "app/Words.h"
#include "session/Operations.h"

#include <QMessageBox>

#include "analysis/LoopRanking.h"
#include "analysis/SeamScore.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>

namespace {

// Roles of a list cell: what it sorts by, and the candidate its row shows.
constexpr int kSortKey = Qt::UserRole;
constexpr int kCandidate = Qt::UserRole + 1;

struct TCell {
  QString Text;
  double Key;
};

// A cell that sorts by its number, not its text ("10" after "9", "+2.0 dB" after "-3.0 dB").
class TSortItem : public QTableWidgetItem {
public:
  using QTableWidgetItem::QTableWidgetItem;
  bool operator<(const QTableWidgetItem& Other) const override {
    return data(kSortKey).toDouble() < Other.data(kSortKey).toDouble();
  }
};

}  // namespace

TLoopFinderDialog::TLoopFinderDialog(QWidget* Parent, TLoopDocument& Document)
    : QDialog(Parent), FDocument(Document), FJob(this, [this](double Fraction) { Progress->setValue(static_cast<int>(Fraction * 100)); }) {
  setWindowTitle(tr("ループを探す"));
  // A window takes no font from the one that opens it; this one looks like the window it serves.
  if (Parent) setFont(Parent->font());
  auto* form = new QFormLayout;
  MinLength = new QDoubleSpinBox(this);
  MinLength->setRange(0.1, 3600);
  MinLength->setValue(2);
  MinLength->setSuffix(tr(" 秒"));
  form->addRow(tr("最短のループ"), MinLength);
  MaxLength = new QDoubleSpinBox(this);
  MaxLength->setRange(0, 36000);
  MaxLength->setSpecialValueText(tr("制限なし"));
  MaxLength->setSuffix(tr(" 秒"));
  form->addRow(tr("最長のループ"), MaxLength);
  NearBox = new QCheckBox(tr("今の B と E の近くだけ探す"), this);
  Radius = new QDoubleSpinBox(this);
  Radius->setRange(0.05, 60);
  Radius->setValue(2);
  Radius->setPrefix(QStringLiteral("± "));
  Radius->setSuffix(tr(" 秒"));
  auto* nearRow = new QHBoxLayout;
  nearRow->addWidget(NearBox);
  nearRow->addWidget(Radius);
  form->addRow(QString(), nearRow);
  TopBox = new QSpinBox(this);
  TopBox->setRange(1, 50);
  TopBox->setValue(5);
  form->addRow(tr("候補の数"), TopBox);

  FindButton = new QPushButton(tr("探す"), this);
  FindButton->setDefault(true);
  CancelButton = new QPushButton(tr("キャンセル"), this);
  Progress = new QProgressBar(this);
  Progress->setRange(0, 100);
  Progress->setValue(0);
  auto* run = new QHBoxLayout;
  run->addWidget(Progress, 1);
  run->addWidget(FindButton);
  run->addWidget(CancelButton);
  StatusLabel = new QLabel(this);
  StatusLabel->setWordWrap(true);

  Table = new QTableWidget(0, 9, this);
  Table->setHorizontalHeaderLabels({QStringLiteral("#"), tr("B（秒）"), tr("E（秒）"), tr("長さ（秒）"), tr("種類"),
                                    tr("類似度"), tr("判定"), tr("余裕"), tr("順位の理由")});
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::SingleSelection);
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->verticalHeader()->hide();
  Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  PreviewButton = new QPushButton(tr("シームを試聴"), this);
  UseButton = new QPushButton(this);
  auto* pick = new QHBoxLayout;
  pick->addStretch(1);
  pick->addWidget(PreviewButton);
  pick->addWidget(UseButton);

  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addLayout(run);
  all->addWidget(StatusLabel);
  all->addWidget(Table, 1);
  all->addLayout(pick);
  resize(640, 480);

  connect(FindButton, &QPushButton::clicked, this, [this] { Guard([this] { StartSearch(); }); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { Guard([this] { FJob.Cancel(); }); });
  connect(NearBox, &QCheckBox::toggled, this, [this] { Guard([this] { UpdateEnabled(); }); });
  // Selecting a candidate plays its seam.
  connect(Table, &QTableWidget::itemSelectionChanged, this, [this] {
    UpdateEnabled();
    if (const std::optional<TLoopCandidate> c = Selected(); c && PreviewCandidate) PreviewCandidate(*c);
  });
  connect(PreviewButton, &QPushButton::clicked, this, [this] {
    if (const std::optional<TLoopCandidate> c = Selected(); c && PreviewCandidate) PreviewCandidate(*c);
  });
  connect(UseButton, &QPushButton::clicked, this, [this] { Guard([this] { UseSelected(); }); });
  FObserver = FDocument.Subscribe([this](unsigned Changes) {
    if (Changes & kSongChanged) Reset();
    if (Changes & kSelectionChanged) NameTarget();
  });
  NameTarget();
  UpdateEnabled();
}

void TLoopFinderDialog::NameTarget() {
  UseButton->setText(tr("LoopData[%1] に使う").arg(FDocument.Selected()));
}

// The subscribed callback captures this, so it must be removed before the dialog is gone.
TLoopFinderDialog::~TLoopFinderDialog() { FDocument.Unsubscribe(FObserver); }

void TLoopFinderDialog::UseSelected() {
  const std::optional<TLoopCandidate> c = Selected();
  if (!c) return;
  const int index = FDocument.Selected();
  TakeFoundLoop(FDocument, index, *c);
}

std::optional<TLoopCandidate> TLoopFinderDialog::Selected() const {
  const QList<QTableWidgetItem*> items = Table->selectedItems();
  if (items.isEmpty()) return std::nullopt;
  const int index = items.front()->data(kCandidate).toInt();
  if (index < 0 || index >= static_cast<int>(FCandidates.size())) return std::nullopt;
  return FCandidates[static_cast<size_t>(index)];
}

void TLoopFinderDialog::UpdateEnabled() {
  const bool idle = !Searching();
  for (QWidget* w : {static_cast<QWidget*>(MinLength), static_cast<QWidget*>(MaxLength),
                     static_cast<QWidget*>(NearBox), static_cast<QWidget*>(TopBox), static_cast<QWidget*>(FindButton)})
    w->setEnabled(idle);
  Radius->setEnabled(idle && NearBox->isChecked());
  CancelButton->setEnabled(!idle);
  // While a search runs this is false whatever the table holds, so a candidate can be previewed or
  // used by button only when idle.
  const bool chosen = idle && Selected().has_value();
  PreviewButton->setEnabled(chosen);
  UseButton->setEnabled(chosen);
}

void TLoopFinderDialog::StartSearch() {
  if (Searching()) return;
  if (!FDocument.Loaded()) {
    StatusLabel->setText(tr("ファイルが開かれていません"));
    return;
  }
  TLoopFinderOptions options;
  options.Top = TopBox->value();
  options.MinLengthSeconds = MinLength->value();
  options.MaxLengthSeconds = MaxLength->value();
  // What the finder would refuse is said here, in the window's words.
  if (options.MaxLengthSeconds > 0 && options.MaxLengthSeconds < options.MinLengthSeconds) {
    StatusLabel->setText(tr("最短のループが最長のループより長くなっています"));
    return;
  }
  if (NearBox->isChecked()) {
    // Around the selected entry's B and E, in the frames playback uses.
    const TLoopSpan span = FDocument.Span(FDocument.Selected());
    const double rate = FDocument.Rate();
    options.NearBegin = static_cast<double>(span.Landing) / rate;
    options.NearEnd = static_cast<double>(span.Jump) / rate;
    options.RadiusSeconds = Radius->value();
    if (!(*options.NearBegin >= 0 && *options.NearBegin < *options.NearEnd &&
          *options.NearEnd <= static_cast<double>(FDocument.Frames()) / rate + options.RadiusSeconds)) {
      StatusLabel->setText(tr("LoopData[%1] の B と E の近くは探せません：B を E より前に、E をストリームの中にしてください")
                               .arg(FDocument.Selected()));
      return;
    }
  }
  const std::shared_ptr<const TSong> song = FDocument.Song();
  Table->setRowCount(0);
  FCandidates.clear();
  Progress->setValue(0);
  StatusLabel->setText(tr("探しています..."));
  FJob.Start([this, options, generation = FGeneration, song](
                 const TJobControl& Control) -> TBackgroundJob::TFinish {
    std::optional<std::vector<TLoopCandidate>> found;
    QString error;
    try {
      found = FindLoops(*song, options, Control);
    } catch (const std::exception& e) {
      error = ErrorText(e);
    }
    return [this, found = std::move(found), error, generation] {
      if (generation == FGeneration)
        Finished(found, error);
      else
        UpdateEnabled();
    };
  });
  UpdateEnabled();
}

void TLoopFinderDialog::Finished(std::optional<std::vector<TLoopCandidate>> Found, const QString& Error) {
  UpdateEnabled();
  if (!Found) Progress->setValue(0);  // failed or cancelled: nothing was found
  if (!Error.isEmpty()) {
    StatusLabel->setText(tr("探せません：") + Error);
  } else if (!Found) {
    StatusLabel->setText(tr("キャンセルしました"));
  } else {
    // The whole file and the best tail are listed whatever their seams, with what they lack.
    FCandidates = std::move(*Found);
    Progress->setValue(100);
    if (std::none_of(FCandidates.begin(), FCandidates.end(), [](const TLoopCandidate& c) { return AcceptableLoop(c); }))
      StatusLabel->setText(tr("よいループは見つかりませんでした"));
    else
      StatusLabel->setText(tr("%n 個の候補", nullptr, static_cast<int>(FCandidates.size())));
    // Filled unsorted, then shown in the finder's order (#); a click on a heading sorts by it.
    Table->setSortingEnabled(false);
    Table->setRowCount(static_cast<int>(FCandidates.size()));
    const int rate = FDocument.Rate() > 0 ? FDocument.Rate() : 1;
    for (int row = 0; row < static_cast<int>(FCandidates.size()); ++row) {
      const TLoopCandidate& c = FCandidates[static_cast<size_t>(row)];
      const auto seconds = [&](int64_t Frames) { return static_cast<double>(Frames) / rate; };
      const bool similarity = FiguresOf(c.Kind).Similarity;
      const TCell cells[] = {
          {QString::number(row + 1), static_cast<double>(row)},
          {QString::number(seconds(c.Span.Landing), 'f', 4), seconds(c.Span.Landing)},
          {QString::number(seconds(c.Span.Jump), 'f', 4), seconds(c.Span.Jump)},
          {QString::number(seconds(c.LengthFrames()), 'f', 4), seconds(c.LengthFrames())},
          {KindWord(c.Kind), static_cast<double>(c.Kind)},
          // The whole file is like itself by construction: no figure to show.
          {similarity ? QString::number(c.Similarity, 'f', 3) : QStringLiteral("—"), similarity ? c.Similarity : -1.0},
          {VerdictText(c.Seam), static_cast<double>(c.Seam.Verdict)},
          {QString::asprintf("%+.1f dB", c.Seam.MarginDb), c.Seam.MarginDb},
          {StandingWord(c, rate), static_cast<double>(StandingOf(c, rate))}};
      for (int col = 0; col < static_cast<int>(std::size(cells)); ++col) {
        auto* item = new TSortItem(cells[col].Text);
        item->setData(kSortKey, cells[col].Key);
        item->setData(kCandidate, row);
        Table->setItem(row, col, item);
      }
    }
    Table->setSortingEnabled(true);
    Table->sortByColumn(0, Qt::AscendingOrder);
  }
  UpdateEnabled();
}

QString TLoopFinderDialog::KindWord(TLoopKind Kind) {
  switch (Kind) {
    case TLoopKind::Repeat: return tr("繰り返し");
    case TLoopKind::Tail: return tr("終わりまで");
    case TLoopKind::WholeFile: return tr("ファイル全体");
    case TLoopKind::TrimmedWholeFile: return tr("ファイル全体（最後の音まで）");
  }
  return {};
}

QString TLoopFinderDialog::StandingWord(const TLoopCandidate& C, int Rate) {
  QString standing;
  switch (StandingOf(C, Rate)) {
    case TLoopStanding::Vouched: standing = tr("音楽が裏付ける"); break;
    case TLoopStanding::DoesNotRunOn: standing = tr("終わりが B につながらない"); break;
    case TLoopStanding::Unmatched: standing = tr("E の後と一致しない"); break;
    case TLoopStanding::Audible: standing = tr("継ぎ目が聞こえる"); break;
    case TLoopStanding::Bad: standing = tr("継ぎ目が悪い"); break;
  }
  return standing + tr("、曲の %1 % を残す").arg(std::lround(100 * std::clamp(C.Kept, 0.0, 1.0)));
}

void TLoopFinderDialog::Reset() {
  // Cancelling alone could come too late for a search that has just ended; the raised number makes
  // its results stale as well.
  ++FGeneration;
  FJob.Cancel();
  FCandidates.clear();
  Table->setRowCount(0);
  Progress->setValue(0);
  StatusLabel->clear();
  UpdateEnabled();
}

void TLoopFinderDialog::reject() {
  // Closing never waits for a search: it is cancelled and its end comes while the dialog is
  // hidden. A dialog that refused to close would stop the application's quit when the main
  // window goes, and the program would outlive its windows.
  FJob.Cancel();
  QDialog::reject();
}

void TLoopFinderDialog::Guard(const std::function<void()>& Handler) {
  ::Guarded(Handler, [this](const QString& Message) {
    // Looked up when a message arrives, so ShowError may be set or replaced after construction.
    if (ShowError)
      ShowError(Message);
    else
      QMessageBox::critical(this, QStringLiteral("Zantrope"), Message);
  });
}
