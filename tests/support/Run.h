// Runs one of the built programs and captures its exit code, standard output and error.
#pragma once

#include <string>
#include <vector>

struct RunResult {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

// Program is a file name in the build's bin folder; Args are passed without a shell.
RunResult RunProgram(const std::string& Program, const std::vector<std::string>& Args);
