// Writing a file whole or not at all.
#include "platform/ReplaceFile.h"

#include "platform/Errors.h"
#include "platform/Paths.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t w = ::write(fd, data, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

bool WriteParts(int fd, std::initializer_list<TFilePart> Parts) {
  for (const TFilePart& part : Parts)
    if (!WriteAll(fd, part.Data, part.Size)) return false;
  return true;
}

// Creates a new, empty file beside Target; mode 0666 less the umask, as a plain create would give.
int CreateTempBeside(const std::string& Target, std::string& TempName) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  const std::string dir = ExtractFileDir(Target);
  const std::string base = Target.substr(Target.rfind('/') + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    TempName = (dir == "/" ? "" : dir) + "/." + base + "." + std::to_string(::getpid()) + "." +
               std::to_string(counter++) + "." + std::to_string(rd() % 100000) + ".tmp";
    const int fd = ::open(TempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Opens an existing regular file for writing without changing it, so that a file the user may not
// write is refused by the same check a plain create would meet (permission bits, ACLs, read-only
// mounts), rather than replaced around it. -1 with errno set when refused; kNoFile when there is no
// regular file to check (nothing there yet, or something that the rename will report on).
constexpr int kNoFile = -2;
int OpenExistingForWriting(const std::string& Target) {
  struct stat st {};
  if (::stat(Target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kNoFile;
  return ::open(Target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Only a folder that refuses new entries sends the write to the in-place path.
bool FolderRefusesNewFiles(int Err) { return Err == EACCES || Err == EPERM; }

// Rewrites the open file Fd to hold exactly the parts, then closes it; 0 or the error.
// There is no rename to fall back on here, so a write that fails part-way leaves the file damaged.
// To make that unlikely the room is claimed before the first byte changes: the process's file size
// limit is checked and the blocks are reserved (fallocate, where the file system supports it). A
// file system that copies on write, or one without fallocate, can still run out part-way; the
// error is raised all the same. Hence this path serves only when no temporary file can be made.
int RewriteInPlace(int Fd, std::initializer_list<TFilePart> Parts) {
  off_t total = 0;
  for (const TFilePart& part : Parts) total += static_cast<off_t>(part.Size);
  int err = 0;
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(total) > limit.rlim_cur)
    err = EFBIG;
  if (!err) {
    int r;
    while ((r = ::fallocate(Fd, FALLOC_FL_KEEP_SIZE, 0, total)) != 0 && errno == EINTR) {
    }
    if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS) err = errno;
  }
  if (!err && !(WriteParts(Fd, Parts) && ::ftruncate(Fd, total) == 0 && ::fsync(Fd) == 0))
    err = errno;
  if (::close(Fd) != 0 && !err) err = errno;
  return err;
}

}  // namespace

void ReplaceFile(const std::string& FileName, std::initializer_list<TFilePart> Parts) {
  // Through a link the file it points to is replaced, not the link.
  std::string target = ExpandFileName(FileName);
  std::error_code ec;
  if (std::filesystem::is_symlink(target, ec)) {
    const auto real = std::filesystem::canonical(target, ec);
    if (!ec) target = real.string();
  }

  const int existing = OpenExistingForWriting(target);
  if (existing == -1) RaiseFileError("Cannot create file", FileName, errno);

  std::string temp;
  const int fd = CreateTempBeside(target, temp);
  const int createErr = errno;
  if (fd < 0 && existing >= 0 && FolderRefusesNewFiles(createErr)) {
    const int err = RewriteInPlace(existing, Parts);
    if (err) RaiseFileError("Cannot write file", FileName, err);
    return;
  }
  if (existing >= 0) ::close(existing);
  if (fd < 0) RaiseFileError("Cannot create file", FileName, createErr);

  bool ok = WriteParts(fd, Parts);
  int err = ok ? 0 : errno;
  if (ok) {
    // Keep the permissions of the file being replaced.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
    if (::fsync(fd) != 0) ok = false, err = errno;
  }
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    ::unlink(temp.c_str());
    RaiseFileError("Cannot write file", FileName, err);
  }
}
