// Running a piece of a test as an ordinary user, so that permission checks apply even under root.
#include "tests/support/OrdinaryUser.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Used as both user and group id, for the child that drops its rights and for the files handed
// over, so the two match.
constexpr uid_t kNobody = 65534;

bool IsRoot() { return ::geteuid() == 0; }

// A write to a pipe may take only part of the text, so it goes on until nothing is left.
void WriteAllTo(int Fd, const std::string& Text) {
  const char* p = Text.data();
  size_t left = Text.size();
  while (left > 0) {
    const ssize_t w = ::write(Fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    left -= static_cast<size_t>(w);
  }
}

}  // namespace

// The fork confines whatever Body does to its process, such as giving up root, to the child. Only
// the returned text comes back.
std::string RunInChild(const std::function<std::string()>& Body) {
  int fds[2];
  if (::pipe(fds) != 0) return std::string("pipe: ") + std::strerror(errno);
  const pid_t pid = ::fork();
  if (pid < 0) return std::string("fork: ") + std::strerror(errno);
  if (pid == 0) {
    ::close(fds[0]);
    std::string result;
    try {
      result = Body();
    } catch (const std::exception& e) {
      result = std::string("uncaught exception: ") + e.what();
    }
    WriteAllTo(fds[1], result);
    ::_exit(0);  // no exit handlers: they belong to the parent
  }
  ::close(fds[1]);
  std::string result;
  char buf[4096];
  // The pipe is read to its end before waiting: a child with more text than the pipe holds would
  // otherwise block, and both would wait forever. The end comes only because the parent closed its
  // own write end.
  for (;;) {
    const ssize_t r = ::read(fds[0], buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    result.append(buf, static_cast<size_t>(r));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the child failed (status " + std::to_string(status) + ")";
  return result;
}

std::string RunAsOrdinaryUser(const std::function<std::string()>& Body) {
  if (!IsRoot()) return Body();
  // The user id changes last, since after it the process may no longer change its groups.
  return RunInChild([&] {
    // Groups first: root's own group could otherwise still grant write access.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      return std::string("cannot become nobody: ") + std::strerror(errno);
    return Body();
  });
}

void GiveToOrdinaryUser(const std::string& Path) {
  if (!IsRoot()) return;
  namespace fs = std::filesystem;
  auto give = [](const fs::path& P) {
    // lchown changes a symbolic link itself, not the file it points to, which may lie outside
    // Path.
    if (::lchown(P.c_str(), kNobody, kNobody) != 0)
      throw fs::filesystem_error("lchown", P, std::error_code(errno, std::generic_category()));
  };
  give(Path);
  for (const auto& e : fs::recursive_directory_iterator(Path)) give(e.path());
}
