// The main window's tools menu: the seam inspector.
#include "app/SeamInspector.h"
#include "app/Unit1.h"

#include <QMenuBar>

void TForm1::BuildToolsMenu() {
  Tools1 = menuBar()->addMenu(tr("ツール(&T)"));
  SeamInspector1 = Tools1->addAction(tr("シーム調整..."));
  SeamInspector1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  connect(SeamInspector1, &QAction::triggered, this, [this] { Guarded([this] { SeamInspector1Click(); }); });
}

void TForm1::SeamInspector1Click() {
  if (!OggData) return;
  if (!SeamInspectorWindow) SeamInspectorWindow = new TSeamInspector(*this);
  SeamInspectorWindow->show();
  SeamInspectorWindow->raise();
  SeamInspectorWindow->activateWindow();
}
