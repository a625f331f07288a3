// Output backends of the sound service: something that pulls mixed frames at the device rate.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// The mixer's output format, fixed: 44100 Hz, 16-bit signed, stereo, interleaved.
inline constexpr int kDeviceRate = 44100;
inline constexpr int kDeviceChannels = 2;

// Fills Frames stereo frames at Out. Called on the backend's own thread (SDL) or on the thread
// that drives an offline backend; never concurrently with itself.
using TMixCallback = std::function<void(int16_t* Out, int Frames)>;

class TSoundBackend {
public:
  virtual ~TSoundBackend() = default;
  // Opens the output; false when there is no usable device. Mixing starts at once.
  virtual bool Open(TMixCallback Mix) = 0;
  // Stops calling the mix callback; returns once no call is in progress.
  virtual void Close() = 0;
};

// Real output through SDL2 (its drivers include dummy and disk): 44100 Hz, AUDIO_S16SYS,
// stereo, 1024-frame callbacks, SDL converting to the device. The audio subsystem is started at
// Open and stopped at Close, so SDL_AUDIODRIVER and the like are read at every Open.
std::unique_ptr<TSoundBackend> CreateSdlBackend();

// Mixes only when driven: deterministic and without a sound card. A test keeps the driver and
// installs a factory returning CreateBackend(); the device's backend then mixes whenever the test
// calls Render, on the test's thread. One device at a time may have a driver open (a second
// Open fails). A driver owned by a shared_ptr is kept alive by its backends; otherwise the
// caller keeps it alive while a device has it open. Render holds the driver's lock while it
// mixes, so the device's release waits for a Render in progress.
class TOfflineDriver : public std::enable_shared_from_this<TOfflineDriver> {
public:
  // Mixes Frames frames into Out (when given); false when no device has the backend open.
  bool Render(int Frames, int16_t* Out = nullptr);
  bool IsOpen() const;
  std::unique_ptr<TSoundBackend> CreateBackend();

private:
  friend class TOfflineBackend;
  mutable std::mutex FLock;
  TMixCallback FMix;  // set while open
};

// Which backend the next device Initialize opens. The default opens SDL2. Tests install a
// factory that hands out an offline backend they keep a pointer to, or one that fails (or
// returns null). An empty factory restores the default. Called without any service lock held.
using TBackendFactory = std::function<std::unique_ptr<TSoundBackend>()>;
void SetSoundBackendFactory(TBackendFactory Factory);
