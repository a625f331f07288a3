// The writer contract: checks before work, temporary files, the locked all-or-none commit.
#include "platform/OutputFiles.h"

#include "platform/Errors.h"
#include "platform/Paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The system's reasons go through the file-error helper the engine's save has always used, so
// that callers see one kind (Unwritable) and one wording.
[[noreturn]] void Fail(const char* What, const std::string& Path, int Err) { RaiseFileError(What, Path, Err); }

// ---- what a signal handler may touch: plain atomics only ----

constexpr int kSlots = 64;
std::atomic<const char*> Temporaries[kSlots];
// Commits under way; -1 once a handler has claimed the process for exit.
std::atomic<int> CommitState{0};
// The current job's files are in place: a signal now only stops what follows.
std::atomic<bool> JobCommitted{false};

void Register(const char* Name) {
  for (auto& slot : Temporaries) {
    const char* expected = nullptr;
    if (slot.compare_exchange_strong(expected, Name)) return;
  }
}

void Unregister(const char* Name) {
  for (auto& slot : Temporaries) {
    const char* expected = Name;
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

// While alive, a signal waits for the commit instead of ending the process.
class TCommitSection {
public:
  TCommitSection() {
    for (;;) {
      int s = CommitState.load();
      // A handler is ending the process: it removes our files; wait for the end.
      while (s < 0) {
        ::pause();
        s = CommitState.load();
      }
      if (CommitState.compare_exchange_weak(s, s + 1)) return;
    }
  }
  ~TCommitSection() { CommitState.fetch_sub(1); }
  TCommitSection(const TCommitSection&) = delete;
  TCommitSection& operator=(const TCommitSection&) = delete;
};

bool FolderRefusesNewFiles(int Err) { return Err == EACCES || Err == EPERM; }

bool ExistingRegular(const std::string& Path, struct stat& St) {
  return ::stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

// A name for a new file in Dir that this process alone uses.
std::string FreshName(const std::string& Dir, const std::string& Base) {
  static std::atomic<unsigned> counter{0};
  static thread_local std::minstd_rand random(std::random_device{}());
  return (Dir == "/" ? "" : Dir) + "/." + Base + "." + std::to_string(::getpid()) + "." +
         std::to_string(counter++) + "." + std::to_string(random() % 100000) + ".tmp";
}

bool WriteAll(int Fd, const char* Data, size_t Size) {
  while (Size > 0) {
    const ssize_t w = ::write(Fd, Data, Size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Data += w;
    Size -= static_cast<size_t>(w);
  }
  return true;
}

// Rewrites Target to hold exactly Source's bytes; 0 or the error. There is no rename to fall back
// on here, so the room is claimed before the first byte changes (the size limit checked, the
// blocks reserved); a file system without fallocate can still fail part-way. Used only where the
// folder takes no new file.
int CopyInPlace(const std::string& Source, const std::string& Target) {
  const int in = ::open(Source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  const int out = ::open(Target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return err;
  }
  int err = 0;
  struct stat st {};
  if (::fstat(in, &st) != 0) err = errno;
  const off_t total = st.st_size;
  rlimit limit{};
  if (!err && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(total) > limit.rlim_cur)
    err = EFBIG;
  if (!err) {
    int r;
    while ((r = ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, total)) != 0 && errno == EINTR) {
    }
    if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS) err = errno;
  }
  char buffer[65536];
  while (!err) {
    const ssize_t r = ::read(in, buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) err = errno;
    if (r <= 0) break;
    if (!WriteAll(out, buffer, static_cast<size_t>(r))) err = errno;
  }
  if (!err && (::ftruncate(out, total) != 0 || ::fsync(out) != 0)) err = errno;
  if (::close(out) != 0 && !err) err = errno;
  ::close(in);
  return err;
}

// Puts Path's bytes on the disk: a rename after a crash then names the whole file, never an empty
// or partial one. 0 or the error.
int SyncFile(const std::string& Path) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    err = errno;
    break;
  }
  ::close(fd);
  return err;
}

// Exclusive locks on folders, taken in one order so that two sets never wait for each other.
// Advisory: every writer of ours takes them, whatever else does. A folder that cannot be opened
// (no read permission) goes unlocked.
class TFolderLocks {
public:
  TFolderLocks(std::vector<std::string> Folders, const std::string& Target) {
    std::sort(Folders.begin(), Folders.end());
    Folders.erase(std::unique(Folders.begin(), Folders.end()), Folders.end());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (const auto& folder : Folders) {
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) continue;
      FFds.push_back(fd);
      // Polled rather than blocking, so that a signal never finds us inside flock.
      while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (std::chrono::steady_clock::now() > deadline)
          throw EError(TErrorKind::Unwritable, Target, "another program has been writing there for 30 s",
                       "Cannot write file \"" + Target + "\": another program has been writing there for 30 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
  ~TFolderLocks() {
    for (const int fd : FFds) ::close(fd);
  }
  TFolderLocks(const TFolderLocks&) = delete;
  TFolderLocks& operator=(const TFolderLocks&) = delete;

private:
  std::vector<int> FFds;
};

}  // namespace

std::string OutputRealPath(const std::string& Path) {
  std::string path = ExpandFileName(Path);
  // Bounded: a loop of links ends as the last name reached, which the checks then refuse.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) break;
    link.resize(static_cast<size_t>(n));
    path = ExpandFileName(link[0] == '/' ? link : ExtractFileDir(path) + "/" + link);
  }
  return path;
}

void CheckOutput(const std::string& Path, const std::vector<std::string>& Inputs) {
  const std::string real = OutputRealPath(Path);
  struct stat st {};
  if (::stat(real.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) Fail("Cannot write file", Path, EISDIR);
    if (!S_ISREG(st.st_mode))
      throw EError(TErrorKind::Unwritable, Path, "not a regular file",
                   "Cannot write file \"" + Path + "\": not a regular file");
    for (const auto& input : Inputs) {
      struct stat in {};
      if (::stat(input.c_str(), &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino)
        throw Refusal(TErrorReason::OutputIsInput, Path, {}, "is the input itself; write the result elsewhere");
    }
    // The same check a plain open for writing meets: permission bits, ACLs, read-only mounts.
    const int fd = ::open(real.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) Fail("Cannot create file", Path, errno);
    ::close(fd);
    return;
  }
  if (errno != ENOENT) Fail("Cannot create file", Path, errno);
  const std::string folder = ExtractFileDir(real);
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) Fail("Cannot create file", Path, errno);
  if (!S_ISDIR(dir.st_mode)) Fail("Cannot create file", Path, ENOTDIR);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) Fail("Cannot create file", Path, errno);
}

struct TOutputSet::TFile {
  std::string Target, Real, Temp;
  bool InPlace = false;
  bool Exists = false;  // the temporary file was made
  ~TFile() {
    if (!Exists) return;
    ::unlink(Temp.c_str());
    Unregister(Temp.c_str());
  }
};

TOutputSet::TOutputSet(std::vector<std::string> Targets, const std::vector<std::string>& Inputs) {
  for (auto& target : Targets) {
    CheckOutput(target, Inputs);
    auto file = std::make_unique<TFile>();
    file->Real = OutputRealPath(target);
    file->Target = std::move(target);
    FFiles.push_back(std::move(file));
  }
}

TOutputSet::~TOutputSet() = default;

const std::string& TOutputSet::Target(size_t I) const { return FFiles.at(I)->Target; }

int TOutputSet::Create(size_t I) {
  TFile& f = *FFiles.at(I);
  const std::string dir = ExtractFileDir(f.Real);
  const std::string base = f.Real.substr(f.Real.rfind('/') + 1);
  int createErr = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const bool inPlace = pass == 1;
    if (inPlace) {
      // Only a folder that refuses new entries, over a file that can be written where it is.
      struct stat st {};
      if (!FolderRefusesNewFiles(createErr) || !ExistingRegular(f.Real, st)) break;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string where = inPlace ? (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) : dir;
    for (int attempt = 0; attempt < 100; ++attempt) {
      f.Temp = FreshName(where, base);
      // Known to the signal handler before it exists, so that no moment leaves it behind.
      Register(f.Temp.c_str());
      // Beside the target, the mode a plain create gives; in the shared temporary folder, private.
      const int fd = ::open(f.Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, inPlace ? 0600 : 0666);
      if (fd >= 0) {
        f.Exists = true;
        f.InPlace = inPlace;
        return fd;
      }
      createErr = errno;
      Unregister(f.Temp.c_str());
      if (createErr != EEXIST) break;
    }
  }
  Fail("Cannot create file", f.Target, createErr);
}

void TOutputSet::Commit() {
  if (FCommitted) return;
  std::vector<std::string> folders;
  for (const auto& f : FFiles) folders.push_back(ExtractFileDir(f->Real));
  const TFolderLocks locks(folders, FFiles.empty() ? std::string() : FFiles.front()->Target);

  // Every file is on the disk before any is moved; a write that fails only now fails the set.
  for (const auto& f : FFiles)
    if (const int err = f->InPlace ? 0 : SyncFile(f->Temp)) Fail("Cannot write file", f->Target, err);

  // Each replaced file keeps its permissions.
  for (const auto& f : FFiles) {
    struct stat st {};
    if (!f->InPlace && ExistingRegular(f->Real, st)) ::chmod(f->Temp.c_str(), st.st_mode & 07777);
  }

  const TCommitSection section;
  const bool several = FFiles.size() > 1;
  // Old files of a set stay reachable under a second name until every move has succeeded.
  std::vector<std::string> backups(FFiles.size());
  std::vector<bool> moved(FFiles.size(), false);
  auto rollBack = [&] {
    for (size_t j = 0; j < FFiles.size(); ++j) {
      if (!moved[j]) continue;
      if (!backups[j].empty()) ::rename(backups[j].c_str(), FFiles[j]->Real.c_str());
      else ::unlink(FFiles[j]->Real.c_str());
    }
    for (const auto& b : backups)
      if (!b.empty()) ::unlink(b.c_str());
  };
  for (size_t i = 0; i < FFiles.size(); ++i) {
    TFile& f = *FFiles[i];
    if (several && !f.InPlace) {
      struct stat st {};
      if (ExistingRegular(f.Real, st)) {
        const std::string backup = f.Temp + ".old";
        if (::link(f.Real.c_str(), backup.c_str()) == 0) backups[i] = backup;
      }
    }
  }
  // Renames first: an in-place copy cannot be undone, so it comes last.
  for (int inPlacePass = 0; inPlacePass < 2; ++inPlacePass) {
    for (size_t i = 0; i < FFiles.size(); ++i) {
      TFile& f = *FFiles[i];
      if (f.InPlace != (inPlacePass == 1)) continue;
      const int err = f.InPlace ? CopyInPlace(f.Temp, f.Real)
                                : (::rename(f.Temp.c_str(), f.Real.c_str()) == 0 ? 0 : errno);
      if (err) {
        rollBack();
        Fail("Cannot write file", f.Target, err);
      }
      moved[i] = !f.InPlace;
      if (!f.InPlace) {
        f.Exists = false;
        Unregister(f.Temp.c_str());
      }
    }
  }
  for (const auto& b : backups)
    if (!b.empty()) ::unlink(b.c_str());
  // Still inside the commit section, so that no signal falls between the moves and this.
  JobCommitted = true;
  FCommitted = true;
}

void BeginOutputJob() noexcept { JobCommitted = false; }

bool AbandonOutputsForSignal() noexcept {
  if (JobCommitted.load()) return false;
  int idle = 0;
  if (!CommitState.compare_exchange_strong(idle, -1)) return false;
  for (auto& slot : Temporaries)
    if (const char* name = slot.load()) ::unlink(name);
  return true;
}
