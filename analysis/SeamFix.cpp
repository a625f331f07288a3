// Snap and Match.
#include "analysis/SeamFix.h"

#include "analysis/SeamScore.h"
#include "engine/LoopFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Frames [From, From + Count) of a stream, interleaved, with their channels' mean.
struct TStretch {
  int64_t From = 0;
  int Channels = 0;
  std::vector<float> Samples;
  // One entry per frame actually read, so its size, not the count asked for, bounds what Has
  // accepts.
  std::vector<double> Mean;

  // A First before the stream's start is clipped to 0 and Count shrinks by the same amount, so the
  // end stays put: First −3 with Count 2406 reads frames 0 to 2402.
  TStretch(TFrameReader& Reader, int64_t First, int64_t Count)
      : From(std::max<int64_t>(First, 0)), Channels(Reader.Channels()) {
    Samples = Reader.ReadRange(From, Count - (From - First));
    Mean.resize(Samples.size() / Channels);
    for (size_t f = 0; f < Mean.size(); ++f) {
      double sum = 0;
      for (int c = 0; c < Channels; ++c) sum += Samples[f * Channels + c];
      Mean[f] = sum / Channels;
    }
  }
  bool Has(int64_t Frame) const { return Frame >= From && Frame < From + static_cast<int64_t>(Mean.size()); }
  // Unchecked: Frame must satisfy Has.
  float At(int64_t Frame, int Channel) const { return Samples[static_cast<size_t>((Frame - From) * Channels + Channel)]; }
  // +1 upwards, −1 downwards, 0: no crossing at Frame.
  int Crossing(int64_t Frame) const {
    // Both neighbours must have been read, so the first frame of the stretch is never a crossing.
    if (!Has(Frame - 1) || !Has(Frame)) return 0;
    const double a = Mean[static_cast<size_t>(Frame - 1 - From)], b = Mean[static_cast<size_t>(Frame - From)];
    // Only the frame that reaches or passes zero counts, not the one that leaves it: means −0.2,
    // 0, 0.3 cross upwards once, at the 0, and digital silence has no crossings.
    if (a < 0 && b >= 0) return 1;
    if (a > 0 && b <= 0) return -1;
    return 0;
  }
};

struct TCrossing {
  int64_t Frame;
  int Direction;
};

// The nearest crossing of each direction on each side of Frame within Radius frames, Frame included.
std::vector<TCrossing> NearestCrossings(const TStretch& S, int64_t Frame, int64_t Radius) {
  // Holds at most four entries; a side and direction without a crossing in reach adds none.
  std::vector<TCrossing> found;
  for (const int direction : {1, -1}) {
    for (int64_t d = 0; d <= Radius; ++d)
      if (S.Crossing(Frame + d) == direction) {
        found.push_back({Frame + d, direction});
        break;
      }
    // Starts at 1 because the loop above has already tested Frame itself; from 0 its crossing
    // would be listed twice.
    for (int64_t d = 1; d <= Radius; ++d)
      if (S.Crossing(Frame - d) == direction) {
        found.push_back({Frame - d, direction});
        break;
      }
  }
  return found;
}

}  // namespace

TSeamFixAnswer SnapToZeroCrossings(TFrameReader& Reader, TLoopSpan Span) {
  const int64_t radius = std::llround(kSnapSearchMs / 1000 * Reader.Rate());
  // Two frames more each way for the step detector.
  const TStretch atB(Reader, Span.Landing - radius - 3, 2 * radius + 6);
  const TStretch atE(Reader, Span.Jump - radius - 3, 2 * radius + 6);
  const std::vector<TCrossing> nearB = NearestCrossings(atB, Span.Landing, radius);
  const std::vector<TCrossing> nearE = NearestCrossings(atE, Span.Jump, radius);
  if (nearB.empty() || nearE.empty())
    return TWhyNot<TSeamFixWhyNot>{
        std::string("no zero crossing within ") + std::to_string(static_cast<int>(kSnapSearchMs)) + " ms of " +
            (nearB.empty() ? "the begin" : "the end"),
        {nearB.empty() ? TSeamFixFault::NoCrossingNearBegin : TSeamFixFault::NoCrossingNearEnd}};
  std::optional<TSeamSuggestion> best;
  double bestStep = 0;
  int64_t bestMove = 0;
  for (const TCrossing& b : nearB)
    for (const TCrossing& e : nearE) {
      if (b.Direction != e.Direction || b.Frame >= e.Frame || e.Frame > Reader.Frames()) continue;
      if (!atE.Has(e.Frame - 2) || !atB.Has(b.Frame + 1)) continue;
      double step = 0;
      for (int c = 0; c < Reader.Channels(); ++c)
        step = std::max(step, std::fabs(1.5 * atB.At(b.Frame, c) - 1.5 * atE.At(e.Frame - 1, c) +
                                        0.5 * atE.At(e.Frame - 2, c) - 0.5 * atB.At(b.Frame + 1, c)));
      const int64_t move = std::llabs(b.Frame - Span.Landing) + std::llabs(e.Frame - Span.Jump);
      if (!best || step < bestStep || (step == bestStep && move < bestMove)) {
        best = TSeamSuggestion{{b.Frame, e.Frame}, 0};
        bestStep = step;
        bestMove = move;
      }
    }
  if (!best)
    return TWhyNot<TSeamFixWhyNot>{"no pair of zero crossings of the same direction keeps the begin before the end",
                                   {TSeamFixFault::NoPairInOrder}};
  return *best;
}

TSeamFixAnswer MatchJumpFrame(TFrameReader& Reader, TLoopSpan Span, double RangeMs) {
  const int channels = Reader.Channels();
  const int64_t window = SeamWindowFrames(Reader.Rate());
  const double ms = std::isfinite(RangeMs) ? std::clamp(RangeMs, 0.0, 10000.0) : 0.0;
  const int64_t range = std::llround(ms / 1000 * Reader.Rate());
  const int64_t first = std::max(Span.Jump - range, Span.Landing + 1);
  const int64_t last = std::min(Span.Jump + range, Reader.Frames() - window);
  if (first > last) {
    char text[128];
    std::snprintf(text, sizeof text, "no end within %g ms leaves %lld frames after it to compare", ms,
                  static_cast<long long>(window));
    return TWhyNot<TSeamFixWhyNot>{text, {TSeamFixFault::NoRoomToCompare, ms, window}};
  }
  const std::vector<float> target = Reader.ReadRange(Span.Landing, window);
  const std::vector<float> around = Reader.ReadRange(first, last - first + window);
  // Only a stream shorter than its length claims gives less.
  if (around.size() != static_cast<size_t>((last - first + window) * channels))
    throw StreamEndsBefore(last + window);
  double targetEnergy = 0;
  for (const float v : target) targetEnergy += double(v) * v;
  if (targetEnergy <= 0 || target.size() != static_cast<size_t>(window * channels)) {
    return TWhyNot<TSeamFixWhyNot>{"the audio after the begin is silent: nothing to match",
                                   {TSeamFixFault::SilentAfterBegin}};
  }
  const size_t span = target.size();
  // The candidates' energies slide along with them.
  double energy = 0;
  for (size_t i = 0; i < span; ++i) energy += double(around[i]) * around[i];
  std::optional<TSeamSuggestion> best;
  for (int64_t e = first; e <= last; ++e) {
    const size_t at = static_cast<size_t>((e - first) * channels);
    if (e > first) {
      for (int c = 0; c < channels; ++c) {
        const double out = around[at - channels + c], in = around[at + span - channels + c];
        energy += in * in - out * out;
      }
    }
    double dot = 0;
    for (size_t i = 0; i < span; ++i) dot += double(target[i]) * around[at + i];
    const double ncc = dot / std::sqrt(targetEnergy * std::max(energy, 1e-30));
    if (!best || ncc > best->Correlation ||
        (ncc == best->Correlation && std::llabs(e - Span.Jump) < std::llabs(best->Span.Jump - Span.Jump)))
      best = TSeamSuggestion{{Span.Landing, e}, ncc};
  }
  return *best;  // first ≤ last: there was a candidate
}

TSeamTimes SeamTimesFor(TLoopSpan Span, int64_t Rate) {
  TSeamTimes t;
  t.BeginTime = LoopBeginTimeFor(Span.Landing, Rate);
  t.EndTime = LoopEndTimeFor(Span.Jump, Rate);
  t.Span = {LoopLandingFrame(t.BeginTime, Rate), LoopJumpFrame(t.EndTime, Rate)};
  t.Exact = t.Span == Span;
  return t;
}
