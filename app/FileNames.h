// Names the window proposes and the opened file it never writes over.
#pragma once

#include "formats/Formats.h"

#include <QString>
#include <QStringList>

// Path without its extension (from the file name's last '.'): "a/song.qv" → "a/song".
QString WithoutExtension(const QString& Path);
// Whether Path names the existing file Opened (through links and "..").
bool IsOpenedFile(const QString& Path, const QString& Opened);

// A file dialog's filter of Format's extensions: "FLAC (*.flac *.fla)".
QString FilterOf(TFormat Format);
// The filters of every format that writes What, in the table's order.
QStringList FiltersOf(TWrite What);
// "*.ogg *.qv …": every extension of every format, the first format's first.
QString AllAudioPatterns();
