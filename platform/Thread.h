// A thread object: runs Execute on its own thread from construction until it returns.
#pragma once

#include <atomic>
#include <exception>
#include <thread>

// Derived classes call Start() at the end of their constructor, once fully built, and WaitFor()
// before their destructor finishes (the base destructor waits too, as a last resort).
class TThread {
public:
  TThread() = default;
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Asks Execute to return; it tests Terminated() between steps.
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  // Waits until Execute has returned. Call from another thread only.
  void WaitFor();
  // The exception that ended Execute, if any; read after WaitFor.
  std::exception_ptr FatalException() const { return FFatalException; }

protected:
  void Start();
  virtual void Execute() = 0;

private:
  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::exception_ptr FFatalException;
};
