// The buffer notification thread and the wave's DoBufferUpdate it calls.
#include "sound/vexa.h"

TVexaNotifyThread::TVexaNotifyThread(TVexaGenWave* Wave) : FWave(Wave) {
  // Runs as soon as it is fully built; the wave's buffer, sizes and events are set by then.
  Start();
}

TVexaNotifyThread::~TVexaNotifyThread() {
  Terminate();
  WaitFor();
}

// Runs on the notification thread only. An exception from DebugLog or the callback ends it; the
// TThread keeps it as FatalException.
void TVexaNotifyThread::Execute() {
  bool Ready = true;  // the next half to hand out is the second one
  TEvent* const Events[3] = {FWave->FStartEvent.get(), FWave->FHalfEvent.get(), FWave->FStopEvent.get()};
  const uint32_t Half = FWave->FHalfBytes;
  while (!Terminated()) {
    const int Signalled = WaitForAny(Events, 3, 100);
    if (Signalled < 0 || Signalled > 2) continue;  // time-out or anything else: nothing
    if (Signalled == 2) {
      Ready = true;
    } else {
      uint32_t PlayCursor = 0;
      uint32_t WriteCursor = 0;
      // A failed position read: that event is ignored.
      if (FWave->FBuffer->GetCurrentPosition(&PlayCursor, &WriteCursor) == 0) {
        if (Signalled == 0 && WriteCursor <= Half && Ready) {
          FSecondHalf = true;
          FWave->DoBufferUpdate(*this);
          Ready = false;
          DebugLog("バッファ更新イベント送信");
        } else if (Signalled == 1 && WriteCursor >= Half && !Ready) {
          FSecondHalf = false;
          FWave->DoBufferUpdate(*this);
          Ready = true;
          DebugLog("バッファ更新イベント送信");
        }
      }
    }
    FHandledEvents.fetch_add(1);
  }
}

void TVexaGenWave::DoBufferUpdate(const TVexaNotifyThread& Thread) {
  // Copied out as one unit: the main thread may clear it meanwhile.
  const TVexaBufferUpdateEvent Event = GetOnBufferUpdate();
  if (!Event) return;
  if (Thread.SecondHalf())
    Event.Method(Event.Target, this, FChannel.load(), FHalfBytes, FBufferBytes - FHalfBytes);
  else
    Event.Method(Event.Target, this, FChannel.load(), 0, FHalfBytes);
}
