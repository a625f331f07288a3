// The thread object behind the notification threads: Execute on a std::thread, its exception kept.
#include "platform/Thread.h"

TThread::~TThread() {
  // Last resort only: by now the derived object is gone, so a derived class that reaches this
  // point with its thread still running has broken the contract of Thread.h.
  if (FThread.joinable()) {
    Terminate();
    FThread.join();
  }
}

void TThread::Start() {
  // FFatalException is written here and read after WaitFor: the join orders the two.
  FThread = std::thread([this] {
    try {
      Execute();
    } catch (...) {
      FFatalException = std::current_exception();
    }
  });
}

void TThread::WaitFor() {
  if (FThread.joinable()) FThread.join();
}
