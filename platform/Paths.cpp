// Program and directory paths.
#include "platform/Paths.h"

#include <filesystem>
#include <limits.h>
#include <unistd.h>
#include <vector>

// The kernel supplies the executable and current directories; ExpandFileName and ExtractFileDir
// then edit text alone, so links stay unresolved.
std::string ExeDir() {
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "./";
  // readlink writes no terminating zero, so the length has to come from n.
  std::string path(buf.data(), static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

std::string CurrentDir() {
  std::vector<char> buf(PATH_MAX + 1);
  return ::getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string();
}

bool SetCurrentDir(const std::string& Dir) { return ::chdir(Dir.c_str()) == 0; }

std::string ExpandFileName(const std::string& Path) {
  std::filesystem::path p(Path);
  // When CurrentDir fails, its empty string leaves the result relative.
  if (p.is_relative()) p = std::filesystem::path(CurrentDir()) / p;
  return p.lexically_normal().string();
}

std::string ExtractFileDir(const std::string& Path) {
  const auto slash = Path.rfind('/');
  // "a.txt" gives an empty string and "/a.txt" gives "/".
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return Path.substr(0, slash);
}
