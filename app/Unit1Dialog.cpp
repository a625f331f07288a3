// The main window's file dialogs, which start in the folder used last and remember the one chosen.
#include "app/Unit1.h"

#include <QFileInfo>
#include <QSettings>

std::optional<QString> TForm1::ShowFileDialog(TFileDialog& Dialog) {
  QSettings settings;
  Dialog.Directory = settings.value(QStringLiteral("LastFolder")).toString();
  const std::optional<QString> path = RunDialog(Dialog);
  if (path) settings.setValue(QStringLiteral("LastFolder"), QFileInfo(*path).absolutePath());
  return path;
}
