// Down-mix, resampling and the output queue for streams that are not 44100 Hz mono or stereo.
#include "engine/StreamConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int64_t kPushFrames = 1024;  // input frames per resampler call
constexpr int64_t kMonoFrames = 8192;  // output frames per mono resampler call

// How many input frames the resampler may hold back before they show as output, with margin:
// it works in blocks of about 900 input frames at music rates, proportionally more above 44100.
double PendingBound(int64_t Rate) {
  return 1536.0 * std::max(1.0, static_cast<double>(Rate) / TStreamConverter::kOutputRate);
}

double Ratio(int64_t Rate) { return static_cast<double>(TStreamConverter::kOutputRate) / Rate; }

int ResampledChannels(int Channels) { return Channels == 1 ? 1 : 2; }

int16_t ToInt16(float V) {
  float v = V * 32768.0f;
  v = v == v ? std::clamp(v, -32768.0f, 32767.0f) : 0.0f;  // a damaged stream may decode to NaN
  return static_cast<int16_t>(std::lrint(v));
}

// Stereo weights of each channel in the Vorbis channel order, before normalising. Front left and
// right go to their side at full weight; the centre, and each surround or rear channel to its own
// side, at -3 dB (0.7071); a rear centre at -3 dB to both; the LFE channel is left out. Each
// output's weights are then divided by their sum, so a mix of full-scale channels stays within
// full scale: no clipping. 5.1, for example: L = 0.4142·FL + 0.2929·C + 0.2929·SL.
void Weights(int Channels, int Channel, double& Left, double& Right) {
  constexpr double h = 0.70710678118654752;
  enum { FL, FR, C, SL, SR, RC, LFE };
  static const int kLayout[8][8] = {
      {},
      {},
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

bool TStreamConverter::Prepare(const std::vector<TFormat>& Formats, int64_t MaxBlockFrames) {
  double maxRatio = 1, maxPendingOut = 0;
  for (const TFormat& f : Formats) {
    if (f.Rate < kMinRate || f.Rate > kMaxRate) return false;
    maxRatio = std::max(maxRatio, Ratio(f.Rate));
    maxPendingOut = std::max(maxPendingOut, PendingBound(f.Rate) * Ratio(f.Rate));
    const int channels = ResampledChannels(f.Channels);
    if (f.Rate == kOutputRate || Find(f.Rate, channels)) continue;
    soxr_error_t error = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;  // plain rounding to nearest, as the decoder's own 16-bit output
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr* handle = soxr_create(static_cast<double>(f.Rate), kOutputRate, static_cast<unsigned>(channels),
                               &error, &io, &quality, &runtime);
    if (!handle || error) {
      soxr_delete(handle);
      return false;
    }
    FResamplers.push_back({f.Rate, channels, handle, false});
  }
  FMaxBlock = std::max<int64_t>(MaxBlockFrames, 1);
  // A block, what the resampler may hold back and release at once (twice: a drain on top of a
  // full queue), and one push's output.
  const auto capacity = static_cast<int64_t>(FMaxBlock + 3 * maxPendingOut + (kPushFrames + 2) * maxRatio + 4096);
  FOut.assign(static_cast<size_t>(2 * capacity), 0);
  FMono.assign(kMonoFrames, 0);
  for (auto& plane : FMixed) plane.assign(kPushFrames, 0.0f);
  FMixLeft.assign(256, 0.0f);
  FMixRight.assign(256, 0.0f);
  // A first run makes the resamplers set up their own buffers now rather than during a fill.
  const float* silence[2] = {FMixed[0].data(), FMixed[1].data()};
  for (auto& r : FResamplers) {
    Push(silence, r.Channels, r.Rate, kPushFrames);
    Drain();
  }
  Restart();
  return true;
}

TStreamConverter::TResampler* TStreamConverter::Find(int64_t Rate, int Channels) {
  for (auto& r : FResamplers)
    if (r.Rate == Rate && r.Channels == Channels) return &r;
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
  FChannels = 0;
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
  const auto capacity = static_cast<int64_t>(FOut.size() / 2);
  if (FRead > 0 && FWrite + Frames > capacity) {
    std::memmove(FOut.data(), FOut.data() + 2 * FRead, static_cast<size_t>(2 * (FWrite - FRead)) * sizeof(int16_t));
    FWrite -= FRead;
    FRead = 0;
  }
  // Sized at load for every case the fill produces; growing is only a last resort.
  if (FWrite + Frames > capacity) FOut.resize(static_cast<size_t>(2 * (FWrite + Frames)));
}

void TStreamConverter::AppendPlanes(const float* const* Planes, int Channels, int64_t Frames) {
  Reserve(Frames);
  int16_t* out = FOut.data() + 2 * FWrite;
  const float* right = Planes[Channels == 1 ? 0 : 1];
  for (int64_t i = 0; i < Frames; ++i) {
    out[2 * i] = ToInt16(Planes[0][i]);
    out[2 * i + 1] = ToInt16(right[i]);
  }
  FWrite += Frames;
}

void TStreamConverter::AppendMono(int64_t Frames) {
  Reserve(Frames);
  int16_t* out = FOut.data() + 2 * FWrite;
  for (int64_t i = 0; i < Frames; ++i) out[2 * i] = out[2 * i + 1] = FMono[static_cast<size_t>(i)];
  FWrite += Frames;
}

// Feeds Frames frames of FChannels planes to FCurrent, or drains it when Planes is null.
void TStreamConverter::Resample(const float* const* Planes, int64_t Frames) {
  FCurrent->Dirty = true;
  const double ratio = Ratio(FRate);
  int64_t fed = 0;
  for (;;) {
    const float* at[2] = {};
    if (Planes)
      for (int c = 0; c < FChannels; ++c) at[c] = Planes[c] + fed;
    size_t in = 0, out = 0, room;
    void* target;
    if (FChannels == 2) {
      Reserve(static_cast<int64_t>((Frames - fed) * ratio) + 4096);
      room = FOut.size() / 2 - static_cast<size_t>(FWrite);
      target = FOut.data() + 2 * FWrite;
    } else {
      room = FMono.size();
      target = FMono.data();
    }
    soxr_process(FCurrent->Handle, Planes ? static_cast<soxr_in_t>(at) : nullptr,
                 static_cast<size_t>(Frames - fed), Planes ? &in : nullptr, target, room, &out);
    if (FChannels == 2) FWrite += static_cast<int64_t>(out);
    else AppendMono(static_cast<int64_t>(out));
    FSegmentOut += static_cast<int64_t>(out);
    fed += static_cast<int64_t>(in);
    if (Planes ? fed >= Frames || (in == 0 && out == 0) : out == 0) break;
  }
}

bool TStreamConverter::Push(const float* const* Pcm, int Channels, int64_t Rate, int64_t Count) {
  if (Channels < 1 || Channels > 255 || Count <= 0 || FOut.empty()) return false;
  const int channels = ResampledChannels(Channels);
  TResampler* resampler = Rate == kOutputRate ? nullptr : Find(Rate, channels);
  if (Rate != kOutputRate && !resampler) return false;
  if (Rate != FRate || channels != FChannels) {
    Drain();
    FRate = Rate;
    FChannels = channels;
    FCurrent = resampler;
    if (FCurrent && FCurrent->Dirty) {
      soxr_clear(FCurrent->Handle);  // only after a drain: a change of format between links
      FCurrent->Dirty = false;
    }
  }
  SetMix(Channels);
  for (int64_t done = 0; done < Count;) {
    const int64_t n = Channels <= 2 ? Count - done : std::min(kPushFrames, Count - done);
    const float* planes[2];
    if (Channels <= 2) {
      planes[0] = Pcm[0] + done;
      planes[1] = Pcm[Channels - 1] + done;
    } else {
      float* l = FMixed[0].data();
      float* r = FMixed[1].data();
      for (int64_t i = 0; i < n; ++i) l[i] = r[i] = 0;
      for (int c = 0; c < Channels; ++c) {
        const float wl = FMixLeft[c], wr = FMixRight[c];
        const float* src = Pcm[c] + done;
        for (int64_t i = 0; i < n; ++i) {
          l[i] += wl * src[i];
          r[i] += wr * src[i];
        }
      }
      planes[0] = l;
      planes[1] = r;
    }
    if (FCurrent) {
      Resample(planes, n);
    } else {
      AppendPlanes(planes, channels, n);
      FSegmentOut += n;
    }
    FSegmentIn += n;
    done += n;
  }
  return true;
}

void TStreamConverter::Drain() {
  if (FCurrent && FCurrent->Dirty) Resample(nullptr, 0);
  // The next input starts a new stretch, with a cleared resampler.
  FCurrent = nullptr;
  FRate = 0;
  FChannels = 0;
  FSegmentIn = FSegmentOut = 0;
}

int64_t TStreamConverter::Take(uint8_t* Dest, int64_t Frames) {
  const int64_t n = std::min(Frames, Available());
  std::memcpy(Dest, FOut.data() + 2 * FRead, static_cast<size_t>(4 * n));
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
