// The loop document: the song being edited, its loop table, the table's undo history and the
// selected entry. Windows and commands read it and edit through it; it tells its observers what
// changed. No Qt.
#pragma once

#include "document/LoopHistory.h"
#include "engine/LoopFrames.h"
#include "engine/Song.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a change touched; observers get the bits of one change at once.
enum TDocumentChange : unsigned {
  kSongChanged = 1,       // another song (or none) loaded; the table may have changed too
  kTableChanged = 2,      // the loop table
  kSelectionChanged = 4,  // the selected entry
  kSavedChanged = 8,      // saved, or unsaved edits appeared or went
};

// Threads: one, the thread that made it (the window's, or a command's). The song it holds is
// immutable and may be handed to any thread (readers, players, background jobs).
// Observers run after a change is complete, in the order they subscribed; one may edit the
// document again (its observers then run again for that change).
class TLoopDocument {
public:
  using TObserver = std::function<void(unsigned Changes)>;

  // Returns a key for Unsubscribe.
  int Subscribe(TObserver Observer);
  void Unsubscribe(int Key);

  // ---- the song ----
  // Loads Path, in any format a song opens in. False when nothing of that name exists (nothing
  // changes). A Quorvane file's table becomes the table, and so do the loops another format keeps
  // in its metadata (WAV `smpl` loops, FLAC, Opus and MP3 loop tags); a plain Ogg, or a file
  // without loops, keeps the table as it is. History starts afresh, nothing
  // unsaved. Raises EError: unreadable (nothing changes), not audio (the song is closed first).
  bool Open(const std::string& Path);
  // Takes a song already loaded (a test's, a command's); as Open after the load.
  void Take(std::shared_ptr<const TSong> Song);
  // Nothing loaded; the table stays.
  void Close();
  bool Loaded() const { return FSong != nullptr; }
  // The loaded song; null while nothing is loaded.
  const std::shared_ptr<const TSong>& Song() const { return FSong; }
  // Rate and length of the loaded song; 0 while nothing is loaded.
  int32_t Rate() const { return FSong ? FSong->Info.Rate : 0; }
  int64_t Frames() const { return FSong ? FSong->Info.Frames : 0; }

  // ---- the table ----
  const TLoopTable& Table() const { return FTable; }
  // Entry Index; zeros outside 0 … 15.
  TLoopEntry Entry(int Index) const;
  // Entry Index in frames at the song's rate.
  TLoopSpan Span(int Index) const { return SpanOf(Entry(Index), Rate()); }
  // One edit of the user's to entry Index (ignored outside 0 … 15). Edits with the same
  // MergeKey (0 or more) in a row undo as one, as typing into one field does; -1 never merges.
  void EditEntry(int Index, const TLoopEntry& Entry, int MergeKey = -1);
  // The whole table as one edit.
  void EditTable(const TLoopTable& Table);
  bool CanUndo() const { return FHistory.CanUndo(); }
  bool CanRedo() const { return FHistory.CanRedo(); }
  void Undo();
  void Redo();
  // Whether edits since the load or the last save would be lost.
  bool Modified() const { return Loaded() && FHistory.Modified(); }

  // Writes the song with the table as a Quorvane file. Raises EError: Refused while nothing is
  // loaded or the song is not Ogg Vorbis, Unwritable when the file cannot be written (any existing file then untouched).
  void Save(const std::string& Path);
  // The table as it stands is saved: after another writer put its loops into the song's own file.
  void MarkSaved();
  // The unsaved edits thrown away: the table as last saved or opened, with nothing to undo.
  void DiscardEdits();

  // ---- the selection ----
  int Selected() const { return FSelected; }
  // Selects Index, clamped to 0 … 15.
  void Select(int Index);

private:
  void SetTable(const TLoopTable& Table);
  void Announce(unsigned Changes);

  std::shared_ptr<const TSong> FSong;
  TLoopTable FTable{};
  TLoopHistory FHistory;
  int FSelected = 0;
  struct TSubscriber {
    int Key;
    TObserver Observer;
  };
  std::vector<TSubscriber> FObservers;
  int FNextKey = 1;
};
