// The software mixer: converts every playing secondary buffer to 44100 Hz stereo int16, applies
// 3D distance attenuation and panning, sums with saturation, advances the cursors by the frames
// consumed and sets the notification events the cursors pass.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dsound/Internal.h"

namespace zds {

namespace {

// A source fully to one side is still heard on the far ear at this fraction (-12 dB), as with a
// plain stereo pan that never quite empties one channel.
constexpr double kFarEarFloor = 0.25;

template <int Bits, int Channels>
inline void Fetch(const uint8_t* Data, uint32_t Frame, int32_t& L, int32_t& R) {
  const uint8_t* P = Data + size_t(Frame) * (Bits / 8) * Channels;
  if constexpr (Bits == 16) {
    int16_t A;  // little-endian sample memory, as on the platforms we build for
    std::memcpy(&A, P, 2);
    L = A;
    if constexpr (Channels == 2) {
      std::memcpy(&A, P + 2, 2);
      R = A;
    } else {
      R = L;
    }
  } else {
    L = (int32_t(P[0]) - 128) * 256;
    if constexpr (Channels == 2) {
      R = (int32_t(P[1]) - 128) * 256;
    } else {
      R = L;
    }
  }
}

struct TVec {
  double X, Y, Z;
};
TVec Vec(const D3DVECTOR& V) { return {V.x, V.y, V.z}; }
double Dot(const TVec& A, const TVec& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }
TVec Cross(const TVec& A, const TVec& B) {
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}
TVec Scale(const TVec& A, double S) { return {A.X * S, A.Y * S, A.Z * S}; }
TVec Sub(const TVec& A, const TVec& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }
TVec Normal(const TVec& A) {
  const double L = std::sqrt(Dot(A, A));
  return L > 0 ? Scale(A, 1.0 / L) : TVec{0, 0, 0};
}

// Left and right gains of a 3D buffer: distance attenuation min / (min + rolloff * (d - min)),
// with d held between the minimum and maximum distances (so nothing changes inside the minimum
// or past the maximum), times a pan from the source's direction in the listener's frame.
void Gains3D(const DS3DBUFFER& B, const DS3DLISTENER& L, float& GainL, float& GainR) {
  if (B.dwMode == DS3DMODE_DISABLE) {
    GainL = GainR = 1.0f;
    return;
  }
  TVec Local;  // x right, y up, z front
  if (B.dwMode == DS3DMODE_HEADRELATIVE) {
    Local = Vec(B.vPosition);
  } else {
    const TVec Front = Normal(Vec(L.vOrientFront));
    const TVec TopRaw = Vec(L.vOrientTop);
    const TVec Top = Normal(Sub(TopRaw, Scale(Front, Dot(TopRaw, Front))));
    const TVec Right = Cross(Top, Front);  // left-handed frame: +x right, +y up, +z front
    const TVec D = Sub(Vec(B.vPosition), Vec(L.vPosition));
    Local = {Dot(D, Right), Dot(D, Top), Dot(D, Front)};
  }
  const double Dist = std::sqrt(Dot(Local, Local));
  const double Min = B.flMinDistance;
  const double Held = std::clamp(Dist, Min, double(B.flMaxDistance));
  const double Gain = Min / (Min + double(L.flRolloffFactor) * (Held - Min));
  const double Pan = Dist > 0 ? std::clamp(Local.X / Dist, -1.0, 1.0) : 0.0;  // -1 left .. +1 right
  const double Far = 1.0 - (1.0 - kFarEarFloor) * std::abs(Pan);
  GainL = float(Gain * (Pan > 0 ? Far : 1.0));
  GainR = float(Gain * (Pan < 0 ? Far : 1.0));
}

inline int32_t Scaled(int32_t V, float G) { return int32_t(std::lrintf(float(V) * G)); }

}  // namespace

// Mixes Count frames; returns the source frames the cursor advanced (counting whole laps), and
// sets Ended when a one-shot play ran past its last frame.
template <int Bits, int Channels, bool Unity>
uint64_t TSecondary::MixFrames(int32_t* Acc, int Count, float GainL, float GainR, bool& Ended) {
  const uint8_t* Data = Samples->Data.get();
  const uint32_t StepInt = uint32_t(Step >> 32);
  const uint32_t StepFrac = uint32_t(Step);
  uint64_t Advanced = 0;
  for (int I = 0; I < Count; ++I) {
    int32_t L, R;
    Fetch<Bits, Channels>(Data, Pos, L, R);
    if (Frac != 0) {
      // Linear interpolation towards the next frame: the first frame after a loop's end, or
      // silence after a one-shot's end.
      int32_t L2 = 0, R2 = 0;
      if (Pos + 1 < Frames) {
        Fetch<Bits, Channels>(Data, Pos + 1, L2, R2);
      } else if (Looping) {
        Fetch<Bits, Channels>(Data, 0, L2, R2);
      }
      const int64_t F = Frac >> 16;
      L += int32_t((int64_t(L2 - L) * F) >> 16);
      R += int32_t((int64_t(R2 - R) * F) >> 16);
    }
    if constexpr (Unity) {
      Acc[2 * I] += L;
      Acc[2 * I + 1] += R;
    } else {
      Acc[2 * I] += Scaled(L, GainL);
      Acc[2 * I + 1] += Scaled(R, GainR);
    }
    const uint64_t F = uint64_t(Frac) + StepFrac;
    Frac = uint32_t(F);
    const uint64_t Inc = StepInt + (F >> 32);
    Advanced += Inc;
    uint64_t Next = Pos + Inc;
    if (Next >= Frames) {
      if (!Looping) {
        Ended = true;
        return Advanced;
      }
      Next %= Frames;
    }
    Pos = uint32_t(Next);
  }
  return Advanced;
}

void TSecondary::Mix(int32_t* Acc, int Count, const DS3DLISTENER& Listener) {
  if (!Samples || !Playing || Frames == 0) {
    return;
  }
  float GainL = 1.0f, GainR = 1.0f;
  if (Flags & DSBCAPS_CTRL3D) {
    Gains3D(Params3D, Listener, GainL, GainR);
  }
  const bool Unity = GainL == 1.0f && GainR == 1.0f;
  const uint32_t StartPos = Pos;
  bool Ended = false;
  uint64_t Advanced;
  const int Kind = (Format.wBitsPerSample == 16 ? 4 : 0) + (Format.nChannels == 2 ? 2 : 0) + (Unity ? 1 : 0);
  switch (Kind) {
    case 0: Advanced = MixFrames<8, 1, false>(Acc, Count, GainL, GainR, Ended); break;
    case 1: Advanced = MixFrames<8, 1, true>(Acc, Count, GainL, GainR, Ended); break;
    case 2: Advanced = MixFrames<8, 2, false>(Acc, Count, GainL, GainR, Ended); break;
    case 3: Advanced = MixFrames<8, 2, true>(Acc, Count, GainL, GainR, Ended); break;
    case 4: Advanced = MixFrames<16, 1, false>(Acc, Count, GainL, GainR, Ended); break;
    case 5: Advanced = MixFrames<16, 1, true>(Acc, Count, GainL, GainR, Ended); break;
    case 6: Advanced = MixFrames<16, 2, false>(Acc, Count, GainL, GainR, Ended); break;
    default: Advanced = MixFrames<16, 2, true>(Acc, Count, GainL, GainR, Ended); break;
  }

  // Offsets o with p < o <= p + n (on the circle of PlayBytes) were reached. Offset 0, and any
  // offset in a trailing partial frame, sit at the wrap point PlayBytes. A one-shot that ended
  // reached everything up to its end, but not offset 0: it did not wrap.
  const uint64_t P0 = uint64_t(StartPos) * BlockAlign;
  const uint64_t Passed = Ended ? uint64_t(PlayBytes) - P0 : Advanced * BlockAlign;
  if (Passed > 0) {
    for (const TNotifyEntry& N : Notify) {
      if (Ended && N.Offset == 0) {
        continue;
      }
      const uint64_t At = (N.Offset == 0 || N.Offset >= PlayBytes) ? PlayBytes : N.Offset;
      uint64_t Dist = (At + PlayBytes - P0) % PlayBytes;
      if (Dist == 0) {
        Dist = PlayBytes;
      }
      if (Dist <= Passed) {
        N.Event->Set();
      }
    }
  }
  if (Ended) {
    // Back to the start, so that a later Play plays the buffer again.
    Playing = false;
    Pos = 0;
    Frac = 0;
    SetStopEvents();
  }
}

void TCore::Mix(int16_t* Out, int Frames) {
  while (Frames > 0) {
    const int N = std::min(Frames, kBlockFrames);
    std::fill(FAcc, FAcc + N * kDeviceChannels, 0);
    {
      std::lock_guard<std::mutex> Guard(Lock);
      for (TSecondary* B : Buffers) {
        if (B->Playing) {
          B->Mix(FAcc, N, Listener);
        }
      }
    }
    for (int I = 0; I < N * kDeviceChannels; ++I) {
      Out[I] = int16_t(std::clamp(FAcc[I], int32_t(-32768), int32_t(32767)));
    }
    Out += N * kDeviceChannels;
    Frames -= N;
  }
}

}  // namespace zds
