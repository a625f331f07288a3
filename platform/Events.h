// Auto-reset events and a wait for any of several, for the sound service and its listeners.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// An event that stays set until one waiter takes it, which clears it again (auto-reset).
// Set may be called from any thread, including the audio callback: it only takes the event's
// own lock and wakes the waiters, it never allocates.
// An event must outlive every wait on it and every buffer notification that names it.
class TEvent {
public:
  TEvent() = default;
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;
  void Set();
  void Reset();
  // Takes the event if it is set (clearing it); true when it was.
  bool TryTake();

private:
  friend int WaitForAny(TEvent* const* Events, int Count, int TimeoutMs);
  std::mutex FLock;
  bool FSet = false;
  // Waiters currently blocked on this event, one node per waiting call (a doubly-linked list of
  // nodes that live on the waiters' stacks); Set wakes them through their own condition.
  struct TWaiter* FWaiters = nullptr;
};

inline constexpr int kWaitTimeout = -1;
// A TimeoutMs that never runs out.
inline constexpr int kWaitInfinite = -1;

// Waits until one of the events is set, takes it and returns its index (the lowest index when
// several are set), or kWaitTimeout after TimeoutMs milliseconds (0: only looks; negative: waits
// without limit). Count may be 1 to 64; a null entry never becomes set.
int WaitForAny(TEvent* const* Events, int Count, int TimeoutMs);
