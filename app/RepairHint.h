// The main window's hint for loop points that came in rounded (typed in seconds with few
// decimals, or loop tags given as times): the seam within their precision that reads clean,
// searched on a worker, offered in the status bar with an action that takes it.
#pragma once

#include "analysis/PointRepair.h"
#include "app/BackgroundJob.h"
#include "document/LoopDocument.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// Threads: everything on the window's thread but the search, a background job over the shared
// song whose result comes back queued. The destructor waits for a search under way.
// Lifetime: Document outlives it.
class TRepairHint : public QWidget {
  Q_DECLARE_TR_FUNCTIONS(TRepairHint)

public:
  // How long typing must pause before a search starts.
  static constexpr int kPauseMs = 400;

  TRepairHint(QWidget* Parent, TLoopDocument& Document, std::function<void(const std::function<void()>&)> Guarded);
  ~TRepairHint() override;
  TRepairHint(const TRepairHint&) = delete;
  TRepairHint& operator=(const TRepairHint&) = delete;

  // Looks for the seam Entry's points round, written as finely as Begin and End, once typing
  // pauses. Replaces what was offered.
  void Consider(int Entry, TPointPrecision Begin, TPointPrecision End);
  // The offered repair as one edit of its entry; the hint goes.
  void Apply();
  // No offer and no search to come.
  void Withdraw();

  // What is offered, for tests; nothing while none is.
  const std::optional<TPointRepair>& Offered() const { return FOffer; }
  int OfferedEntry() const { return FAsked.Entry; }
  // Whether a search waits for the pause or runs.
  bool Searching() const { return FPause->isActive() || FJob->Running(); }

  QLabel* Text;
  QPushButton* ApplyButton;

private:
  struct TAsk {
    int Entry = 0;
    TLoopEntry Values{};  // the entry as it stood: an offer for other points is stale
    TPointPrecision Begin, End;
  };
  static bool SameAsk(const TAsk& A, const TAsk& B);
  void Search();
  void Show(const TPointRepair& Repair);
  // Whether the entry still holds what was asked about, in the song searched.
  bool Current() const;

  TLoopDocument& FDocument;
  std::function<void(const std::function<void()>&)> FGuarded;
  int FObserver = 0;
  QTimer* FPause;
  std::unique_ptr<TBackgroundJob> FJob;
  TAsk FAsked;
  std::shared_ptr<const TSong> FSong;  // the song searched
  bool FAgain = false;  // asked anew while a search ran
  std::optional<TPointRepair> FOffer;
};
