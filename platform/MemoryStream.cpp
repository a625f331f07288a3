// In-memory byte stream.
#include "platform/MemoryStream.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Keeps its bytes either in its own vector or as a read-only view into a shared one, a non-null
// FView marking the view. Reads serve from whichever is active, while writing, resizing and
// discarding go through Own, which first copies the view. One position serves reads and writes
// alike. Loading a file gathers the bytes aside and replaces the contents only once all of them
// have arrived.
int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition < 0 || FPosition >= Size()) return 0;
  const int64_t n = std::min(Count, Size() - FPosition);
  std::memcpy(Buffer, (FView ? FView : FData.data()) + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  // Subtracting avoids overflow in FPosition + Count; a refused write returns 0 and leaves a
  // shared view uncopied.
  if (Count <= 0 || Count > INT64_MAX - FPosition) return 0;
  Own();
  // Writing past the end fills the gap with zeros: size 4, position 6 and Count 2 give size 8,
  // with bytes 4 and 5 zero.
  if (FPosition + Count > Size()) FData.resize(static_cast<size_t>(FPosition + Count));
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition += Count;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, int Origin) {
  int64_t base = 0;
  switch (Origin) {
    case soBeginning: base = 0; break;
    case soCurrent: base = FPosition; break;
    case soEnd: base = Size(); break;
    // An unknown origin leaves the position where it was.
    default: return FPosition;
  }
  // Positions stay within 0 … INT64_MAX whatever the offset: no overflow, no negative position.
  int64_t target = 0;
  if (__builtin_add_overflow(base, Offset, &target)) target = Offset > 0 ? INT64_MAX : 0;
  FPosition = std::max<int64_t>(target, 0);
  return FPosition;
}

void TMemoryStream::ShareReadOnly(std::shared_ptr<const std::vector<uint8_t>> Bytes, int64_t Offset) {
  FData.clear();
  FData.shrink_to_fit();
  FShared = std::move(Bytes);
  const int64_t size = FShared ? static_cast<int64_t>(FShared->size()) : 0;
  // An offset past the end gives an empty view: 10 into 4 bytes becomes 4, leaving size 0.
  Offset = std::clamp<int64_t>(Offset, 0, size);
  FView = FShared ? FShared->data() + Offset : nullptr;
  FViewSize = size - Offset;
  FPosition = 0;
}

void TMemoryStream::ViewReadOnly(const uint8_t* Data, int64_t Size) {
  FData.clear();
  FData.shrink_to_fit();
  FShared.reset();
  FView = Data;
  FViewSize = Data ? std::max<int64_t>(Size, 0) : 0;
  FPosition = 0;
}

void TMemoryStream::Own() {
  if (!FView) return;
  // The copy must come before FShared is released, since that may free the bytes FView points at.
  FData.assign(FView, FView + FViewSize);
  FView = nullptr;
  FViewSize = 0;
  FShared.reset();
}

void TMemoryStream::SetSize(int64_t NewSize) {
  Own();
  FData.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
}

void TMemoryStream::DiscardFront(int64_t Count) {
  Own();
  Count = std::clamp<int64_t>(Count, 0, Size());
  FData.erase(FData.begin(), FData.begin() + Count);
  FPosition -= Count;
}

std::vector<uint8_t> ReadFileBytes(const std::string& FileName) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; it is refused below instead.
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) RaiseFileError("Cannot open file", FileName, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat st {};
  if (::fstat(fd, &st) != 0) RaiseFileError("Cannot read file", FileName, errno);
  if (S_ISDIR(st.st_mode)) RaiseFileError("Cannot read file", FileName, EISDIR);
  if (!S_ISREG(st.st_mode)) {
    const char* what = S_ISFIFO(st.st_mode)                         ? "a FIFO"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISSOCK(st.st_mode)                       ? "a socket"
                                                                    : "not a regular file";
    const std::string detail = std::string("is ") + what + ", not a file";
    throw EError(TErrorKind::Unreadable, FileName, detail, "Cannot read file \"" + FileName + "\": " + detail);
  }
  auto tooLarge = [&](int64_t Size) {
    const std::string detail = std::to_string(Size) + " bytes, more than the " + std::to_string(TMemoryStream::kMaxFileBytes) +
                               " any song needs";
    throw EError(TErrorKind::TooLarge, FileName, detail, "Cannot read file \"" + FileName + "\": " + detail);
  };
  if (st.st_size > TMemoryStream::kMaxFileBytes) tooLarge(st.st_size);
  // Reads stay blocking-free for a regular file; the flag only mattered for the open.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  // Read to the end rather than trusting st_size (a file may grow meanwhile), within the limit.
  std::vector<uint8_t> data;
  data.reserve(static_cast<size_t>(st.st_size));
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t r = ::read(fd, chunk, sizeof chunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      RaiseFileError("Cannot read file", FileName, errno);
    }
    if (r == 0) break;
    if (static_cast<int64_t>(data.size()) + r > TMemoryStream::kMaxFileBytes) tooLarge(static_cast<int64_t>(data.size()) + r);
    data.insert(data.end(), chunk, chunk + r);
  }
  return data;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  std::vector<uint8_t> data = ReadFileBytes(FileName);
  FShared.reset();
  FView = nullptr;
  FViewSize = 0;
  FData = std::move(data);
  FPosition = 0;
}
