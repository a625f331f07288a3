// The thread object under the notification threads (platform/Thread.h).
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Each loop round adds one to Rounds and then either throws or sleeps for 1 ms, so the tests can
// see from the count whether the thread is still running.
class TCounting : public TThread {
public:
  // Started in the body, after FThrow is set, because Execute may read it at once.
  explicit TCounting(bool Throw) : FThrow(Throw) { Start(); }
  // Joins here because Rounds and FThrow die before the base destructor runs, while Execute may
  // still be using them.
  ~TCounting() override {
    Terminate();
    WaitFor();
  }
  std::atomic<int> Rounds{0};

protected:
  void Execute() override {
    while (!Terminated()) {
      ++Rounds;
      // Thrown after the increment, so a throwing run leaves Rounds at 1.
      if (FThrow) throw std::runtime_error("boom");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

private:
  const bool FThrow;
};

TEST(PlatformThread, RunsUntilTerminatedAndWaitForJoins) {
  TCounting T(false);
  while (T.Rounds < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(T.Terminated());
  T.Terminate();
  EXPECT_TRUE(T.Terminated());
  T.WaitFor();
  const int After = T.Rounds;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(T.Rounds, After);
  EXPECT_FALSE(T.FatalException());
  T.WaitFor();  // a second wait returns at once
}

TEST(PlatformThread, AnExceptionEndsExecuteAndIsKept) {
  TCounting T(true);
  T.WaitFor();
  EXPECT_EQ(T.Rounds, 1);
  // Fatal if null: rethrowing a null exception_ptr is undefined.
  ASSERT_TRUE(T.FatalException());
  EXPECT_THROW(std::rethrow_exception(T.FatalException()), std::runtime_error);
}

TEST(PlatformThread, TheDestructorEndsARunningThread) {
  const auto Begin = std::chrono::steady_clock::now();
  { TCounting T(false); }
  EXPECT_LT(std::chrono::steady_clock::now() - Begin, std::chrono::seconds(2));
}

}  // namespace
