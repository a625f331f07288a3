// The main window: layout, start-up and shutdown, handlers and loop map.
#include "app/Unit1.h"

#include "app/RepairHint.h"

#include "app/ErrorText.h"
#include "app/ExportDialog.h"
#include "app/FileNames.h"
#include "app/LoopFinderDialog.h"
#include "app/LoopMap.h"
#include "app/Numbers.h"
#include "app/SeamInspector.h"
#include "app/SeamPreview.h"
#include "app/Words.h"
#include "decoder/OggWuvorbisLib.h"
#include "engine/LengthClaim.h"
#include "platform/Module.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileDialog>
#include <QMenuBar>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <filesystem>
#include <exception>

namespace {

const char* const kWindowFont = "ＭＳ Ｐゴシック";
const char* const kSaveQuorvane = QT_TRANSLATE_NOOP("TForm1", "Quorvane形式で保存");

// The sound device's last words: on the window's thread in a message box, on any other on stderr.
void SayWhySoundHalts(const std::string& Message) {
  const QString text = QCoreApplication::translate("TForm1", "サウンドデバイスのエラーのため終了します：%1")
                           .arg(QString::fromStdString(Message));
  std::fprintf(stderr, "zantrope: %s\n", text.toLocal8Bit().constData());
  if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
    QMessageBox::critical(nullptr, QStringLiteral("Zantrope"), text);
}

QFont Font(int PixelSize, bool Bold) {
  QFont f(kWindowFont);
  f.setPixelSize(PixelSize);
  f.setBold(Bold);
  return f;
}

// Labels size themselves to their text, as the layout's were: the widths given are those of the
// original font, and a wider substitute would otherwise cut the text off.
QLabel* MakeLabel(QWidget* Parent, const char* Text, int X, int Y, int W, int H, int Size = 12,
                  bool Bold = false) {
  auto* l = new QLabel(QCoreApplication::translate("TForm1", Text), Parent);
  if (Size != 12 || Bold) l->setFont(Font(Size, Bold));
  l->setGeometry(X, Y, std::max(W, l->sizeHint().width()), std::max(H, l->sizeHint().height()));
  return l;
}

QLabel* MakeBoldLabel(QWidget* Parent, const char* Text, int X, int Y, int W, int H, int Size) {
  return MakeLabel(Parent, Text, X, Y, W, H, Size, true);
}

QLineEdit* MakeEdit(QWidget* Parent, const char* Text, int X, int Y, int W, int H) {
  auto* e = new QLineEdit(QString::fromUtf8(Text), Parent);
  e->setGeometry(X, Y, W, H);
  return e;
}

// The chosen path with its extension (from the file name's last '.') replaced by ".qv".
QString ProposedSaveName(const QString& Path) { return WithoutExtension(Path) + QStringLiteral(".qv"); }

}  // namespace

TForm1::TForm1() {
  RunDialog = [this](const TFileDialog& Settings) -> std::optional<QString> {
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(Settings.Filters);
    if (Settings.Save) {
      // No extension is added and replacing a file is not asked about.
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::AnyFile);  // a typed name that does not exist is accepted
    }
    if (!Settings.FileName.isEmpty())
      dialog.selectFile(Settings.FileName);
    else if (!Settings.Directory.isEmpty())
      dialog.setDirectory(Settings.Directory);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
  };
  ShowError = [this](const QString& Message) {
    QMessageBox::critical(this, QStringLiteral("Zantrope"), Message);
  };
  AskUnsaved = [this] {
    const auto answer = QMessageBox::warning(this, QStringLiteral("Zantrope"),
                                             tr("LoopDataの変更が保存されていません。保存しますか？"),
                                             QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                             QMessageBox::Save);
    return answer == QMessageBox::Save      ? TUnsavedAnswer::Save
           : answer == QMessageBox::Discard ? TUnsavedAnswer::Discard
                                            : TUnsavedAnswer::Cancel;
  };
  RunExportDialog = [](TExportDialog& Dialog) { Dialog.exec(); };
  AskReplace = [this](const QString& Path) {
    return QMessageBox::question(this, QStringLiteral("Zantrope"),
                                 tr("「%1」はすでにあります。置き換えますか？").arg(Path),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  };
  BuildLayout();

  // The sound device component is created and loaded with the layout, before FormCreate. A sound
  // error still ends the program, but never silently.
  VexaHaltNotice = &SayWhySoundHalts;
  Transport = std::make_unique<TTransport>(Document, this);
  Vexa1 = &Transport->Device();

  Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() {
  Timer1->stop();
  // The inspector and the finder use the engine, the device and the decoder module.
  delete SeamInspectorWindow;
  SeamInspectorWindow = nullptr;
  delete FinderDialog1;
  FinderDialog1 = nullptr;
  // It observes the document, a member that goes before the window's children.
  delete RepairHint1;
  RepairHint1 = nullptr;
  FinderPreview.reset();
  Guarded([this] { FormDestroy(); });
  Vexa1 = nullptr;
  Transport.reset();
}

void TForm1::BuildLayout() {
  setWindowTitle(QStringLiteral("Zantrope"));
  setFont(Font(12, false));
  auto* client = new QWidget(this);
  setCentralWidget(client);
  client->setAutoFillBackground(true);
  client->setBackgroundRole(QPalette::Button);

  Label2 = MakeBoldLabel(client, QT_TRANSLATE_NOOP("TForm1", "LoopData（表示だけ～）"), 8, 8, 144, 13, 13);
  SpinEdit1 = new TSpinEdit(client);
  SpinEdit1->setGeometry(24, 40, 57, 31);
  SpinEdit1->setRange(0, 15);
  SpinEdit1->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  SpinEdit1->setValue(0);
  SpinEdit1->setFont(Font(21, true));
  Label4 = MakeLabel(client, QT_TRANSLATE_NOOP("TForm1", "ループの先頭時間(BeginTime)"), 88, 32, 157, 12);
  Edit1 = MakeEdit(client, "Edit1", 88, 48, 121, 20);
  Label1 = MakeBoldLabel(client, QT_TRANSLATE_NOOP("TForm1", "～"), 229, 53, 17, 16, 16);
  Label5 = MakeLabel(client, QT_TRANSLATE_NOOP("TForm1", "ループの終了時間(EndTime)"), 264, 32, 147, 12);
  Edit2 = MakeEdit(client, "Edit2", 264, 48, 121, 20);
  Label3 = MakeBoldLabel(client, QT_TRANSLATE_NOOP("TForm1", "Ｘ"), 408, 53, 11, 16, 16);
  Label6 = MakeLabel(client, QT_TRANSLATE_NOOP("TForm1", "ループ回数(LoopCount)"), 440, 32, 121, 12);
  Edit3 = MakeEdit(client, "Edit3", 440, 48, 81, 20);
  Label9 = MakeBoldLabel(client, QT_TRANSLATE_NOOP("TForm1", "-1で無限ループ"), 528, 56, 90, 12, 12);
  Label9->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255)"));

  Image2 = new TPicture(client);
  Image2->setGeometry(24, 72, kLoopMapWidth, kLoopMapHeight);

  ScrollBar1 = new QScrollBar(Qt::Horizontal, client);
  ScrollBar1->setGeometry(8, 200, 648, 16);
  ScrollBar1->setRange(0, 100);
  ScrollBar1->setSingleStep(1);
  ScrollBar1->setPageStep(1);

  Button3 = new QPushButton(tr("PLAY"), client);
  Button3->setGeometry(24, 224, 81, 25);
  Button2 = new QPushButton(tr("PAUSE"), client);
  Button2->setGeometry(104, 224, 81, 25);
  Button4 = new QPushButton(tr("STOP"), client);
  Button4->setGeometry(184, 224, 81, 25);

  Edit4 = MakeEdit(client, "Edit4", 384, 232, 81, 20);
  QPalette light = Edit4->palette();
  light.setColor(QPalette::Base, light.color(QPalette::Light));
  Edit4->setPalette(light);

  // Beyond the form: the selected entry's B and E in frames at the stream's rate, the frames
  // playback uses; a frame typed here becomes the time that names it.
  BeginFrameLabel = MakeLabel(client, QT_TRANSLATE_NOOP("TForm1", "B（フレーム）"), 24, 263, 80, 12);
  BeginFrameEdit = MakeEdit(client, "", 104, 259, 105, 20);
  EndFrameLabel = MakeLabel(client, QT_TRANSLATE_NOOP("TForm1", "E（フレーム）"), 264, 263, 80, 12);
  EndFrameEdit = MakeEdit(client, "", 344, 259, 105, 20);

  Label7 = MakeBoldLabel(client, QT_TRANSLATE_NOOP("TForm1", "L"), 473, 221, 10, 16, 16);
  Label8 = MakeBoldLabel(client, QT_TRANSLATE_NOOP("TForm1", "R"), 473, 237, 11, 16, 16);
  for (QProgressBar** bar : {&ProgressBar1, &ProgressBar2}) {
    *bar = new QProgressBar(client);
    (*bar)->setRange(0, 100);
    (*bar)->setValue(0);
    (*bar)->setTextVisible(false);
  }
  ProgressBar1->setGeometry(488, 221, 170, 16);
  ProgressBar2->setGeometry(488, 237, 170, 16);

  OpenDialog1.Filters = {tr("音声ファイル (%1)").arg(AllAudioPatterns()), tr("Ogg & Quorvane (*.ogg *.oga *.qv)")};
  for (TFormat format : {TFormat::Opus, TFormat::Flac, TFormat::Wav, TFormat::Mp3}) OpenDialog1.Filters << FilterOf(format);
  OpenDialog1.Filters << QStringLiteral("*.* (*)");
  SaveDialog1.Save = true;
  SaveDialog1.Filters = {tr("QuorvaneFile(*.qv) (*.qv)"), QStringLiteral("*.* (*)")};

  File1 = menuBar()->addMenu(tr("ファイル(&F)"));
  Open1 = File1->addAction(tr("Ogg,Quorvaneファイルを開く"));
  Save1 = File1->addAction(tr(kSaveQuorvane));
  File1->addSeparator();
  TagsToEntry1 = File1->addAction(tr("ループタグをLoopDataに読み込む"));
  TagsToEntry1->setEnabled(false);
  ExportTags1 = File1->addAction(tr("ループタグ付きOggで書き出す..."));
  ExportAudio1 = File1->addAction(tr("書き出し..."));
  ExportAudio1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  File1->addSeparator();
  Exit1 = File1->addAction(tr("終了"));
  Open1->setShortcut(QKeySequence::Open);
  Save1->setShortcut(QKeySequence::Save);

  Edit1Menu = menuBar()->addMenu(tr("編集(&E)"));
  Undo1 = Edit1Menu->addAction(tr("元に戻す"));
  Undo1->setShortcut(QKeySequence::Undo);
  Redo1 = Edit1Menu->addAction(tr("やり直し"));
  Redo1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  Edit1Menu->addSeparator();
  ClearTable1 = Edit1Menu->addAction(tr("LoopDataをすべてクリア"));
  Undo1->setEnabled(false);
  Redo1->setEnabled(false);

  Play1Menu = menuBar()->addMenu(tr("再生(&P)"));
  PlayPause1 = Play1Menu->addAction(tr("再生／一時停止"));
  // Typing a space into a field still types it: the fields take the key before the shortcut.
  PlayPause1->setShortcut(Qt::Key_Space);
  BuildToolsMenu();

  // Outer size 679 × 319 on the platform the layout was made for: its frame took 16 × 39 pixels.
  // The status bar below, which says what a file's loop tags hold, comes on top of that.
  move(200, 119);
  statusBar()->setSizeGripEnabled(false);
  SongFacts1 = new QLabel(this);
  RepairHint1 = new TRepairHint(this, Document, [this](const std::function<void()>& Handler) { Guarded(Handler); });
  statusBar()->addPermanentWidget(RepairHint1);
  statusBar()->addPermanentWidget(SongFacts1);
  resize(663, 287 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
  // The layout is fixed: a smaller window would cut controls off. A larger one gives the loop map
  // the room; the controls below it move down, the levels stay at the right edge.
  setMinimumSize(size());
  FGrowth = std::make_unique<TGrowth>(QSize(663, 287));
  FGrowth->Add(Image2, TGrowth::Widens | TGrowth::Deepens);
  FGrowth->Add(ScrollBar1, TGrowth::Widens | TGrowth::MovesDown);
  for (QWidget* w : std::initializer_list<QWidget*>{Button3, Button2, Button4, Edit4, BeginFrameLabel, BeginFrameEdit,
                                                    EndFrameLabel, EndFrameEdit})
    FGrowth->Add(w, TGrowth::MovesDown);
  for (QWidget* w : std::initializer_list<QWidget*>{Label7, Label8, ProgressBar1, ProgressBar2})
    FGrowth->Add(w, TGrowth::MovesDown | TGrowth::MovesRight);
  client->installEventFilter(this);

  // Handlers are connected after the initial texts, so that the layout itself runs none.
  // The box reports value changes, its text field the typing in between (a number out of range
  // included); each text runs the handler once.
  FSpinText = SpinEdit1->text();
  auto spinChanged = [this] {
    if (SpinEdit1->text() == FSpinText) return;
    FSpinText = SpinEdit1->text();
    Guarded([this] { SpinEdit1Change(); });
  };
  connect(SpinEdit1, &QSpinBox::textChanged, this, spinChanged);
  connect(SpinEdit1->Editor(), &QLineEdit::textChanged, this, spinChanged);
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Guarded([this] { Edit1Change(); }); });
  connect(Edit2, &QLineEdit::textChanged, this, [this] { Guarded([this] { Edit2Change(); }); });
  connect(Edit3, &QLineEdit::textChanged, this, [this] { Guarded([this] { Edit3Change(); }); });
  connect(BeginFrameEdit, &QLineEdit::textEdited, this, [this] { Guarded([this] { StoreFrame(true); }); });
  connect(EndFrameEdit, &QLineEdit::textEdited, this, [this] { Guarded([this] { StoreFrame(false); }); });
  connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] { Guarded([this] { ScrollBar1Change(); }); });
  connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
  connect(Button4, &QPushButton::clicked, this, [this] { Guarded([this] { Button4Click(); }); });
  connect(Open1, &QAction::triggered, this, [this] { Guarded([this] { Open1Click(); }); });
  connect(Save1, &QAction::triggered, this, [this] { Guarded([this] { Save1Click(); }); });
  connect(TagsToEntry1, &QAction::triggered, this, [this] { Guarded([this] { TagsToEntry1Click(); }); });
  connect(ExportTags1, &QAction::triggered, this, [this] { Guarded([this] { ExportTags1Click(); }); });
  connect(Undo1, &QAction::triggered, this, [this] { Guarded([this] { Undo1Click(); }); });
  connect(Redo1, &QAction::triggered, this, [this] { Guarded([this] { Redo1Click(); }); });
  connect(ClearTable1, &QAction::triggered, this, [this] { Guarded([this] { ClearTable1Click(); }); });
  connect(PlayPause1, &QAction::triggered, this, [this] { Guarded([this] { PlayPause1Click(); }); });
  connect(ExportAudio1, &QAction::triggered, this, [this] { Guarded([this] { ExportAudio1Click(); }); });
  connect(Exit1, &QAction::triggered, this, [this] { Guarded([this] { Exit1Click(); }); });

  // The spin box itself as well as its editor: it has the focus and hands keys on to the editor.
  for (QWidget* field :
       std::initializer_list<QWidget*>{Edit1, Edit2, Edit3, BeginFrameEdit, EndFrameEdit, SpinEdit1, SpinEdit1->Editor()})
    field->installEventFilter(this);

  Timer1 = new QTimer(this);
  Timer1->setInterval(25);
  connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });
  Timer1->start();
}

bool TForm1::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::Resize && Watched == centralWidget() && FGrowth)
    FGrowth->Fit(static_cast<QResizeEvent*>(Event)->size());
  if (Event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(Event);
    if (key->modifiers() & Qt::ControlModifier) {
      const QKeySequence pressed(key->keyCombination());
      // Every action of the window's menus, so that a new one needs no entry here.
      for (const QAction* action : findChildren<QAction*>())
        for (const QKeySequence& shortcut : action->shortcuts())
          if (shortcut == pressed) {
            Event->ignore();  // not the field's: the shortcut map takes it
            return true;
          }
    }
  }
  return QMainWindow::eventFilter(Watched, Event);
}

void TForm1::ShowException(const std::exception& Error) { ShowError(ErrorText(Error)); }

void TForm1::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (!FShown) {
    FShown = true;
    Guarded([this] { FormShow(); });
  }
}

// ---- start-up and shutdown ----

void TForm1::FormCreate() {
  LoadVorbisFileDLL(ExeDir() + kDecoderModuleName);
  Transport->Open();
  OggData = Transport->Player();
  SoundOutput = Transport->Output();
  FinderPreview = std::make_unique<TSeamPreview>(Transport->Device());
  if (!Transport->Device().Initialized())
    statusBar()->showMessage(tr("サウンドデバイスがありません：再生しても音は出ません"));
  Document.Subscribe([this](unsigned Changes) { DocumentChanged(Changes); });
}

void TForm1::FormDestroy() {
  SoundOutput = nullptr;
  OggData = nullptr;
  Transport->Close();
  FreeVorbisFileDLL();
}

void TForm1::FormShow() {
  if (!OggData) return;
  DrawLoopMap();
  RefreshEntryFields();
}

void TForm1::Exit1Click() { close(); }

// ---- transport and status ----

void TForm1::Button3Click() {
  SayIfSilent();
  Transport->Play();
}

bool TForm1::SayIfSilent() {
  if (Transport->Device().Initialized()) return false;
  statusBar()->showMessage(NothingHeardText());
  return true;
}

void TForm1::Button2Click() { Transport->Pause(); }

void TForm1::Button4Click() { Transport->Stop(); }

void TForm1::StopPlayback() { Transport->Silence(); }

void TForm1::SeekTo(double Seconds) { Transport->Seek(Seconds); }

float TForm1::PlaybackPosition() { return Transport->Position(); }

bool TForm1::PlaybackRunning() const { return Transport->Running(); }

void TForm1::Timer1Timer() {
  if (!OggData) return;
  UpdatingPosition = true;
  struct Clear {
    bool& Flag;
    ~Clear() { Flag = false; }
  } clear{UpdatingPosition};
  ScrollBar1->setValue(RoundToInt(OggData->GetPosition()));
  ProgressBar1->setValue(RoundToInt(static_cast<double>(OggData->GetLevel(0)) * 100));
  ProgressBar2->setValue(RoundToInt(static_cast<double>(OggData->GetLevel(1)) * 100));
  UpdatingPosition = false;
  Edit4->setText(FormatFixed(OggData->GetPlayTime(), 2, QLocale::system()) + tr(" sec"));
  if (FinderPreview) FinderPreview->Poll();
}

void TForm1::ScrollBar1Change() {
  if (UpdatingPosition) return;
  Timer1->stop();
  Transport->Seek(ScrollBar1->value());
  QThread::msleep(100);
  Timer1->start();
}

// ---- file commands ----

void TForm1::Open1Click() {
  if (!OggData) return;
  if (!ConfirmDiscard()) return;
  const std::optional<QString> path = ShowFileDialog(OpenDialog1);
  if (!path) return;
  OpenPath(*path);
}

void TForm1::OpenFromCommandLine(const QString& Path) {
  Guarded([&] {
    if (!OggData) return;
    // Full, as the dialog returns it: the caption and the proposed save name show it.
    const QString path = QFileInfo(Path).absoluteFilePath();
    // Nobody saw this name in a dialog: a missing file is reported as an unreadable one is.
    const std::string name = QFile::encodeName(path).toStdString();
    std::error_code ec;
    // The first Open dialog starts beside the file named here, as after choosing it there.
    QSettings().setValue(QStringLiteral("LastFolder"), QFileInfo(path).absolutePath());
    if (!std::filesystem::exists(name, ec)) RaiseFileError("Cannot open file", name, ENOENT);
    OpenPath(path);
  });
}

void TForm1::OpenPath(const QString& Path) {
  // A typed name that does not exist loads nothing; the window then stays as it was rather than
  // naming a file that is not loaded. Data the decoder refuses leaves nothing loaded; a file that
  // could not be read leaves the song loaded. The caption shows the new name as the song arrives.
  const QString before = FOpenedPath;
  FOpenedPath = Path;
  bool opened = false;
  const std::string name = QFile::encodeName(Path).toStdString();
  // Data its codec refuses is told by its format (the error names it).
  try {
    opened = Document.Open(name);
  } catch (...) {
    FOpenedPath = Document.Loaded() ? before : QString();
    throw;
  }
  if (!opened) {
    // A mistyped name: the window stays as it was, and says so.
    FOpenedPath = before;
    throw EError(TErrorKind::NoFile, QFile::encodeName(Path).toStdString(), "No such file or directory");
  }
  // An Ogg Vorbis song is saved as a Quorvane file beside it; another format into its own file.
  const bool vorbis = Document.Song()->Format == TFormat::Vorbis;
  const QString format = QString::fromUtf8(FormatName(Document.Song()->Format));
  SaveDialog1.FileName = vorbis ? ProposedSaveName(Path) : Path;
  SaveDialog1.Filters = {vorbis ? tr("QuorvaneFile(*.qv) (*.qv)") : FilterOf(Document.Song()->Format), QStringLiteral("*.* (*)")};
  UpdateCaption();
}

void TForm1::ShowNothingLoaded() {
  setWindowTitle(QStringLiteral("Zantrope"));
  FOpenedPath.clear();
  // Set by the program, not moved by the user: no seek.
  UpdatingPosition = true;
  ScrollBar1->setMaximum(100);
  ScrollBar1->setValue(0);
  UpdatingPosition = false;
}

void TForm1::DocumentChanged(unsigned Changes) {
  if (!OggData) return;
  // The player takes the song and the table before anything shows them.
  Transport->Follow(Changes);
  if (Changes & kSongChanged) {
    if (Document.Loaded()) {
      // A bar further right than the new song's end moves back, and playback with it.
      ScrollBar1->setMaximum(RoundToInt(OggData->TotalTime));
    } else {
      ShowNothingLoaded();
    }
    ShowSongFacts();
    NoteLoopTags();
    NoteKeptTable();
    NoteNoLoop();
    NoteFormat();
    // Last, so that it comes first: a warning of what plays matters more than any note.
    NoteShortStream();
  }
  if ((Changes & kSelectionChanged) && SpinSelection() != Document.Selected() && !FRefreshing) {
    FRefreshing = true;
    SpinEdit1->setValue(Document.Selected());
    FRefreshing = false;
  }
  // A field being typed into keeps its text; the others show the entry as it is.
  if (!FTyping || (Changes & ~kTableChanged & ~kSavedChanged))
    RefreshEntryFields();
  else
    RefreshFrameFields();
  UpdateCaption();
  UpdateEditActions();
  DrawLoopMap();
}

// ---- loop table editor ----

void TForm1::SelectEntry(int Index) { Transport->SelectEntry(Index); }

void TForm1::NoteShortStream() {
  if (!Document.Loaded() || (!Document.Song()->Info.ClaimDiffers && !Document.Song()->Info.EndsAtByte)) return;
  const TSong& song = *Document.Song();
  const TSongInfo& info = song.Info;
  const auto seconds = [&](int64_t Frames) { return FormatFixed(static_cast<double>(Frames) / info.Rate, 1, QLocale::c()); };
  QString note;
  // In the units the command line's warning takes: samples where seconds would say nothing or
  // the same on both sides; the window keeps an hour's claim in seconds.
  if (info.ClaimDiffers) {
    switch (ClaimUnits(info.ClaimedFrames, info.Frames, info.Rate)) {
      case TClaimUnits::Samples:
        note = tr("ファイルの長さの記録（%1 サンプル）は中身と合いません：再生できるのは %2 サンプルです")
                   .arg(info.ClaimedFrames)
                   .arg(info.Frames);
        break;
      case TClaimUnits::ClaimInSamples:
        note = tr("ファイルの長さの記録（%1 サンプル）は中身と合いません：再生できるのは %2 秒です")
                   .arg(info.ClaimedFrames)
                   .arg(seconds(info.Frames));
        break;
      case TClaimUnits::ClaimInHours:
      case TClaimUnits::Seconds:
        note = tr("ファイルの長さの記録（%1 秒）は中身と合いません：再生できるのは %2 秒です")
                   .arg(seconds(info.ClaimedFrames), seconds(info.Frames));
        break;
    }
  }
  if (info.EndsAtByte) {
    const QString cut = tr("ファイルは途中で切れています（バイト %1 の後に終わりのページがありません）：再生できるのは最初の %2 秒です")
                            .arg(song.DataOffset + info.EndsAtByte)
                            .arg(seconds(info.Frames));
    note = note.isEmpty() ? cut : note + QStringLiteral("　") + cut;
  }
  const QString shown = statusBar()->currentMessage();
  statusBar()->showMessage(shown.isEmpty() ? note : note + QStringLiteral("　") + shown);
}

void TForm1::ShowSongFacts() {
  if (!Document.Loaded()) {
    SongFacts1->clear();
    return;
  }
  const TSong& song = *Document.Song();
  const TSongInfo& info = song.Info;
  const QString format = song.StoredTable ? tr("Quorvane（%1）").arg(QString::fromUtf8(FormatName(song.Format)))
                                          : QString::fromUtf8(FormatName(song.Format));
  const QString channels = info.Channels == 1   ? tr("モノラル")
                           : info.Channels == 2 ? tr("ステレオ")
                                                : tr("%1 チャンネル").arg(info.Channels);
  // m:ss.s, the tenth truncated so that a length never reads longer than it is.
  const int64_t tenths = info.Rate > 0 ? info.Frames * 10 / info.Rate : 0;
  const QString length = QStringLiteral("%1:%2.%3")
                             .arg(tenths / 600)
                             .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
                             .arg(tenths % 10);
  SongFacts1->setText(tr("%1・%2 Hz・%3・%4").arg(format).arg(info.Rate).arg(channels, length));
}

void TForm1::NoteKeptTable() {
  // A plain Ogg carries no table: the one shown is the previous file's, as specified. Say so.
  if (!Document.Loaded() || Document.Song()->StoredTable || SameTable(Document.Table(), TLoopTable{})) return;
  const QString kept = tr("LoopData は前のファイルのままです（編集→LoopDataをすべてクリア で消せます）");
  const QString shown = statusBar()->currentMessage();
  statusBar()->showMessage(shown.isEmpty() ? kept : shown + QStringLiteral("　") + kept);
}

void TForm1::RefreshEntryFields() {
  // The handlers the texts run store nothing: what the fields show (four decimals) never replaces
  // the exact value.
  const QLocale locale = QLocale::system();
  const bool outer = !FRefreshing;
  FRefreshing = true;
  struct Clear {
    bool& Flag;
    bool Outer;
    ~Clear() {
      if (Outer) Flag = false;
    }
  } clear{FRefreshing, outer};
  const TLoopEntry entry = Document.Entry(SelectedEntry());
  for (QLineEdit* edit : {Edit1, Edit2, Edit3}) AcceptField(edit);
  Edit1->setText(FormatFixed(entry.BeginTime, 4, locale));
  Edit2->setText(FormatFixed(entry.EndTime, 4, locale));
  Edit3->setText(QString::number(entry.LoopCount));
  RefreshFrameFields();
}

void TForm1::RefreshFrameFields() {
  const bool loaded = Document.Loaded() && Document.Rate() > 0;
  for (QLineEdit* edit : {BeginFrameEdit, EndFrameEdit}) {
    edit->setEnabled(loaded);
    if (FTypingFrame == edit) continue;  // keeps what is being typed
    AcceptField(edit);
    edit->clear();
  }
  if (!loaded) return;
  const TLoopSpan span = Document.Span(SelectedEntry());
  if (FTypingFrame != BeginFrameEdit) BeginFrameEdit->setText(QString::number(span.Landing));
  if (FTypingFrame != EndFrameEdit)
    EndFrameEdit->setText(span.Jump >= kNeverFrame ? QStringLiteral("—") : QString::number(span.Jump));
}

void TForm1::StoreFrame(bool Begin) {
  if (!OggData || FRefreshing || !Document.Loaded()) return;
  QLineEdit* edit = Begin ? BeginFrameEdit : EndFrameEdit;
  const int i = SelectedEntry();
  const int64_t rate = Document.Rate();
  bool ok = false;
  const qlonglong frame = edit->text().trimmed().toLongLong(&ok);
  if (!ok || frame < 0 || frame > kNeverFrame / 2) {
    RefuseField(edit, tr("「%1」はフレーム番号ではありません。LoopData[%2] は変わりません").arg(edit->text()).arg(i));
    return;
  }
  AcceptField(edit);
  TLoopEntry entry = Document.Entry(i);
  (Begin ? entry.BeginTime : entry.EndTime) = Begin ? LoopBeginTimeFor(frame, rate) : LoopEndTimeFor(frame, rate);
  FTypingFrame = edit;
  struct Clear {
    QLineEdit*& Field;
    ~Clear() { Field = nullptr; }
  } clear{FTypingFrame};
  Document.EditEntry(i, entry, i * 3 + (Begin ? 0 : 1));
  const TLoopSpan span = Document.Span(i);
  const int64_t landed = Begin ? span.Landing : span.Jump;
  if (landed != frame)
    statusBar()->showMessage(tr("この位置では時間がフレーム %1 を表せません：フレーム %2 になりました").arg(frame).arg(landed));
}

void TForm1::StoreTime(QLineEdit* Edit, bool Begin) {
  if (!OggData || FRefreshing) return;
  const int i = SelectedEntry();
  float value = 0;
  if (!ParseFloat(Edit->text(), QLocale::system(), value) || !std::isfinite(value)) {
    RefuseField(Edit, tr("「%1」は時間（秒）ではありません。LoopData[%2] は変わりません").arg(Edit->text()).arg(i));
    return;
  }
  AcceptField(Edit);
  TLoopEntry entry = Document.Entry(i);
  (Begin ? entry.BeginTime : entry.EndTime) = value;
  {
    FTyping = true;
    struct Clear {
      bool& Flag;
      ~Clear() { Flag = false; }
    } clear{FTyping};
    Document.EditEntry(i, entry, i * 3 + (Begin ? 0 : 1));
  }
  // A time typed with few decimals may round the seam meant: look for it once typing pauses.
  const TPointPrecision typed = PrecisionOfTimeText(Edit->text().toStdString());
  const TPointPrecision other = PrecisionOfSeconds(Begin ? entry.EndTime : entry.BeginTime);
  if (typed.Decimals <= 3)
    RepairHint1->Consider(i, Begin ? typed : other, Begin ? other : typed);
  else
    RepairHint1->Withdraw();
}

void TForm1::RefuseField(QLineEdit* Edit, const QString& Why) {
  Edit->setStyleSheet(QStringLiteral("background: rgb(255, 215, 215)"));
  Edit->setToolTip(Why);
  statusBar()->showMessage(Why);
}

void TForm1::AcceptField(QLineEdit* Edit) {
  if (Edit->styleSheet().isEmpty()) return;
  Edit->setStyleSheet(QString());
  Edit->setToolTip(QString());
  statusBar()->clearMessage();
}

void TForm1::Edit1Change() { StoreTime(Edit1, true); }
void TForm1::Edit2Change() { StoreTime(Edit2, false); }

void TForm1::Edit3Change() {
  if (!OggData || FRefreshing) return;
  const int i = SelectedEntry();
  int32_t count = 0;
  if (!ParseInt32(Edit3->text(), QLocale::system(), count)) {
    RefuseField(Edit3, tr("「%1」は回数ではありません（-1 で無限、または整数）。LoopData[%2] は変わりません")
                           .arg(Edit3->text())
                           .arg(i));
    return;
  }
  AcceptField(Edit3);
  TLoopEntry entry = Document.Entry(i);
  entry.LoopCount = count;
  FTyping = true;
  struct Clear {
    bool& Flag;
    ~Clear() { Flag = false; }
  } clear{FTyping};
  Document.EditEntry(i, entry, i * 3 + 2);
}

int TForm1::SpinSelection() const {
  // The text as it stands selects, a number out of range included (clamped); no number, entry 0.
  bool ok = false;
  const int n = SpinEdit1->text().trimmed().toInt(&ok);
  return ok ? std::clamp(n, 0, kLoopEntryCount - 1) : 0;
}

void TForm1::SpinEdit1Change() {
  if (!OggData || FRefreshing) return;
  const int index = SpinSelection();
  if (index == Document.Selected()) {
    RefreshEntryFields();
    DrawLoopMap();
  }
  Document.Select(index);
}

void TForm1::DrawLoopMap() {
  if (!OggData) return;
  if (Image2->Picture.isNull()) {
    Image2->Picture = QImage(kLoopMapWidth, kLoopMapHeight, QImage::Format_RGB32);
    Image2->Picture.fill(Qt::white);
  }
  PaintLoopMap(Image2->Picture, Document.Table(), Document.Loaded() ? OggData->TotalTime : 0, SelectedEntry());
  Image2->update();
}
