// Work on a worker thread, reported back to the window's thread.
#include "app/BackgroundJob.h"

#include <QMetaObject>
#include <QThread>

#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

// Calls posted from any thread, run in order on the thread this object lives on. Only the calls
// cross under our lock; the wake-up is Qt's queued call, made by name, so that no object of ours
// is built on one thread and read on the other.
class TBackgroundJob::TMailbox : public QObject {
  Q_OBJECT

public:
  void Post(std::function<void()> Call) {
    {
      const std::lock_guard<std::mutex> guard(FLock);
      FCalls.push_back(std::move(Call));
    }
    QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
  }

  Q_INVOKABLE void Deliver() {
    std::vector<std::function<void()>> calls;
    {
      const std::lock_guard<std::mutex> guard(FLock);
      calls.swap(FCalls);
    }
    for (const auto& call : calls) call();
  }

private:
  std::mutex FLock;
  std::vector<std::function<void()>> FCalls;
};

TBackgroundJob::TBackgroundJob(QObject* Context, std::function<void(double)> Progress)
    : FProgress(std::move(Progress)), FMailbox(std::make_unique<TMailbox>()) {
  FMailbox->moveToThread(Context->thread());
}

TBackgroundJob::~TBackgroundJob() {
  FCancel = true;
  if (FWorker.joinable()) FWorker.join();
  // The mailbox goes after the worker: nothing is posted to it any more, and what waits is dropped.
}

bool TBackgroundJob::Start(TWork Work) {
  if (FRunning) return false;
  if (FWorker.joinable()) FWorker.join();  // the last one has posted its finish already
  FCancel = false;
  FRunning = true;
  *FShownPercent = -1;
  FWorker = std::thread([this, work = std::move(Work)] {
    const std::shared_ptr<std::atomic<int>> shown = FShownPercent;
    TJobControl control;
    control.Cancel = &FCancel;
    // Only whole percents cross to the window's thread.
    control.Progress = [this, shown](double Fraction) {
      const int percent = static_cast<int>(std::floor(Fraction * 100));
      if (shown->exchange(percent) == percent) return;
      FMailbox->Post([this, Fraction] {
        if (FProgress) FProgress(Fraction);
      });
    };
    TFinish finish = work(control);
    FMailbox->Post([this, finish = std::move(finish)] {
      FRunning = false;
      if (finish) finish();
    });
  });
  return true;
}

#include "BackgroundJob.moc"
