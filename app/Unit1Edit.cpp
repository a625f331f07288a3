// The main window's editing aids: undo and redo of loop-table edits, clearing the table, the
// unsaved-edits mark and question, and the play/pause key.
#include "app/Unit1.h"

#include <QCloseEvent>

TLoopTable TForm1::TableSnapshot() {
  TLoopTable table{};
  if (OggData)
    for (int i = 0; i < kLoopEntryCount; ++i) table[i] = OggData->GetLoopEntry(i);
  return table;
}

void TForm1::CommitEdit(int MergeKey) {
  History.Record(TableSnapshot(), MergeKey);
  UpdateCaption();
  UpdateEditActions();
}

void TForm1::EditTable(const TLoopTable& Table) {
  History.Record(Table);
  ApplyTable(Table);
}

void TForm1::EditEntry(int Index, const TLoopEntry& Entry) {
  if (!OggData || Index < 0 || Index >= kLoopEntryCount) return;
  TLoopTable table = TableSnapshot();
  table[Index] = Entry;
  EditTable(table);
}

void TForm1::ApplyTable(const TLoopTable& Table) {
  for (int i = 0; i < kLoopEntryCount; ++i) OggData->SetLoopEntry(i, Table[i]);
  RefreshEntryFields();
  // The fields store what they show, four decimals; the table goes back to what it was.
  for (int i = 0; i < kLoopEntryCount; ++i) OggData->SetLoopEntry(i, Table[i]);
  History.Absorb(Table);
  DrawLoopMap();
  UpdateCaption();
  UpdateEditActions();
}

void TForm1::UpdateCaption() {
  if (FOpenedPath.isEmpty()) {
    setWindowTitle(QStringLiteral("Zantrope"));
    return;
  }
  setWindowTitle(QStringLiteral("QuorvaneEditor : ") + FOpenedPath + (History.Modified() ? QStringLiteral(" *") : QString()));
}

void TForm1::UpdateEditActions() {
  Undo1->setEnabled(History.CanUndo());
  Redo1->setEnabled(History.CanRedo());
}

void TForm1::Undo1Click() {
  if (!OggData) return;
  if (const std::optional<TLoopTable> table = History.Undo()) ApplyTable(*table);
}

void TForm1::Redo1Click() {
  if (!OggData) return;
  if (const std::optional<TLoopTable> table = History.Redo()) ApplyTable(*table);
}

void TForm1::ClearTable1Click() {
  if (!OggData) return;
  EditTable(TLoopTable{});
}

void TForm1::PlayPause1Click() {
  if (!OggData) return;
  if (OggData->Playing())
    Button2Click();
  else
    Button3Click();
}

bool TForm1::ConfirmDiscard() {
  if (!StreamLoaded() || !History.Modified()) return true;
  switch (AskUnsaved()) {
    case TUnsavedAnswer::Save: return SaveWithDialog();
    case TUnsavedAnswer::Discard: return true;
    case TUnsavedAnswer::Cancel: break;
  }
  return false;
}

void TForm1::closeEvent(QCloseEvent* Event) {
  bool close = true;
  Guarded([&] { close = ConfirmDiscard(); });
  if (close)
    Event->accept();
  else
    Event->ignore();
}
