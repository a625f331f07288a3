// Down-mix, resampling and the output queue for streams that are not 44100 Hz mono or stereo.
#include "engine/StreamConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int64_t kPushFrames = 1024;  // input frames per resampler call

// How many input frames the resampler may hold back before they show as output, with margin:
// it works in blocks of about 900 input frames at music rates, proportionally more above 44100.
double PendingBound(int64_t Rate) {
  return 1536.0 * std::max(1.0, static_cast<double>(Rate) / TStreamConverter::kOutputRate);
}

double Ratio(int64_t Rate) { return static_cast<double>(TStreamConverter::kOutputRate) / Rate; }

// Stereo weights of each channel in the Vorbis channel order, before normalising. Front left and
// right go to their side at full weight; the centre, and each surround or rear channel to its own
// side, at -3 dB (0.7071); a rear centre at -3 dB to both; the LFE channel is left out. Each
// output's weights are then divided by their sum, so a mix of full-scale channels stays within
// full scale: no clipping. 5.1, for example: L = 0.4142·FL + 0.2929·C + 0.2929·RL.
void Weights(int Channels, int Channel, double& Left, double& Right) {
  constexpr double h = 0.70710678118654752;
  enum { FL, FR, C, SL, SR, RC, LFE, M };
  static const int kLayout[8][8] = {
      {M},
      {FL, FR},
      {FL, C, FR},
      {FL, FR, SL, SR},
      {FL, C, FR, SL, SR},
      {FL, C, FR, SL, SR, LFE},
      {FL, C, FR, SL, SR, RC, LFE},
      {FL, C, FR, SL, SR, SL, SR, LFE},  // the side and rear pairs weigh alike
  };
  Left = Right = 0;
  if (Channels > 8) {
    // No defined order: alternate sides, like a stereo pair repeated.
    (Channel % 2 == 0 ? Left : Right) = 1;
    return;
  }
  switch (kLayout[Channels - 1][Channel]) {
    case M: Left = Right = 1; break;
    case FL: Left = 1; break;
    case FR: Right = 1; break;
    case C: Left = Right = h; break;
    case SL: Left = h; break;
    case SR: Right = h; break;
    case RC: Left = Right = h * h; break;
    default: break;  // LFE
  }
}

}  // namespace

TStreamConverter::~TStreamConverter() {
  for (auto& r : FResamplers) soxr_delete(r.Handle);
}

bool TStreamConverter::Prepare(const std::vector<int64_t>& Rates, int64_t MaxBlockFrames) {
  double maxRatio = 1, maxPendingOut = 0;
  for (int64_t rate : Rates) {
    if (rate < kMinRate || rate > kMaxRate) return false;
    maxRatio = std::max(maxRatio, Ratio(rate));
    maxPendingOut = std::max(maxPendingOut, PendingBound(rate) * Ratio(rate));
    if (rate == kOutputRate || Find(rate)) continue;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr* handle = soxr_create(static_cast<double>(rate), kOutputRate, 2, &error, &io, &quality, &runtime);
    if (!handle || error) {
      soxr_delete(handle);
      return false;
    }
    FResamplers.push_back({rate, handle, false});
  }
  FMaxBlock = std::max<int64_t>(MaxBlockFrames, 1);
  // A block, what the resampler may hold back and release at once (twice: a drain on top of a
  // full queue), and one push's output.
  const auto capacity = static_cast<int64_t>(FMaxBlock + 3 * maxPendingOut + (kPushFrames + 2) * maxRatio + 4096);
  FOut.assign(static_cast<size_t>(2 * capacity), 0.0f);
  FStereo.assign(2 * kPushFrames, 0.0f);
  FMixLeft.assign(256, 0.0f);
  FMixRight.assign(256, 0.0f);
  // A first run makes the resamplers set up their own buffers now rather than during a fill.
  const float* silence[2] = {FStereo.data(), FStereo.data()};
  for (auto& r : FResamplers) {
    Push(silence, 2, r.Rate, kPushFrames);
    Drain();
  }
  Restart();
  return true;
}

TStreamConverter::TResampler* TStreamConverter::Find(int64_t Rate) {
  for (auto& r : FResamplers)
    if (r.Rate == Rate) return &r;
  return nullptr;
}

void TStreamConverter::Restart() {
  for (auto& r : FResamplers)
    if (r.Dirty) {
      soxr_clear(r.Handle);
      r.Dirty = false;
    }
  FCurrent = nullptr;
  FRate = 0;
  FSegmentIn = FSegmentOut = 0;
  FRead = FWrite = 0;
}

int64_t TStreamConverter::InputNeeded(int64_t Frames, int64_t Rate) const {
  const int64_t missing = Frames - Available();
  if (missing <= 0) return 0;
  if (Rate == kOutputRate) return missing;
  const bool same = Rate == FRate;
  const double want = static_cast<double>(missing + (same ? FSegmentOut : 0)) / Ratio(Rate);
  const auto in = static_cast<int64_t>(std::ceil(want + PendingBound(Rate))) - (same ? FSegmentIn : 0);
  return std::max<int64_t>(in, 1);
}

void TStreamConverter::SetMix(int Channels) {
  if (Channels == FMixChannels) return;
  FMixChannels = Channels;
  double sumL = 0, sumR = 0;
  for (int c = 0; c < Channels; ++c) {
    double l, r;
    Weights(Channels, c, l, r);
    FMixLeft[c] = static_cast<float>(l);
    FMixRight[c] = static_cast<float>(r);
    sumL += l;
    sumR += r;
  }
  for (int c = 0; c < Channels; ++c) {
    FMixLeft[c] = static_cast<float>(FMixLeft[c] / sumL);
    FMixRight[c] = static_cast<float>(FMixRight[c] / sumR);
  }
}

void TStreamConverter::Reserve(int64_t Frames) {
  if (FRead > 0 && FWrite + Frames > static_cast<int64_t>(FOut.size() / 2)) {
    std::memmove(FOut.data(), FOut.data() + 2 * FRead, static_cast<size_t>(2 * (FWrite - FRead)) * sizeof(float));
    FWrite -= FRead;
    FRead = 0;
  }
  // Sized at load for every case the fill produces; growing is only a last resort.
  if (FWrite + Frames > static_cast<int64_t>(FOut.size() / 2)) FOut.resize(static_cast<size_t>(2 * (FWrite + Frames)));
}

void TStreamConverter::Append(const float* Stereo, int64_t Frames) {
  Reserve(Frames);
  std::memcpy(FOut.data() + 2 * FWrite, Stereo, static_cast<size_t>(2 * Frames) * sizeof(float));
  FWrite += Frames;
}

bool TStreamConverter::Push(const float* const* Pcm, int Channels, int64_t Rate, int64_t Count) {
  if (Channels < 1 || Channels > 255 || Count <= 0 || FOut.empty()) return false;
  if (Rate != kOutputRate && !Find(Rate)) return false;
  if (Rate != FRate) {
    Drain();
    FRate = Rate;
    FCurrent = Find(Rate);
    FSegmentIn = FSegmentOut = 0;
    if (FCurrent && FCurrent->Dirty) {
      soxr_clear(FCurrent->Handle);  // only after a drain: a change of format between links
      FCurrent->Dirty = false;
    }
  }
  SetMix(Channels);
  for (int64_t done = 0; done < Count;) {
    const int64_t n = std::min(kPushFrames, Count - done);
    float* s = FStereo.data();
    if (Channels == 1) {
      for (int64_t i = 0; i < n; ++i) s[2 * i] = s[2 * i + 1] = Pcm[0][done + i];
    } else if (Channels == 2) {
      for (int64_t i = 0; i < n; ++i) {
        s[2 * i] = Pcm[0][done + i];
        s[2 * i + 1] = Pcm[1][done + i];
      }
    } else {
      for (int64_t i = 0; i < n; ++i) {
        float l = 0, r = 0;
        for (int c = 0; c < Channels; ++c) {
          l += FMixLeft[c] * Pcm[c][done + i];
          r += FMixRight[c] * Pcm[c][done + i];
        }
        s[2 * i] = l;
        s[2 * i + 1] = r;
      }
    }
    if (!FCurrent) {
      Append(s, n);
      FSegmentOut += n;
    } else {
      FCurrent->Dirty = true;
      for (int64_t fed = 0; fed < n;) {
        Reserve(static_cast<int64_t>((n - fed) * Ratio(Rate)) + 64);
        size_t in = 0, out = 0;
        soxr_process(FCurrent->Handle, s + 2 * fed, static_cast<size_t>(n - fed), &in,
                     FOut.data() + 2 * FWrite, FOut.size() / 2 - static_cast<size_t>(FWrite), &out);
        FWrite += static_cast<int64_t>(out);
        FSegmentOut += static_cast<int64_t>(out);
        fed += static_cast<int64_t>(in);
        if (in == 0 && out == 0) break;  // the resampler refuses more; nothing can be done here
      }
    }
    FSegmentIn += n;
    done += n;
  }
  return true;
}

void TStreamConverter::Drain() {
  if (FCurrent && FCurrent->Dirty) {
    for (;;) {
      Reserve(4096);
      size_t out = 0;
      soxr_process(FCurrent->Handle, nullptr, 0, nullptr, FOut.data() + 2 * FWrite,
                   FOut.size() / 2 - static_cast<size_t>(FWrite), &out);
      if (out == 0) break;
      FWrite += static_cast<int64_t>(out);
      FSegmentOut += static_cast<int64_t>(out);
    }
  }
  // The next input starts a new stretch, with a cleared resampler.
  FCurrent = nullptr;
  FRate = 0;
  FSegmentIn = FSegmentOut = 0;
}

int64_t TStreamConverter::Take(uint8_t* Dest, int64_t Frames) {
  const int64_t n = std::min(Frames, Available());
  const float* src = FOut.data() + 2 * FRead;
  for (int64_t i = 0; i < 2 * n; ++i) {
    float v = src[i] * 32768.0f;
    v = v == v ? std::clamp(v, -32768.0f, 32767.0f) : 0.0f;  // a damaged stream may decode to NaN
    const auto s = static_cast<int16_t>(std::lrint(v));
    std::memcpy(Dest + 2 * i, &s, 2);
  }
  FRead += n;
  if (FRead == FWrite) FRead = FWrite = 0;
  return n;
}

double TStreamConverter::Lead() const {
  if (FRate == 0) return 0;
  const double lead = static_cast<double>(FSegmentIn) -
                      static_cast<double>(FSegmentOut - Available()) / Ratio(FRate);
  return std::max(0.0, lead);
}
