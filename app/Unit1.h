// The main window: loop table editor and map, transport and status display, file commands, and
// the playback engine with its sound output.
#pragma once

#include "app/Picture.h"
#include "app/SpinEdit.h"
#include "document/LoopDocument.h"
#include "engine/OggDataLib.h"
#include "output/SoundOutput.h"
#include "sound/vexa.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>

#include <functional>
#include <optional>

class TSeamInspector;

// Threads: everything runs on the window's thread except SoundOutput's refill, which the sound
// buffer's notification thread calls. The refill never waits for the window's thread; the
// destructor frees SoundOutput (which waits for a refill under way) before it frees the engine.
class TForm1 : public QMainWindow {
  Q_DECLARE_TR_FUNCTIONS(TForm1)

public:
  // Creates the layout, then Vexa1 (with [dsoHaltOnError], loaded), then runs FormCreate.
  TForm1();
  ~TForm1() override;

  // False when FormCreate failed (the decoder module could not be loaded); the program should
  // then end: nothing else was created.
  bool Created() const { return OggData != nullptr; }
  // Opens a file named on the program's command line as the Open command opens a chosen one;
  // a name that does not exist is reported as one that cannot be read.
  void OpenFromCommandLine(const QString& Path);

  // What a file dialog is set up with; the dialog itself exists only while it is shown.
  struct TFileDialog {
    bool Save = false;
    QStringList Filters;  // label (patterns), the first preselected
    QString FileName;     // proposed name; empty at start
    QString Directory;    // where it starts without a proposed name: the folder used last
  };
  // Shows a file dialog; returns the chosen path, or nothing when cancelled. Tests replace it.
  std::function<std::optional<QString>(const TFileDialog&)> RunDialog;
  // Shows an exception's message; the application's error box unless a test replaces it.
  std::function<void(const QString&)> ShowError;
  // Shows the export dialog until it is closed. Tests replace it.
  std::function<void(class TExportDialog&)> RunExportDialog;
  // Asks whether unsaved loop edits are to be saved first. Tests replace it.
  enum class TUnsavedAnswer { Save, Discard, Cancel };
  std::function<TUnsavedAnswer()> AskUnsaved;
  // Asks the user to pick one of Items; the index chosen, or nothing when cancelled. Tests replace it.
  std::function<std::optional<int>(const QString& Title, const QStringList& Items)> RunChoice;

  // Layout.
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  TSpinEdit* SpinEdit1;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  QLineEdit* Edit4;
  TPicture* Image2;
  QScrollBar* ScrollBar1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QProgressBar* ProgressBar1;
  QProgressBar* ProgressBar2;
  QTimer* Timer1;
  TFileDialog OpenDialog1;
  TFileDialog SaveDialog1;
  TFileDialog ExportDialog1;
  QMenu* File1;
  QAction* Open1;
  QAction* Save1;
  QAction* TagsToEntry1;   // the loop of the file's loop tags into the selected entry
  QAction* ExportTags1;    // a plain Ogg whose loop tags carry the selected entry
  QAction* ExportAudio1;   // the export dialog
  QAction* Exit1;
  QMenu* Edit1Menu;
  QAction* Undo1;
  QAction* Redo1;
  QAction* ClearTable1;  // every entry back to zero
  QMenu* Play1Menu;
  QAction* PlayPause1;   // PLAY, or PAUSE while playing
  QMenu* Tools1;
  QAction* SeamInspector1;  // opens the seam inspector
  // The seam inspector window, made when first opened; freed before the engine and the device.
  TSeamInspector* SeamInspectorWindow = nullptr;
  TVexa* Vexa1 = nullptr;

  // The window's own objects.
  // What is edited: the song, its table, its history, the selected entry. Every window edits
  // through it; this window shows it and hands its song and table to the player.
  TLoopDocument Document;
  // The player: the document's song and table, handed over on every change (TakeLoopTable).
  TOggData* OggData = nullptr;
  TSoundOutput* SoundOutput = nullptr;  // the streaming wave on channel 0, refilled from OggData
  bool UpdatingPosition = false;

  // Handlers.
  void FormCreate();
  void FormShow();
  void FormDestroy();
  void Exit1Click();
  void Open1Click();
  void Save1Click();
  void TagsToEntry1Click();
  void Undo1Click();
  void Redo1Click();
  void ClearTable1Click();
  void PlayPause1Click();
  void ExportTags1Click();
  void ExportAudio1Click();
  void SeamInspector1Click();
  void SpinEdit1Change();
  void Edit1Change();
  void Edit2Change();
  void Edit3Change();
  void Button3Click();
  void Button2Click();
  void Button4Click();
  void ScrollBar1Change();
  void Timer1Timer();

  void DrawLoopMap();
  // The selected entry, 0 … 15.
  int SelectedEntry() const { return Document.Selected(); }

  // ---- operations other windows use ----
  // Selects entry Index (clamped to 0 … 15), as choosing it in the box does.
  void SelectEntry(int Index);
  // Silences the window's playback where it is (what STOP does, the position kept).
  void StopPlayback();
  // Moves playback to Seconds, as the position bar does.
  void SeekTo(double Seconds);
  // Where playback stands in seconds; -1 while nothing is loaded.
  float PlaybackPosition();
  // Whether PLAY runs (and no PAUSE, STOP or end since).
  bool PlaybackRunning() const;
  // The error box, with the words for an exception made here (the window's language).
  void ShowException(const std::exception& Error);

protected:
  void showEvent(QShowEvent* Event) override;
  // Unsaved loop edits are offered for saving first; Cancel keeps the window open.
  void closeEvent(QCloseEvent* Event) override;

private:
  void BuildLayout();
  // Open's steps after the name is known.
  void OpenPath(const QString& Path);
  void BuildToolsMenu();
  // The one exception boundary: every handler runs through it.
  void Guarded(const std::function<void()>& Handler);
  // The entry the box's text names as it stands.
  int SpinSelection() const;
  // The selected entry's values into the fields; what they show is never written back.
  void RefreshEntryFields();
  // A typed time into the selected entry, as one edit per field typed into.
  void StoreTime(QLineEdit* Edit, bool Begin);
  // Whether the engine holds a stream (what Save needs).
  bool StreamLoaded() const;
  // Caption, position bar and loop map as at start-up, after a load left nothing loaded.
  void ShowNothingLoaded();
  // Reads the loaded file's loop tags: says in the status bar what they hold, and offers
  // TagsToEntry1 when they make a loop.
  void NoteLoopTags();
  // Shows a file dialog starting in the folder used last, and remembers the chosen one's folder.
  std::optional<QString> ShowFileDialog(TFileDialog& Dialog);
  // Saves through SaveDialog1; true when a file was written.
  bool SaveWithDialog();

  // The document changed: the player, the fields, the map, the caption and the menu follow.
  void DocumentChanged(unsigned Changes);
  // Caption with the opened file's name and a mark for unsaved loop edits.
  void UpdateCaption();
  void UpdateEditActions();
  // True when nothing unsaved would be lost: no unsaved edits, or the user saved or discarded them.
  bool ConfirmDiscard();

  bool FShown = false;
  bool FRefreshing = false;  // the fields are being set by the program: no edit of the user's
  bool FTyping = false;      // an edit comes from a field: its text is left as typed
  QString FOpenedPath;  // the file loaded last, never written over by an export
  int64_t FTagStart = 0, FTagEnd = 0;  // the loop the loaded file's tags describe, when offered
  QString FSpinText;  // the spin box text SpinEdit1Change ran for last
};
