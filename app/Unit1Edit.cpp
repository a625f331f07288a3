// The main window's editing aids: undo and redo of loop-table edits, clearing the table, the
// unsaved-edits mark and question, and the play/pause key.
#include "app/Unit1.h"

#include <QCloseEvent>

void TForm1::UpdateCaption() {
  if (FOpenedPath.isEmpty()) {
    setWindowTitle(QStringLiteral("Zantrope"));
    return;
  }
  // A song in another format than Ogg Vorbis says which: Save writes that format.
  const std::shared_ptr<const TSong>& song = Document.Song();
  const QString format = song && song->Format != TFormat::Vorbis
                             ? QStringLiteral(" [") + QString::fromUtf8(FormatName(song->Format)) + QLatin1Char(']')
                             : QString();
  setWindowTitle(QStringLiteral("QuorvaneEditor : ") + FOpenedPath + format + (Document.Modified() ? QStringLiteral(" *") : QString()));
}

void TForm1::UpdateEditActions() {
  Undo1->setEnabled(Document.CanUndo());
  Redo1->setEnabled(Document.CanRedo());
}

void TForm1::Undo1Click() {
  if (OggData) Document.Undo();
}

void TForm1::Redo1Click() {
  if (OggData) Document.Redo();
}

void TForm1::ClearTable1Click() {
  if (OggData) Document.EditTable(TLoopTable{});
}

void TForm1::PlayPause1Click() {
  if (!OggData) return;
  if (OggData->Playing())
    Button2Click();
  else
    Button3Click();
}

bool TForm1::ConfirmDiscard() {
  if (!StreamLoaded() || !Document.Modified()) return true;
  switch (AskUnsaved()) {
    case TUnsavedAnswer::Save: return SaveWithDialog();
    case TUnsavedAnswer::Discard:
      // Gone for good: a plain Ogg opened next keeps the table as it was before them.
      Document.DiscardEdits();
      return true;
    case TUnsavedAnswer::Cancel: break;
  }
  return false;
}

void TForm1::closeEvent(QCloseEvent* Event) {
  // A save that fails keeps the window open: the edits are not lost.
  bool close = false;
  Guarded([&] { close = ConfirmDiscard(); });
  if (close)
    Event->accept();
  else
    Event->ignore();
}
