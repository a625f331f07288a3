// Position notification: events at play start, at offsets passed, on the wrap and at stop,
// with cursors that agree; duplicates with their own cursors and notifications.
#include <random>

#include "tests/dsound/DsoundTestSupport.h"

namespace {

// A streaming buffer as the family makes it: events at 0, at the half and at stop.
class Streaming : public OfflineDevice {
protected:
  static constexpr uint32_t kBytes = 16000;  // 4000 frames
  // Byte 8000 is frame 2000, the unit in which the Render calls below count.
  static constexpr uint32_t kHalf = kBytes / 2;

  void SetUp() override {
    OfflineDevice::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so without this check the code
    // below would go on with a device that was not set up.
    if (HasFatalFailure()) {
      return;
    }
    Buffer = Make(44100, 16, 2, kBytes, 0x141E0);
    ASSERT_NE(Buffer, nullptr);
    Notify = Query<IDirectSoundNotify>(Buffer, TIID::DirectSoundNotify);
    const DSBPOSITIONNOTIFY P[3] = {{0, &Start}, {kHalf, &Half}, {DSBPN_OFFSETSTOP, &Stop}};
    ASSERT_EQ(Notify->SetNotificationPositions(3, P), DS_OK);
  }
  // Runs after a failed SetUp too, hence the null checks. Both Release calls must return 0, as
  // each interface counts its own references. The base part comes last, the reverse of SetUp.
  void TearDown() override {
    if (Notify) {
      EXPECT_EQ(Notify->Release(), 0u);
    }
    if (Buffer) {
      EXPECT_EQ(Buffer->Release(), 0u);
    }
    OfflineDevice::TearDown();
  }
  // Which events are set now (taking them): bit 0 start, 1 half, 2 stop.
  int Taken() { return (Start.TryTake() ? 1 : 0) | (Half.TryTake() ? 2 : 0) | (Stop.TryTake() ? 4 : 0); }

  IDirectSoundBuffer* Buffer = nullptr;
  IDirectSoundNotify* Notify = nullptr;
  // The events are members because the buffer keeps pointers to them: they are destroyed only
  // after TearDown has released it.
  TEvent Start, Half, Stop;
};

TEST_F(Streaming, EventsAtStartHalfWrapAndStop) {
  EXPECT_EQ(Taken(), 0);
  ASSERT_EQ(Buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Taken(), 1) << "playing from 0 reaches offset 0 at once";
  // This stops at byte 7996, one frame before the half; the single frame after it reaches 8000
  // exactly, and landing on an offset counts as reaching it.
  Render(1999);
  EXPECT_EQ(Taken(), 0);
  Render(1);
  EXPECT_EQ(Taken(), 2);
  EXPECT_GE(PlayCursor(Buffer), kHalf) << "after the half event the write cursor is at or past the half";
  Render(1999);
  EXPECT_EQ(Taken(), 0);
  Render(1);
  EXPECT_EQ(Taken(), 1) << "the wrap reaches offset 0";
  EXPECT_EQ(PlayCursor(Buffer), 0u);
  // 2500 frames pass the half at 2000 but do not wrap, so only the half event is set.
  Render(2500);
  EXPECT_EQ(Taken(), 2);
  ASSERT_EQ(Buffer->Stop(), DS_OK);
  EXPECT_EQ(Taken(), 4);
  EXPECT_EQ(Buffer->Stop(), DS_OK);
  EXPECT_EQ(Taken(), 0) << "stopping a stopped buffer sets nothing";
  EXPECT_EQ(PlayCursor(Buffer), 2500u * 4);
  // The family restarts a channel with SetCurrentPosition(0) then Play.
  ASSERT_EQ(Buffer->SetCurrentPosition(0), DS_OK);
  // Moving the cursor onto offset 0 sets nothing while the buffer is stopped; the Play that
  // follows does.
  EXPECT_EQ(Taken(), 0);
  ASSERT_EQ(Buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Taken(), 1);
  ASSERT_EQ(Buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Taken(), 0) << "Play while playing does not restart";
}

TEST_F(Streaming, CursorsAgreeWithEveryEventOverManyLaps) {
  ASSERT_EQ(Buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(Taken(), 1);
  std::mt19937 Gen(5);
  // A chunk is far shorter than a lap, so each event can be reached at most once between two
  // checks and no two Sets merge.
  std::uniform_int_distribution<int> Chunk(1, 700);
  uint64_t Done = 0;
  // Starts begins at 1 for the event that Play itself set.
  int Starts = 1, Halves = 0;
  while (Done < 4000 * 50) {
    const int N = Chunk(Gen);
    const uint64_t Before = Done % 4000;
    Render(N);
    Done += N;
    const uint64_t After = Done % 4000;
    const uint32_t Cursor = PlayCursor(Buffer);
    ASSERT_EQ(Cursor, After * 4);
    const int T = Taken();
    // From frame 3900, a chunk of 300 ends at frame 200: After is below Before, so offset 0 was
    // reached.
    const bool Wrapped = After < Before || N >= 4000;
    // From 1900 to 2200 passes the half, and so does landing on 2000. A chunk that starts at
    // exactly 2000 does not count, because the one before already reported it.
    const bool PassedHalf = (Before < 2000 && (After >= 2000 || Wrapped)) || (Before >= 2000 && Wrapped && After >= 2000);
    ASSERT_EQ((T & 1) != 0, Wrapped) << Before << " -> " << After;
    ASSERT_EQ((T & 2) != 0, PassedHalf) << Before << " -> " << After;
    if (T & 2) {
      ++Halves;
    }
    if (T & 1) {
      ++Starts;
    }
  }
  // The loop covers at least 200000 frames, or 50 laps, so these lower bounds show that the events
  // really occurred and the comparisons above were not all false.
  EXPECT_GE(Halves, 49);
  EXPECT_GE(Starts, 50);
}

TEST_F(Streaming, PlayFromAnOffsetReachesOnlyThatOffset) {
  // The cursor is exactly on the half, so Play sets that event. Offset 0 lies behind it and is
  // left alone.
  ASSERT_EQ(Buffer->SetCurrentPosition(kHalf), DS_OK);
  ASSERT_EQ(Buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Taken(), 2);
  ASSERT_EQ(Buffer->Stop(), DS_OK);
  EXPECT_EQ(Taken(), 4);
  // Byte 100 is frame 25, where no position is set.
  ASSERT_EQ(Buffer->SetCurrentPosition(100), DS_OK);
  ASSERT_EQ(Buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Taken(), 0);
}

TEST_F(Streaming, OneShotReachesItsEndThenStops) {
  // Byte 8400 is frame 2100, which leaves 1900 frames to the end.
  ASSERT_EQ(Buffer->SetCurrentPosition(kHalf + 400), DS_OK);
  ASSERT_EQ(Buffer->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Taken(), 0);
  Render(1899);
  EXPECT_EQ(Taken(), 0);
  Render(1);
  EXPECT_EQ(Taken(), 4) << "the end stops the buffer; offset 0 is not reached without a wrap";
  EXPECT_EQ(PlayCursor(Buffer), 0u);
  Render(5000);
  EXPECT_EQ(Taken(), 0);
}

TEST_F(Streaming, NotificationPositionsOnlyWhileStopped) {
  const DSBPOSITIONNOTIFY P[1] = {{100, &Start}};
  ASSERT_EQ(Buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Notify->SetNotificationPositions(1, P), DSERR_INVALIDCALL);
  ASSERT_EQ(Buffer->Stop(), DS_OK);
  // Empties the events that Play and Stop have just set, so the later checks see only new ones.
  Taken();
  // kBytes is one past the last valid offset, 15999.
  const DSBPOSITIONNOTIFY Beyond[1] = {{kBytes, &Start}};
  EXPECT_EQ(Notify->SetNotificationPositions(1, Beyond), DSERR_INVALIDPARAM);
  const DSBPOSITIONNOTIFY NoEvent[1] = {{0, nullptr}};
  EXPECT_EQ(Notify->SetNotificationPositions(1, NoEvent), DSERR_INVALIDPARAM);
  // A null array is accepted only with a count of 0, as used further down.
  EXPECT_EQ(Notify->SetNotificationPositions(1, nullptr), DSERR_INVALIDPARAM);
  // A refused call leaves the old positions.
  ASSERT_EQ(Buffer->SetCurrentPosition(0), DS_OK);
  // Had the refused call taken effect, Start would sit at byte 100 and playing from 0 would not
  // set it.
  ASSERT_EQ(Buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Taken(), 1);
  ASSERT_EQ(Buffer->Stop(), DS_OK);
  EXPECT_EQ(Taken(), 4);
  // Count 0 removes them all.
  ASSERT_EQ(Notify->SetNotificationPositions(0, nullptr), DS_OK);
  ASSERT_EQ(Buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Two full laps and a Stop pass every earlier position, so a position left behind would show.
  Render(8000);
  ASSERT_EQ(Buffer->Stop(), DS_OK);
  EXPECT_EQ(Taken(), 0);
}

TEST_F(Streaming, OffsetsInsideAFrameAndInATrailingPartialFrame) {
  IDirectSoundBuffer* Odd = Make(44100, 16, 2, 4002, 0x101E0);  // 1000 frames + 2 bytes
  auto* N = Query<IDirectSoundNotify>(Odd, TIID::DirectSoundNotify);
  TEvent Mid, Tail;
  // Offsets need not lie on a frame boundary: 1001 is inside frame 250 and 4001 in the two spare
  // bytes.
  const DSBPOSITIONNOTIFY P[2] = {{1001, &Mid}, {4001, &Tail}};
  ASSERT_EQ(N->SetNotificationPositions(2, P), DS_OK);
  ASSERT_EQ(Odd->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  Render(250);
  EXPECT_FALSE(Mid.TryTake());
  Render(1);
  EXPECT_TRUE(Mid.TryTake()) << "the cursor went from 1000 to 1004, past 1001";
  // 251 + 748 is 999 frames, so the cursor is at byte 3996. The next frame wraps to 0 and passes
  // 4001 without ever standing there.
  Render(748);
  EXPECT_FALSE(Tail.TryTake());
  Render(1);
  EXPECT_TRUE(Tail.TryTake()) << "an offset in the partial frame is reached at the wrap";
  EXPECT_EQ(N->Release(), 0u);
  EXPECT_EQ(Odd->Release(), 0u);
}

TEST_F(OfflineDevice, DuplicatesHaveTheirOwnCursorsAndNotifications) {
  std::vector<int16_t> Src(2000);
  for (size_t I = 0; I < Src.size(); ++I) {
    // The largest value is 1999 * 13 = 25987, which fits in 16 bits, so every sample differs and
    // shows its position.
    Src[I] = int16_t(I * 13);
  }
  IDirectSoundBuffer* A = Make(44100, 16, 2, 4000);
  ASSERT_EQ(WriteBuffer(A, 0, Src.data(), 4000), DS_OK);
  IDirectSoundBuffer* B = nullptr;
  // The duplicate shares the sample data with A but has its own cursor, play state and
  // notification positions, as the steps below show.
  ASSERT_EQ(Ds->DuplicateSoundBuffer(A, &B), DS_OK);
  ASSERT_NE(B, A);
  auto* NA = Query<IDirectSoundNotify>(A, TIID::DirectSoundNotify);
  auto* NB = Query<IDirectSoundNotify>(B, TIID::DirectSoundNotify);
  TEvent EA, EB;
  const DSBPOSITIONNOTIFY PA[1] = {{2000, &EA}};
  const DSBPOSITIONNOTIFY PB[1] = {{20, &EB}};
  ASSERT_EQ(NA->SetNotificationPositions(1, PA), DS_OK);
  ASSERT_EQ(NB->SetNotificationPositions(1, PB), DS_OK);

  ASSERT_EQ(B->SetCurrentPosition(2000), DS_OK);
  EXPECT_EQ(PlayCursor(A), 0u);
  ASSERT_EQ(B->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::vector<int16_t> Out = Render(10);
  for (int I = 0; I < 20; ++I) {
    ASSERT_EQ(Out[I], Src[1000 + I]) << "the duplicate plays the same samples";
  }
  EXPECT_EQ(PlayCursor(A), 0u);
  EXPECT_EQ(PlayCursor(B), 2040u);
  EXPECT_FALSE(EA.TryTake());

  ASSERT_EQ(A->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Both play now. A goes from 0 to exactly 2000 and so reaches its offset.
  Render(500);
  EXPECT_TRUE(EA.TryTake());
  EXPECT_TRUE(EB.TryTake());  // B wrapped from 4000 to 0 and went on to 40, past 20
  EXPECT_EQ(PlayCursor(A), 2000u);
  EXPECT_EQ(PlayCursor(B), (2040u + 2000u) % 4000u);

  // Writing through one is heard through the other; the original can go first.
  std::vector<int16_t> Loud(2000, 777);
  ASSERT_EQ(WriteBuffer(A, 0, Loud.data(), 4000), DS_OK);
  // A must be silent first: with both playing, the mixed samples would be 1554 instead of 777.
  ASSERT_EQ(A->Stop(), DS_OK);
  EXPECT_EQ(NA->Release(), 0u);
  // B still plays from the shared data, so releasing A must not free it.
  EXPECT_EQ(A->Release(), 0u);
  for (int16_t S : Render(3000)) {
    ASSERT_EQ(S, 777);
  }
  IDirectSoundBuffer* C = nullptr;
  // A duplicate can be duplicated again, even after the original has gone. B is playing here, yet
  // C does not take over its state.
  ASSERT_EQ(Ds->DuplicateSoundBuffer(B, &C), DS_OK);
  EXPECT_EQ(PlayCursor(C), 0u) << "a duplicate starts stopped at 0";
  EXPECT_EQ(C->Release(), 0u);
  EXPECT_EQ(NB->Release(), 0u);
  EXPECT_EQ(B->Release(), 0u);
}

}  // namespace
