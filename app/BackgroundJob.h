// One piece of long work on a worker thread of its own, its progress and its end brought back to
// the window's thread. The export dialog and the loop finder use it.
#pragma once

#include "platform/JobControl.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// Threads: Start, Cancel and the destructor run on the window's thread (Context's). Work runs on
// the worker; Progress and the closure Work returns run on Context's thread, never after the job
// is destroyed. The worker hands them over through a mailbox under a mutex of its own, so that
// what crosses is ordered by our lock, not only by Qt's event queue. The destructor cancels and
// waits for the worker. The finish is the last call a job makes: it may free the job.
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
  class TMailbox;

  std::function<void(double)> FProgress;
  // Lives on Context's thread; going, it drops what was posted and not yet run.
  std::unique_ptr<TMailbox> FMailbox;
  std::thread FWorker;
  std::atomic<bool> FCancel{false};
  bool FRunning = false;
  std::shared_ptr<std::atomic<int>> FShownPercent = std::make_shared<std::atomic<int>>(-1);
};
