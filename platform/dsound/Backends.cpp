// The output backends: SDL2 audio, the offline driver that tests step by hand, and the factory
// that chooses which one the next device opens.
#include <cstring>
#include <vector>

#include <SDL.h>

#include "platform/dsound/Internal.h"

namespace {

// Real output through SDL2's audio subsystem. The subsystem is started for each open device and
// stopped again when it closes, so SDL_AUDIODRIVER and its friends are read at every Initialize.
class TSdlBackend final : public TSoundBackend {
public:
  ~TSdlBackend() override { Close(); }

  bool Open(TMixCallback Mix) override {
    if (FDevice) {
      return false;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      return false;  // e.g. SDL_AUDIODRIVER names a driver that does not exist
    }
    FMix = std::move(Mix);
    SDL_AudioSpec Want{};
    Want.freq = kDeviceRate;
    Want.format = AUDIO_S16SYS;
    Want.channels = kDeviceChannels;
    Want.samples = 1024;  // power of two: other sizes drift with some drivers
    Want.callback = &TSdlBackend::Callback;
    Want.userdata = this;
    SDL_AudioSpec Have{};
    // No allowed changes: SDL converts to the device's own format behind the callback.
    FDevice = SDL_OpenAudioDevice(nullptr, 0, &Want, &Have, 0);
    if (FDevice == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      FMix = nullptr;
      return false;
    }
    SDL_PauseAudioDevice(FDevice, 0);
    return true;
  }

  void Close() override {
    if (FDevice == 0) {
      return;
    }
    // Waits for the audio thread, so no callback runs once this returns.
    SDL_CloseAudioDevice(FDevice);
    FDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    FMix = nullptr;
  }

private:
  // Called on SDL's audio thread.
  static void SDLCALL Callback(void* User, Uint8* Stream, int Len) {
    auto* Self = static_cast<TSdlBackend*>(User);
    const int FrameBytes = kDeviceChannels * int(sizeof(int16_t));
    const int Frames = Len / FrameBytes;
    if (Frames > 0) {
      Self->FMix(reinterpret_cast<int16_t*>(Stream), Frames);
    }
    if (Len > Frames * FrameBytes) {
      std::memset(Stream + Frames * FrameBytes, 0, size_t(Len - Frames * FrameBytes));
    }
  }

  SDL_AudioDeviceID FDevice = 0;
  TMixCallback FMix;  // written before the device starts and after it has stopped
};

std::mutex GFactoryLock;
TBackendFactory GFactory;  // empty: the SDL default

}  // namespace

// The offline driver's backend: registers its mix callback with the driver while open.
class TOfflineBackend final : public TSoundBackend {
public:
  TOfflineBackend(TOfflineDriver* Driver, std::shared_ptr<TOfflineDriver> KeepAlive)
      : FDriver(Driver), FKeepAlive(std::move(KeepAlive)) {}
  ~TOfflineBackend() override { Close(); }

  bool Open(TMixCallback Mix) override {
    std::lock_guard<std::mutex> Guard(FDriver->FLock);
    if (FOpen || FDriver->FMix || !Mix) {
      return false;  // one device at a time per driver
    }
    FDriver->FMix = std::move(Mix);
    FOpen = true;
    return true;
  }

  void Close() override {
    if (!FOpen) {
      return;
    }
    // Render holds the driver's lock while it mixes, so this waits for a mix in progress.
    std::lock_guard<std::mutex> Guard(FDriver->FLock);
    FDriver->FMix = nullptr;
    FOpen = false;
  }

private:
  TOfflineDriver* FDriver;
  std::shared_ptr<TOfflineDriver> FKeepAlive;  // when the driver is owned by a shared_ptr
  bool FOpen = false;
};

bool TOfflineDriver::Render(int Frames, int16_t* Out) {
  std::lock_guard<std::mutex> Guard(FLock);
  if (!FMix) {
    return false;
  }
  if (Frames <= 0) {
    return true;
  }
  if (Out) {
    FMix(Out, Frames);
  } else {
    std::vector<int16_t> Scratch(size_t(Frames) * kDeviceChannels);
    FMix(Scratch.data(), Frames);
  }
  return true;
}

bool TOfflineDriver::IsOpen() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return bool(FMix);
}

std::unique_ptr<TSoundBackend> TOfflineDriver::CreateBackend() {
  return std::make_unique<TOfflineBackend>(this, weak_from_this().lock());
}

std::unique_ptr<TSoundBackend> CreateSdlBackend() { return std::make_unique<TSdlBackend>(); }

void SetSoundBackendFactory(TBackendFactory Factory) {
  std::lock_guard<std::mutex> Guard(GFactoryLock);
  GFactory = std::move(Factory);
}

namespace zds {

TBackendFactory CurrentBackendFactory() {
  std::lock_guard<std::mutex> Guard(GFactoryLock);
  if (GFactory) {
    return GFactory;
  }
  return [] { return CreateSdlBackend(); };
}

}  // namespace zds
