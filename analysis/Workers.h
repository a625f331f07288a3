// A few threads sharing one job, watched from the caller's thread: what lets a long analysis use
// every core while its progress and cancellation stay on the thread that asked for it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads for an analysis: the machine's cores, at most eight (each holds a decoder of its own;
// past eight they cost more memory than they save time).
inline int AnalysisThreads() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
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

// Jobs that may queue further jobs (work whose size is known only once a first job has run), run
// by a few threads. Push is safe from any thread, also from a running job; Run is called once, on
// the thread that watches.
class TJobQueue {
public:
  using TJob = std::function<void(int Worker)>;

  void Push(TJob Job) {
    {
      std::lock_guard<std::mutex> guard(FLock);
      FJobs.push_back(std::move(Job));
      ++FQueued;
    }
    FChanged.notify_one();
  }

  // Runs the queued jobs, and those they queue, on Workers threads (each job is told which)
  // until none is left and none runs; Watch and Stop as for RunWorkers. Once Stop is set, jobs
  // still queued are dropped; the first exception of a job is rethrown here.
  void Run(int Workers, const std::function<bool()>& Watch, std::atomic<bool>& Stop) {
    auto watch = [&] {
      const bool on = !Watch || Watch();
      if (!on) Halt(Stop);
      return on;
    };
    RunWorkers(
        Workers,
        [&](int Worker) {
          for (;;) {
            TJob job;
            {
              std::unique_lock<std::mutex> guard(FLock);
              FChanged.wait(guard, [&] { return !FJobs.empty() || FRunning == 0 || Stop.load(); });
              if (FJobs.empty() || Stop.load()) {
                FChanged.notify_all();  // the others see the queue drained as well
                return;
              }
              job = std::move(FJobs.front());
              FJobs.pop_front();
              ++FRunning;
            }
            try {
              job(Worker);
            } catch (...) {
              Finished();
              Halt(Stop);
              throw;
            }
            Finished();
          }
        },
        watch, Stop);
  }

  // Jobs finished, and jobs queued so far: the progress of Run.
  size_t Done() const { return FDone.load(std::memory_order_relaxed); }
  size_t Queued() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FQueued;
  }

private:
  void Finished() {
    {
      std::lock_guard<std::mutex> guard(FLock);
      --FRunning;
    }
    FDone.fetch_add(1, std::memory_order_relaxed);
    FChanged.notify_all();
  }
  void Halt(std::atomic<bool>& Stop) {
    {
      std::lock_guard<std::mutex> guard(FLock);
      Stop = true;
    }
    FChanged.notify_all();
  }

  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TJob> FJobs;  // under FLock
  int FRunning = 0;        // under FLock
  size_t FQueued = 0;      // under FLock
  std::atomic<size_t> FDone{0};
};
