// Runs one of the built programs and captures its exit code, standard output and error.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

struct RunResult {
  int ExitCode = -1;  // 128 + the signal when a signal ended it
  std::string Out;
  std::string Err;
};

struct RunLimits {
  // CPU seconds, after which the program is ended (SIGXCPU, exit 152): a busy loop fails the
  // call rather than hanging the test run. 0: no limit.
  unsigned CpuSeconds = 0;
  // Bytes a file may grow to; writes beyond fail as on a full disk. 0: no limit.
  unsigned long FileSize = 0;
};

// Program is a file name in the build's bin folder; Args are passed without a shell. Standard
// input is empty.
RunResult RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                     const RunLimits& Limits = {});

// Starts Program (a file name in the build's bin folder) in the background with Args, without a
// shell: its standard output is discarded, its standard error goes to ErrPath (discarded when
// empty). Returns its process id, -1 when it could not start; the caller waits for it.
pid_t StartProgram(const std::string& Program, const std::vector<std::string>& Args,
                   const std::string& ErrPath = {});
