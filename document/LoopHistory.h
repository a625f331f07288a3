// The loop table's edit history: undo, redo, and whether edits are unsaved.
#pragma once

#include "engine/LoopTable.h"

#include <cstdint>
#include <optional>
#include <vector>

// Keeps the table last seen and every edit as one step from one table to the next. Steps made by
// typing into one field of one entry merge while nothing else happens in between, so that undo
// takes back the whole typed value rather than one keystroke. One thread: its document's.
class TLoopHistory {
public:
  // A new document (a file opened): nothing to undo or redo, nothing unsaved.
  void Reset(const TLoopTable& Table);
  // The table after a user's edit. A MergeKey of 0 or more merges with the step before when that
  // one had the same key; -1 never merges. Nothing happens when the table did not change.
  void Record(const TLoopTable& Table, int MergeKey = -1);
  bool CanUndo() const { return FDone > 0; }
  bool CanRedo() const { return FDone < FSteps.size(); }
  // The table to go back to or forward to; nothing when there is none.
  std::optional<TLoopTable> Undo();
  std::optional<TLoopTable> Redo();

  // Whether the steps done differ from those done when the document was last saved or opened.
  bool Modified() const { return FSavedAt != CurrentId(); }
  void MarkSaved() {
    FSavedAt = CurrentId();
    FSavedTable = FSeen;
  }
  // The table as it was when the document was last saved or opened.
  const TLoopTable& SavedTable() const { return FSavedTable; }

private:
  struct TStep {
    TLoopTable Before, After;
    int MergeKey;
    uint64_t Id;
  };
  uint64_t CurrentId() const { return FDone == 0 ? 0 : FSteps[FDone - 1].Id; }

  TLoopTable FSeen{};
  TLoopTable FSavedTable{};
  std::vector<TStep> FSteps;
  size_t FDone = 0;          // steps in effect: FSteps[0 .. FDone)
  uint64_t FNextId = 1;
  uint64_t FSavedAt = 0;     // id of the last step in effect at the save; 0 before any step
  bool FMergeOpen = false;   // the last step may still take the next edit of its key
};
