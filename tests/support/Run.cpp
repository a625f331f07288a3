// Child-process runner for end-to-end tests of the programs.
#include "tests/support/Run.h"

#include "tests/support/Fixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Forks, executes a program from the bin folder and waits for it to end before reading what it
// wrote. Output goes to files in a temporary directory, not pipes, so a program that writes a lot
// cannot block on a full pipe while the parent waits.
RunResult RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                     const RunLimits& Limits) {
  TempDir dir;
  const std::string out = dir / "out", err = dir / "err";
  const std::string path = BinDir() + Program;

  // Built before the fork because allocating memory in the child is not async-signal-safe. The
  // pointers borrow from path and Args, and execv needs the closing null.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + path);
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (Limits.CpuSeconds > 0) {
      // The hard limit sits 10 seconds higher, so SIGXCPU comes before the kernel's SIGKILL.
      const rlimit cpu{Limits.CpuSeconds, Limits.CpuSeconds + 10};
      ::setrlimit(RLIMIT_CPU, &cpu);
    }
    if (Limits.FileSize > 0) {
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
      // Also caps the captured output files; the ignored SIGXFSZ carries over through execv.
      const rlimit size{Limits.FileSize, Limits.FileSize};
      ::setrlimit(RLIMIT_FSIZE, &size);
    }
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0)
      ::_exit(127);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  RunResult r;
  // Exit code 127 can also mean that setup or execv failed in the child.
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto slurp = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  r.Out = slurp(out);
  r.Err = slurp(err);
  return r;
}

pid_t StartProgram(const std::string& Program, const std::vector<std::string>& Args, const std::string& ErrPath) {
  const std::string path = BinDir() + Program;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (ErrPath.empty())
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 2, ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}
