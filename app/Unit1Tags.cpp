// The main window's loop-tag and export commands: what an opened file's loop tags hold, taking
// their loop into an entry, and the export dialog (loop tags are one of its kinds).
#include "app/Unit1.h"

#include "app/ErrorText.h"
#include "app/ExportDialog.h"
#include "app/Numbers.h"
#include "app/RepairHint.h"
#include "engine/LoopFrames.h"
#include "interop/LoopTags.h"

#include <QCoreApplication>
#include <QStatusBar>


namespace {

const char* const kNothingToExport = QT_TRANSLATE_NOOP("TForm1", "書き出すデータがありません");

// A message, not a field: the decimals take a point whatever the user's separator.
QString Frames(int64_t Start, int64_t End, int Rate) {
  const QLocale locale = QLocale::c();
  return QCoreApplication::translate("TForm1", "%1 ～ %2 サンプル（%3 ～ %4 秒）")
      .arg(Start)
      .arg(End)
      .arg(FormatFixed(static_cast<double>(Start) / Rate, 4, locale))
      .arg(FormatFixed(static_cast<double>(End) / Rate, 4, locale));
}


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
    FTagStartPrecision = loop.StartPrecision;
    FTagEndPrecision = loop.EndPrecision;
    TagsToEntry1->setEnabled(true);
    statusBar()->showMessage(tr("ループタグあり：") + Frames(loop.Start, loop.End, info.Rate));
  } else if (!loop.Issues.empty()) {
    statusBar()->showMessage(tr("ループタグはループになりません：") + TagIssueText(loop.Issues.front()));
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
  // Tags given as times may round the seam meant.
  if (!FTagStartPrecision.Exact() || !FTagEndPrecision.Exact()) RepairHint1->Consider(i, FTagStartPrecision, FTagEndPrecision);
}

void TForm1::ExportAudio1Click() { RunExport(TExportKind::Render); }

// Loop tags are one kind of the export dialog: the same checks, the same writer.
void TForm1::ExportTags1Click() { RunExport(TExportKind::LoopTags); }

void TForm1::RunExport(TExportKind Kind) {
  if (!OggData) return;
  if (!StreamLoaded()) {
    ShowError(tr(kNothingToExport));
    return;
  }
  TExportDialog dialog(this, Document, FOpenedPath);
  dialog.ShowError = ShowError;
  dialog.AskReplace = [this](const QStringList& Existing) { return AskReplace(Existing.join(QStringLiteral(", "))); };
  dialog.SelectKind(Kind);
  dialog.ChooseFile = [this](const QString& Proposed, const QStringList& Filters) {
    TFileDialog settings{true, Filters, Proposed, {}};
    return ShowFileDialog(settings);
  };
  RunExportDialog(dialog);
}
