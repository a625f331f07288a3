// The main window's tools menu: the seam inspector.
#include "app/SeamInspector.h"
#include "app/Unit1.h"

#include <QMenuBar>
#include <QScreen>

#include <algorithm>

void TForm1::BuildToolsMenu() {
  Tools1 = menuBar()->addMenu(tr("ツール(&T)"));
  SeamInspector1 = Tools1->addAction(tr("シーム調整..."));
  SeamInspector1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  connect(SeamInspector1, &QAction::triggered, this, [this] { Guarded([this] { SeamInspector1Click(); }); });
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
