// "ループを探す": the loop finder over the loaded music, run off the window's thread with progress
// and cancel; its candidates listed with their scores, previewed, and taken into an entry.
#pragma once

#include "analysis/LoopFinder.h"
#include "app/BackgroundJob.h"
#include "engine/OggDataLib.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <functional>
#include <optional>
#include <vector>

class TLoopFinderDialog : public QDialog {
  Q_DECLARE_TR_FUNCTIONS(TLoopFinderDialog)

public:
  // Data: the loaded stream, copied when a search starts.
  TLoopFinderDialog(QWidget* Parent, TOggData& Data);

  // Set by the seam inspector: the entry's current begin and end (seconds) for "near", a
  // candidate's seam played, a candidate taken into the selected entry.
  std::function<std::pair<double, double>()> CurrentPoints;
  std::function<void(const TLoopCandidate&)> PreviewCandidate;
  std::function<void(const TLoopCandidate&)> UseCandidate;

  QDoubleSpinBox* MinLength;
  QDoubleSpinBox* MaxLength;  // 0: no limit
  QCheckBox* NearBox;         // only around the entry's current B and E
  QDoubleSpinBox* Radius;
  QSpinBox* TopBox;
  QPushButton* FindButton;
  QPushButton* CancelButton;
  QProgressBar* Progress;
  QLabel* StatusLabel;
  QTableWidget* Table;
  QPushButton* PreviewButton;
  QPushButton* UseButton;

  void StartSearch();
  // Another stream was loaded: a search under way is cancelled and its results are dropped.
  void Reset();
  bool Searching() const { return FJob.Running(); }
  const std::vector<TLoopCandidate>& Candidates() const { return FCandidates; }
  // The candidate selected in the table, if any.
  std::optional<TLoopCandidate> Selected() const;

  void reject() override;

  // The window's word for a verdict (the seam inspector's too).
  static QString VerdictWord(TSeamVerdict Verdict);

private:
  // The window's word for a candidate's kind.
  static QString KindWord(TLoopKind Kind);

  void Finished(std::optional<std::vector<TLoopCandidate>> Found, const QString& Error);
  void UpdateEnabled();

  TOggData& FData;
  std::vector<TLoopCandidate> FCandidates;
  bool FCloseWhenDone = false;
  uint64_t FGeneration = 0;  // counts Resets; a search's results belong to the one it started in
  TBackgroundJob FJob;  // last: destroyed (and waited for) first
};
