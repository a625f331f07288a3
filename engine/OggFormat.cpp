// The Quorvane file format: recognising the header on load, writing header plus Ogg data on save.
#include "engine/OggDataLib.h"

#include "platform/Errors.h"
#include "platform/Paths.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint32_t GetLE32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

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

// Only a folder that refuses new entries sends the save to the in-place path.
bool FolderRefusesNewFiles(int Err) { return Err == EACCES || Err == EPERM; }

// Rewrites the open file Fd to hold exactly the header and data, then closes it; 0 or the error.
// There is no rename to fall back on here, so a write that fails part-way leaves the file damaged.
// To make that unlikely the room is claimed before the first byte changes: the process's file size
// limit is checked and the blocks are reserved (fallocate, where the file system supports it). A
// file system that copies on write, or one without fallocate, can still run out part-way; the
// error is raised all the same. Hence this path serves only when no temporary file can be made.
int RewriteInPlace(int Fd, const unsigned char* Header, size_t HeaderSize,
                   const unsigned char* Data, size_t DataSize) {
  const off_t total = static_cast<off_t>(HeaderSize + DataSize);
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
  if (!err && !(WriteAll(Fd, Header, HeaderSize) && WriteAll(Fd, Data, DataSize) &&
                ::ftruncate(Fd, total) == 0 && ::fsync(Fd) == 0))
    err = errno;
  if (::close(Fd) != 0 && !err) err = errno;
  return err;
}

}  // namespace

bool TOggData::ReadHeader(TMemoryStream* Stream) {
  if (!Stream) return false;
  if (Stream->Size() < kQuorvaneHeaderSize) return false;
  const int64_t start = Stream->Position();
  char magic[9] = {};
  Stream->Read(magic, 8);
  Stream->SetPosition(start);
  if (std::memcmp(magic, kQuorvaneMagic, 8) != 0) return false;
  // A stream positioned so that fewer than 200 bytes follow is taken as plain Ogg data.
  if (Stream->Size() - start < kQuorvaneHeaderSize) return false;

  unsigned char header[kQuorvaneHeaderSize];
  Stream->Read(header, kQuorvaneHeaderSize);
  for (int i = 0; i < kLoopEntryCount; ++i) {
    const unsigned char* p = header + 8 + 12 * i;
    LoopData[i].BeginTime = std::bit_cast<float>(GetLE32(p));
    LoopData[i].EndTime = std::bit_cast<float>(GetLE32(p + 4));
    LoopData[i].LoopCount = std::bit_cast<int32_t>(GetLE32(p + 8));
  }
  return true;
}

bool TOggData::SaveToFile(const std::string& FileName) {
  if (!FSource) return false;

  unsigned char header[kQuorvaneHeaderSize];
  std::memcpy(header, kQuorvaneMagic, 8);
  for (int i = 0; i < kLoopEntryCount; ++i) {
    unsigned char* p = header + 8 + 12 * i;
    PutLE32(p, std::bit_cast<uint32_t>(LoopData[i].BeginTime));
    PutLE32(p + 4, std::bit_cast<uint32_t>(LoopData[i].EndTime));
    PutLE32(p + 8, std::bit_cast<uint32_t>(LoopData[i].LoopCount));
  }

  // Saving through a link replaces the file it points to, not the link.
  std::string target = ExpandFileName(FileName);
  std::error_code ec;
  if (std::filesystem::is_symlink(target, ec)) {
    const auto real = std::filesystem::canonical(target, ec);
    if (!ec) target = real.string();
  }

  // The source bytes are read straight from memory: the decoder may be moving the stream's
  // position on the fill thread, but never changes its bytes.
  // FSource holds the Ogg data alone (the loaded file from FDataOffset on).
  const unsigned char* data = FSource->Memory();
  const size_t size = static_cast<size_t>(FSource->Size());

  const int existing = OpenExistingForWriting(target);
  if (existing == -1) RaiseFileError("Cannot create file", FileName, errno);

  std::string temp;
  const int fd = CreateTempBeside(target, temp);
  const int createErr = errno;
  if (fd < 0 && existing >= 0 && FolderRefusesNewFiles(createErr)) {
    const int err = RewriteInPlace(existing, header, sizeof header, data, size);
    if (err) RaiseFileError("Cannot write file", FileName, err);
    return true;
  }
  if (existing >= 0) ::close(existing);
  if (fd < 0) RaiseFileError("Cannot create file", FileName, createErr);

  bool ok = WriteAll(fd, header, sizeof header) && WriteAll(fd, data, size);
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
  return true;
}
