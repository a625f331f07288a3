// The main window: loop table editor and map, transport and status display, file commands, and
// the playback engine with its sound output.
#pragma once

#include "app/ErrorText.h"
#include "app/ExportJob.h"
#include "app/Growth.h"
#include "app/Picture.h"
#include "app/SpinEdit.h"
#include "document/LoopDocument.h"
#include "engine/PointPrecision.h"
#include "engine/OggDataLib.h"
#include "output/SoundOutput.h"
#include "session/Transport.h"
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
#include <memory>
#include <optional>

class TSeamInspector;
class TRepairHint;

// Threads: everything runs on the window's thread except SoundOutput's refill, which the sound
// buffer's notification thread calls. The refill never waits for the window's thread; the
// destructor frees SoundOutput (which waits for a refill under way) before it frees the engine.
class TForm1 : public QMainWindow {
  Q_DECLARE_TR_FUNCTIONS(TForm1)

public:
  // Creates the layout, then the transport with its device Vexa1 (with [dsoHaltOnError], loaded),
  // then runs FormCreate.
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
  // Asks whether an existing file may be replaced by an export. Tests replace it.
  std::function<bool(const QString& Path)> AskReplace;

  // Layout. The names are the form's own; each says what the control is for.
  QLabel* Label1;  // "～" between the two times
  QLabel* Label2;  // the table's heading
  QLabel* Label3;  // "Ｘ" before the count
  QLabel* Label4;  // caption of the begin time
  QLabel* Label5;  // caption of the end time
  QLabel* Label6;  // caption of the count
  QLabel* Label7;  // "L" beside the left level
  QLabel* Label8;  // "R" beside the right level
  QLabel* Label9;  // the hint that -1 loops endlessly
  TSpinEdit* SpinEdit1;  // the selected entry, 0 … 15
  QLineEdit* Edit1;  // the selected entry's begin time (seconds)
  QLineEdit* Edit2;  // its end time (seconds)
  QLineEdit* Edit3;  // its count
  QLineEdit* Edit4;  // shows the play time
  TPicture* Image2;  // the loop map; drawn at its picture's size, stretched on a larger window
  QScrollBar* ScrollBar1;  // the play position in whole seconds; moving it seeks
  QPushButton* Button2;  // PAUSE
  QPushButton* Button3;  // PLAY (repeating)
  QPushButton* Button4;  // STOP
  QProgressBar* ProgressBar1;  // left level
  QProgressBar* ProgressBar2;  // right level
  QTimer* Timer1;  // every 25 ms: position, levels and play time
  QLabel* BeginFrameLabel;
  QLineEdit* BeginFrameEdit;  // the selected entry's B in frames at the stream's rate
  QLabel* EndFrameLabel;
  QLineEdit* EndFrameEdit;    // its E
  QLabel* SongFacts1;  // at the status bar's right: the loaded song's format, rate, channels, length
  // Beside it, while offered: the seam that points typed in seconds or taken from loop tags
  // round. Freed before the document.
  TRepairHint* RepairHint1 = nullptr;
  TFileDialog OpenDialog1;
  TFileDialog SaveDialog1;
  QMenu* File1;
  QAction* Open1;
  QAction* Save1;
  QAction* TagsToEntry1;   // the loop of the file's loop tags into the selected entry
  QAction* ExportTags1;    // the export dialog on its loop-tag kind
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
  QAction* FindLoops1;      // opens the loop finder over the loaded song
  // The seam inspector window, made when first opened; freed before the engine and the device.
  TSeamInspector* SeamInspectorWindow = nullptr;
  // The loop finder, made when first opened; freed, with the seam preview its candidates play
  // through, before the engine, the device and the decoder module.
  class TLoopFinderDialog* FinderDialog1 = nullptr;
  TVexa* Vexa1 = nullptr;  // the transport's device

  // The window's own objects.
  // What is edited: the song, its table, its history, the selected entry. Every window edits
  // through it; this window shows it and hands its song and table to the player.
  TLoopDocument Document;
  // Playback of the document: the device, the player and its output, shared with the inspector.
  std::unique_ptr<TTransport> Transport;
  // The transport's player, which takes the document's song and table on every change, while
  // FormCreate's work stands (null before and after).
  TOggData* OggData = nullptr;
  TSoundOutput* SoundOutput = nullptr;  // the transport's streaming wave on channel 0
  bool UpdatingPosition = false;

  // Handlers, named after the control they are bound to.
  void FormCreate();     // the decoder module, the transport's player and output, the document's observer
  void FormShow();       // the first paint of the map and the fields
  void FormDestroy();    // the transport's output and player, then the decoder module
  void Exit1Click();
  void Open1Click();     // asks about unsaved edits, then a file to open
  void Save1Click();     // the document as a Quorvane file
  void TagsToEntry1Click();
  void Undo1Click();
  void Redo1Click();
  void ClearTable1Click();
  void PlayPause1Click();
  void ExportTags1Click();
  void ExportAudio1Click();
  void SeamInspector1Click();
  void FindLoops1Click();
  void SpinEdit1Change();  // selects the entry the box names
  void Edit1Change();      // a typed begin time: an edit of the selected entry
  void Edit2Change();      // a typed end time
  void Edit3Change();      // a typed count
  void Button3Click();     // PLAY
  void Button2Click();     // PAUSE
  void Button4Click();     // STOP
  void ScrollBar1Change(); // seeks to the bar's second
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
  // Without a sound device: says in the status bar that nothing is heard, and true. The first
  // time the window learns it, it says so on its own (at start-up).
  bool SayIfSilent();
  // The error box, with the words for an exception made here (the window's language).
  void ShowException(const std::exception& Error);

protected:
  void showEvent(QShowEvent* Event) override;
  // The window's Ctrl shortcuts win over the fields' own editing keys (Ctrl+E, Ctrl+Z …), so
  // that they work where the cursor is after typing loop points.
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  // Unsaved loop edits are offered for saving first; Cancel keeps the window open.
  void closeEvent(QCloseEvent* Event) override;

private:
  void BuildLayout();
  // Open's steps after the name is known.
  void OpenPath(const QString& Path);
  void BuildToolsMenu();
  // The one exception boundary: every handler runs through it.
  void Guarded(const std::function<void()>& Handler) {
    ::Guarded(Handler, [this](const QString& Message) { ShowError(Message); });
  }
  // The entry the box's text names as it stands.
  int SpinSelection() const;
  // The selected entry's values into the fields; what they show is never written back.
  void RefreshEntryFields();
  // A typed time into the selected entry, as one edit per field typed into. Text that is no
  // finite number is refused where it is typed: the table keeps its value.
  void StoreTime(QLineEdit* Edit, bool Begin);
  // The export dialog, opened on Kind.
  void RunExport(TExportKind Kind);
  // The frame fields: B and E as playback places them; a typed frame becomes the time naming it.
  void RefreshFrameFields();
  void StoreFrame(bool Begin);
  // Marks a field whose text was refused and says why in the status bar; AcceptField clears that.
  void RefuseField(QLineEdit* Edit, const QString& Why);
  void AcceptField(QLineEdit* Edit);
  // Whether the engine holds a stream (what Save needs).
  bool StreamLoaded() const { return OggData && Document.Loaded(); }
  // Caption, position bar and loop map as at start-up, after a load left nothing loaded.
  void ShowNothingLoaded();
  // Reads the loaded file's loop tags: says in the status bar what they hold, and offers
  // TagsToEntry1 when they make a loop.
  void NoteLoopTags();
  // After a plain Ogg opened over a table: says that the table was kept from the previous file.
  void NoteKeptTable();
  // A stream whose recorded length is more than its pages hold, or one cut off before its end:
  // says how much of it plays.
  void NoteShortStream();
  // A song with no entry that can jump and no loop tags: says that the finder can find one.
  void NoteNoLoop();
  // The song's facts into SongFacts1; empty with nothing loaded.
  void ShowSongFacts();
  // Shows a file dialog starting in the folder used last, and remembers the chosen one's folder.
  std::optional<QString> ShowFileDialog(TFileDialog& Dialog);
  // Saves through SaveDialog1; true when a file was written.
  bool SaveWithDialog();
  // A song of another format than Ogg Vorbis: its own format with the table's loops, through
  // SaveDialog1 (proposing the opened file); asks before replacing a file. True when written.
  bool SaveInSongFormat();
  // The Save command's words for the loaded song's format.
  void UpdateSaveAction();
  // A song that is no Ogg Vorbis: its format in the status bar, and what Save does with it.
  void NoteFormat();

  // The document changed: the player, the fields, the map, the caption and the menu follow.
  void DocumentChanged(unsigned Changes);
  // Caption with the opened file's name and a mark for unsaved loop edits.
  void UpdateCaption();
  void UpdateEditActions();
  // True when nothing unsaved would be lost: no unsaved edits, or the user saved or discarded them.
  bool ConfirmDiscard();

  bool FShown = false;
  std::unique_ptr<class TSeamPreview> FinderPreview;  // the finder's candidates, on channel 1
  std::unique_ptr<TGrowth> FGrowth;  // the layout on a window larger than its own
  bool FRefreshing = false;  // the fields are being set by the program: no edit of the user's
  bool FTyping = false;      // an edit comes from a field: its text is left as typed
  QLineEdit* FTypingFrame = nullptr;  // the frame field an edit comes from
  QString FOpenedPath;  // the file loaded last, never written over by an export
  int64_t FTagStart = 0, FTagEnd = 0;  // the loop the loaded file's tags describe, when offered
  TPointPrecision FTagStartPrecision, FTagEndPrecision;  // how finely the tags give them
  QString FSpinText;  // the spin box text SpinEdit1Change ran for last
};
