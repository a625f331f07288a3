// The main window's loop-tag commands: what an opened file's loop tags hold, taking their loop
// into an entry, and writing a plain Ogg whose loop tags carry an entry.
#include "app/Unit1.h"

#include "app/ExportDialog.h"
#include "app/FileNames.h"
#include "app/Numbers.h"
#include "engine/LoopFrames.h"
#include "interop/LoopTags.h"
#include "interop/TagExport.h"
#include "platform/ReplaceFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>

#include <stdexcept>

namespace {

const char* const kNothingToExport = QT_TRANSLATE_NOOP("TForm1", "書き出すデータがありません");

QString Frames(int64_t Start, int64_t End, int Rate) {
  const QLocale locale = QLocale::system();
  return QCoreApplication::translate("TForm1", "%1 ～ %2 サンプル（%3 ～ %4 秒）")
      .arg(Start)
      .arg(End)
      .arg(FormatFixed(static_cast<double>(Start) / Rate, 4, locale))
      .arg(FormatFixed(static_cast<double>(End) / Rate, 4, locale));
}

// "name.ogg" → "name-loop.ogg": never the opened file itself.
QString ProposedExportName(const QString& Path) { return WithoutExtension(Path) + QStringLiteral("-loop.ogg"); }

}  // namespace

void TForm1::NoteLoopTags() {
  TagsToEntry1->setEnabled(false);
  if (!StreamLoaded()) {
    statusBar()->clearMessage();
    return;
  }
  const TSongInfo& info = Document.Song()->Info;
  const TTaggedLoop loop = ReadLoopTags(info.Comments, info.Rate);
  if (loop.Found) {
    FTagStart = loop.Start;
    FTagEnd = loop.End;
    TagsToEntry1->setEnabled(true);
    statusBar()->showMessage(tr("ループタグあり：") + Frames(loop.Start, loop.End, info.Rate));
  } else if (!loop.Problems.empty()) {
    statusBar()->showMessage(tr("ループタグはループになりません：") +
                             QString::fromStdString(loop.Problems.front()));
  } else {
    statusBar()->clearMessage();
  }
}

void TForm1::TagsToEntry1Click() {
  if (!StreamLoaded() || !TagsToEntry1->isEnabled()) return;
  const int i = SelectedEntry();
  const int rate = Document.Rate();
  // Exact frames in the table, though the fields show four decimals.
  const TLoopEntry entry = WithLoop(Document.Entry(i), LoopBeginTimeFor(FTagStart, rate), LoopEndTimeFor(FTagEnd, rate));
  Document.EditEntry(i, entry);
  const auto [start, end] = SpanOf(entry, rate);
  QString note = tr("LoopData[%1]にループタグを読み込みました：").arg(i) + Frames(start, end, rate);
  if (start != FTagStart || end != FTagEnd)
    note += tr("（この位置では時間が%1 ～ %2 サンプルを表せません）").arg(FTagStart).arg(FTagEnd);
  statusBar()->showMessage(note);
}

void TForm1::ExportAudio1Click() {
  if (!OggData) return;
  if (!StreamLoaded()) {
    ShowError(tr(kNothingToExport));
    return;
  }
  TExportDialog dialog(this, Document, FOpenedPath);
  dialog.ShowError = ShowError;
  dialog.AskReplace = [this](const QStringList& Existing) { return AskReplace(Existing.join(QStringLiteral(", "))); };
  dialog.ChooseFile = [this](const QString& Proposed, const QStringList& Filters) {
    TFileDialog settings{true, Filters, Proposed, {}};
    return ShowFileDialog(settings);
  };
  RunExportDialog(dialog);
}

void TForm1::ExportTags1Click() {
  if (!OggData) return;
  if (!StreamLoaded()) {
    ShowError(tr(kNothingToExport));
    return;
  }
  QStringList items;
  for (const auto& [target, text] : TagTargetChoices()) items << text;
  const std::optional<int> choice = RunChoice(tr("ループタグの形式"), items);
  if (!choice || *choice < 0 || *choice >= static_cast<int>(TagTargetChoices().size())) return;

  // The tagged stream is made before a name is asked for, so that an entry that cannot be
  // exported is said at once.
  const TSong& song = *Document.Song();
  TTaggedStream tagged;
  try {
    tagged = TagStream(song.Ogg(), Document.Table(), song.Info.Rate, song.Info.Frames, SelectedEntry(),
                       TagTargetChoices()[static_cast<size_t>(*choice)].first);
  } catch (const std::runtime_error& e) {
    ShowError(tr("書き出せません：") + QString::fromStdString(e.what()));
    return;
  }

  ExportDialog1.FileName = FOpenedPath.isEmpty() ? QString() : ProposedExportName(FOpenedPath);
  const std::optional<QString> path = RunDialog(ExportDialog1);
  if (!path) return;
  if (IsOpenedFile(*path, FOpenedPath)) {
    ShowError(tr("開いているファイルには書き出せません"));
    return;
  }
  if (QFileInfo::exists(*path) && !AskReplace(*path)) return;
  ReplaceFile(QFile::encodeName(*path).toStdString(), {{tagged.Ogg.data(), tagged.Ogg.size()}});
  statusBar()->showMessage(tr("書き出しました：%1（LoopData[%2]、%3 …）")
                               .arg(*path)
                               .arg(tagged.Entry)
                               .arg(QString::fromStdString(tagged.Tags.front())));
}
