// Auto-reset events and a wait for any of several, for the sound service and its listeners.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// An event that stays set until one waiter takes it, which clears it again (auto-reset).
// Set may be called from any thread, including the audio callback.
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
  // Waiters currently blocked on this event; Set wakes them through their own condition.
  struct TWaiter* FWaiters = nullptr;
};

inline constexpr int kWaitTimeout = -1;

// Waits until one of the events is set, takes it and returns its index (the lowest index when
// several are set), or kWaitTimeout after TimeoutMs milliseconds.
int WaitForAny(TEvent* const* Events, int Count, int TimeoutMs);
