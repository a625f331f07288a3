// Names the window proposes, and recognising the opened file.
#include "app/FileNames.h"

#include <QFileInfo>

// Cuts extensions off paths and compares files by canonical path.
QString WithoutExtension(const QString& Path) {
  const int slash = Path.lastIndexOf(QLatin1Char('/'));
  const int dot = Path.lastIndexOf(QLatin1Char('.'));
  // In "a.b/song" the last dot precedes the slash, so nothing is cut.
  return dot > slash ? Path.left(dot) : Path;
}

bool IsOpenedFile(const QString& Path, const QString& Opened) {
  // canonicalFilePath is empty for a missing file, so two missing paths would otherwise compare
  // equal.
  return !Opened.isEmpty() && QFileInfo(Path).exists() &&
         QFileInfo(Path).canonicalFilePath() == QFileInfo(Opened).canonicalFilePath();
}
