// The seam inspector: a second window over the document's selected loop entry, to see, hear,
// score and move its seam. Every change is an edit of the user's through the document; playback
// goes through the transport the main window plays with.
#pragma once

#include "analysis/Overview.h"
#include "analysis/SeamAdvice.h"
#include "analysis/SeamFix.h"
#include "analysis/SeamScore.h"
#include "app/BackgroundJob.h"
#include "app/LoopFinderDialog.h"
#include "app/OverviewView.h"
#include "app/SeamPreview.h"
#include "app/SeamView.h"
#include "engine/FrameReader.h"
#include "session/Transport.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

// Threads: everything on the window's thread but the overview, which a background job computes
// from the shared song; its progress and result come back queued to the window's thread, and it is
// cancelled and waited for on a new song, when the window closes or goes.
// Lifetime: a child of Parent, freed before the transport closes and before the decoder module
// goes (the preview and the reader use them); Document and Transport outlive it.
class TSeamInspector : public QMainWindow {
  Q_DECLARE_TR_FUNCTIONS(TSeamInspector)

public:
  // ShowError shows a sentence in an error box (the main window's).
  TSeamInspector(QWidget* Parent, TLoopDocument& Document, TTransport& Transport,
                 std::function<void(const QString&)> ShowError);
  ~TSeamInspector() override;

  // Takes in what the main window shows: a new load, the selected entry, its values.
  void Follow();

  // The point the arrow keys move.
  enum class TPoint { Begin, End };
  // Moves B or E of the selected entry by Delta frames (at least one frame, in Delta's direction,
  // where a single-precision time cannot name the frame asked for), as one edit.
  void Move(TPoint Point, int64_t Delta);
  // Suggestions, offered until the entry changes; Apply makes the offered one an edit.
  void Snap();
  void Match();
  void Apply();
  // Plays the seam, or stops the preview under way.
  void PreviewClick();
  // Opens the loop finder ("ループを探す", key F) over the loaded music.
  void FindLoopsClick();

  // The window size that shows all of its content without scrolling, at least its first size,
  // within Room (the screen's room, window frame excluded).
  QSize FittingSize(const QSize& Room) const;

  // What is shown, for tests: the entry, its frames, its score and the offered suggestion.
  int Entry() const { return FEntry; }
  const TLoopSpan& Span() const { return FSpan; }
  const std::optional<TSeamScore>& Score() const { return FScore; }
  const std::optional<TSeamAdvice>& Advice() const { return FAdvice; }
  const std::optional<TSeamTimes>& Suggestion() const { return FSuggestion; }
  TSeamPreview& Preview() { return FPreview; }
  // Whether the overview's worker is still computing.
  bool ComputingOverview() const { return FOverviewJob && FOverviewJob->Running(); }
  // The timer's work: the play cursor and the preview's end.
  void Tick();

  TOverviewView* OverviewView;
  TSeamView* SeamView;
  QProgressBar* OverviewProgress;
  QLabel* EntryLabel;
  QLabel* BeginLabel;
  QLabel* EndLabel;
  QLabel* VerdictLabel;
  QLabel* MarginLabel;
  QLabel* AdviceLabel;
  QLabel* SnrLabel;
  QLabel* SuggestionLabel;
  QLabel* NoteLabel;
  QRadioButton* MoveEnd;
  QRadioButton* MoveBegin;
  QPushButton* SnapButton;
  QPushButton* MatchButton;
  QSpinBox* MatchRange;  // ± ms
  QPushButton* ApplyButton;
  QPushButton* PreviewButton;
  QDoubleSpinBox* PreviewBefore;  // P seconds before E
  QDoubleSpinBox* PreviewAfter;   // M seconds after B
  QCheckBox* PreviewRepeat;
  QPushButton* FindLoopsButton;
  TLoopFinderDialog* FinderDialog = nullptr;  // made on first use, a child of this window
  QAction* Undo1;
  QAction* Redo1;
  QTimer* Timer1;

protected:
  void showEvent(QShowEvent* Event) override;
  // Closing hides the window: the preview stops and the overview's worker is cancelled.
  void closeEvent(QCloseEvent* Event) override;

private:
  void BuildLayout();
  void BuildActions();
  void Guarded(const std::function<void()>& Handler);
  // A new song in the document: a reader of its own and the overview started afresh.
  void TakeLoad();
  void StartOverview();
  void CancelOverview();
  void ShowEntry();
  void ShowScore();
  // The line of advice for the current score.
  QString AdviceText() const;
  // Whether B and E make a seam the stream holds: 0 ≤ B < E ≤ frames.
  bool Readable() const;
  TPoint ActivePoint() const { return MoveBegin->isChecked() ? TPoint::Begin : TPoint::End; }
  // Plays Entry's seam, repeating when Repeat (the main window's playback falls silent where it
  // is). The timer drives it to its end even while this window is hidden.
  void PreviewEntry(const TLoopEntry& Entry, bool Repeat);
  void Offer(const TSeamFixAnswer& Found, const QString& Method);

  TLoopDocument& FDocument;
  TTransport& FTransport;
  std::function<void(const QString&)> FShowError;
  int FObserver = 0;  // on FDocument
  std::shared_ptr<const TSong> FSong;  // the song shown; none yet
  std::unique_ptr<TFrameReader> FReader;
  TSeamSamples FSamples;
  // The overview's worker; reset (cancelled and waited for) on a new song or when the window closes.
  std::unique_ptr<TBackgroundJob> FOverviewJob;
  TSeamPreview FPreview;
  int FEntry = 0;
  TLoopEntry FValues{};
  TLoopSpan FSpan;  // the shown entry's frames
  std::optional<TSeamScore> FScore;
  std::optional<TSeamAdvice> FAdvice;  // for FScore, where it is not clean
  std::optional<TSeamTimes> FSuggestion;
  bool FPreviewShown = false;  // the preview button says "stop"
};
