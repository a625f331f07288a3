// The device, buffer creation and reference counting: counts per interface, the shutdown
// sequence, failing backends, bad descriptors, disposal of buffers still referenced.
#include "platform/dsound/Internal.h"
#include "tests/dsound/DsoundTestSupport.h"

namespace {

// Joins and leaves the service around the whole run; on leaving, every buffer object and every
// device core must be gone, the lost ones kept on purpose by the tests included.
class ServiceEnvironment : public ::testing::Environment {
public:
  void SetUp() override { SoundServiceStartup(); }
  // Runs after the last test. The shutdown has to sweep up the notify interfaces that tests left
  // referenced, or the two counts would not reach 0.
  void TearDown() override {
    SoundServiceShutdown();
    SoundServiceShutdown();  // once only: a second call does nothing
    EXPECT_EQ(zds::LiveObjects(), 0);
    EXPECT_EQ(zds::LiveCores(), 0);
  }
};
// The initialiser registers the environment before main runs the tests, and the test framework
// takes ownership of the object. The variable exists for that effect and is not read.
[[maybe_unused]] ::testing::Environment* const GEnvironment =
    ::testing::AddGlobalTestEnvironment(new ServiceEnvironment);

TEST(DsoundDevice, InitializeFailsWhenTheBackendCannotOpen) {
  SetSoundBackendFactory([] { return std::make_unique<TFailingBackend>(); });
  IDirectSound8* Ds = nullptr;
  // Creating the device succeeds even with a bad backend; the backend is opened in Initialize.
  ASSERT_EQ(DirectSoundCreate8(&Ds), DS_OK);
  EXPECT_EQ(Ds->Initialize(nullptr), DSERR_NODRIVER);
  // After the failure the device remains uninitialised, so the calls below report that rather than
  // a driver error.
  EXPECT_EQ(Ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_UNINITIALIZED);
  WAVEFORMATEX F = PcmFormat(44100, 16, 2);
  DSBUFFERDESC D = BufferDesc(0, 4000, &F);
  // A pointer value that is not null shows that the failing call itself clears the output.
  IDirectSoundBuffer* B = reinterpret_cast<IDirectSoundBuffer*>(0x1);
  EXPECT_EQ(Ds->CreateSoundBuffer(&D, &B, nullptr), DSERR_UNINITIALIZED);
  EXPECT_EQ(B, nullptr);
  DSBUFFERDESC P = BufferDesc(DSBCAPS_PRIMARYBUFFER, 0, nullptr);
  EXPECT_EQ(Ds->CreateSoundBuffer(&P, &B, nullptr), DSERR_UNINITIALIZED);
  EXPECT_EQ(Ds->Release(), 0u);
  // The factory is global, so leaving it in place would hand the failing backend to later tests.
  SetSoundBackendFactory(nullptr);
}

TEST(DsoundDevice, InitializeFailsWhenTheFactoryGivesNothing) {
  // An empty pointer has to be treated like a backend that fails to open, with the same error
  // code.
  SetSoundBackendFactory([] { return std::unique_ptr<TSoundBackend>(); });
  IDirectSound8* Ds = nullptr;
  ASSERT_EQ(DirectSoundCreate8(&Ds), DS_OK);
  EXPECT_EQ(Ds->Initialize(nullptr), DSERR_NODRIVER);
  EXPECT_EQ(Ds->Release(), 0u);
  SetSoundBackendFactory(nullptr);
}

// Two devices share one driver. A holds it from its Initialize until its last Release; B is
// refused in between and succeeds afterwards.
TEST(DsoundDevice, OneDeviceAtATimePerOfflineDriver) {
  auto Driver = std::make_shared<TOfflineDriver>();
  SetSoundBackendFactory([Driver] { return Driver->CreateBackend(); });
  IDirectSound8* A = nullptr;
  IDirectSound8* B = nullptr;
  ASSERT_EQ(DirectSoundCreate8(&A), DS_OK);
  ASSERT_EQ(DirectSoundCreate8(&B), DS_OK);
  // Creating the devices has not opened the driver, so there is nothing to render yet.
  EXPECT_FALSE(Driver->Render(10));
  EXPECT_EQ(A->Initialize(nullptr), DS_OK);
  EXPECT_TRUE(Driver->Render(10));
  EXPECT_EQ(B->Initialize(nullptr), DSERR_NODRIVER);
  EXPECT_EQ(A->Release(), 0u);
  EXPECT_FALSE(Driver->IsOpen());
  EXPECT_FALSE(Driver->Render(10));
  EXPECT_EQ(B->Initialize(nullptr), DS_OK);  // a failed Initialize may be tried again
  EXPECT_TRUE(Driver->IsOpen());
  EXPECT_EQ(B->Release(), 0u);
  SetSoundBackendFactory(nullptr);
}

TEST_F(OfflineDevice, SecondInitializeIsRefused) {
  EXPECT_EQ(Ds->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
  // The refusal leaves the first initialisation in force.
  EXPECT_EQ(Ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
}

TEST_F(OfflineDevice, DeviceQueryInterfaceCounts) {
  // Asking for the same interface returns the same pointer with one more reference. The count goes
  // from 1 to 2, then 3, and back to 1, which leaves one for TearDown to release.
  auto* Again = Query<IDirectSound8>(Ds, TIID::DirectSound8);
  EXPECT_EQ(Again, Ds);
  EXPECT_EQ(Ds->AddRef(), 3u);
  EXPECT_EQ(Ds->Release(), 2u);
  EXPECT_EQ(Again->Release(), 1u);
  // Set to a value that is not null, so the check below proves that the refusal writes null.
  void* Out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(Ds->QueryInterface(TIID::DirectSoundBuffer, &Out), DSERR_NOINTERFACE);
  EXPECT_EQ(Out, nullptr);
  EXPECT_EQ(Ds->QueryInterface(TIID::DirectSound8, nullptr), DSERR_INVALIDPARAM);
}

// The device component's shutdown: listener, primary buffer and device each
// report 0 references left on their last Release.
TEST_F(OfflineDevice, ShutdownSequenceEndsAtZero) {
  DSBUFFERDESC P = BufferDesc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr);
  IDirectSoundBuffer* Primary = nullptr;
  ASSERT_EQ(Ds->CreateSoundBuffer(&P, &Primary, nullptr), DS_OK);
  IDirectSound3DListener* Listener = Query<IDirectSound3DListener>(Primary, TIID::DirectSound3DListener);
  ASSERT_NE(Listener, nullptr);
  // A streaming buffer made and freed the way the family does, its notify interface kept.
  IDirectSoundBuffer* First = Make(44100, 16, 2, 176400, 0x141E0);
  // The query shares the count with First, making it 2, so releasing First leaves 1.
  auto* Buffer8 = Query<IDirectSoundBuffer8>(First, TIID::DirectSoundBuffer8);
  EXPECT_EQ(First->Release(), 1u);
  auto* Notify = Query<IDirectSoundNotify>(Buffer8, TIID::DirectSoundNotify);
  ASSERT_NE(Notify, nullptr);
  // Notify keeps the object alive, but it has a count of its own, so the buffer interface still
  // reports 0.
  EXPECT_EQ(Buffer8->Release(), 0u);

  EXPECT_EQ(Listener->Release(), 0u);
  EXPECT_EQ(Primary->Release(), 0u);
  EXPECT_EQ(Ds->Release(), 0u);
  // Tells TearDown that the device has already been released.
  Ds = nullptr;
  // Notify is deliberately never released: the service must still not leak it.
  (void)Notify;
}

TEST_F(OfflineDevice, EverythingGoesWithItsLastReference) {
  // Differences are measured from here, because lost buffers kept by earlier tests may still be
  // counted. The core of this fixture's device is already in the second number.
  const int Objects = zds::LiveObjects();
  const int Cores = zds::LiveCores();
  IDirectSoundBuffer* B = Make(44100, 16, 2, 4000, DSBCAPS_CTRL3D);
  IDirectSoundBuffer* Dup = nullptr;
  ASSERT_EQ(Ds->DuplicateSoundBuffer(B, &Dup), DS_OK);
  DSBUFFERDESC P = BufferDesc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr);
  IDirectSoundBuffer* Primary = nullptr;
  ASSERT_EQ(Ds->CreateSoundBuffer(&P, &Primary, nullptr), DS_OK);
  // The buffer, its duplicate and the primary buffer. The duplicate counts as an object of its
  // own.
  EXPECT_EQ(zds::LiveObjects(), Objects + 3);
  // The device's count reaches 0 while three buffers still exist. They share its core, which
  // therefore has to outlast the device.
  EXPECT_EQ(Ds->Release(), 0u);
  Ds = nullptr;
  EXPECT_EQ(zds::LiveCores(), Cores) << "the buffers keep the core";
  EXPECT_EQ(B->Release(), 0u);
  EXPECT_EQ(Primary->Release(), 0u);
  EXPECT_EQ(Dup->Release(), 0u);
  EXPECT_EQ(zds::LiveObjects(), Objects);
  // One below the starting value: the last buffer released took this device's core with it.
  EXPECT_EQ(zds::LiveCores(), Cores - 1);
}

TEST_F(OfflineDevice, PrimaryBufferIsOneObject) {
  DSBUFFERDESC P = BufferDesc(DSBCAPS_PRIMARYBUFFER, 0, nullptr);
  IDirectSoundBuffer* A = nullptr;
  IDirectSoundBuffer* B = nullptr;
  ASSERT_EQ(Ds->CreateSoundBuffer(&P, &A, nullptr), DS_OK);
  void* Out = reinterpret_cast<void*>(0x1);
  // The listener is offered only when the primary buffer was created with the 3D flag, which is
  // absent here.
  EXPECT_EQ(A->QueryInterface(TIID::DirectSound3DListener, &Out), DSERR_NOINTERFACE);
  EXPECT_EQ(Out, nullptr);
  EXPECT_EQ(A->QueryInterface(TIID::DirectSoundNotify, &Out), DSERR_NOINTERFACE);
  ASSERT_EQ(Ds->CreateSoundBuffer(&P, &B, nullptr), DS_OK);
  // The second creation hands out the existing object with another reference, so the releases at
  // the end report 1 and then 0.
  EXPECT_EQ(A, B);
  EXPECT_EQ(A->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  uint32_t Play = 1, Write = 1;
  EXPECT_EQ(A->GetCurrentPosition(&Play, &Write), DS_OK);
  void* P1 = nullptr;
  uint32_t L1 = 0;
  // The primary buffer gives no access to its memory, and the refusal leaves the pointer null.
  EXPECT_NE(A->Lock(0, 4, &P1, &L1, nullptr, nullptr, 0), DS_OK);
  EXPECT_EQ(P1, nullptr);
  IDirectSoundBuffer* Dup = nullptr;
  EXPECT_EQ(Ds->DuplicateSoundBuffer(A, &Dup), DSERR_INVALIDCALL);
  EXPECT_EQ(Dup, nullptr);
  EXPECT_EQ(B->Release(), 1u);
  EXPECT_EQ(A->Release(), 0u);
}

// The buffer and notify interfaces of one object are counted apart, and the object is freed when
// both counts have reached 0.
TEST_F(OfflineDevice, SecondaryInterfacesCountSeparately) {
  IDirectSoundBuffer* B = Make(44100, 16, 2, 4000);
  ASSERT_NE(B, nullptr);
  auto* B8 = Query<IDirectSoundBuffer8>(B, TIID::DirectSoundBuffer8);
  EXPECT_EQ(B8, B);  // one interface: one count
  EXPECT_EQ(B->AddRef(), 3u);
  EXPECT_EQ(B->Release(), 2u);
  auto* Notify = Query<IDirectSoundNotify>(B, TIID::DirectSoundNotify);
  // Starts from its own single reference, whatever the buffer's count is.
  EXPECT_EQ(Notify->AddRef(), 2u);
  EXPECT_EQ(Notify->Release(), 1u);
  void* Out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(B->QueryInterface(TIID::DirectSound3DBuffer8, &Out), DSERR_NOINTERFACE);
  EXPECT_EQ(Out, nullptr);
  EXPECT_EQ(B->QueryInterface(TIID::DirectSound3DListener, &Out), DSERR_NOINTERFACE);
  EXPECT_EQ(B->QueryInterface(TIID::DirectSound8, &Out), DSERR_NOINTERFACE);

  // The object lives while any interface holds it.
  EXPECT_EQ(B->Release(), 1u);
  EXPECT_EQ(B8->Release(), 0u);
  // The buffer count has fallen to 0, but the object lives through Notify. A query can therefore
  // raise that count to 1 again, and the buffer still plays.
  auto* Back = Query<IDirectSoundBuffer>(Notify, TIID::DirectSoundBuffer);
  EXPECT_EQ(Back, B);
  EXPECT_EQ(Back->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Back->Release(), 0u);
  // The count stays at 0 instead of wrapping below it, and the reference held by Notify is not
  // touched.
  EXPECT_EQ(Back->Release(), 0u) << "an extra Release is ignored while the object lives";
  EXPECT_EQ(Notify->AddRef(), 2u);
  EXPECT_EQ(Notify->Release(), 1u);
  EXPECT_EQ(Notify->Release(), 0u);  // the last one frees the buffer
}

TEST_F(OfflineDevice, ThreeDimensionalBufferOffersIts3DInterface) {
  IDirectSoundBuffer* B = Make(22050, 16, 1, 4000, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME);
  ASSERT_NE(B, nullptr);
  auto* B3 = Query<IDirectSound3DBuffer8>(B, TIID::DirectSound3DBuffer8);
  ASSERT_NE(B3, nullptr);
  EXPECT_EQ(B3->AddRef(), 2u);
  EXPECT_EQ(B3->Release(), 1u);
  EXPECT_EQ(B->Release(), 0u);
  DS3DBUFFER P{};
  P.dwSize = sizeof(P);
  // The 3D interface alone keeps the buffer alive and working after the buffer interface has gone.
  EXPECT_EQ(B3->GetAllParameters(&P), DS_OK);
  EXPECT_EQ(B3->Release(), 0u);
}

TEST_F(OfflineDevice, BadDescriptorsAreRefused) {
  IDirectSoundBuffer* B = nullptr;
  // Puts a junk value into B before each attempt, so every refusal is also checked for clearing
  // the output pointer.
  auto Try = [&](DSBUFFERDESC D) {
    B = reinterpret_cast<IDirectSoundBuffer*>(0x1);
    const DSRESULT R = Ds->CreateSoundBuffer(&D, &B, nullptr);
    EXPECT_EQ(B, nullptr);
    return R;
  };
  WAVEFORMATEX F = PcmFormat(44100, 16, 2);
  EXPECT_EQ(Try(BufferDesc(0, 4000, nullptr)), DSERR_INVALIDPARAM);
  DSBUFFERDESC BadSize = BufferDesc(0, 4000, &F);
  BadSize.dwSize = 20;
  EXPECT_EQ(Try(BadSize), DSERR_INVALIDPARAM);
  // Two sizes are accepted: the 36 that BufferDesc fills in, and the structure's real size, which
  // is larger where pointers take 8 bytes.
  DSBUFFERDESC OwnSize = BufferDesc(0, 4000, &F);
  OwnSize.dwSize = sizeof(DSBUFFERDESC);
  EXPECT_EQ(Ds->CreateSoundBuffer(&OwnSize, &B, nullptr), DS_OK);
  EXPECT_EQ(B->Release(), 0u);
  EXPECT_EQ(Ds->CreateSoundBuffer(nullptr, &B, nullptr), DSERR_INVALIDPARAM);
  DSBUFFERDESC Good = BufferDesc(0, 4000, &F);
  EXPECT_EQ(Ds->CreateSoundBuffer(&Good, nullptr, nullptr), DSERR_INVALIDPARAM);
  // The last argument must be null; any outer object, here simply the device, is refused.
  EXPECT_EQ(Ds->CreateSoundBuffer(&Good, &B, reinterpret_cast<IUnknown*>(Ds)), DSERR_NOAGGREGATION);

  // Takes the format by value, so the address stored in the descriptor stays valid for the whole
  // call.
  auto WithFormat = [&](WAVEFORMATEX G, uint32_t Bytes) {
    return Try(BufferDesc(0, Bytes, &G));
  };
  WAVEFORMATEX G = F;
  G.wFormatTag = 3;
  EXPECT_EQ(WithFormat(G, 4000), DSERR_INVALIDPARAM);
  // PcmFormat derives the block size and byte rate from its arguments, so these formats are
  // consistent in themselves and fail on the channel count, the sample size or the rate. The two
  // rates lie one outside the range 1000 to 192000.
  EXPECT_EQ(WithFormat(PcmFormat(44100, 16, 3), 4000), DSERR_INVALIDPARAM);
  EXPECT_EQ(WithFormat(PcmFormat(44100, 24, 2), 4000), DSERR_INVALIDPARAM);
  EXPECT_EQ(WithFormat(PcmFormat(999, 16, 2), 4000), DSERR_INVALIDPARAM);
  EXPECT_EQ(WithFormat(PcmFormat(192001, 16, 2), 4000), DSERR_INVALIDPARAM);
  G = F;
  // Two channels of 16 bits make a block of 4 bytes, so 2 contradicts the other fields.
  G.nBlockAlign = 2;
  EXPECT_EQ(WithFormat(G, 4000), DSERR_INVALIDPARAM);
  G = F;
  // The byte rate has to be 44100 * 4 = 176400.
  G.nAvgBytesPerSec = 44100;
  EXPECT_EQ(WithFormat(G, 4000), DSERR_INVALIDPARAM);
  EXPECT_EQ(WithFormat(F, 0), DSERR_INVALIDPARAM);
  // Less than one block of 4 bytes.
  EXPECT_EQ(WithFormat(F, 3), DSERR_INVALIDPARAM);
  // One block more than 64 MiB.
  EXPECT_EQ(WithFormat(F, (64u << 20) + 4), DSERR_INVALIDPARAM);
  // A primary buffer must come with neither a size nor a format; this line and the next break one
  // condition each.
  EXPECT_EQ(Try(BufferDesc(DSBCAPS_PRIMARYBUFFER, 4000, nullptr)), DSERR_INVALIDPARAM);
  EXPECT_EQ(Try(BufferDesc(DSBCAPS_PRIMARYBUFFER, 0, &F)), DSERR_INVALIDPARAM);

  // Edges that are fine: one block, odd sizes, the rate limits.
  for (auto [Format, Bytes] : {std::pair{PcmFormat(44100, 16, 2), 4u}, std::pair{PcmFormat(44100, 16, 2), 4001u},
                               std::pair{PcmFormat(1000, 8, 1), 1u}, std::pair{PcmFormat(192000, 16, 1), 7u}}) {
    // 4001 and 7 are not multiples of their block sizes, 4 and 2, and are accepted all the same.
    DSBUFFERDESC D = BufferDesc(DSBCAPS_CTRLPOSITIONNOTIFY, Bytes, &Format);
    ASSERT_EQ(Ds->CreateSoundBuffer(&D, &B, nullptr), DS_OK);
    EXPECT_EQ(B->Release(), 0u);
  }
}

// The buffers are left in as many states as possible before the device goes: playing in a loop,
// playing once, idle with an open lock, and with an event registered.
TEST_F(OfflineDevice, ReleasingTheDeviceDisposesOfReferencedBuffers) {
  const int Objects = zds::LiveObjects();
  const int Cores = zds::LiveCores();
  IDirectSoundBuffer* Playing = Make(44100, 16, 2, 4000);
  IDirectSoundBuffer* Idle = Make(22050, 8, 1, 1000, DSBCAPS_CTRL3D);
  IDirectSoundBuffer* Dup = nullptr;
  ASSERT_EQ(Ds->DuplicateSoundBuffer(Playing, &Dup), DS_OK);
  auto* Notify = Query<IDirectSoundNotify>(Playing, TIID::DirectSoundNotify);
  auto* Idle3D = Query<IDirectSound3DBuffer8>(Idle, TIID::DirectSound3DBuffer8);
  TEvent Stop;
  DSBPOSITIONNOTIFY N{DSBPN_OFFSETSTOP, &Stop};
  ASSERT_EQ(Notify->SetNotificationPositions(1, &N), DS_OK);
  void* P1 = nullptr;
  uint32_t L1 = 0;
  ASSERT_EQ(Idle->Lock(0, 100, &P1, &L1, nullptr, nullptr, 0), DS_OK);  // a lock left outstanding
  ASSERT_EQ(Playing->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(Dup->Play(0, 0, 0), DS_OK);
  // Lets playback get under way, so the device is released with both buffers in the middle of
  // their data.
  Render(100);
  DSBUFFERDESC P = BufferDesc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr);
  IDirectSoundBuffer* Primary = nullptr;
  ASSERT_EQ(Ds->CreateSoundBuffer(&P, &Primary, nullptr), DS_OK);
  auto* Listener = Query<IDirectSound3DListener>(Primary, TIID::DirectSound3DListener);

  // Reports the device's own count, which is 0 no matter how many buffers are still referenced.
  EXPECT_EQ(Ds->Release(), 0u);
  Ds = nullptr;
  EXPECT_FALSE(Driver->IsOpen());
  EXPECT_FALSE(Stop.TryTake()) << "disposal touches no events";

  // Everything still answers, as lost.
  uint32_t Pc = 0, Wc = 0;
  // From here on the calls must return an error rather than reach into the driver, which is
  // closed.
  EXPECT_EQ(Playing->GetCurrentPosition(&Pc, &Wc), DSERR_BUFFERLOST);
  EXPECT_EQ(Playing->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST);
  EXPECT_EQ(Playing->Stop(), DSERR_BUFFERLOST);
  EXPECT_EQ(Playing->SetCurrentPosition(0), DSERR_BUFFERLOST);
  EXPECT_EQ(Playing->Lock(0, 4, &P1, &L1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
  // The lock taken before the release is lost too, so giving it back late reports the loss.
  EXPECT_EQ(Idle->Unlock(P1, 0, nullptr, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(Notify->SetNotificationPositions(1, &N), DSERR_BUFFERLOST);
  DS3DBUFFER B3{};
  EXPECT_EQ(Idle3D->GetAllParameters(&B3), DSERR_BUFFERLOST);
  DS3DLISTENER L{};
  EXPECT_EQ(Listener->GetAllParameters(&L), DSERR_BUFFERLOST);
  EXPECT_EQ(Primary->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST);

  // Final releases free the shells exactly once.
  EXPECT_EQ(Dup->Release(), 0u);
  // 0 for the buffer interface, although Notify still holds the same object.
  EXPECT_EQ(Playing->Release(), 0u);
  EXPECT_EQ(Listener->Release(), 0u);
  EXPECT_EQ(Primary->Release(), 0u);
  // Idle's own reference keeps the object, so the release on the next line is still valid.
  EXPECT_EQ(Idle3D->Release(), 0u);
  EXPECT_EQ(Idle->Release(), 0u);
  // Notify stays referenced on purpose: its shell is kept (reachable) until it is released or
  // the service shuts down, and with it the device's core.
  EXPECT_EQ(zds::LiveObjects(), Objects + 1);
  EXPECT_EQ(zds::LiveCores(), Cores);
  (void)Notify;
}

TEST_F(OfflineDevice, DuplicateNeedsABufferOfThisDevice) {
  IDirectSoundBuffer* Dup = nullptr;
  EXPECT_EQ(Ds->DuplicateSoundBuffer(nullptr, &Dup), DSERR_INVALIDPARAM);
  IDirectSoundBuffer* B = Make(44100, 16, 2, 4000);
  EXPECT_EQ(Ds->DuplicateSoundBuffer(B, nullptr), DSERR_INVALIDPARAM);

  // A driver serves one device at a time, so the second device gets one of its own. The replaced
  // factory affects devices initialised from now on and not the fixture's, and TearDown resets it.
  auto Other = std::make_shared<TOfflineDriver>();
  SetSoundBackendFactory([Other] { return Other->CreateBackend(); });
  IDirectSound8* Ds2 = nullptr;
  ASSERT_EQ(DirectSoundCreate8(&Ds2), DS_OK);
  ASSERT_EQ(Ds2->Initialize(nullptr), DS_OK);
  // B is a valid buffer but belongs to the fixture's device, so it is refused in the same way as
  // null.
  EXPECT_EQ(Ds2->DuplicateSoundBuffer(B, &Dup), DSERR_INVALIDPARAM);
  EXPECT_EQ(Dup, nullptr);
  // Releasing the second device leaves the first and its buffer alone: B still reports 0 on its
  // own release.
  EXPECT_EQ(Ds2->Release(), 0u);
  EXPECT_EQ(B->Release(), 0u);
}

}  // namespace
