// What every long job (an export, a render, a search, an overview) reports and listens to while
// it runs: progress and cancel, the one contract for the window, the command line and the tests.
//
// How a job ends, the same for all of them: a job that takes a TJobControl returns
// std::optional of its result. std::nullopt means cancelled, and a cancelled job leaves nothing
// behind (no file, no partial result). A failure is thrown, never returned as "nothing". A job
// whose only result is having finished returns std::optional<TJobDone>.
#pragma once

#include <atomic>
#include <functional>
#include <optional>

// Both members are optional. Progress is called on the working thread with the fraction done
// (0 … 1, never falling); Cancel may be set from any thread and is checked between blocks.
struct TJobControl {
  std::function<void(double)> Progress;
  const std::atomic<bool>* Cancel = nullptr;

  bool Cancelled() const { return Cancel && Cancel->load(std::memory_order_relaxed); }
  void Report(double Fraction) const {
    if (Progress) Progress(Fraction < 0 ? 0 : Fraction > 1 ? 1 : Fraction);
  }
};

// The result of a job that gives back nothing but having finished.
struct TJobDone {};
using TJobFinished = std::optional<TJobDone>;
