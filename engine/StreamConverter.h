// Turns decoded audio of any rate and channel count into the ring's format, 44100 Hz 16-bit
// stereo: down-mixes to stereo, resamples with libsoxr, and hands out whole frames.
#pragma once

#include <cstdint>
#include <vector>

struct soxr;

// Used by the engine under its fill lock only; not thread-safe by itself.
// Output frame n after a Restart is stream time n / 44100 s after the first input frame: the
// resampler's linear-phase filter delay is taken out by libsoxr itself, and Drain delivers the
// last input's tail.
class TStreamConverter {
public:
  static constexpr int64_t kOutputRate = 44100;
  // Rates outside this range are refused: they are no music, and the ratio would be absurd.
  static constexpr int64_t kMinRate = 1000;
  static constexpr int64_t kMaxRate = 768000;

  TStreamConverter() = default;
  ~TStreamConverter();
  TStreamConverter(const TStreamConverter&) = delete;
  TStreamConverter& operator=(const TStreamConverter&) = delete;

  // One format of the stream's links.
  struct TFormat {
    int64_t Rate;
    int Channels;
  };
  // At load, before any fill: a resampler for each format in Formats (44100 Hz needs none; mono
  // is resampled as one channel, everything else as its stereo mix), and buffers for blocks of up
  // to MaxBlockFrames output frames, so that converting allocates nothing. False when a rate is
  // outside kMinRate … kMaxRate or a resampler cannot be made.
  bool Prepare(const std::vector<TFormat>& Formats, int64_t MaxBlockFrames);
  int64_t MaxBlockFrames() const { return FMaxBlock; }

  // Forgets everything fed: the next input starts a fresh signal (seek, stop, load).
  void Restart();

  // Input frames at Rate to feed so that at least Frames output frames are available after it.
  int64_t InputNeeded(int64_t Frames, int64_t Rate) const;
  // Feeds Count frames of planar float PCM (Pcm[channel][frame], full scale ±1). A format other
  // than the previous input's drains the previous resampler first, so each link of a chained
  // stream is converted from its own format.
  // False when the format was not prepared or Channels is not 1 … 255: nothing is taken.
  bool Push(const float* const* Pcm, int Channels, int64_t Rate, int64_t Count);
  // The input has ended: delivers what the resampler still holds.
  void Drain();

  int64_t Available() const { return FWrite - FRead; }
  // Moves up to Frames frames to Dest as 16-bit stereo, rounded to nearest and saturated (the
  // resampler may overshoot full scale a little); returns the frames moved.
  int64_t Take(uint8_t* Dest, int64_t Frames);
  // Input frames fed whose output has not been taken yet, in input frames of the current rate.
  double Lead() const;
  int64_t CurrentRate() const { return FRate; }

private:
  struct TResampler {
    int64_t Rate = 0;
    int Channels = 0;  // 1 for mono, 2 for everything mixed to stereo
    soxr* Handle = nullptr;
    bool Dirty = false;  // fed or drained since its last clear
  };
  TResampler* Find(int64_t Rate, int Channels);
  void SetMix(int Channels);
  // Room for Frames more frames at FWrite.
  void Reserve(int64_t Frames);
  // Frames of Channels (1 or 2) float planes, written as 16-bit stereo.
  void AppendPlanes(const float* const* Planes, int Channels, int64_t Frames);
  // Resampler output in FMono widened into the queue.
  void AppendMono(int64_t Frames);
  void Resample(const float* const* Planes, int64_t Frames);

  std::vector<TResampler> FResamplers;
  TResampler* FCurrent = nullptr;  // the resampler of the input so far; null at 44100 or none yet
  int64_t FRate = 0;               // rate of the input so far; 0 after a Restart
  int FChannels = 0;               // its channel count as resampled: 1 or 2
  int64_t FSegmentIn = 0;          // input frames fed in that format since it was taken up
  int64_t FSegmentOut = 0;         // output frames those produced so far
  int64_t FMaxBlock = 0;

  // Stereo mix of the input's channels, for more than two.
  int FMixChannels = 0;
  std::vector<float> FMixLeft, FMixRight;
  std::vector<float> FMixed[2];   // one push, mixed
  std::vector<int16_t> FMono;     // mono resampler output before widening

  // Output not yet taken: interleaved 16-bit stereo, frames [FRead, FWrite).
  std::vector<int16_t> FOut;
  int64_t FRead = 0, FWrite = 0;
};
