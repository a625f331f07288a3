// The loop document: song, table, history and selection, and the announcement of their changes.
#include "document/LoopDocument.h"

#include "engine/Quorvane.h"
#include "interop/FormatLoops.h"
#include "platform/Errors.h"

#include <algorithm>
#include <filesystem>

// Keeps a song, its loop table, an undo history and a selection, and tells subscribers what
// changed through a mask of flags. Opening a file replaces the song and restarts the history;
// edits are recorded in the history before they replace the table. Announce comes after the state
// is updated, so observers read the new values. Modified is sampled before and after an edit, so
// kSavedChanged is raised only when the answer flips.
int TLoopDocument::Subscribe(TObserver Observer) {
  FObservers.push_back({FNextKey, std::move(Observer)});
  // Returns the key just stored and then advances, so a key is not handed out again after
  // Unsubscribe.
  return FNextKey++;
}

void TLoopDocument::Unsubscribe(int Key) {
  std::erase_if(FObservers, [Key](const TSubscriber& s) { return s.Key == Key; });
}

void TLoopDocument::Announce(unsigned Changes) {
  if (!Changes) return;
  // A copy: an observer may subscribe or unsubscribe while it runs.
  const std::vector<TSubscriber> observers = FObservers;
  // Walks the copy but looks up each key in the live list, so an observer removed by an earlier
  // one is not called. One added meanwhile waits for the next announcement.
  for (const TSubscriber& s : observers)
    if (std::any_of(FObservers.begin(), FObservers.end(), [&](const TSubscriber& o) { return o.Key == s.Key; }))
      s.Observer(Changes);
}

bool TLoopDocument::Open(const std::string& Path) {
  std::error_code ec;
  // False means that no such file was found; failures while loading arrive as exceptions.
  if (!std::filesystem::exists(Path, ec)) return false;
  std::shared_ptr<const TSong> song;
  try {
    song = LoadSong(Path);
  } catch (const EError& e) {
    // Data the decoder refuses leaves nothing loaded, as the player does; a file that could not
    // be read leaves the song as it was.
    if (e.Kind == TErrorKind::NotAudio) Close();
    throw;
  }
  Take(std::move(song));
  return true;
}

void TLoopDocument::Take(std::shared_ptr<const TSong> Song) {
  // A Quorvane file's table, else the loops another format keeps in its own metadata.
  std::optional<TLoopTable> own;
  if (Song) own = Song->StoredTable ? Song->StoredTable : LoopsFromMetadata(*Song).Table;
  const bool tableChanged = own && !SameTable(*own, FTable);
  if (own) FTable = *own;
  const bool wasModified = Modified();
  FSong = std::move(Song);
  FHistory.Reset(FTable);
  Announce(kSongChanged | (tableChanged ? kTableChanged : 0u) | (wasModified ? kSavedChanged : 0u));
}

void TLoopDocument::Close() {
  const bool wasModified = Modified();
  FSong.reset();
  FHistory.Reset(FTable);
  Announce(kSongChanged | (wasModified ? kSavedChanged : 0u));
}

TLoopEntry TLoopDocument::Entry(int Index) const {
  if (Index < 0 || Index >= kLoopEntryCount) return {};
  return FTable[static_cast<size_t>(Index)];
}

void TLoopDocument::SetTable(const TLoopTable& Table) {
  const bool wasModified = Modified();
  const bool changed = !SameTable(Table, FTable);
  FTable = Table;
  Announce((changed ? kTableChanged : 0u) | (wasModified != Modified() ? kSavedChanged : 0u));
}

void TLoopDocument::EditEntry(int Index, const TLoopEntry& Entry, int MergeKey) {
  if (Index < 0 || Index >= kLoopEntryCount) return;
  TLoopTable table = FTable;
  table[static_cast<size_t>(Index)] = Entry;
  const bool wasModified = Modified();
  // The edit is made on a copy, so FTable still holds the old table for the comparison below.
  FHistory.Record(table, MergeKey);
  const bool changed = !SameTable(table, FTable);
  FTable = table;
  Announce((changed ? kTableChanged : 0u) | (wasModified != Modified() ? kSavedChanged : 0u));
}

void TLoopDocument::EditTable(const TLoopTable& Table) {
  const bool wasModified = Modified();
  FHistory.Record(Table);
  const bool changed = !SameTable(Table, FTable);
  FTable = Table;
  Announce((changed ? kTableChanged : 0u) | (wasModified != Modified() ? kSavedChanged : 0u));
}

void TLoopDocument::Undo() {
  // Goes through SetTable, not EditTable, which would record the undo as a new edit.
  if (const std::optional<TLoopTable> table = FHistory.Undo()) SetTable(*table);
}

void TLoopDocument::Redo() {
  if (const std::optional<TLoopTable> table = FHistory.Redo()) SetTable(*table);
}

void TLoopDocument::Save(const std::string& Path) {
  if (!FSong) throw Refusal(TErrorReason::NothingLoaded, Path, {}, "nothing is loaded");
  // A Quorvane file holds Ogg Vorbis: any other song's bytes behind its header would be no file.
  if (FSong->Format != TFormat::Vorbis)
  {
    // The error is about the song (its format), the message about the file asked for.
    const std::string why = "a Quorvane file holds Ogg Vorbis, and " + FSong->Path + " is " + FormatName(FSong->Format);
    throw Refusal(TErrorReason::QuorvaneNeedsVorbis, FSong->Path, FormatName(FSong->Format), why, Path + ": " + why);
  }
  SaveQuorvane(Path, FTable, FSong->Ogg());
  MarkSaved();
}

void TLoopDocument::DiscardEdits() {
  if (!Modified()) return;
  const TLoopTable saved = FHistory.SavedTable();
  const bool changed = !SameTable(saved, FTable);
  FTable = saved;
  FHistory.Reset(FTable);
  Announce((changed ? kTableChanged : 0u) | kSavedChanged);
}

void TLoopDocument::MarkSaved() {
  const bool wasModified = Modified();
  FHistory.MarkSaved();
  Announce(wasModified ? kSavedChanged : 0u);
}

void TLoopDocument::Select(int Index) {
  // Clamping comes before the comparison, so -3 while entry 0 is selected announces nothing.
  Index = std::clamp(Index, 0, kLoopEntryCount - 1);
  if (Index == FSelected) return;
  FSelected = Index;
  Announce(kSelectionChanged);
}
