// The sound component family: device component, sound buffers, their
// notification thread, channels, 3D parameters and listener, and the one error-reporting path.
//
// Choices made here, where the behaviour could go more than one way:
// - Module start-up and shutdown: VexaModuleStartup() calls SoundServiceStartup() once
//   and registers VexaModuleShutdown() with std::atexit, so that it runs at the end of every
//   normal exit path, the halt of CheckResult (std::exit(0)) included. Programs call
//   VexaModuleStartup() first thing in main; TVexa's constructor calls it too, as a safety net.
//   VexaModuleShutdown() calls SoundServiceShutdown() once; a program may call it itself after
//   its windows are gone. Neither does anything a second time.
// - No design mode: TVexa takes an owner window handle (may be null) instead of an owner
//   component, and there is no one-per-window check. The window creates TVexa, sets DebugOption,
//   Use3D, ChannelCount and StickyFocus, then calls Loaded().
// - A TVexa never loaded has no channel table: GetChannel returns nothing for an index in range
//   (no message), and the destructor frees no channels.
// - After a failure that neither halted nor raised, a caller never uses an output that the failed
//   call did not deliver, and skips exactly the steps that depend on it:
//   * TVexa.InitDevice: without a primary buffer the listener query is skipped (the listener
//     wrapper is still made; it then only stores its defaults).
//   * TVexaGenWave: a failed CreateSoundBuffer skips the QueryInterface; without FBuffer the
//     wave is as on an unusable device (no events, no thread, WriteData does nothing). A failed
//     notify query skips SetNotificationPositions; events and thread are still made.
//   * WriteData: after a failed Lock nothing is copied and nothing is unlocked.
//   * setWaveData: a failed duplication skips the QueryInterface, a failed query leaves the
//     channel without a buffer; a wave without a buffer leaves the channel without one too. A
//     missing FBuffer skips the 3D query; SetParams3D still copies the wave's values.
//   * TVexaNotifyThread: a failing GetCurrentPosition makes the thread ignore that event.
// - A shared channel given another wave or nothing stops the old buffer and gives its
//   references (FBuffer, FBuffer3D) back before going on, so nothing leaks and Play on a detached
//   channel does nothing. The old wave's FChannel is left as it is (the old wave may be gone).
// - Exceptions in destructors: ~TVexa and ~TVexaGenWave run every release step even when
//   CheckResult raises (dsoExceptOnError); the first EVexa is raised again at the end, unless the
//   destructor runs during stack unwinding, when it is dropped. They are noexcept(false): free
//   them with delete (a std::unique_ptr's deleter turns such an exception into std::terminate).
//   An exception raised by CheckResult inside a constructor frees what was made so far.
// - The wave's destructor withdraws its notification positions (SetNotificationPositions with
//   none) before closing its events, since here an event must outlive every notification naming
//   it and the buffer outlives the wave. A buffer still playing refuses; its events are then left
//   allocated. (Free a streaming wave only after stopping its channel, as the editor window does.)
// - TVexaBufferUpdateEvent is a target pointer plus a plain function; the wave stores it under a
//   mutex and the notification thread copies it out as one unit before calling it.
#pragma once

#include "platform/Events.h"
#include "platform/Thread.h"
#include "platform/dsound/dsound.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

class TVexa;
class TVexaChannel;
class TVexaGenWave;
class TVexaNotifyThread;
class TVexaParams3D;
class TVexaListener;
class TVexaTestAccess;

// ---- error reporting and debug log ----

// Members of TVexaDebugOption; the value is the bit number in the stored byte.
enum TVexaDebugOptionItem : uint8_t {
  dsoHaltOnError = 0,
  dsoDebugMessage = 1,
  dsoExceptOnError = 2,
};

// A set of TVexaDebugOptionItem in one byte: TVexaDebugOption{dsoHaltOnError, dsoDebugMessage}.
class TVexaDebugOption {
public:
  constexpr TVexaDebugOption() = default;
  constexpr TVexaDebugOption(std::initializer_list<TVexaDebugOptionItem> Items) {
    for (TVexaDebugOptionItem Item : Items) FBits = static_cast<uint8_t>(FBits | (1u << Item));
  }
  static constexpr TVexaDebugOption FromBits(uint8_t Bits) {
    TVexaDebugOption Result;
    Result.FBits = static_cast<uint8_t>(Bits & 7u);
    return Result;
  }
  constexpr bool Contains(TVexaDebugOptionItem Item) const { return (FBits >> Item) & 1u; }
  constexpr uint8_t Bits() const { return FBits; }
  friend constexpr bool operator==(TVexaDebugOption, TVexaDebugOption) = default;

private:
  uint8_t FBits = 0;
};
static_assert(sizeof(TVexaDebugOption) == 1);

// Raised by DebugLog under dsoExceptOnError; carries only its message text.
class EVexa : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Module-wide flags, false at program start; written by TVexa::SetDebugOption on the main thread,
// read by every thread.
extern std::atomic<bool> VexaHaltOnError;
extern std::atomic<bool> VexaDebugMessage;
extern std::atomic<bool> VexaExceptOnError;
// Log lines written in this run; while 0 the next line starts a fresh file.
extern std::atomic<int32_t> DebugLogCount;

// Called with the message just before a halt under VexaHaltOnError (any thread), so that the
// program can say why it ends; null: nothing is said. Set once at start-up.
extern std::atomic<void (*)(const std::string& Message)> VexaHaltNotice;
// Ends the program with exit code 0, after VexaHaltNotice has been told Message.
[[noreturn]] void VexaHalt(const std::string& Message);

// Reports a non-zero Result: Msg followed by "(Error Code(%X))" goes to DebugLog, then the
// program ends with exit code 0 under VexaHaltOnError. Returns Result. Any thread.
DSRESULT CheckResult(DSRESULT Result, const std::string& Msg);
// Writes "debug#%.5d ... %s" CR LF under VexaDebugMessage, then raises EVexa(Msg) under
// VexaExceptOnError. A file that cannot be opened or written raises EError. Any thread;
// calls are serialised.
void DebugLog(const std::string& Msg);

// The log file: "Vexa_DebugLog.txt" in the executable's directory unless a path was set.
// SetDebugLogPath("") returns to the default. For tests; set it before any DebugLog runs.
void SetDebugLogPath(const std::string& Path);
std::string DebugLogPath();

// Module start-up and shutdown of the family (see the notes at the top). Main thread only.
void VexaModuleStartup();
void VexaModuleShutdown();

// ---- device component ----

class TVexa {
public:
  // OwnerWindow: the window handle passed to SetCooperativeLevel; may be null.
  explicit TVexa(void* OwnerWindow);
  virtual ~TVexa() noexcept(false);
  TVexa(const TVexa&) = delete;
  TVexa& operator=(const TVexa&) = delete;

  // Call once, after the properties are set: applies DebugOption again and sets up the device.
  virtual void Loaded();

  // The channel at Index, or nothing (range message, halt under dsoHaltOnError).
  TVexaChannel* GetChannel(int32_t Index);

  TVexaDebugOption GetDebugOption() const { return FDebugOption; }
  // Stores the set and copies it into the three module flags.
  void SetDebugOption(TVexaDebugOption Value);
  bool GetUse3D() const { return FUse3D; }
  void SetUse3D(bool Value) { FUse3D = Value; }
  // At least 1; must not change after Loaded.
  uint32_t GetChannelCount() const { return FChannelCount; }
  void SetChannelCount(uint32_t Value) { FChannelCount = Value; }
  bool GetStickyFocus() const { return FStickyFocus; }
  void SetStickyFocus(bool Value) { FStickyFocus = Value; }

  // True once the device was created and initialised; fixed after Loaded.
  bool Initialized() const { return FInitialized; }
  // The listener wrapper; only with Use3D.
  TVexaListener* Listener() const { return FListener.get(); }

private:
  friend class TVexaChannel;
  friend class TVexaGenWave;
  friend class TVexaListener;
  friend class TVexaTestAccess;

  // Called only from Loaded; true when the device is usable.
  bool InitDevice();
  // The destructor's steps; the first EVexa (or other exception) raised is kept in First.
  void FreeAll(std::exception_ptr& First);

  void* FOwnerWindow = nullptr;
  IDirectSound8* FDirectSound = nullptr;
  IDirectSoundBuffer* FPrimaryBuffer = nullptr;
  IDirectSound3DListener* FListener3D = nullptr;
  // Empty while no table exists (never loaded).
  std::vector<std::unique_ptr<TVexaChannel>> FChannels;
  uint32_t FChannelCount = 8;
  // Written only by InitDevice, before any wave or notification thread exists.
  bool FInitialized = false;
  bool FUse3D = false;
  std::unique_ptr<TVexaListener> FListener;
  bool FStickyFocus = true;
  TVexaDebugOption FDebugOption;
};

// ---- sound buffers ----

// The refill callback: Target plus a function taking it, the wave, the wave's channel, a byte
// offset and a byte size. Empty when Method is null.
struct TVexaBufferUpdateEvent {
  using TMethod = void (*)(void* Target, TVexaGenWave* Sender, TVexaChannel* Channel,
                           uint32_t Offset, uint32_t Size);
  void* Target = nullptr;
  TMethod Method = nullptr;

  explicit operator bool() const { return Method != nullptr; }

  // Binds a member function: TVexaBufferUpdateEvent::Of<&TForm1::RefillSoundBuffer>(this).
  template <auto Member, class T>
  static TVexaBufferUpdateEvent Of(T* Object) {
    return {Object, [](void* Target, TVexaGenWave* Sender, TVexaChannel* Channel, uint32_t Offset,
                       uint32_t Size) { (static_cast<T*>(Target)->*Member)(Sender, Channel, Offset, Size); }};
  }
};

class TVexaGenWave {
public:
  TVexaGenWave(TVexa* Owner, int32_t SampleRate, int32_t BitsPerSample, bool Stereo,
               uint32_t BufferBytes, bool Is3D, bool UseFX, bool Notify);
  virtual ~TVexaGenWave() noexcept(false);
  TVexaGenWave(const TVexaGenWave&) = delete;
  TVexaGenWave& operator=(const TVexaGenWave&) = delete;

  // Copies Size bytes from Data to the buffer at Offset, the part past the end to the start.
  // Allocates nothing. Normally called from OnBufferUpdate, on the notification thread.
  void WriteData(uint32_t Offset, const void* Data, uint32_t Size);

  // OnBufferUpdate: read and written as one unit; any thread.
  TVexaBufferUpdateEvent GetOnBufferUpdate() const;
  void SetOnBufferUpdate(const TVexaBufferUpdateEvent& Value);

  // The creation flags: control flags, then notify, effects, 3D and sticky focus.
  static uint32_t CreationFlags(bool Notify, bool UseFX, bool Is3D, bool StickyFocus);

  const WAVEFORMATEX& Format() const { return FFormat; }
  uint32_t BufferBytes() const { return FBufferBytes; }

private:
  friend class TVexaChannel;
  friend class TVexaNotifyThread;
  friend class TVexaTestAccess;

  // Called only by the notification thread: calls OnBufferUpdate for the half that Thread's
  // FSecondHalf names.
  void DoBufferUpdate(const TVexaNotifyThread& Thread);
  // The destructor's release steps; the first exception raised is kept in First.
  void FreeAll(std::exception_ptr& First);

  IDirectSoundBuffer8* FBuffer = nullptr;
  WAVEFORMATEX FFormat{};
  uint32_t FBufferBytes = 0;
  TVexa* FOwner = nullptr;
  bool FNotify = false;
  bool FUseFX = false;
  uint32_t FHalfBytes = 0;
  IDirectSoundNotify* FDSNotify = nullptr;
  std::unique_ptr<TEvent> FStartEvent, FHalfEvent, FStopEvent;
  std::unique_ptr<TVexaNotifyThread> FThread;
  mutable std::mutex FOnBufferUpdateLock;
  TVexaBufferUpdateEvent FOnBufferUpdate;
  // Written on the main thread by setWaveData, read by the notification thread.
  std::atomic<TVexaChannel*> FChannel{nullptr};
};

// The streaming kind: notify on, 3D off.
class TVexaWaveData : public TVexaGenWave {
public:
  TVexaWaveData(TVexa* Owner, int32_t SampleRate, int32_t BitsPerSample, bool Stereo,
                uint32_t BufferBytes, bool UseFX);
};

// The 3D kind: a wave made with 3D set, whose FParams3D holds the parameters that a
// channel takes over when the wave is attached to it.
class TVexaWave3D : public TVexaGenWave {
public:
  TVexaWave3D(TVexa* Owner, int32_t SampleRate, int32_t BitsPerSample, bool Stereo,
              uint32_t BufferBytes, bool UseFX, bool Notify);
  ~TVexaWave3D() noexcept(false) override;

  TVexaParams3D& Params3D() { return *FParams3D; }

private:
  friend class TVexaChannel;
  friend class TVexaTestAccess;
  std::unique_ptr<TVexaParams3D> FParams3D;
};

// ---- buffer notification thread ----

// Turns the wave's start, half and stop events into OnBufferUpdate calls. Runs from construction
// until the wave's destructor terminates and frees it.
class TVexaNotifyThread : public TThread {
public:
  explicit TVexaNotifyThread(TVexaGenWave* Wave);
  ~TVexaNotifyThread() override;

  // Touched only on the notification thread itself.
  bool SecondHalf() const { return FSecondHalf; }
  // Events (start, half, stop) handled so far, counted after each is dealt with; for tests.
  uint32_t HandledEvents() const { return FHandledEvents.load(); }

protected:
  void Execute() override;

private:
  TVexaGenWave* FWave;
  bool FSecondHalf = false;
  std::atomic<uint32_t> FHandledEvents{0};
};

// ---- channels ----

class TVexaChannel {
public:
  explicit TVexaChannel(TVexa* Owner);
  virtual ~TVexaChannel();
  TVexaChannel(const TVexaChannel&) = delete;
  TVexaChannel& operator=(const TVexaChannel&) = delete;

  // Attaches Wave (its own buffer when it has notify or effects, else a duplicate), or detaches
  // with nullptr. Main thread only.
  void setWaveData(TVexaGenWave* Wave);
  // Plays looping from the buffer start; nothing without a buffer.
  void Play();
  // Stops where it is; nothing without a buffer.
  void Stop();
  // FParams3D takes over Params's values and applies them (TVexaParams3D::Assign).
  void SetParams3D(TVexaParams3D& Params);

  TVexaParams3D& Params3D() { return *FParams3D; }
  TVexaGenWave* Wave() const { return FWave; }

private:
  friend class TVexa;
  friend class TVexaParams3D;
  friend class TVexaTestAccess;

  // Gives back FBuffer3D and FBuffer where present and clears both.
  void ReleaseBuffers();

  IDirectSoundBuffer8* FBuffer = nullptr;
  IDirectSound3DBuffer8* FBuffer3D = nullptr;
  bool FIs3D = false;
  TVexa* FOwner;
  TVexaGenWave* FWave = nullptr;
  std::unique_ptr<TVexaParams3D> FParams3D;
  bool FShared = false;
};

// ---- 3D parameters and listener ----

class TVexaParams3D {
public:
  // Channel: the channel whose FBuffer3D the parameters drive, or nothing. Applies nothing.
  explicit TVexaParams3D(TVexaChannel* Channel = nullptr);
  virtual ~TVexaParams3D();

  // The tied buffer's current parameters (read into the stored ones), else the stored ones.
  DS3DBUFFER GetParams();
  // Takes Source's parameters (refreshed from its buffer) and applies them to the tied buffer.
  void Assign(TVexaParams3D& Source);
  // Our addition: replaces the stored values and applies nothing (a TVexaWave3D's holder is set
  // this way before the wave is attached).
  void SetParams(const DS3DBUFFER& Params) { FParams = Params; }

private:
  friend class TVexaTestAccess;
  TVexaChannel* FChannel;
  DS3DBUFFER FParams;
};

class TVexaListener {
public:
  // Stores the defaults and applies them to the owner's FListener3D when there is one.
  explicit TVexaListener(TVexa* Owner);
  virtual ~TVexaListener();

  const DS3DLISTENER& GetParams() const { return FParams; }

private:
  friend class TVexaTestAccess;
  TVexa* FOwner;
  DS3DLISTENER FParams;
};
