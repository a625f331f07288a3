// Writing a file whole or not at all, through the writer contract of OutputFiles.
#include "platform/ReplaceFile.h"

#include "platform/Errors.h"
#include "platform/OutputFiles.h"

#include <cerrno>
#include <unistd.h>

namespace {

// The parts go in order into the temporary file of a one-file TOutputSet, which is synced and
// closed before Commit moves it over the target. An error at any step throws first, and unwinding
// the set removes the temporary file.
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

void WriteSetFile(TOutputSet& Set, size_t I, std::span<const uint8_t> Data) {
  const int fd = Set.Create(I);
  bool ok = WriteAll(fd, Data.data(), Data.size());
  int err = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  if (!ok) RaiseFileError("Cannot write file", Set.Target(I), err);
}

void ReplaceFiles(const std::vector<std::pair<std::string, std::span<const uint8_t>>>& Files,
                  const std::vector<std::string>& Inputs) {
  std::vector<std::string> targets;
  for (const auto& [path, data] : Files) targets.push_back(path);
  TOutputSet out(std::move(targets), Inputs);
  for (size_t i = 0; i < Files.size(); ++i) WriteSetFile(out, i, Files[i].second);
  out.Commit();
}
