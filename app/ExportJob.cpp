// The window's exports on a worker thread.
#include "app/ExportJob.h"

#include "interop/LoopedWav.h"
#include "interop/SplitLoop.h"
#include "interop/TagExport.h"
#include "platform/ReplaceFile.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cmath>
#include <exception>

std::vector<std::pair<TTagTarget, QString>> TagTargetChoices() {
  return {
      {TTagTarget::Generic, QCoreApplication::translate("TExportDialog", "generic：LOOPSTART, LOOPLENGTH, LOOPEND")},
      {TTagTarget::RpgMaker, QCoreApplication::translate("TExportDialog", "rpgmaker：LOOPSTART, LOOPLENGTH（RPGツクール MV/MZ）")},
      {TTagTarget::Vgmstream, QCoreApplication::translate("TExportDialog", "vgmstream：LOOPSTART, LOOPLENGTH")},
      {TTagTarget::ZMusic, QCoreApplication::translate("TExportDialog", "zmusic：LOOP_START, LOOP_END（GZDoom）")},
      {TTagTarget::All, QCoreApplication::translate("TExportDialog", "all：すべての形式")},
  };
}

TExportJob::TExportJob(QObject* Context, std::function<void(double)> Progress,
                       std::function<void(const TResult&)> Done)
    : FContext(Context), FProgress(std::move(Progress)), FDone(std::move(Done)) {}

TExportJob::~TExportJob() {
  *FAlive = false;
  FCancel = true;
  if (FWorker.joinable()) FWorker.join();
}

bool TExportJob::Start(TExportRequest Request) {
  if (FRunning) return false;
  if (FWorker.joinable()) FWorker.join();  // the last one has posted its result already
  FCancel = false;
  FRunning = true;
  *FShownPercent = -1;
  FWorker = std::thread([this, request = std::move(Request)] {
    const std::shared_ptr<std::atomic<bool>> alive = FAlive;
    const std::shared_ptr<std::atomic<int>> shown = FShownPercent;
    QObject* context = FContext;
    TJobControl control;
    control.Cancel = &FCancel;
    // Only whole percents cross to the window's thread.
    control.Progress = [this, alive, shown, context](double Fraction) {
      const int percent = static_cast<int>(std::floor(Fraction * 100));
      if (shown->exchange(percent) == percent) return;
      QMetaObject::invokeMethod(context, [this, alive, Fraction] {
        if (*alive && FProgress) FProgress(Fraction);
      }, Qt::QueuedConnection);
    };
    TResult result;
    try {
      result = Run(request, control);
    } catch (const std::exception& e) {
      result = {false, QString::fromStdString(e.what()), {}};
    }
    QMetaObject::invokeMethod(context, [this, alive, result] {
      if (!*alive) return;
      FRunning = false;
      if (FDone) FDone(result);
    }, Qt::QueuedConnection);
  });
  return true;
}

TExportJob::TResult TExportJob::Run(const TExportRequest& R, const TJobControl& Control) {
  TResult result;
  switch (R.Kind) {
    case TExportKind::Render: {
      TRenderOptions options = R.Render;
      options.Entry = R.Entry;
      std::string note;
      result.Written = RenderToFile(R.Ogg, R.Table, options, R.Output, Control, &note);
      result.Note = QString::fromStdString(note);
      break;
    }
    case TExportKind::Split:
      result.Written = SplitLoop(R.Ogg, R.Table, R.Entry, R.Output, Control).has_value();
      break;
    case TExportKind::LoopedWav:
      result.Written = ExportLoopedWav(R.Ogg, R.Table, R.Entry, R.Output, Control);
      break;
    case TExportKind::LoopTags: {
      const TTaggedStream tagged = TagStream(Bytes(R.Ogg.begin(), R.Ogg.end()), R.Table, R.Rate, R.Frames, R.Entry, R.Target);
      if (Control.Cancelled()) break;
      ReplaceFile(R.Output, {{tagged.Ogg.data(), tagged.Ogg.size()}});
      result.Written = true;
      Control.Report(1);
      break;
    }
  }
  return result;
}
