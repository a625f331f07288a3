// Error reporting of the sound family: the flags, CheckResult, DebugLog and its file;
// also the module's start-up and shutdown.
#include "sound/vexa.h"

#include "platform/Errors.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

std::atomic<bool> VexaHaltOnError{false};
std::atomic<void (*)(const std::string& Message)> VexaHaltNotice{nullptr};

void VexaHalt(const std::string& Message) {
  if (const auto notice = VexaHaltNotice.load()) notice(Message);
  std::exit(0);
}
std::atomic<bool> VexaDebugMessage{false};
std::atomic<bool> VexaExceptOnError{false};
std::atomic<int32_t> DebugLogCount{0};

namespace {

// One DebugLog at a time: its open, count, write and close never interleave with another's.
std::mutex& LogLock() {
  static std::mutex Lock;
  return Lock;
}

// Guarded by LogLock().
std::string& LogPathOverride() {
  static std::string Path;
  return Path;
}

std::string FormatLine(int32_t Number, const std::string& Msg) {
  char Head[32];
  std::snprintf(Head, sizeof Head, "debug#%.5d ... ", static_cast<int>(Number));
  return Head + Msg + "\r\n";
}

}  // namespace

void SetDebugLogPath(const std::string& Path) {
  std::lock_guard<std::mutex> Guard(LogLock());
  LogPathOverride() = Path;
}

std::string DebugLogPath() {
  std::lock_guard<std::mutex> Guard(LogLock());
  return LogPathOverride().empty() ? ExeDir() + "Vexa_DebugLog.txt" : LogPathOverride();
}

void DebugLog(const std::string& Msg) {
  if (VexaDebugMessage) {
    std::lock_guard<std::mutex> Guard(LogLock());
    const std::string Path = LogPathOverride().empty() ? ExeDir() + "Vexa_DebugLog.txt" : LogPathOverride();
    const bool Fresh = DebugLogCount == 0;
    std::FILE* File = std::fopen(Path.c_str(), Fresh ? "wb" : "ab");
    // A failed open leaves the count alone, so the next line tries a fresh file again.
    if (!File) RaiseFileError(Fresh ? "Cannot create file" : "Cannot open file", Path, errno);
    const int32_t Number = ++DebugLogCount;
    const std::string Line = FormatLine(Number, Msg);
    const bool Written = std::fwrite(Line.data(), 1, Line.size(), File) == Line.size();
    const int WriteError = errno;
    if (std::fclose(File) != 0 && Written) RaiseFileError("Cannot close file", Path, errno);
    if (!Written) RaiseFileError("Cannot write file", Path, WriteError);
  }
  if (VexaExceptOnError) throw EVexa(Msg);
}

DSRESULT CheckResult(DSRESULT Result, const std::string& Msg) {
  if (Result == 0) return 0;
  char Code[32];
  std::snprintf(Code, sizeof Code, "(Error Code(%X))", static_cast<unsigned>(static_cast<uint32_t>(Result)));
  DebugLog(Msg + Code);
  if (VexaHaltOnError) VexaHalt(Msg + Code);
  return Result;
}

// ---- module start-up and shutdown ----

namespace {

// 0: not started, 1: started, 2: shut down.
std::atomic<int> ModuleState{0};

void ShutdownAtExit() { VexaModuleShutdown(); }

}  // namespace

void VexaModuleStartup() {
  int Expected = 0;
  if (!ModuleState.compare_exchange_strong(Expected, 1)) return;
  SoundServiceStartup();
  // Registered after the service's start-up, so that whatever the start-up built is destroyed
  // after this runs.
  std::atexit(ShutdownAtExit);
}

void VexaModuleShutdown() {
  int Expected = 1;
  if (!ModuleState.compare_exchange_strong(Expected, 2)) return;
  SoundServiceShutdown();
}
