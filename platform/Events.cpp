// Auto-reset events and the wait for any of them.
#include "platform/Events.h"

#include <chrono>

namespace {

// What one WaitForAny call blocks on: its own lock and condition, shared by its nodes.
struct TWaitState {
  std::mutex Lock;
  std::condition_variable Wake;
  bool Woken = false;
};

constexpr int kMaxWaitEvents = 64;

}  // namespace

// One node per (waiting call, event): linked into the event's list while the call waits.
struct TWaiter {
  TWaitState* State = nullptr;
  TWaiter* Prev = nullptr;
  TWaiter* Next = nullptr;
};

void TEvent::Set() {
  std::lock_guard<std::mutex> Guard(FLock);
  FSet = true;
  // A waiter unlinks its node under FLock before it returns, so its state is alive here.
  for (TWaiter* W = FWaiters; W; W = W->Next) {
    std::lock_guard<std::mutex> WaitGuard(W->State->Lock);
    W->State->Woken = true;
    W->State->Wake.notify_one();
  }
}

void TEvent::Reset() {
  std::lock_guard<std::mutex> Guard(FLock);
  FSet = false;
}

bool TEvent::TryTake() {
  std::lock_guard<std::mutex> Guard(FLock);
  const bool Was = FSet;
  FSet = false;
  return Was;
}

int WaitForAny(TEvent* const* Events, int Count, int TimeoutMs) {
  if (!Events || Count <= 0 || Count > kMaxWaitEvents) {
    return kWaitTimeout;
  }
  auto TakeLowest = [&]() -> int {
    for (int I = 0; I < Count; ++I) {
      if (Events[I] && Events[I]->TryTake()) {
        return I;
      }
    }
    return kWaitTimeout;
  };

  int Taken = TakeLowest();
  if (Taken != kWaitTimeout || TimeoutMs == 0) {
    return Taken;
  }

  const bool Forever = TimeoutMs < 0;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Forever ? 0 : TimeoutMs);

  TWaitState State;
  TWaiter Nodes[kMaxWaitEvents];
  for (int I = 0; I < Count; ++I) {
    if (!Events[I]) {
      continue;
    }
    Nodes[I].State = &State;
    std::lock_guard<std::mutex> Guard(Events[I]->FLock);
    Nodes[I].Next = Events[I]->FWaiters;
    if (Nodes[I].Next) {
      Nodes[I].Next->Prev = &Nodes[I];
    }
    Events[I]->FWaiters = &Nodes[I];
  }

  for (;;) {
    {
      std::lock_guard<std::mutex> Guard(State.Lock);
      State.Woken = false;
    }
    // A Set between this scan and the wait below leaves Woken true, so it is not missed.
    Taken = TakeLowest();
    if (Taken != kWaitTimeout) {
      break;
    }
    std::unique_lock<std::mutex> Guard(State.Lock);
    if (Forever) {
      State.Wake.wait(Guard, [&] { return State.Woken; });
    } else if (!State.Wake.wait_until(Guard, Deadline, [&] { return State.Woken; })) {
      Guard.unlock();
      Taken = TakeLowest();  // one last look, so a Set right at the deadline is not lost
      break;
    }
  }

  for (int I = 0; I < Count; ++I) {
    if (!Events[I]) {
      continue;
    }
    std::lock_guard<std::mutex> Guard(Events[I]->FLock);
    TWaiter& N = Nodes[I];
    if (N.Prev) {
      N.Prev->Next = N.Next;
    } else {
      Events[I]->FWaiters = N.Next;
    }
    if (N.Next) {
      N.Next->Prev = N.Prev;
    }
  }
  return Taken;
}
