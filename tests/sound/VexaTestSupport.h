// Test access to the sound family's private state, the offline device set-up, a callback
// recorder and forwarding spies that record or refuse sound-service calls.
#pragma once

#include "platform/Paths.h"
#include "platform/dsound/Backend.h"
#include "sound/vexa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class TVexaTestAccess {
public:
  // TVexa
  static IDirectSound8*& DirectSound(TVexa& V) { return V.FDirectSound; }
  static IDirectSoundBuffer* PrimaryBuffer(TVexa& V) { return V.FPrimaryBuffer; }
  static IDirectSound3DListener* Listener3D(TVexa& V) { return V.FListener3D; }
  static bool HasChannelTable(const TVexa& V) { return !V.FChannels.empty(); }
  static bool InitDevice(TVexa& V) { return V.InitDevice(); }
  // TVexaGenWave
  static IDirectSoundBuffer8*& Buffer(TVexaGenWave& W) { return W.FBuffer; }
  static uint32_t HalfBytes(const TVexaGenWave& W) { return W.FHalfBytes; }
  static bool Notify(const TVexaGenWave& W) { return W.FNotify; }
  static IDirectSoundNotify* DSNotify(const TVexaGenWave& W) { return W.FDSNotify; }
  static TEvent* StartEvent(TVexaGenWave& W) { return W.FStartEvent.get(); }
  static TEvent* HalfEvent(TVexaGenWave& W) { return W.FHalfEvent.get(); }
  static TEvent* StopEvent(TVexaGenWave& W) { return W.FStopEvent.get(); }
  static TVexaNotifyThread* Thread(TVexaGenWave& W) { return W.FThread.get(); }
  static TVexaChannel* Channel(const TVexaGenWave& W) { return W.FChannel.load(); }
  // TVexaChannel
  static IDirectSoundBuffer8* Buffer(TVexaChannel& C) { return C.FBuffer; }
  static IDirectSound3DBuffer8* Buffer3D(TVexaChannel& C) { return C.FBuffer3D; }
  static bool Is3D(const TVexaChannel& C) { return C.FIs3D; }
  static bool Shared(const TVexaChannel& C) { return C.FShared; }
  // TVexaParams3D
  static const DS3DBUFFER& Stored(const TVexaParams3D& P) { return P.FParams; }
  static TVexaChannel* Channel(const TVexaParams3D& P) { return P.FChannel; }
};
using Access = TVexaTestAccess;

// ---- files ----

inline std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

inline bool FileExists(const std::string& Path) { return std::ifstream(Path).good(); }

inline void WriteFile(const std::string& Path, const std::string& Content) {
  std::ofstream(Path, std::ios::binary) << Content;
}

// A log path of this test, the same in a death test's child (which runs the test body again), and
// different for every build folder, so parallel runs of two builds never share it.
inline std::string TestLogPath() {
  const auto* Info = testing::UnitTest::GetInstance()->current_test_info();
  std::string Name = std::string(Info->test_suite_name()) + "." + Info->name();
  for (char& C : Name)
    if (C == '/') C = '_';
  return testing::TempDir() + "vexa-" + std::to_string(std::hash<std::string>{}(ExeDir())) + "-" + Name + ".txt";
}

// ---- backends ----

// A backend that never opens: "no sound device".
class TFailingBackend : public TSoundBackend {
public:
  bool Open(TMixCallback) override { return false; }
  void Close() override {}
};

// Base fixture: a fresh reporting state, the log in a file of this test, and the offline driver
// installed as the device's backend (or the failing one). The default factory comes back after.
class VexaTest : public testing::Test {
protected:
  void SetUp() override {
    LogPath = TestLogPath();
    std::remove(LogPath.c_str());
    SetDebugLogPath(LogPath);
    DebugLogCount = 0;
    VexaHaltOnError = false;
    VexaDebugMessage = false;
    VexaExceptOnError = false;
    Driver = std::make_shared<TOfflineDriver>();
    UseOfflineDevice();
  }
  void TearDown() override {
    SetSoundBackendFactory(CreateSdlBackend);
    std::remove(LogPath.c_str());
    SetDebugLogPath("");
  }

  void UseOfflineDevice() {
    std::shared_ptr<TOfflineDriver> D = Driver;
    SetSoundBackendFactory([D] { return D->CreateBackend(); });
  }
  void UseNoDevice() {
    SetSoundBackendFactory([] { return std::unique_ptr<TSoundBackend>(new TFailingBackend); });
  }

  // A loaded component with the given options (raising by default, so that no failure of a test
  // ends the process with exit code 0 unnoticed).
  std::unique_ptr<TVexa, void (*)(TVexa*)> MakeVexa(TVexaDebugOption Option = {dsoExceptOnError},
                                                    uint32_t Channels = 8, bool Use3D = false) {
    auto* V = new TVexa(nullptr);
    V->SetDebugOption(Option);
    V->SetChannelCount(Channels);
    V->SetUse3D(Use3D);
    V->Loaded();
    return {V, &FreeVexa};
  }

  // Frees the component under dsoExceptOnError: any count of references left over at the
  // releases raises, and the test fails.
  static void FreeVexa(TVexa* V) {
    V->SetDebugOption({dsoExceptOnError});
    EXPECT_NO_THROW(delete V);
  }

  std::string LogPath;
  std::shared_ptr<TOfflineDriver> Driver;
};

// ---- waiting ----

template <class F>
bool WaitUntil(F&& Condition, std::chrono::milliseconds Timeout = std::chrono::seconds(10)) {
  const auto End = std::chrono::steady_clock::now() + Timeout;
  while (!Condition()) {
    if (std::chrono::steady_clock::now() > End) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// ---- buffers ----

inline std::vector<uint8_t> ReadBuffer(IDirectSoundBuffer* B, uint32_t Size) {
  void* P1 = nullptr;
  void* P2 = nullptr;
  uint32_t B1 = 0, B2 = 0;
  std::vector<uint8_t> Out;
  if (B->Lock(0, Size, &P1, &B1, &P2, &B2, 0) != 0) return Out;
  Out.assign(static_cast<uint8_t*>(P1), static_cast<uint8_t*>(P1) + B1);
  if (P2 && B2) Out.insert(Out.end(), static_cast<uint8_t*>(P2), static_cast<uint8_t*>(P2) + B2);
  B->Unlock(P1, B1, P2, B2);
  return Out;
}

inline uint32_t PlayCursor(IDirectSoundBuffer* B) {
  uint32_t Play = 0xDEADBEEF, Write = 0xDEADBEEF;
  EXPECT_EQ(B->GetCurrentPosition(&Play, &Write), 0);
  return Play;
}

inline uint32_t WriteCursor(IDirectSoundBuffer* B) {
  uint32_t Play = 0xDEADBEEF, Write = 0xDEADBEEF;
  EXPECT_EQ(B->GetCurrentPosition(&Play, &Write), 0);
  return Write;
}

// ---- callbacks ----

struct TUpdateCall {
  TVexaGenWave* Sender;
  TVexaChannel* Channel;
  uint32_t Offset;
  uint32_t Size;
  bool operator==(const TUpdateCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& Out, const TUpdateCall& C) {
  return Out << "{offset " << C.Offset << ", size " << C.Size << ", channel " << C.Channel << "}";
}

// Records OnBufferUpdate calls; an optional action runs inside the callback (on the thread).
class TUpdateRecorder {
public:
  void OnUpdate(TVexaGenWave* Sender, TVexaChannel* Channel, uint32_t Offset, uint32_t Size) {
    if (Action) Action(Sender, Channel, Offset, Size);
    std::lock_guard<std::mutex> Guard(FLock);
    FCalls.push_back({Sender, Channel, Offset, Size});
    FChanged.notify_all();
  }
  TVexaBufferUpdateEvent Event() { return TVexaBufferUpdateEvent::Of<&TUpdateRecorder::OnUpdate>(this); }
  std::vector<TUpdateCall> Calls() {
    std::lock_guard<std::mutex> Guard(FLock);
    return FCalls;
  }
  size_t Count() {
    std::lock_guard<std::mutex> Guard(FLock);
    return FCalls.size();
  }
  bool WaitForCount(size_t N, std::chrono::milliseconds Timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> Guard(FLock);
    return FChanged.wait_for(Guard, Timeout, [&] { return FCalls.size() >= N; });
  }

  // Set before the recorder is installed; never changed afterwards.
  std::function<void(TVexaGenWave*, TVexaChannel*, uint32_t, uint32_t)> Action;

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<TUpdateCall> FCalls;
};

// ---- spies ----

// Forwards every device call to the real device, records the buffer descriptions and refuses
// chosen calls with a chosen result. Swapped into a loaded TVexa and swapped out before it goes.
class TDeviceSpy : public IDirectSound8 {
public:
  explicit TDeviceSpy(IDirectSound8* Real) : FReal(Real) {}
  virtual ~TDeviceSpy() = default;

  DSRESULT QueryInterface(TIID Iid, void** Out) override { return FReal->QueryInterface(Iid, Out); }
  uint32_t AddRef() override { return FReal->AddRef(); }
  uint32_t Release() override { return FReal->Release(); }
  DSRESULT Initialize(const TGuid* Device) override { return FReal->Initialize(Device); }
  DSRESULT SetCooperativeLevel(void* Window, uint32_t Level) override {
    return FReal->SetCooperativeLevel(Window, Level);
  }
  DSRESULT CreateSoundBuffer(const DSBUFFERDESC* Desc, IDirectSoundBuffer** Buffer, IUnknown* Outer) override {
    Descs.push_back(*Desc);
    Formats.push_back(Desc->lpwfxFormat ? *Desc->lpwfxFormat : WAVEFORMATEX{});
    if (FailCreate) return FailCreate;
    return FReal->CreateSoundBuffer(Desc, Buffer, Outer);
  }
  DSRESULT DuplicateSoundBuffer(IDirectSoundBuffer* Original, IDirectSoundBuffer** Duplicate) override {
    ++Duplications;
    if (FailDuplicate) return FailDuplicate;
    return FReal->DuplicateSoundBuffer(Original, Duplicate);
  }

  std::vector<DSBUFFERDESC> Descs;
  std::vector<WAVEFORMATEX> Formats;
  DSRESULT FailCreate = 0;
  DSRESULT FailDuplicate = 0;
  int Duplications = 0;

private:
  IDirectSound8* FReal;
};

// Swaps a device spy into a loaded component for its lifetime.
class TDeviceSpyScope {
public:
  explicit TDeviceSpyScope(TVexa& V) : FVexa(V), FReal(Access::DirectSound(V)), Spy(FReal) {
    Access::DirectSound(V) = &Spy;
  }
  ~TDeviceSpyScope() { Access::DirectSound(FVexa) = FReal; }
  TDeviceSpyScope(const TDeviceSpyScope&) = delete;
  TDeviceSpyScope& operator=(const TDeviceSpyScope&) = delete;

private:
  TVexa& FVexa;
  IDirectSound8* FReal;

public:
  TDeviceSpy Spy;
};

// Forwards every buffer call to the real buffer, records locks and refuses chosen calls.
class TBufferSpy : public IDirectSoundBuffer {
public:
  explicit TBufferSpy(IDirectSoundBuffer* Real) : FReal(Real) {}
  virtual ~TBufferSpy() = default;

  DSRESULT QueryInterface(TIID Iid, void** Out) override { return FReal->QueryInterface(Iid, Out); }
  uint32_t AddRef() override { return FReal->AddRef(); }
  uint32_t Release() override { return FReal->Release(); }
  DSRESULT GetCurrentPosition(uint32_t* Play, uint32_t* Write) override {
    if (FailPosition) return FailPosition;
    return FReal->GetCurrentPosition(Play, Write);
  }
  DSRESULT SetCurrentPosition(uint32_t Position) override { return FReal->SetCurrentPosition(Position); }
  DSRESULT Lock(uint32_t Offset, uint32_t Bytes, void** Ptr1, uint32_t* Bytes1, void** Ptr2, uint32_t* Bytes2,
                uint32_t Flags) override {
    ++Locks;
    if (FailLock) return FailLock;
    const DSRESULT R = FReal->Lock(Offset, Bytes, Ptr1, Bytes1, Ptr2, Bytes2, Flags);
    LastBytes1 = *Bytes1;
    LastBytes2 = *Bytes2;
    return R;
  }
  DSRESULT Unlock(void* Ptr1, uint32_t Bytes1, void* Ptr2, uint32_t Bytes2) override {
    ++Unlocks;
    return FReal->Unlock(Ptr1, Bytes1, Ptr2, Bytes2);
  }
  DSRESULT Play(uint32_t Reserved, uint32_t Priority, uint32_t Flags) override {
    return FReal->Play(Reserved, Priority, Flags);
  }
  DSRESULT Stop() override { return FReal->Stop(); }

  std::atomic<DSRESULT> FailLock{0};
  std::atomic<DSRESULT> FailPosition{0};
  int Locks = 0;
  int Unlocks = 0;
  uint32_t LastBytes1 = 0;
  uint32_t LastBytes2 = 0;

private:
  IDirectSoundBuffer* FReal;
};
