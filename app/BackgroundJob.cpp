// Work on a worker thread, reported back to the window's thread.
#include "app/BackgroundJob.h"

#include <QMetaObject>

#include <cmath>
#include <utility>

// Runs one closure at a time on a worker thread and brings its progress, then the finish it
// returns, to FContext's thread as queued calls. FRunning is a plain bool, so Start, Running and
// the queued finish must share that thread. Queued calls test FAlive before touching any member.
TBackgroundJob::TBackgroundJob(QObject* Context, std::function<void(double)> Progress)
    : FContext(Context), FProgress(std::move(Progress)) {}

TBackgroundJob::~TBackgroundJob() {
  *FAlive = false;
  FCancel = true;
  // The worker reads FContext and FCancel through this, so no member may die before it ends.
  if (FWorker.joinable()) FWorker.join();
}

bool TBackgroundJob::Start(TWork Work) {
  if (FRunning) return false;
  if (FWorker.joinable()) FWorker.join();  // the last one has posted its finish already
  FCancel = false;
  FRunning = true;
  *FShownPercent = -1;
  FWorker = std::thread([this, work = std::move(Work)] {
    const std::shared_ptr<std::atomic<bool>> alive = FAlive;
    const std::shared_ptr<std::atomic<int>> shown = FShownPercent;
    TJobControl control;
    control.Cancel = &FCancel;
    // Only whole percents cross to the window's thread.
    control.Progress = [this, alive, shown](double Fraction) {
      const int percent = static_cast<int>(std::floor(Fraction * 100));
      // Fractions 0.421 and 0.428 both floor to 42, so the second posts nothing.
      if (shown->exchange(percent) == percent) return;
      QMetaObject::invokeMethod(FContext, [this, alive, Fraction] {
        if (*alive && FProgress) FProgress(Fraction);
      }, Qt::QueuedConnection);
    };
    TFinish finish = work(control);
    QMetaObject::invokeMethod(FContext, [this, alive, finish = std::move(finish)] {
      if (!*alive) return;
      FRunning = false;
      if (finish) finish();
    }, Qt::QueuedConnection);
  });
  return true;
}
