// The one way every output is written: targets checked before any work, links kept, never an input,
// files complete before any is moved, a set all or none, one writer at a time, nothing left by a signal.
#pragma once

#include <memory>
#include <string>
#include <vector>

// The file a write to Path replaces: through a symbolic link (or a chain of them), the file it
// names, so that the link stays a link. Path itself when it is no link.
std::string OutputRealPath(const std::string& Path);

// Refuses, before any work, a target that cannot be written: a folder, a file the user may not
// write, a folder that is missing or takes no new file (unless the file there can be rewritten in
// place), and any of Inputs itself whatever the spelling (compared by device and inode). Raises
// EError: Unwritable ("Cannot create file "PATH": reason" / "Cannot write file …") or Refused.
void CheckOutput(const std::string& Path, const std::vector<std::string>& Inputs = {});

// Files written beside their targets and moved over them together. Not thread-safe: one set
// belongs to one thread. The destructor removes whatever was not committed.
class TOutputSet {
public:
  // Checks every target as CheckOutput does; raises EError.
  explicit TOutputSet(std::vector<std::string> Targets, const std::vector<std::string>& Inputs = {});
  ~TOutputSet();
  TOutputSet(const TOutputSet&) = delete;
  TOutputSet& operator=(const TOutputSet&) = delete;

  // Creates the empty temporary file for target I and returns it open for writing (the caller
  // closes it). Beside the target, or, where the folder takes no new file but the file there is
  // writable, in the temporary folder, to be copied in place on commit. Raises EError.
  int Create(size_t I);
  const std::string& Target(size_t I) const;

  // Puts every file on the disk (fsync), then moves every file over its target under a lock on the targets' folders (a second writer waits
  // for it), keeping each replaced file's permissions. All or none: when a move fails, those made
  // already are undone. A signal that arrives meanwhile is held until the commit has ended.
  // Raises EError (Unwritable); the targets are then as they were.
  void Commit();

private:
  struct TFile;
  std::vector<std::unique_ptr<TFile>> FFiles;
  bool FCommitted = false;
};

// For a SIGINT/SIGTERM handler; async-signal-safe. Before the current job has committed and while
// no commit is under way: removes every temporary file of every live set and returns true, and
// the handler is to end the process at once (_exit) — every target of the job is then as it was.
// During a commit, or once the job's files are in place: false; the handler should only note the
// signal, and the caller stops after the job.
bool AbandonOutputsForSignal() noexcept;
// Starts a job (one output, or one set) for AbandonOutputsForSignal: until it commits, a signal
// abandons it.
void BeginOutputJob() noexcept;
