// The buffer notification thread: which half each event hands out, and when not.
// The wave's events are set directly, with the cursor placed on the stopped buffer.
#include "VexaTestSupport.h"

namespace {

class VexaNotify : public VexaTest {
protected:
  void SetUp() override {
    VexaTest::SetUp();
    // Not dsoExceptOnError: its exception after each log line would end the thread.
    Vexa = MakeVexa({});
    Wave = std::make_unique<TVexaWaveData>(Vexa.get(), 44100, 16, true, 176400, false);
    Wave->SetOnBufferUpdate(Rec.Event());
  }
  void TearDown() override {
    if (Wave) Wave->SetOnBufferUpdate({});
    Wave.reset();
    Vexa.reset();
    VexaTest::TearDown();
  }

  TVexaNotifyThread& Thread() { return *Access::Thread(*Wave); }

  // Places the cursor, sets the event and waits until the thread has dealt with it (callback
  // and log line included).
  void Signal(TEvent* Event, uint32_t Cursor) {
    ASSERT_EQ(Access::Buffer(*Wave)->SetCurrentPosition(Cursor), 0);
    ASSERT_EQ(WriteCursor(Access::Buffer(*Wave)), Cursor);
    const uint32_t Before = Thread().HandledEvents();
    Event->Set();
    ASSERT_TRUE(WaitUntil([&] { return Thread().HandledEvents() > Before; }));
  }
  void Start(uint32_t Cursor) { Signal(Access::StartEvent(*Wave), Cursor); }
  void Half(uint32_t Cursor) { Signal(Access::HalfEvent(*Wave), Cursor); }
  void Stop() { Signal(Access::StopEvent(*Wave), 0); }

  TUpdateCall Second() { return {Wave.get(), nullptr, 88200, 88200}; }
  TUpdateCall First() { return {Wave.get(), nullptr, 0, 88200}; }

  std::unique_ptr<TVexa, void (*)(TVexa*)> Vexa{nullptr, &FreeVexa};
  TUpdateRecorder Rec;
  std::unique_ptr<TVexaWaveData> Wave;
};

TEST_F(VexaNotify, StartHandsOutTheSecondHalfAndTheMiddleTheFirst) {
  Start(4000);
  ASSERT_EQ(Rec.Calls(), (std::vector<TUpdateCall>{Second()}));
  Half(92000);
  EXPECT_EQ(Rec.Calls(), (std::vector<TUpdateCall>{Second(), First()}));
  Start(100);
  Half(88300);
  EXPECT_EQ(Rec.Calls(), (std::vector<TUpdateCall>{Second(), First(), Second(), First()}));
}

TEST_F(VexaNotify, ASecondStartEventBeforeAHalfEventIsIgnored) {
  Start(4000);
  Start(4000);
  EXPECT_EQ(Rec.Count(), 1u);
  Half(92000);
  EXPECT_EQ(Rec.Calls(), (std::vector<TUpdateCall>{Second(), First()}));
}

TEST_F(VexaNotify, AHalfEventBeforeAnyStartEventIsIgnored) {
  Half(92000);
  EXPECT_EQ(Rec.Count(), 0u);
  Start(4000);
  EXPECT_EQ(Rec.Calls(), (std::vector<TUpdateCall>{Second()}));
}

TEST_F(VexaNotify, AStartEventWithTheCursorInTheSecondHalfIsIgnoredAndReadyStays) {
  Start(100000);
  EXPECT_EQ(Rec.Count(), 0u);
  // Ready is still set: the next start event hands out the second half.
  Start(4000);
  EXPECT_EQ(Rec.Calls(), (std::vector<TUpdateCall>{Second()}));
}

TEST_F(VexaNotify, AHalfEventWithTheCursorInTheFirstHalfIsIgnored) {
  Start(4000);
  Half(1000);
  EXPECT_EQ(Rec.Count(), 1u);
  Half(92000);
  EXPECT_EQ(Rec.Calls(), (std::vector<TUpdateCall>{Second(), First()}));
}

TEST_F(VexaNotify, TheCursorTestsIncludeTheMiddle) {
  Start(88200);
  Half(88200);
  EXPECT_EQ(Rec.Calls(), (std::vector<TUpdateCall>{Second(), First()}));
  // The service keeps cursors on whole frames (4 bytes here).
  Start(88204);
  EXPECT_EQ(Rec.Count(), 2u);
  Start(0);
  Half(88196);
  EXPECT_EQ(Rec.Count(), 3u);
}

TEST_F(VexaNotify, StopThenStartHandsOutTheSecondHalf) {
  Start(4000);
  Stop();
  Start(0);
  EXPECT_EQ(Rec.Calls(), (std::vector<TUpdateCall>{Second(), Second()}));
  // And a stop after the first half was handed out changes nothing.
  Half(92000);
  Stop();
  Start(0);
  EXPECT_EQ(Rec.Calls(), (std::vector<TUpdateCall>{Second(), Second(), First(), Second()}));
}

TEST_F(VexaNotify, TheLogLineFollowsTheCallback) {
  VexaDebugMessage = true;
  std::vector<std::string> SeenInCallback;
  std::mutex SeenLock;
  TUpdateRecorder Watching;
  Watching.Action = [&](TVexaGenWave*, TVexaChannel*, uint32_t, uint32_t) {
    std::lock_guard<std::mutex> Guard(SeenLock);
    SeenInCallback.push_back(FileExists(LogPath) ? ReadFile(LogPath) : "");
  };
  Wave->SetOnBufferUpdate(Watching.Event());
  Start(4000);
  Half(92000);
  std::lock_guard<std::mutex> Guard(SeenLock);
  ASSERT_EQ(SeenInCallback.size(), 2u);
  EXPECT_EQ(SeenInCallback[0], "");
  EXPECT_EQ(SeenInCallback[1], "debug#00001 ... バッファ更新イベント送信\r\n");
  EXPECT_EQ(ReadFile(LogPath), "debug#00001 ... バッファ更新イベント送信\r\ndebug#00002 ... バッファ更新イベント送信\r\n");
}

TEST_F(VexaNotify, WithoutACallbackTheAlternationAndTheLogLinesGoOn) {
  VexaDebugMessage = true;
  Wave->SetOnBufferUpdate({});
  Start(4000);
  Half(92000);
  Start(4000);
  Half(4000);  // ignored: no line
  EXPECT_EQ(DebugLogCount, 3);
  Wave->SetOnBufferUpdate(Rec.Event());
  Half(92000);
  EXPECT_EQ(Rec.Calls(), (std::vector<TUpdateCall>{First()}));
  EXPECT_EQ(ReadFile(LogPath), "debug#00001 ... バッファ更新イベント送信\r\n"
                               "debug#00002 ... バッファ更新イベント送信\r\n"
                               "debug#00003 ... バッファ更新イベント送信\r\n"
                               "debug#00004 ... バッファ更新イベント送信\r\n");
}

TEST_F(VexaNotify, WhileStoppedTheThreadWakesAndDoesNothing) {
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  EXPECT_EQ(Thread().HandledEvents(), 0u);
  EXPECT_EQ(Rec.Count(), 0u);
}

TEST_F(VexaNotify, TheThreadEndsWithinAboutOneHundredMillisecondsOfTheWavesDestruction) {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const auto Begin = std::chrono::steady_clock::now();
  Wave.reset();
  const auto Took = std::chrono::steady_clock::now() - Begin;
  EXPECT_LT(Took, std::chrono::milliseconds(500));
}

TEST_F(VexaNotify, AnExceptionFromTheLogEndsTheThread) {
  VexaExceptOnError = true;
  ASSERT_EQ(Access::Buffer(*Wave)->SetCurrentPosition(4000), 0);
  Access::StartEvent(*Wave)->Set();
  Thread().WaitFor();
  EXPECT_EQ(Rec.Count(), 1u);  // the callback ran; the log line raised after it
  const std::exception_ptr E = Thread().FatalException();
  ASSERT_TRUE(E);
  try {
    std::rethrow_exception(E);
  } catch (const EVexa& X) {
    EXPECT_STREQ(X.what(), "バッファ更新イベント送信");
  }
  // No more callbacks for this buffer.
  Access::Buffer(*Wave)->SetCurrentPosition(92000);
  Access::HalfEvent(*Wave)->Set();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(Rec.Count(), 1u);
  VexaExceptOnError = false;
}

TEST_F(VexaNotify, AnExceptionFromTheCallbackEndsTheThread) {
  TUpdateRecorder Throwing;
  Throwing.Action = [](TVexaGenWave*, TVexaChannel*, uint32_t, uint32_t) { throw std::runtime_error("refill"); };
  Wave->SetOnBufferUpdate(Throwing.Event());
  Access::StartEvent(*Wave)->Set();
  Thread().WaitFor();
  ASSERT_TRUE(Thread().FatalException());
  try {
    std::rethrow_exception(Thread().FatalException());
  } catch (const std::runtime_error& X) {
    EXPECT_STREQ(X.what(), "refill");
  }
  EXPECT_EQ(Thread().HandledEvents(), 0u);
}

TEST_F(VexaNotify, AFailedPositionReadIgnoresTheEvent) {
  // The thread reads FBuffer only when an event wakes it; the event orders the swap before it.
  IDirectSoundBuffer8* Real = Access::Buffer(*Wave);
  TBufferSpy Spy(Real);
  Spy.FailPosition = DSERR_GENERIC;
  Access::Buffer(*Wave) = &Spy;
  ASSERT_EQ(Real->SetCurrentPosition(4000), 0);
  Access::StartEvent(*Wave)->Set();
  ASSERT_TRUE(WaitUntil([&] { return Thread().HandledEvents() == 1; }));
  EXPECT_EQ(Rec.Count(), 0u);
  Access::Buffer(*Wave) = Real;
  // Ready was not touched: the next start event hands out the second half.
  Start(4000);
  EXPECT_EQ(Rec.Calls(), (std::vector<TUpdateCall>{Second()}));
}

TEST_F(VexaNotify, TheCallbackMayBeClearedAndSetWhileTheThreadRuns) {
  std::atomic<bool> Done{false};
  std::thread Toggler([&] {
    while (!Done) {
      Wave->SetOnBufferUpdate({});
      Wave->SetOnBufferUpdate(Rec.Event());
    }
  });
  for (int I = 0; I < 100; ++I) {
    Start(4000);
    Half(92000);
  }
  Done = true;
  Toggler.join();
  EXPECT_EQ(Thread().HandledEvents(), 200u);
  EXPECT_LE(Rec.Count(), 200u);
  for (const TUpdateCall& C : Rec.Calls()) EXPECT_TRUE(C == Second() || C == First());
}

}  // namespace
