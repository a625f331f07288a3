// The main window's tools menu: the seam inspector and the loop finder.
#include "app/LoopFinderDialog.h"
#include "app/SeamInspector.h"
#include "app/Unit1.h"
#include "interop/EntryChoice.h"

#include <QMenuBar>
#include <QStatusBar>
#include <QScreen>

#include <algorithm>

void TForm1::BuildToolsMenu() {
  Tools1 = menuBar()->addMenu(tr("ツール(&T)"));
  SeamInspector1 = Tools1->addAction(tr("シーム調整..."));
  SeamInspector1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  connect(SeamInspector1, &QAction::triggered, this, [this] { Guarded([this] { SeamInspector1Click(); }); });
  FindLoops1 = Tools1->addAction(tr("ループを探す..."));
  FindLoops1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  connect(FindLoops1, &QAction::triggered, this, [this] { Guarded([this] { FindLoops1Click(); }); });
}

void TForm1::NoteNoLoop() {
  if (!Document.Loaded() || TagsToEntry1->isEnabled()) return;
  const TSong& song = *Document.Song();
  if (ChooseEntry(Document.Table(), std::nullopt, song.Info.Rate, song.Info.Frames).Entry) return;
  const QString hint = tr("まだループがありません — Ctrl+F で探せます");
  const QString shown = statusBar()->currentMessage();
  statusBar()->showMessage(shown.isEmpty() ? hint : shown + QStringLiteral("　") + hint);
}

void TForm1::FindLoops1Click() {
  if (!StreamLoaded()) {
    statusBar()->showMessage(tr("ファイルを開くと、ループを探せます"));
    return;
  }
  if (!FinderDialog1) {
    FinderDialog1 = new TLoopFinderDialog(this, Document);
    FinderDialog1->ShowError = [this](const QString& Message) { ShowError(Message); };
    // A candidate's seam, once, beside the window's own playback, which falls silent.
    FinderDialog1->PreviewCandidate = [this](const TLoopCandidate& C) {
      Guarded([&] {
        if (!Document.Loaded()) return;
        Transport->Silence();
        if (!SayIfSilent()) FinderPreview->Start(*Document.Song(), {C.BeginTime, C.EndTime, 1}, 2.0, 2.0, false);
      });
    };
  }
  FinderDialog1->show();
  FinderDialog1->raise();
  FinderDialog1->activateWindow();
}

void TForm1::SeamInspector1Click() {
  if (!OggData) return;
  const bool first = !SeamInspectorWindow;
  if (first) SeamInspectorWindow =
      new TSeamInspector(this, Document, *Transport, [this](const QString& Message) { ShowError(Message); });
  SeamInspectorWindow->show();
  // The first time, it is sized to its content within this screen, frame included.
  if (const QScreen* screen = this->screen(); first && screen) {
    TSeamInspector& w = *SeamInspectorWindow;
    const QRect room = screen->availableGeometry();
    const QSize frame = w.frameGeometry().size() - w.size();
    w.resize(w.FittingSize(room.size() - frame));
    const QRect outer = w.frameGeometry();
    w.move(std::clamp(outer.x(), room.left(), std::max(room.left(), room.right() + 1 - outer.width())),
           std::clamp(outer.y(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height())));
  }
  SeamInspectorWindow->raise();
  SeamInspectorWindow->activateWindow();
}
