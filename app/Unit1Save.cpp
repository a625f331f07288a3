// The main window's save of a song that is no Ogg Vorbis: the table's loops written into the
// song's own format (loop tags in FLAC and Opus, loop points in WAV), its audio untouched.
#include "app/Unit1.h"

#include "app/ErrorText.h"
#include "interop/EntryChoice.h"
#include "interop/FormatTagExport.h"
#include "platform/ReplaceFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStatusBar>

namespace {

// The extensions a file of Format goes by; another audio extension would misname it.
QStringList ExtensionsOf(TSongFormat Format) {
  switch (Format) {
    case TSongFormat::Vorbis: return {QStringLiteral("ogg"), QStringLiteral("oga")};
    case TSongFormat::Wav: return {QStringLiteral("wav"), QStringLiteral("wave")};
    case TSongFormat::Flac: return {QStringLiteral("flac"), QStringLiteral("fla")};
    case TSongFormat::Opus: return {QStringLiteral("opus"), QStringLiteral("ogg"), QStringLiteral("oga")};
    case TSongFormat::Mp3: return {QStringLiteral("mp3")};
  }
  return {};
}

// Whether Path's extension names an audio format other than Format (".qv" included).
bool NamesOtherFormat(const QString& Path, TSongFormat Format) {
  const QString ext = QFileInfo(Path).suffix().toLower();
  if (ext.isEmpty() || ExtensionsOf(Format).contains(ext)) return false;
  if (ext == QStringLiteral("qv")) return true;
  for (TSongFormat other : {TSongFormat::Vorbis, TSongFormat::Wav, TSongFormat::Flac, TSongFormat::Opus, TSongFormat::Mp3})
    if (ExtensionsOf(other).contains(ext)) return true;
  return false;
}

}  // namespace

QString TForm1::SaveFilter(TSongFormat Format) {
  QStringList patterns;
  for (const QString& ext : ExtensionsOf(Format)) patterns << QStringLiteral("*.") + ext;
  return QString::fromUtf8(SongFormatName(Format)) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

void TForm1::UpdateSaveAction() {
  const std::shared_ptr<const TSong>& song = Document.Song();
  if (!song || song->Format == TSongFormat::Vorbis) {
    Save1->setText(tr("Quorvane形式で保存"));
    return;
  }
  const QString format = QString::fromUtf8(SongFormatName(song->Format));
  Save1->setText(song->Format == TSongFormat::Mp3 ? tr("保存できません（%1 は読み込み専用）").arg(format)
                                                  : tr("%1形式で保存（ループをファイルに書き込む）").arg(format));
}

void TForm1::NoteFormat() {
  UpdateSaveAction();
  if (!Document.Loaded() || Document.Song()->Format == TSongFormat::Vorbis) return;
  const TSong& song = *Document.Song();
  const QString format = QString::fromUtf8(SongFormatName(song.Format));
  const QString note = song.Format == TSongFormat::Mp3
                           ? tr("%1（%2 Hz）：読み込み専用です").arg(format).arg(song.Info.Rate)
                           : tr("%1（%2 Hz）：保存するとループをこのファイルの形式で書き込みます").arg(format).arg(song.Info.Rate);
  const QString shown = statusBar()->currentMessage();
  statusBar()->showMessage(shown.isEmpty() ? note : note + QStringLiteral("　") + shown);
}

bool TForm1::SaveInSongFormat() {
  // Held for the write: a song the document drops meanwhile stays whole.
  const std::shared_ptr<const TSong> song = Document.Song();
  const QString format = QString::fromUtf8(SongFormatName(song->Format));
  if (song->Format == TSongFormat::Mp3) {
    ShowError(tr("「%1」は %2 のファイルで、書き込めません（読み込み専用）。ループは 書き出し... で WAV などに書き出せます")
                  .arg(FOpenedPath, format));
    return false;
  }
  // Said before a name is asked for: without an entry that jumps there is no loop to write.
  const TLoopTable table = Document.Table();
  const TEntryChoice choice = ChooseEntry(table, std::nullopt, song->Info.Rate, song->Info.Frames);
  if (!choice.Entry) {
    ShowError(tr("保存できません：%1").arg(EntryChoiceText(choice, table, song->Info.Frames)));
    return false;
  }
  const std::optional<QString> path = ShowFileDialog(SaveDialog1);
  if (!path) return false;
  if (QFileInfo(*path).suffix().compare(QStringLiteral("qv"), Qt::CaseInsensitive) == 0) {
    ShowError(tr("Quorvane ファイルに入るのは Ogg Vorbis だけです：「%1」は %2 のファイルです").arg(FOpenedPath, format));
    return false;
  }
  if (NamesOtherFormat(*path, song->Format)) {
    ShowError(tr("「%1」には %2 のファイルを書きます：拡張子が別の形式を表しています").arg(*path, format));
    return false;
  }
  // The dialog does not ask; replacing a file (the opened one, as proposed) is asked about here.
  if (QFileInfo::exists(*path) && !AskReplace(*path)) return false;
  const TFormatExport out = WithFormatLoops(*song, table, std::nullopt, TTagTarget::All);
  ReplaceFile(QFile::encodeName(*path).toStdString(), {{out.File.data(), out.File.size()}});
  // Saved is what was written: an edit made since (none can be, on this thread) stays unsaved.
  Document.MarkSaved();
  statusBar()->showMessage(tr("%1 の形式でループを保存しました：%2").arg(format, *path));
  return true;
}
