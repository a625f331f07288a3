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

  std::string temp;
  const int fd = CreateTempBeside(target, temp);
  if (fd < 0) RaiseFileError("Cannot create file", FileName, errno);

  // The source bytes are read straight from memory: the decoder may be moving the stream's
  // position on the fill thread, but never changes its bytes.
  // FSource holds the Ogg data alone (the loaded file from FDataOffset on).
  const unsigned char* data = FSource->Memory();
  const int64_t size = FSource->Size();
  bool ok = WriteAll(fd, header, sizeof header) && WriteAll(fd, data, static_cast<size_t>(size));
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
