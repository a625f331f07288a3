// The rounded-points hint: a paused search on a worker, its offer, and taking it.
#include "app/RepairHint.h"

#include "app/Words.h"
#include "engine/LoopFrames.h"

#include <QHBoxLayout>

#include <cmath>
#include <cstdlib>
#include <cstring>

TRepairHint::TRepairHint(QWidget* Parent, TLoopDocument& Document,
                         std::function<void(const std::function<void()>&)> Guarded)
    : QWidget(Parent), FDocument(Document), FGuarded(std::move(Guarded)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  Text = new QLabel(this);
  ApplyButton = new QPushButton(tr("適用"), this);
  ApplyButton->setToolTip(tr("この位置を LoopData に取り込みます（元に戻せます）"));
  ApplyButton->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(Text);
  layout->addWidget(ApplyButton);
  connect(ApplyButton, &QPushButton::clicked, this, [this] { FGuarded([this] { Apply(); }); });
  FJob = std::make_unique<TBackgroundJob>(this, nullptr);
  FPause = new QTimer(this);
  FPause->setSingleShot(true);
  FPause->setInterval(kPauseMs);
  connect(FPause, &QTimer::timeout, this, [this] { FGuarded([this] { Search(); }); });
  // An offer holds only while its entry holds what it was made for.
  FObserver = FDocument.Subscribe([this](unsigned) {
    if (FOffer && !Current()) Withdraw();
  });
  hide();
}

TRepairHint::~TRepairHint() {
  FDocument.Unsubscribe(FObserver);
  FJob.reset();
}

void TRepairHint::Consider(int Entry, TPointPrecision Begin, TPointPrecision End) {
  Withdraw();
  if (!FDocument.Loaded()) return;
  FAsked = {Entry, FDocument.Entry(Entry), Begin, End};
  FSong = FDocument.Song();
  FPause->start();
}

void TRepairHint::Withdraw() {
  FPause->stop();
  FAgain = false;
  FOffer.reset();
  hide();
}

namespace {

// The points compare bit for bit, as tables do (a NaN is still the same value); the count is the
// user's and no part of the seam.
bool SameEntry(const TLoopEntry& A, const TLoopEntry& B) {
  return std::memcmp(&A.BeginTime, &B.BeginTime, sizeof A.BeginTime) == 0 &&
         std::memcmp(&A.EndTime, &B.EndTime, sizeof A.EndTime) == 0;
}

}  // namespace

bool TRepairHint::SameAsk(const TAsk& A, const TAsk& B) {
  return A.Entry == B.Entry && SameEntry(A.Values, B.Values) && A.Begin == B.Begin && A.End == B.End;
}

bool TRepairHint::Current() const {
  return FDocument.Song() == FSong && SameEntry(FDocument.Entry(FAsked.Entry), FAsked.Values);
}

void TRepairHint::Search() {
  if (!FDocument.Loaded()) return;
  if (FJob->Running()) {
    FAgain = true;
    return;
  }
  if (!Current()) return;
  const std::shared_ptr<const TSong> song = FSong;
  const TAsk ask = FAsked;
  const TLoopSpan span = SpanOf(ask.Values, song->Info.Rate);
  FJob->Start([this, song, ask, span](const TJobControl&) -> TBackgroundJob::TFinish {
    std::optional<TPointRepair> found;
    try {
      TFrameReader reader(*song);
      found = RepairPoints(reader, span, ask.Begin, ask.End);
    } catch (...) {
      // Audio that does not decode has no seam to offer; the window says so elsewhere.
    }
    return [this, found, ask] {
      if (FAgain) {
        FAgain = false;
        FPause->start();
        return;
      }
      if (found && SameAsk(ask, FAsked) && Current()) Show(*found);
    };
  });
}

namespace {

QString Moved(const char* Point, int64_t By) {
  if (By == 0) return {};
  return QCoreApplication::translate("TRepairHint", "%1 %2%3 フレーム")
      .arg(QLatin1String(Point))
      .arg(By > 0 ? QStringLiteral("+") : QStringLiteral("−"))
      .arg(std::llabs(By));
}

QString PrecisionWord(TPointPrecision P) {
  if (P.Exact()) return QCoreApplication::translate("TRepairHint", "フレーム");
  if (P.Decimals == 0) return QCoreApplication::translate("TRepairHint", "1 秒");
  return QCoreApplication::translate("TRepairHint", "%1 ミリ秒").arg(1000 / std::pow(10.0, P.Decimals));
}

}  // namespace

void TRepairHint::Show(const TPointRepair& Repair) {
  FOffer = Repair;
  QString moves = Moved("B", Repair.Repaired.Landing - Repair.Written.Landing);
  const QString e = Repair.AtStreamEnd ? tr("E = 最後のフレーム") : Moved("E", Repair.Repaired.Jump - Repair.Written.Jump);
  if (!e.isEmpty()) moves = moves.isEmpty() ? e : moves + tr("、") + e;
  const QString before = Repair.Before ? VerdictWord(Repair.Before->Verdict) : tr("ジャンプしない");
  Text->setText(tr("丸め？ %1 で %2 → %3").arg(moves, before, VerdictWord(Repair.After.Verdict)));
  const QString margins = Repair.Before ? QString::asprintf("%+.1f dB → %+.1f dB", Repair.Before->MarginDb, Repair.After.MarginDb)
                                        : QString::asprintf("%+.1f dB", Repair.After.MarginDb);
  Text->setToolTip(tr("LoopData[%1] の B は %2単位、E は %3単位で書かれています。その範囲で継ぎ目がクリーンにつながる位置："
                      "フレーム %4 ～ %5（余裕 %6）")
                       .arg(FAsked.Entry)
                       .arg(PrecisionWord(FAsked.Begin), PrecisionWord(FAsked.End))
                       .arg(Repair.Repaired.Landing)
                       .arg(Repair.Repaired.Jump)
                       .arg(margins));
  show();
}

void TRepairHint::Apply() {
  if (!FOffer || !Current()) {
    Withdraw();
    return;
  }
  const int64_t rate = FDocument.Rate();
  const TLoopEntry entry = WithLoop(FDocument.Entry(FAsked.Entry), LoopBeginTimeFor(FOffer->Repaired.Landing, rate),
                                    LoopEndTimeFor(FOffer->Repaired.Jump, rate));
  Withdraw();
  FDocument.EditEntry(FAsked.Entry, entry);
}
