// Auto-reset events and WaitForAny: lowest index first, time-outs, wake-ups across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/Events.h"

namespace {

using Clock = std::chrono::steady_clock;

// The cast drops the fraction, so 59.9 ms reads as 59; a 60 ms wait is therefore checked against
// 59 below.
long ElapsedMs(Clock::time_point Since) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Since).count());
}

TEST(Events, AutoReset) {
  TEvent E;
  EXPECT_FALSE(E.TryTake());
  E.Set();
  // An event holds one state, not a count: two Sets before a take still give one take.
  E.Set();
  EXPECT_TRUE(E.TryTake());
  EXPECT_FALSE(E.TryTake());
  E.Set();
  E.Reset();
  EXPECT_FALSE(E.TryTake());
  E.Set();
  TEvent* List[1] = {&E};
  // A time-out of 0 polls. The first call takes the event, so the second finds nothing.
  EXPECT_EQ(WaitForAny(List, 1, 0), 0);
  EXPECT_EQ(WaitForAny(List, 1, 0), kWaitTimeout);
}

TEST(Events, LowestIndexFirst) {
  TEvent A, B, C;
  TEvent* List[3] = {&A, &B, &C};
  // C is set before B, yet B comes back first: the place in the list decides, not the order of the
  // Sets. C stays set for the next call.
  C.Set();
  B.Set();
  EXPECT_EQ(WaitForAny(List, 3, 100), 1);
  EXPECT_EQ(WaitForAny(List, 3, 100), 2);
  EXPECT_EQ(WaitForAny(List, 3, 0), kWaitTimeout);
}

TEST(Events, TimesOut) {
  TEvent A, B;
  TEvent* List[2] = {&A, &B};
  const auto Start = Clock::now();
  EXPECT_EQ(WaitForAny(List, 2, 60), kWaitTimeout);
  EXPECT_GE(ElapsedMs(Start), 59);
  // A null list or a count of 0 has nothing to wait for and ends as a time-out.
  EXPECT_EQ(WaitForAny(nullptr, 2, 10), kWaitTimeout);
  EXPECT_EQ(WaitForAny(List, 0, 10), kWaitTimeout);
}

TEST(Events, SetFromAnotherThreadWakesTheWaiter) {
  TEvent A, B, C;
  TEvent* List[3] = {&A, &B, &C};
  std::thread Setter([&] {
    // The pause normally lets the waiter block first. If the Set came earlier, the event would
    // stay set and the wait would still return 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    C.Set();
  });
  const auto Start = Clock::now();
  EXPECT_EQ(WaitForAny(List, 3, kWaitInfinite), 2);
  EXPECT_LT(ElapsedMs(Start), 5000);
  Setter.join();
  EXPECT_FALSE(C.TryTake());
}

TEST(Events, OneSetReleasesOneWaiter) {
  TEvent E;
  std::atomic<int> Woken{0};
  auto Waiter = [&] {
    TEvent* List[1] = {&E};
    // The finite time-out lets the waiter that gets nothing return, so both joins end.
    if (WaitForAny(List, 1, 300) == 0) {
      ++Woken;
    }
  };
  std::thread W1(Waiter), W2(Waiter);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  E.Set();
  W1.join();
  W2.join();
  EXPECT_EQ(Woken.load(), 1);
}

TEST(Events, SharedEventsBetweenWaiters) {
  // Two waiters on overlapping sets; every Set is taken exactly once.
  TEvent A, B;
  std::atomic<int> Taken{0};
  std::atomic<bool> Stop{false};
  auto Waiter = [&](TEvent* X, TEvent* Y) {
    TEvent* List[2] = {X, Y};
    while (!Stop.load()) {
      // The 5 ms time-out brings an idle waiter back to read Stop; with an infinite wait the joins
      // could hang.
      if (WaitForAny(List, 2, 5) != kWaitTimeout) {
        ++Taken;
      }
    }
  };
  std::thread W1(Waiter, &A, &B), W2(Waiter, &B, &A);
  int Sets = 0;
  for (int I = 0; I < 400; ++I) {
    // Wait until the last Set was taken, so no Set is merged into an earlier one.
    while (Taken.load() < Sets) {
      std::this_thread::yield();
    }
    (I % 2 ? A : B).Set();
    ++Sets;
  }
  while (Taken.load() < Sets) {
    std::this_thread::yield();
  }
  // Stop comes only after the last Set was counted, so no take is lost.
  Stop = true;
  W1.join();
  W2.join();
  EXPECT_EQ(Taken.load(), Sets);
}

TEST(Events, NullEntriesAreNeverSet) {
  TEvent A;
  TEvent* List[2] = {nullptr, &A};
  A.Set();
  EXPECT_EQ(WaitForAny(List, 2, 10), 1);
  EXPECT_EQ(WaitForAny(List, 2, 10), kWaitTimeout);
}

}  // namespace
