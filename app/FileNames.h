// Names the window proposes and the opened file it never writes over.
#pragma once

#include <QString>

// Path without its extension (from the file name's last '.'): "a/song.qv" → "a/song".
QString WithoutExtension(const QString& Path);
// Whether Path names the existing file Opened (through links and "..").
bool IsOpenedFile(const QString& Path, const QString& Opened);
