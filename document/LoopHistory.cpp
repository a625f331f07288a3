// The loop table's edit history.
#include "document/LoopHistory.h"


void TLoopHistory::Reset(const TLoopTable& Table) {
  FSeen = Table;
  FSavedTable = Table;
  FSteps.clear();
  FDone = 0;
  FSavedAt = 0;
  FMergeOpen = false;
}

void TLoopHistory::Record(const TLoopTable& Table, int MergeKey) {
  if (SameTable(Table, FSeen)) return;
  FSteps.resize(FDone);  // a new edit drops what could have been redone
  // A saved step takes no more edits: merging keeps its Id, so the new typing would still count as
  // saved.
  if (FMergeOpen && MergeKey >= 0 && FDone > 0 && FSteps[FDone - 1].MergeKey == MergeKey &&
      FSteps[FDone - 1].Id != FSavedAt) {
    FSteps[FDone - 1].After = Table;
  } else {
    FSteps.push_back({FSeen, Table, MergeKey, FNextId++});
    ++FDone;
  }
  FSeen = Table;
  FMergeOpen = MergeKey >= 0;
}

std::optional<TLoopTable> TLoopHistory::Undo() {
  if (!CanUndo()) return std::nullopt;
  FSeen = FSteps[--FDone].Before;
  FMergeOpen = false;
  return FSeen;
}

std::optional<TLoopTable> TLoopHistory::Redo() {
  if (!CanRedo()) return std::nullopt;
  FSeen = FSteps[FDone++].After;
  FMergeOpen = false;
  return FSeen;
}
