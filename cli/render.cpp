// zantrope-cli render: the offline twin of the sound output, half by half into a WAV file.
#include "cli/Commands.h"

#include "engine/OggDataLib.h"

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

std::atomic<bool> Interrupted{false};

void OnSignal(int) { Interrupted = true; }

constexpr int32_t kHalfSize = kRingSize / 2;

// The WAV is written beside its final name and moved there only when complete.
class TWavOutput {
public:
  explicit TWavOutput(const std::string& Path) : FPath(Path) {
    FTemp = Path + ".partial-" + std::to_string(::getpid());
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    FFile = sf_open(FTemp.c_str(), SFM_WRITE, &info);
    if (!FFile) throw std::runtime_error("cannot create \"" + Path + "\": " + sf_strerror(nullptr));
  }
  ~TWavOutput() {
    if (FFile) sf_close(FFile);
    if (!FCommitted) std::remove(FTemp.c_str());
  }
  void Append(const uint8_t* Frames, int64_t Count) {
    if (sf_writef_short(FFile, reinterpret_cast<const short*>(Frames), Count) != Count)
      throw std::runtime_error("cannot write \"" + FPath + "\": " + sf_strerror(FFile));
  }
  void Commit() {
    const int rc = sf_close(FFile);
    FFile = nullptr;
    if (rc != 0) throw std::runtime_error("cannot write \"" + FPath + "\": " + sf_error_number(rc));
    std::error_code ec;
    std::filesystem::rename(FTemp, FPath, ec);
    if (ec) throw std::runtime_error("cannot write \"" + FPath + "\": " + ec.message());
    FCommitted = true;
  }

private:
  std::string FPath, FTemp;
  SNDFILE* FFile = nullptr;
  bool FCommitted = false;
};

std::string Counted(int64_t N, const std::string& Noun) {
  return std::to_string(N) + " " + Noun + (N == 1 ? "" : "s");
}

}  // namespace

int RunRender(const RenderOptions& Options) {
  if (!LoadDecoder()) return 1;
  TOggData data(kRingSize);
  if (!LoadInput(data, Options.Input)) return 1;
  for (const auto& [index, entry] : Options.Entries) data.LoopData[index] = entry;

  // By default the stream's length, in whole halves; otherwise exactly the frames asked for.
  const int64_t halfFrames = kHalfSize / 4;
  int64_t frames = Options.Seconds
                       ? static_cast<int64_t>(*Options.Seconds * 44100)
                       : static_cast<int64_t>(std::ceil(static_cast<double>(data.TotalTime) * 2)) * halfFrames;

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  try {
    TWavOutput out(Options.Output);
    data.Play(Options.Repeat);
    const auto start = std::chrono::steady_clock::now();
    auto lastReport = start;
    bool reported = false;
    int64_t written = 0;
    while (written < frames && !Interrupted) {
      const int32_t r = data.FillNextHalf();
      // The fill refuses a format it cannot convert with -1; anything else negative is the
      // decoder's own error.
      if (r == -1)
        throw std::runtime_error("cannot play " + Options.Input + ": a stream of " +
                                 std::to_string(data.Rate) + " Hz with " + Counted(data.Channels, "channel") +
                                 " cannot be converted (rates from " + std::to_string(TStreamConverter::kMinRate) + " to " +
                                 std::to_string(TStreamConverter::kMaxRate) + " Hz play)");
      if (r < 0)
        throw std::runtime_error("the decoder failed while reading " + Options.Input + " (error " +
                                 std::to_string(r) + ")");
      if (r == 0) break;  // paused: the stream ended without repeat
      const int64_t n = std::min(halfFrames, frames - written);
      out.Append(data.GetCurrentHalf(), n);
      written += n;

      const auto now = std::chrono::steady_clock::now();
      if (now - start > std::chrono::seconds(1) && now - lastReport > std::chrono::milliseconds(200)) {
        std::fprintf(stderr, "\rrendering %.1f / %.1f s", written / 44100.0, frames / 44100.0);
        lastReport = now;
        reported = true;
      }
    }
    if (reported) std::fprintf(stderr, "\n");
    if (Interrupted) {
      std::cerr << "zantrope-cli: interrupted; nothing written\n";
      return 1;
    }
    out.Commit();
  } catch (const std::exception& e) {
    std::cerr << "zantrope-cli: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
