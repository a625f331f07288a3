// Contract checks for the fuzz targets.
// A broken contract says what broke and aborts, so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] inline void ContractBroken(const char* File, int Line, const char* Condition,
                                        const std::string& Detail) {
  std::fprintf(stderr, "\n==contract broken== %s:%d: %s%s%s\n", File, Line, Condition,
               Detail.empty() ? "" : " -- ", Detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// Detail is evaluated only when Condition fails.
#define FUZZ_REQUIRE(Condition, Detail)                                   \
  do {                                                                    \
    if (!(Condition)) ContractBroken(__FILE__, __LINE__, #Condition, (Detail)); \
  } while (0)
