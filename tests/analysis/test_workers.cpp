// The job queue the finder's refinement runs on: jobs that queue jobs, failures and cancel.
#include "analysis/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

// A job that queues Fan children Depth levels deep: 1 + Fan + Fan² + … jobs in all.
void Tree(TJobQueue& Q, std::atomic<int>& Ran, int Depth, int Fan) {
  Q.Push([&Q, &Ran, Depth, Fan](int) {
    ++Ran;
    if (Depth > 0)
      for (int i = 0; i < Fan; ++i) Tree(Q, Ran, Depth - 1, Fan);
  });
}

TEST(JobQueue, RunsEveryJobThatJobsQueueBeforeItReturns) {
  for (const int workers : {1, 4}) {
    TJobQueue q;
    std::atomic<int> ran{0};
    std::atomic<bool> stop{false};
    Tree(q, ran, 3, 3);
    q.Run(workers, [] { return true; }, stop);
    EXPECT_EQ(ran.load(), 1 + 3 + 9 + 27) << workers << " workers";
    EXPECT_EQ(q.Done(), q.Queued());
  }
}

TEST(JobQueue, AFailureOrACancelEndsTheRunWithoutRunningTheRest) {
  {
    TJobQueue q;
    std::atomic<int> ran{0};
    std::atomic<bool> stop{false};
    q.Push([](int) { throw std::runtime_error("broken"); });
    for (int i = 0; i < 100; ++i) q.Push([&](int) { ++ran; });
    EXPECT_THROW(q.Run(1, [] { return true; }, stop), std::runtime_error);
    EXPECT_EQ(ran.load(), 0);
  }
  {
    // Jobs that would queue one another for ever: only the cancel ends them.
    TJobQueue q;
    std::atomic<bool> stop{false};
    std::function<void(int)> forever = [&](int) { q.Push(forever); };
    q.Push(forever);
    q.Push(forever);
    q.Run(2, [] { return false; }, stop);
    EXPECT_TRUE(stop.load());
  }
}

}  // namespace
