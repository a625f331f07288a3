// One export from the window (render in loops, intro/loop/outro, WAV with loop points, Ogg with
// loop tags), run on a worker thread of its own with progress and cancel.
#pragma once

#include "app/BackgroundJob.h"
#include "engine/Song.h"
#include "interop/EngineTargets.h"
#include "interop/LoopRender.h"
#include "interop/LoopTags.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class TExportKind { Render, Split, LoopedWav, LoopTags, Encode, Engine };

// The loop-tag targets as the window names them, the first preselected.
std::vector<std::pair<TTagTarget, QString>> TagTargetChoices();
// The engines as the window names them, in the order of their table.
std::vector<std::pair<TEngine, QString>> EngineChoices();

struct TExportRequest {
  TExportKind Kind = TExportKind::Render;
  std::optional<int> Entry;     // nothing: the main entry as export chooses it
  TRenderOptions Render;        // Kind Render: Loops, Fade, FadeDelay, Outro, Quality; Encode: Quality
  TTagTarget Target = TTagTarget::Generic;
  TEngine Engine = TEngine::Godot;  // Kind Engine, and Encode with ForEngine
  bool ForEngine = false;           // Kind Encode: Engine's files from the encoded audio instead
  std::string Output;           // the file; for Split (and a split engine) the prefix of the files
  // What is exported: the song is shared and immutable, the table a copy, so that the window may
  // load another file or edit meanwhile.
  std::shared_ptr<const TSong> Song;
  TLoopTable Table{};
};

// Threads: as TBackgroundJob's. Progress and Done are called on the window's thread.
class TExportJob {
public:
  struct TResult {
    bool Written = false;  // false: cancelled or failed; nothing was left behind
    QString Error;         // why it failed; empty when cancelled or written
    QString Note;          // a remark worth showing beside success
  };
  TExportJob(QObject* Context, std::function<void(double)> Progress, std::function<void(const TResult&)> Done);

  // Why Request cannot be exported, in the window's words (a loop entry that cannot jump, an
  // ending after a part of a loop); empty when it can. Checked before the work starts.
  static QString Refusal(const TExportRequest& Request);
  // Starts Request unless a job runs; false then.
  bool Start(TExportRequest Request);
  bool Running() const { return FJob.Running(); }
  void Cancel() { FJob.Cancel(); }

private:
  // Runs on the worker thread; throws std::runtime_error with the reason.
  static TResult Run(const TExportRequest& Request, const TJobControl& Control);

  std::function<void(const TResult&)> FDone;
  TBackgroundJob FJob;  // last: destroyed (and waited for) first
};
