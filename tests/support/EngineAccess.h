// Test access to the engine's private state, a recorder of the decoder's seek calls, and a hold
// on its reads.
#pragma once

#include "decoder/OggWuvorbisLib.h"
#include "engine/OggDataLib.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

class TOggDataTestAccess {
public:
  static TMemoryStream& Ring(TOggData& D) { return D.FRing; }
  static bool Opened(const TOggData& D) { return D.FOpened; }
  static bool Playing(const TOggData& D) { return D.FPlaying; }
  static bool Repeat(const TOggData& D) { return D.FRepeat; }
  static const TMemoryStream* Source(const TOggData& D) { return D.FSource; }
  static const unsigned char* VorbisFileBlock(const TOggData& D) { return D.FVorbisFile; }
  static int32_t LoopCounter(const TOggData& D, int I) { return D.FLoopCounters[I]; }
  static int32_t Volume(const TOggData& D) { return D.FVolume; }
  static int32_t VolumeStep(const TOggData& D) { return D.FVolumeStep; }
  static int32_t Gain1(const TOggData& D) { return D.FGain1; }
  static void ApplyVolume(TOggData& D, uint8_t* Dest, int32_t Frames) { D.ApplyVolume(Dest, Frames); }
  static const float* HistoryL(const TOggData& D) { return D.FHistoryL; }
  static const float* HistoryR(const TOggData& D) { return D.FHistoryR; }
};

// While alive, every ov_time_seek through the binding is recorded before it is passed on: the time
// asked for, and the exact frame the decoder left (for a loop's jump, the jump frame).
class SeekRecorder {
public:
  SeekRecorder() {
    Original = VorbisFileDLL->wu_ov_time_seek;
    Calls.clear();
    From.clear();
    VorbisFileDLL->wu_ov_time_seek = [](OggVorbis_File* vf, double pos) {
      Calls.push_back(pos);
      From.push_back(VorbisFileDLL->wu_ov_pcm_tell(vf));
      return Original(vf, pos);
    };
  }
  ~SeekRecorder() { VorbisFileDLL->wu_ov_time_seek = Original; }
  SeekRecorder(const SeekRecorder&) = delete;
  SeekRecorder& operator=(const SeekRecorder&) = delete;

  static inline std::vector<double> Calls;
  static inline std::vector<int64_t> From;

private:
  static inline Twu_ov_time_seek Original = nullptr;
};

// Holds the first decoder read after Arm, on whichever thread makes it, until Release() says so
// (ten seconds at most), so that a fill can be caught in its middle. The hook stays installed
// until the decoder module is freed.
class ReadHold {
public:
  template <class F>
  static void Arm(F&& ReleaseWhen) {
    Release = std::forward<F>(ReleaseWhen);
    Holding = Released = false;
    if (VorbisFileDLL->wu_ov_read != &Hook) {
      Original = VorbisFileDLL->wu_ov_read;
      VorbisFileDLL->wu_ov_read = &Hook;
    }
    Armed = true;
  }
  static inline std::atomic<bool> Holding{false};   // a read is being held
  static inline std::atomic<bool> Released{false};  // and has been let go

private:
  static long Hook(OggVorbis_File* vf, char* Buffer, int Length, int BigEndian, int Word, int Sgned,
                   int* Link) {
    if (Armed.exchange(false)) {
      Holding = true;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!Release() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Released = true;
    }
    return Original(vf, Buffer, Length, BigEndian, Word, Sgned, Link);
  }
  static inline Twu_ov_read Original = nullptr;
  static inline std::atomic<bool> Armed{false};
  static inline std::function<bool()> Release;
};
