// A few threads sharing one job, watched from the caller's thread: what lets a long analysis use
// every core while its progress and cancellation stay on the thread that asked for it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads for an analysis: the machine's cores, at most four (past that the decoder copies cost
// more memory than they save time).
inline int AnalysisThreads() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

// Runs Work(0) … Work(Workers − 1) each on a thread of its own and waits on the caller's thread,
// calling Watch there about every 20 ms (and once at the end) until every worker has returned.
// Stop is set when a worker throws or when Watch returns false (the caller cancels); workers
// should read it between blocks and return early. After all have ended, the first exception is
// rethrown here. Only Watch runs on the caller's thread, so progress and cancellation reports
// never leave it.
inline void RunWorkers(int Workers, const std::function<void(int Worker)>& Work,
                       const std::function<bool()>& Watch, std::atomic<bool>& Stop) {
  std::mutex lock;
  std::condition_variable done;
  int running = Workers;
  std::exception_ptr failure;
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(Workers));
  for (int w = 0; w < Workers; ++w) {
    try {
      threads.emplace_back([&, w] {
        std::exception_ptr caught;
        try {
          Work(w);
        } catch (...) {
          caught = std::current_exception();
          Stop = true;
        }
        std::lock_guard<std::mutex> guard(lock);
        if (caught && !failure) failure = caught;
        --running;
        done.notify_all();
      });
    } catch (...) {  // no thread to be had: those started stop, and the caller hears why
      std::lock_guard<std::mutex> guard(lock);
      if (!failure) failure = std::current_exception();
      running -= Workers - w;
      Stop = true;
      break;
    }
  }
  {
    std::unique_lock<std::mutex> guard(lock);
    while (running > 0) {
      done.wait_for(guard, std::chrono::milliseconds(20));
      guard.unlock();
      if (Watch && !Watch()) Stop = true;
      guard.lock();
    }
  }
  for (auto& t : threads) t.join();
  if (Watch) Watch();
  if (failure) std::rethrow_exception(failure);
}
