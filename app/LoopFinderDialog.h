// "ループを探す": the loop finder over the loaded music, run off the window's thread with progress
// and cancel; its candidates listed with their scores, previewed, and taken into an entry.
#pragma once

#include "analysis/LoopFinder.h"
#include "app/BackgroundJob.h"
#include "document/LoopDocument.h"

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
  // Shows a message for what escaped a slot; a message box unless the owner or a test replaces it.
  std::function<void(const QString&)> ShowError;

  // Searches Document's song (a new song cancels a search and clears the list); a candidate is
  // taken into the document's selected entry, whichever window is open.
  TLoopFinderDialog(QWidget* Parent, TLoopDocument& Document);
  ~TLoopFinderDialog() override;

  // Set by the seam inspector: a candidate's seam played.
  std::function<void(const TLoopCandidate&)> PreviewCandidate;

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
  // The selected candidate into the document's selected entry, as one edit (a count of 0, which
  // would never jump, becomes endless).
  void UseSelected();

  // Closing cancels a search under way and hides the dialog at once.
  void reject() override;

private:
  // The exception boundary of the dialog's slots.
  void Guard(const std::function<void()>& Handler);
  // The window's word for a candidate's kind.
  static QString KindWord(TLoopKind Kind);
  // Why a candidate stands where it does: its standing and how much of the piece it keeps.
  static QString StandingWord(const TLoopCandidate& C, int Rate);

  void Finished(std::optional<std::vector<TLoopCandidate>> Found, const QString& Error);
  // The use button names the entry it writes: the document's selected one.
  void NameTarget();
  void UpdateEnabled();

  TLoopDocument& FDocument;
  int FObserver = 0;
  std::vector<TLoopCandidate> FCandidates;
  uint64_t FGeneration = 0;  // counts Resets; a search's results belong to the one it started in
  TBackgroundJob FJob;  // last: destroyed (and waited for) first
};
