// One piece of long work on a worker thread of its own, its progress and its end brought back to
// the window's thread. The export dialog and the loop finder use it.
#pragma once

#include "platform/JobControl.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// Threads: Start, Cancel and the destructor run on the window's thread. Work runs on the worker;
// Progress and the closure Work returns run on the window's thread (queued to Context), never
// after the job is destroyed. Context must outlive the job (it owns it). The destructor cancels
// and waits for the worker.
class TBackgroundJob {
public:
  // What the work leaves to do on the window's thread once it is over.
  using TFinish = std::function<void()>;
  using TWork = std::function<TFinish(const TJobControl& Control)>;

  TBackgroundJob(QObject* Context, std::function<void(double)> Progress);
  ~TBackgroundJob();
  TBackgroundJob(const TBackgroundJob&) = delete;
  TBackgroundJob& operator=(const TBackgroundJob&) = delete;

  // Runs Work unless a job runs (false then). Work must not throw.
  bool Start(TWork Work);
  // True from Start until the finish has run.
  bool Running() const { return FRunning; }
  void Cancel() { FCancel = true; }

private:
  QObject* FContext;
  std::function<void(double)> FProgress;
  std::thread FWorker;
  std::atomic<bool> FCancel{false};
  bool FRunning = false;
  // Shared with queued calls, which check it: a call that arrives after the destructor does nothing.
  std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<std::atomic<int>> FShownPercent = std::make_shared<std::atomic<int>>(-1);
};
