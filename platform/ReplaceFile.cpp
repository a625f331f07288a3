// Writing a file whole or not at all, through the writer contract of OutputFiles.
#include "platform/ReplaceFile.h"

#include "platform/Errors.h"
#include "platform/OutputFiles.h"

#include <cerrno>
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

}  // namespace

void ReplaceFile(const std::string& FileName, std::initializer_list<TFilePart> Parts) {
  TOutputSet out({FileName});
  const int fd = out.Create(0);
  bool ok = true;
  for (const TFilePart& part : Parts)
    if (ok && !WriteAll(fd, part.Data, part.Size)) ok = false;
  int err = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  if (!ok) RaiseFileError("Cannot write file", FileName, err);
  out.Commit();  // syncs the file before it is moved
}
