// The loop finder: a lag search over the features, then refinement on the waveform.
#include "analysis/LoopFinder.h"

#include "analysis/LagScreen.h"
#include "analysis/LoopFeatures.h"
#include "analysis/LoopRanking.h"
#include "analysis/SeamPause.h"
#include "analysis/SeamFix.h"
#include "analysis/Workers.h"
#include "dsp/FFTLib.h"
#include "engine/FrameReader.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

namespace t = loop_thresholds;

constexpr double kSmoothSeconds = 0.25;  // the similarity is averaged over this before stretches are cut
constexpr double kPlaceSeconds = 1.0;    // B goes where the similarity over this is highest
constexpr int64_t kSameLoopHops = 2;     // lags this close are one loop
constexpr double kRefineHops = 1.5;      // E is searched this far either side of B + lag
constexpr int64_t kMatchHalfHops = 2;    // the waveforms compared: this many hops either side
constexpr int64_t kExactShiftFrames = 64; // how far B and E may move together to frames times name
constexpr int kBeginsPerLength = 5;      // B tried along one repeated stretch, at most
// Loops ending at the stream's end without a repeat there: B is looked for at kNoveltyPlaces
// places, and kContinuityBegins of them are scored; the prediction that places B has
// kPredictOrder coefficients. They are looked for in anything that sounds at all: no figure of
// the music decides whether its whole file or a tail is offered, only their seams rank them.
constexpr int kContinuityBegins = 3;
constexpr int kNoveltyPlaces = 16;
constexpr int64_t kCoarseFrames = 4;       // B's first search steps, frames
constexpr double kRoughShare = 0.9;
constexpr double kQuietEndPower = 1e-6;  // −60 dBFS
constexpr int kPredictOrder = 32;

// Where the music repeats after Lag hops: hops [First, Last] resemble hops [First + Lag, Last + Lag].
// B may go in hops [PlaceFirst, PlaceLast], the part of the stretch the bounds allow.
struct TStretch {
  int64_t Lag = 0;
  int64_t First = 0, Last = -1;
  int64_t PlaceFirst = 0, PlaceLast = -1;
  double Sum = 0;  // of the similarities over the stretch
  int64_t Hops() const { return Last - First + 1; }
  double Mean() const { return Hops() > 0 ? Sum / double(Hops()) : 0; }
};

// What the search may consider, in hops and frames.
struct TBounds {
  int64_t MinLag = 0, MaxLag = -1;  // hops
  // Hops p that may hold B, and those that may hold E (p + Lag), inclusive.
  int64_t BeginFirst = 0, BeginLast = -1, EndFirst = 0, EndLast = -1;
  // Frames B and E may take, inclusive, and the loop lengths in frames.
  int64_t BFirst = 0, BLast = -1, EFirst = 0, ELast = -1, MinLength = 0, MaxLength = 0;
};

int64_t Odd(int64_t N) { return std::max<int64_t>(1, N | 1); }

// The hop whose window is centred nearest Frame.
int64_t HopAt(int64_t Frame, int64_t Hop) { return (Frame - Hop + Hop / 2) / Hop; }

// Options checked by FindLoops before the decode; the points near which to search are checked
// against the piece here.
TBounds Bound(const TLoopFinderOptions& O, const TLoopFeatures& F) {
  const double rate = F.Rate();
  const int64_t frames = F.Frames(), hop = F.Hop();
  auto frame = [&](double Seconds) { return static_cast<int64_t>(std::llround(Seconds * rate)); };
  TBounds b;
  b.MinLength = std::max<int64_t>(frame(O.MinLengthSeconds), 1);
  b.MaxLength = O.MaxLengthSeconds > 0 ? std::min(frame(O.MaxLengthSeconds), frames) : frames;
  b.BFirst = 0;
  b.BLast = frames - 1;
  b.EFirst = 1;
  b.ELast = frames;
  if (O.NearBegin && O.NearEnd) {
    const double r = O.RadiusSeconds;
    const double length = double(frames) / rate;
    if (!(*O.NearBegin >= 0 && *O.NearBegin < *O.NearEnd && *O.NearEnd <= length + r))
      throw Failure(TErrorKind::BadValue, TErrorReason::NearOutsidePiece,
                    "the points to search near must satisfy 0 ≤ begin < end ≤ the piece's length");
    b.BFirst = std::max<int64_t>(frame(*O.NearBegin - r), 0);
    b.BLast = std::min(frame(*O.NearBegin + r), frames - 1);
    b.EFirst = std::max<int64_t>(frame(*O.NearEnd - r), 1);
    b.ELast = std::min(frame(*O.NearEnd + r), frames);
    b.MinLength = std::max(b.MinLength, b.EFirst - b.BLast);
    b.MaxLength = std::min(b.MaxLength, b.ELast - b.BFirst);
  }
  b.MinLag = std::max<int64_t>((b.MinLength + hop - 1) / hop - 1, 1);
  b.MaxLag = std::min(b.MaxLength / hop + 1, F.Hops() - 1);
  b.BeginFirst = std::max<int64_t>(HopAt(b.BFirst, hop), 0);
  b.BeginLast = std::min(HopAt(b.BLast, hop), F.Hops() - 1);
  b.EndFirst = std::max<int64_t>(HopAt(b.EFirst, hop), 0);
  b.EndLast = std::min(HopAt(b.ELast, hop), F.Hops() - 1);
  return b;
}

// The hops p (as B) that Lag allows: [First, Last], maybe empty.
std::pair<int64_t, int64_t> Allowed(const TBounds& B, const TLoopFeatures& F, int64_t Lag) {
  return {std::max(B.BeginFirst, B.EndFirst - Lag), std::min({B.BeginLast, B.EndLast - Lag, F.Hops() - 1 - Lag})};
}

// Similarities of hops [First, Last] with those Lag later, into D.
void Diagonal(const TLoopFeatures& F, int64_t Lag, int64_t First, int64_t Last, std::vector<float>& D) {
  const int64_t n = Last - First + 1;
  D.assign(static_cast<size_t>(std::max<int64_t>(n, 0)), 0.0f);
  float* d = D.data();
  for (int k = 0; k < TLoopFeatures::kDims; ++k) {
    const float* a = F.Dim(k) + First;
    const float* b = a + Lag;
    for (int64_t i = 0; i < n; ++i) d[i] += a[i] * b[i];
  }
}

// D averaged over Width values centred on each (fewer at the ends).
std::vector<double> Smooth(const std::vector<float>& D, int64_t Width) {
  const auto n = static_cast<int64_t>(D.size());
  std::vector<double> prefix(static_cast<size_t>(n + 1), 0.0);
  for (int64_t i = 0; i < n; ++i) prefix[static_cast<size_t>(i + 1)] = prefix[static_cast<size_t>(i)] + D[static_cast<size_t>(i)];
  std::vector<double> out(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const int64_t a = std::max<int64_t>(i - Width / 2, 0), b = std::min(i + Width / 2 + 1, n);
    out[static_cast<size_t>(i)] = (prefix[static_cast<size_t>(b)] - prefix[static_cast<size_t>(a)]) / double(b - a);
  }
  return out;
}

// The strongest stretch at Lag that reaches where the bounds allow B: the run of smoothed
// similarity at or above kStretchSimilarity whose similarities sum highest. The stretch is cut
// from the whole piece, so that near given points it still tells how long the music repeats.
TStretch BestStretch(const TLoopFeatures& F, const TBounds& B, int64_t Lag, int64_t SmoothHops, std::vector<float>& D) {
  TStretch best;
  best.Lag = Lag;
  const auto [lo, hi] = Allowed(B, F, Lag);
  if (lo > hi) return best;
  Diagonal(F, Lag, 0, F.Hops() - 1 - Lag, D);
  const std::vector<double> s = Smooth(D, SmoothHops);
  const auto n = static_cast<int64_t>(D.size());
  for (int64_t i = 0; i < n;) {
    if (!(s[static_cast<size_t>(i)] >= t::kStretchSimilarity)) {  // NaN too: the run must move on
      ++i;
      continue;
    }
    TStretch run;
    run.Lag = Lag;
    run.First = i;
    for (; i < n && s[static_cast<size_t>(i)] >= t::kStretchSimilarity; ++i) run.Sum += D[static_cast<size_t>(i)];
    run.Last = i - 1;
    run.PlaceFirst = std::max(run.First, lo);
    run.PlaceLast = std::min(run.Last, hi);
    if (run.PlaceFirst <= run.PlaceLast && run.Sum > best.Sum) best = run;
  }
  return best;
}

// Control for one stage, reporting its Share of the whole from From on; it reads the one cancel.
TJobControl Stage(const TJobControl& Control, double From, double Share) {
  TJobControl c;
  c.Cancel = Control.Cancel;
  c.Progress = [whole = &Control, From, Share](double Fraction) { whole->Report(From + Share * Fraction); };
  return c;
}

// The best stretches of Lags, on Workers threads, each into Best at its place. False when cancelled.
bool StretchesAt(const TLoopFeatures& F, const TBounds& B, const std::vector<int64_t>& Lags, int Workers,
                 const TJobControl& Control, std::vector<TStretch>& Best) {
  const auto lags = static_cast<int64_t>(Lags.size());
  Best.assign(Lags.size(), TStretch{});
  const int64_t smooth = Odd(std::llround(kSmoothSeconds * F.Rate() / double(F.Hop())));
  std::atomic<int64_t> next{0}, done{0};
  std::atomic<bool> stop{false};
  RunWorkers(
      Workers,
      [&](int) {
        std::vector<float> d;
        for (int64_t i; !stop.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < lags;) {
          Best[static_cast<size_t>(i)] = BestStretch(F, B, Lags[static_cast<size_t>(i)], smooth, d);
          done.fetch_add(1, std::memory_order_relaxed);
        }
      },
      [&] {
        Control.Report(lags ? double(done.load()) / double(lags) : 1.0);
        return !Control.Cancelled();
      },
      stop);
  return !Control.Cancelled();
}

// The lags whose whole-piece similarity peaks, kScreenedLags of them, are searched first; then
// every lag near the strongest stretches they give. Below kExhaustiveLags lags, all are searched.
constexpr size_t kScreenedLags = 1024;
constexpr size_t kExhaustiveLags = 2048;
constexpr size_t kNeighbouredStretches = 32;
constexpr int kClimbRounds = 16;

// The best stretch of each lag worth searching, on Workers threads. Empty when cancelled.
std::optional<std::vector<TStretch>> Search(const TLoopFeatures& F, const TBounds& B, int Workers,
                                            const TJobControl& Control) {
  const int64_t lags = std::max<int64_t>(B.MaxLag - B.MinLag + 1, 0);
  std::vector<int64_t> chosen;
  // Past the transform's largest size the piece (hours of it) is searched lag by lag.
  const bool screen = static_cast<size_t>(lags) > kExhaustiveLags && 2 * F.Hops() <= TFFT::MaxSize;
  if (!screen) {
    for (int64_t l = B.MinLag; l <= B.MaxLag; ++l) chosen.push_back(l);
    std::vector<TStretch> best;
    if (!StretchesAt(F, B, chosen, Workers, Control, best)) return std::nullopt;
    return best;
  }
  chosen = PeakLags(LagTotals(F, B.MaxLag), B.MinLag, B.MaxLag, kSameLoopHops, kScreenedLags);
  if (Control.Cancelled()) return std::nullopt;
  std::vector<TStretch> best;
  if (!StretchesAt(F, B, chosen, Workers, Stage(Control, 0, 0.8), best)) return std::nullopt;
  // A peak's neighbours may hold the stronger stretch of its loop: the lags beside the strongest
  // stretches are searched, and beside those that turn out stronger still, until none is left.
  std::vector<bool> searched(static_cast<size_t>(lags), false);
  for (int64_t l : chosen) searched[static_cast<size_t>(l - B.MinLag)] = true;
  for (int round = 0; round < kClimbRounds; ++round) {
    std::vector<TStretch> ranked = best;
    const size_t keep = std::min(kNeighbouredStretches, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep), ranked.end(),
                      [](const TStretch& x, const TStretch& y) { return x.Sum > y.Sum; });
    std::vector<int64_t> near;
    for (size_t i = 0; i < keep && ranked[i].Sum > 0; ++i)
      for (int64_t l = std::max(ranked[i].Lag - kSameLoopHops, B.MinLag);
           l <= std::min(ranked[i].Lag + kSameLoopHops, B.MaxLag); ++l)
        if (!searched[static_cast<size_t>(l - B.MinLag)]) {
          searched[static_cast<size_t>(l - B.MinLag)] = true;
          near.push_back(l);
        }
    if (near.empty()) break;
    std::vector<TStretch> more;
    if (!StretchesAt(F, B, near, Workers, Stage(Control, 0.8, 0.2), more)) return std::nullopt;
    best.insert(best.end(), more.begin(), more.end());
  }
  return best;
}

// The strongest stretches, one per loop (lags within kSameLoopHops of a stronger one dropped),
// similar and long enough, strongest first; at most Count.
std::vector<TStretch> Strongest(std::vector<TStretch> All, double HopSeconds, size_t Count) {
  std::vector<TStretch> ok;
  for (const TStretch& s : All)
    if (s.Hops() > 0 && s.Mean() >= t::kMinSimilarity && double(s.Hops()) * HopSeconds >= t::kMinRepeatSeconds)
      ok.push_back(s);
  std::sort(ok.begin(), ok.end(), [](const TStretch& a, const TStretch& b) { return a.Sum > b.Sum; });
  std::vector<TStretch> chosen;
  for (const TStretch& s : ok) {
    if (chosen.size() >= Count) break;
    const bool same = std::any_of(chosen.begin(), chosen.end(),
                                  [&](const TStretch& c) { return std::llabs(c.Lag - s.Lag) <= kSameLoopHops; });
    if (!same) chosen.push_back(s);
  }
  return chosen;
}

// Where B may go in a stretch: up to Count hops, the one whose surroundings (kPlaceSeconds) are
// most alike first, then others spread evenly over the rest, so that a repeat that is not exact
// everywhere (played live, resampled) still offers a B where its seam is clean. B stays at least a
// quarter of the stretch (up to kPlaceSeconds / 2) from its edges where the bounds allow.
std::vector<int64_t> PlaceBegins(const TLoopFeatures& F, const TStretch& S, int Count) {
  std::vector<float> d;
  Diagonal(F, S.Lag, S.First, S.Last, d);
  const int64_t width = Odd(std::llround(kPlaceSeconds * F.Rate() / double(F.Hop())));
  const std::vector<double> s = Smooth(d, width);
  const int64_t margin = std::min(width / 2, S.Hops() / 4);
  int64_t from = std::max(S.PlaceFirst, S.First + margin), to = std::min(S.PlaceLast, S.Last - margin);
  if (from > to) {
    from = S.PlaceFirst;
    to = S.PlaceLast;
  }
  const int64_t middle = (from + to) / 2;
  int64_t best = middle;
  for (int64_t p = from; p <= to; ++p) {
    const double a = s[static_cast<size_t>(p - S.First)], b = s[static_cast<size_t>(best - S.First)];
    if (a > b + 1e-9 || (a > b - 1e-9 && std::llabs(p - middle) < std::llabs(best - middle))) best = p;
  }
  std::vector<int64_t> places{best};
  for (int i = 0; i < Count - 1; ++i) {
    const int64_t p = from + (to - from) * (2 * i + 1) / (2 * (Count - 1));
    if (std::none_of(places.begin(), places.end(), [&](int64_t q) { return std::llabs(q - p) <= kSameLoopHops; }))
      places.push_back(p);
  }
  return places;
}

// The normalised cross-correlation, over every channel, of frames [Target, Target + Span) with
// frames [K, K + Span) for each K in [Lo, Hi]: the best K and its correlation (ties to the one
// nearest Prefer). Computed through the FFT, the best few checked directly.
std::pair<int64_t, double> MatchWindow(TFrameReader& R, int64_t Target, int64_t Span, int64_t Lo, int64_t Hi,
                                       int64_t Prefer) {
  const int channels = R.Channels();
  const int64_t count = Hi - Lo + 1, around = count - 1 + Span;
  const std::vector<float> target = R.ReadRange(Target, Span);
  const std::vector<float> other = R.ReadRange(Lo, around);
  if (target.size() != static_cast<size_t>(Span * channels) || other.size() != static_cast<size_t>(around * channels))
    throw StreamEndsBefore(std::max(Target, Hi) + Span);
  int64_t size = 4;
  while (size < around) size *= 2;
  TFFT fft(static_cast<int32_t>(size));
  std::vector<double> accRe(static_cast<size_t>(size), 0.0), accIm(static_cast<size_t>(size), 0.0);
  std::vector<float> aRe(static_cast<size_t>(size)), aIm(static_cast<size_t>(size));
  for (int c = 0; c < channels; ++c) {
    std::fill(fft.Re.begin(), fft.Re.end(), 0.0f);
    std::fill(fft.Im.begin(), fft.Im.end(), 0.0f);
    for (int64_t i = 0; i < around; ++i) fft.Re[static_cast<size_t>(i)] = other[static_cast<size_t>(i * channels + c)];
    fft.FFT();
    aRe = fft.Re;
    aIm = fft.Im;
    std::fill(fft.Re.begin(), fft.Re.end(), 0.0f);
    std::fill(fft.Im.begin(), fft.Im.end(), 0.0f);
    for (int64_t i = 0; i < Span; ++i) fft.Re[static_cast<size_t>(i)] = target[static_cast<size_t>(i * channels + c)];
    fft.FFT();
    // other's spectrum times the conjugate of target's: their correlation after the inverse.
    for (size_t k = 0; k < static_cast<size_t>(size); ++k) {
      accRe[k] += double(aRe[k]) * fft.Re[k] + double(aIm[k]) * fft.Im[k];
      accIm[k] += double(aIm[k]) * fft.Re[k] - double(aRe[k]) * fft.Im[k];
    }
  }
  for (size_t k = 0; k < static_cast<size_t>(size); ++k) {
    fft.Re[k] = static_cast<float>(accRe[k]);
    fft.Im[k] = static_cast<float>(accIm[k]);
  }
  fft.IFFT();
  double targetEnergy = 0;
  for (const float v : target) targetEnergy += double(v) * v;
  std::vector<double> prefix(static_cast<size_t>(around + 1), 0.0);
  for (int64_t i = 0; i < around; ++i) {
    double e = 0;
    for (int c = 0; c < channels; ++c) e += double(other[static_cast<size_t>(i * channels + c)]) * other[static_cast<size_t>(i * channels + c)];
    prefix[static_cast<size_t>(i + 1)] = prefix[static_cast<size_t>(i)] + e;
  }
  auto energy = [&](int64_t k) { return prefix[static_cast<size_t>(k + Span)] - prefix[static_cast<size_t>(k)]; };
  // Silence on either side correlates with nothing: 0, never a division by zero.
  auto normalised = [&](int64_t k, double Dot) {
    const double e = targetEnergy * energy(k);
    return e > 1e-20 ? Dot / std::sqrt(e) : 0.0;
  };
  // The inverse undoes one of the two forward scalings by the size.
  const double scale = double(size);
  int64_t bestK = 0;
  double bestFast = -2;
  for (int64_t k = 0; k < count; ++k) {
    const double v = normalised(k, fft.Re[static_cast<size_t>(k)] * scale);
    if (v > bestFast) {
      bestFast = v;
      bestK = k;
    }
  }
  // Single precision blurs near-equal peaks: decide among the neighbours directly.
  std::pair<int64_t, double> best{Lo + bestK, -2};
  for (int64_t k = std::max<int64_t>(bestK - 2, 0); k <= std::min(bestK + 2, count - 1); ++k) {
    double dot = 0;
    for (size_t i = 0; i < target.size(); ++i) dot += double(target[i]) * other[static_cast<size_t>(k * channels) + i];
    const double v = normalised(k, dot);
    if (v > best.second + 1e-12 ||
        (v > best.second - 1e-12 && std::llabs(Lo + k - Prefer) < std::llabs(best.first - Prefer)))
      best = {Lo + k, v};
  }
  return best;
}

// The times a loop entry stores for B and E. Far into a long piece single-precision times cannot
// name every frame; where the music repeats on both sides, B and E may move together to the
// nearest pair the times name exactly; an end at the stream's end may only move back (MoveBegin
// false: B stays, at the stream's start).
TSeamTimes Times(const TBounds& Bounds, int64_t B, int64_t E, int Rate, bool MoveBegin) {
  TSeamTimes times = SeamTimesFor({B, E}, Rate);
  for (int64_t shift = 1; !times.Exact && shift <= kExactShiftFrames; ++shift)
    for (const int64_t d : {shift, -shift}) {
      const int64_t b = MoveBegin ? B + d : B;
      if (b < Bounds.BFirst || b > Bounds.BLast || E + d < Bounds.EFirst || E + d > Bounds.ELast) continue;
      const TSeamTimes moved = SeamTimesFor({b, E + d}, Rate);
      if (moved.Exact) {
        times = moved;
        break;
      }
    }
  return times;
}

// Signal-to-difference of frames [Other, Other + Count) against the reference frames [Reference,
// Reference + Count), every channel, dB within ±120; nothing where there is less than a frame.
std::optional<double> MatchDb(TFrameReader& R, int64_t Reference, int64_t Other, int64_t Count) {
  if (Count <= 0 || Reference < 0 || Other < 0) return std::nullopt;
  const std::vector<float> a = R.ReadRange(Reference, Count), b = R.ReadRange(Other, Count);
  if (a.size() != b.size() || a.empty()) return std::nullopt;
  double signal = 0, difference = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    signal += double(a[i]) * a[i];
    difference += (double(b[i]) - a[i]) * (double(b[i]) - a[i]);
  }
  if (signal <= 1e-20) return difference <= 1e-20 ? 120.0 : -120.0;
  return std::clamp(10 * std::log10(signal / std::max(difference, 1e-30)), -120.0, 120.0);
}

// A candidate at the frames the times name, with its seam scored. Nothing where those frames
// leave the stream or make no jump.
std::optional<TLoopCandidate> Candidate(TFrameReader& R, const TSeamTimes& Times, TLoopKind Kind) {
  if (Times.Span.Landing < 0 || Times.Span.Landing >= Times.Span.Jump || Times.Span.Jump > R.Frames())
    return std::nullopt;
  TLoopCandidate c;
  c.Kind = Kind;
  c.BeginTime = Times.BeginTime;
  c.EndTime = Times.EndTime;
  c.Span = Times.Span;
  c.Exact = Times.Exact;
  c.Seam = ScoreSeam(R, c.Span);
  return c;
}

// Turns a stretch into candidates: several B along it, E matched to each, the best seam kept;
// and where the stretch reaches the stream's end, the loop that ends there (B matched by what
// leads into it).
std::vector<TLoopCandidate> Refine(TFrameReader& R, const TLoopFeatures& F, const TBounds& Bounds, const TStretch& S) {
  const int64_t hop = F.Hop(), frames = F.Frames();
  const int rate = F.Rate();
  const int64_t half = kMatchHalfHops * hop;
  const int64_t range = std::llround(kRefineHops * double(hop));
  auto fill = [&](std::optional<TLoopCandidate>& C, double Correlation) {
    if (!C) return;
    C->Similarity = std::clamp(S.Mean(), 0.0, 1.0);
    C->RepeatSeconds = double(S.Hops() * hop) / rate;
    C->Correlation = Correlation;
    // Heard when played from the start: all before E, and the copy the repeat runs on to after it.
    const int64_t copyEnd = std::min(frames, (S.Last + S.Lag + 2) * hop);
    C->Kept = double(std::max(C->Span.Jump, copyEnd)) / double(frames);
  };
  const auto matchSpan = [&](int64_t After) {
    return std::min<int64_t>(std::llround(t::kMatchSeconds * rate), std::max<int64_t>(After, hop));
  };
  std::vector<TLoopCandidate> out;

  std::optional<TLoopCandidate> best;
  const int64_t bFirst = std::max(Bounds.BFirst, half), bLast = std::min(Bounds.BLast, frames - 1);
  if (bFirst <= bLast)
    for (const int64_t place : PlaceBegins(F, S, kBeginsPerLength)) {
      const int64_t b = std::clamp(place * hop + hop, bFirst, bLast);  // the centre of the hop's window
      const int64_t guess = b + S.Lag * hop;
      const int64_t lo = std::max({guess - range, Bounds.EFirst, b + Bounds.MinLength, half});
      const int64_t hi = std::min({guess + range, Bounds.ELast, b + Bounds.MaxLength, frames - half});
      if (lo > hi) continue;
      const auto [k, correlation] = MatchWindow(R, b - half, 2 * half, lo - half, hi - half, guess - half);
      const int64_t e = k + half;
      std::optional<TLoopCandidate> c = Candidate(R, Times(Bounds, b, e, rate, true), TLoopKind::Repeat);
      fill(c, correlation);
      KeepBetterLoop(best, std::move(c), rate);
      // A repeat exact enough to be clean here is clean everywhere along it.
      if (best && AcceptableLoop(*best) && best->Seam.Verdict == TSeamVerdict::Clean &&
          best->Seam.MarginDb <= loop_ranking::kEquallyCleanDb)
        break;
    }
  if (best) {
    // Over the repeat after B: what plays after the jump against what follows E.
    const int64_t b = best->Span.Landing, e = best->Span.Jump;
    best->MatchDb = MatchDb(R, e, b, std::min(matchSpan((S.Last + 1) * hop + hop - b), frames - e));
    // A repeat played live drifts off within the second; at the seam it still matches.
    if (best->Seam.SeamSnrDb) best->MatchDb = std::max(best->MatchDb.value_or(-120), *best->Seam.SeamSnrDb);
    out.push_back(*best);
  }

  // The stretch runs into the stream's end: E there, B where what leads into it matches.
  const int64_t endHop = F.Hops() - 1;
  if (S.Last + S.Lag >= endHop - kSameLoopHops && Bounds.ELast >= frames && Bounds.EFirst <= frames) {
    const int64_t span = 2 * half, guess = frames - S.Lag * hop;
    const int64_t lo = std::max({guess - range, Bounds.BFirst, frames - Bounds.MaxLength, span});
    const int64_t hi = std::min({guess + range, Bounds.BLast, frames - Bounds.MinLength});
    if (frames >= span && lo <= hi) {
      const auto [k, correlation] = MatchWindow(R, frames - span, span, lo - span, hi - span, guess - span);
      std::optional<TLoopCandidate> c = Candidate(R, Times(Bounds, k + span, frames, rate, true), TLoopKind::Tail);
      fill(c, correlation);
      if (c) {
        // Before the seam: what leads into E against what leads into B.
        const int64_t b = c->Span.Landing, e = c->Span.Jump;
        const int64_t n = std::min(matchSpan(b - S.First * hop), b);
        c->MatchDb = MatchDb(R, e - n, b - n, n);
        if (c->Seam.SeamSnrDb) c->MatchDb = std::max(c->MatchDb.value_or(-120), *c->Seam.SeamSnrDb);
        out.push_back(*c);
      }
    }
  }
  return out;
}

// How the music runs on from the hops before frame E into those from frame B: the similarity of
// the two hops that end at E with the two that start at B (non-overlapping neighbours, as hops p
// and p + 2 are). Quiet hops count 0. Nothing where either side has no whole hop.
std::optional<double> Crossing(const TLoopFeatures& F, int64_t B, int64_t E) {
  const int64_t hop = F.Hop();
  const int64_t last = E / hop - 2, first = (B + hop - 1) / hop;  // whole windows only
  if (last < 1 || first + 1 >= F.Hops() || (first + 2) * hop > F.Frames()) return std::nullopt;
  double sum = 0;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) sum += F.Similarity(last - i, first + j);
  return sum / 4;
}

// Linear prediction of order kPredictOrder fitted on Past (autocorrelation method): a[0] = 1 and
// the prediction error at n is the sum of a[j]·x[n − j].
std::vector<double> Predictor(const std::vector<double>& Past) {
  const int order = kPredictOrder;
  const auto n = static_cast<int64_t>(Past.size());
  std::vector<double> r(static_cast<size_t>(order + 1), 0.0);
  for (int lag = 0; lag <= order; ++lag)
    for (int64_t i = lag; i < n; ++i) r[static_cast<size_t>(lag)] += Past[static_cast<size_t>(i)] * Past[static_cast<size_t>(i - lag)];
  std::vector<double> a(static_cast<size_t>(order + 1), 0.0), next(a);
  a[0] = 1;
  double error = r[0] * (1 + 1e-9) + 1e-30;  // a little white noise keeps it stable
  for (int m = 1; m <= order && error > 0; ++m) {
    double k = -r[static_cast<size_t>(m)];
    for (int j = 1; j < m; ++j) k -= a[static_cast<size_t>(j)] * r[static_cast<size_t>(m - j)];
    k /= error;
    next = a;
    for (int j = 1; j < m; ++j) next[static_cast<size_t>(j)] = a[static_cast<size_t>(j)] + k * a[static_cast<size_t>(m - j)];
    next[static_cast<size_t>(m)] = k;
    a.swap(next);
    error *= 1 - k * k;
  }
  return a;
}

// Mean squared prediction error over X's frames [From, To) (From ≥ the order).
double PredictionError(const std::vector<double>& A, const double* X, int64_t From, int64_t To) {
  double sum = 0;
  for (int64_t n = From; n < To; ++n) {
    double e = 0;
    for (size_t j = 0; j < A.size(); ++j) e += A[j] * X[n - static_cast<int64_t>(j)];
    sum += e * e;
  }
  return To > From ? sum / double(To - From) : 0;
}

// The channels' mean of frames [From, From + Count).
std::vector<double> Mono(TFrameReader& R, int64_t From, int64_t Count) {
  const std::vector<float> v = R.ReadRange(From, Count);
  const int channels = R.Channels();
  std::vector<double> m(v.size() / static_cast<size_t>(channels));
  for (size_t i = 0; i < m.size(); ++i) {
    double s = 0;
    for (int c = 0; c < channels; ++c) s += v[i * static_cast<size_t>(channels) + static_cast<size_t>(c)];
    m[i] = s / channels;
  }
  return m;
}

// Whether loops may end at the stream's end without the music repeating there, found by their
// seam alone: where the bounds let E be the end, the piece is long enough and anything in it
// sounds (silence resembles nothing). Noise and the roughest music are tried too: their seams,
// not a figure of the whole piece, say whether they loop. The seam score judges each, in a job
// of its own, since each score costs as much as the rest of the search.
bool EndLoops(const TLoopFeatures& F, const TBounds& Bounds) {
  const int64_t frames = F.Frames();
  if (Bounds.ELast < frames || Bounds.EFirst > frames || frames < 4 * F.Hop()) return false;
  for (int64_t p = 0; p < F.Hops(); ++p)
    if (F.Similarity(p, p) > 0.5f) return true;
  return false;
}

// What places B for a tail loop: the seam as linear prediction from the end's last frames sees
// it (the error over the first Ahead frames after the jump against the error the music makes by
// itself at points of the end's last second, each predicted from the frames before it, its
// attacks included; the kRoughShare-th share of them, dB), and the places near which B may land.
struct TTailPlan {
  std::vector<double> Predictor;
  std::vector<double> EndFrames;  // the end's last kPredictOrder frames, the channels' mean
  double Roughness = 0;
  int64_t Ahead = 0, FirstB = 0, LastB = -1;
  std::vector<int64_t> Places;  // hops
  // The end is too quiet for the prediction (it fades out): no figure of run-on, and the tail
  // offered lands at the earliest place.
  bool Quiet = false;
};

// Where the end fades to silence (that runs on into any silence) continuity says nothing: the
// plan is Quiet.
TTailPlan PlanTails(TFrameReader& R, const TLoopFeatures& F, const TBounds& Bounds) {
  const int64_t frames = F.Frames(), hop = F.Hop();
  const int rate = F.Rate();
  TTailPlan plan;
  plan.Ahead = std::max<int64_t>(hop / 32, 16);
  const int64_t fit = std::min<int64_t>(2 * hop, frames), past = std::min<int64_t>(rate + fit, frames);
  const std::vector<double> end = Mono(R, frames - past, past);
  double endPower = 0;
  for (auto v = end.end() - fit; v != end.end(); ++v) endPower += *v * *v;
  std::vector<double> own;
  if (endPower / double(fit) >= kQuietEndPower)
    for (int64_t n = fit; n + plan.Ahead <= past; n += hop / 2)
      own.push_back(PredictionError(Predictor({end.begin() + (n - fit), end.begin() + n}), end.data(), n, n + plan.Ahead));
  plan.Quiet = own.empty() || static_cast<int64_t>(end.size()) < kPredictOrder;
  if (!plan.Quiet) {
    plan.Predictor = Predictor({end.end() - fit, end.end()});
    std::sort(own.begin(), own.end());
    plan.Roughness = own[static_cast<size_t>(kRoughShare * double(own.size() - 1))];
    plan.EndFrames.assign(end.end() - kPredictOrder, end.end());
  }

  // Where B may land: where the music starts something new, as it does at the stream's start
  // (the hops least like those before them), kNoveltyPlaces of them half a second apart or more.
  std::vector<std::pair<double, int64_t>> novel;
  plan.FirstB = std::max({Bounds.BFirst, frames - Bounds.MaxLength, int64_t(rate)});
  plan.LastB = std::min(Bounds.BLast, frames - Bounds.MinLength);
  for (int64_t q = plan.FirstB / hop; q * hop <= plan.LastB; ++q)
    if (const std::optional<double> own = Crossing(F, q * hop, q * hop)) novel.emplace_back(-*own, q);
  std::sort(novel.begin(), novel.end(), std::greater<>());
  for (const auto& [novelty, q] : novel) {
    if (static_cast<int>(plan.Places.size()) >= kNoveltyPlaces) break;
    if (std::none_of(plan.Places.begin(), plan.Places.end(), [&](int64_t o) { return 2 * std::llabs(o - q) * hop < rate; }))
      plan.Places.push_back(q);
  }
  return plan;
}

// The seam's prediction error with the frames from After on heard after the end (P.Ahead of
// them), over the music's own roughness (dB). Heard is scratch space.
double SeamErrorDb(const TTailPlan& P, const double* After, std::vector<double>& Heard) {
  const auto order = static_cast<int64_t>(P.EndFrames.size());
  Heard = P.EndFrames;
  Heard.insert(Heard.end(), After, After + P.Ahead);
  const double e = PredictionError(P.Predictor, Heard.data(), order, order + P.Ahead);
  return 10 * std::log10(std::max(e, 1e-30) / std::max(P.Roughness, 1e-30));
}

// How smoothly the music runs on from the end into frame B (SeamErrorDb); nothing where the end
// is too quiet to tell or the stream too short.
std::optional<double> RunOnAt(TFrameReader& R, const TTailPlan* P, int64_t B) {
  if (!P || P->Quiet) return std::nullopt;
  const std::vector<double> after = Mono(R, B, P->Ahead);
  if (static_cast<int64_t>(after.size()) < P->Ahead) return std::nullopt;
  std::vector<double> heard;
  return SeamErrorDb(*P, after.data(), heard);
}

std::optional<TLoopCandidate> WholeFileLoop(TFrameReader& R, const TLoopFeatures& F, const TBounds& Bounds) {
  const int64_t frames = F.Frames();
  if (Bounds.BFirst != 0 || frames < Bounds.MinLength || frames > Bounds.MaxLength) return std::nullopt;
  std::optional<TLoopCandidate> c = Candidate(R, Times(Bounds, 0, frames, F.Rate(), false), TLoopKind::WholeFile);
  if (c) {
    c->Similarity = 1;  // the whole piece comes again
    c->RepeatSeconds = double(frames) / F.Rate();
    c->Correlation = 0;  // nothing before B to compare
    c->Kept = 1;
  }
  return c;
}

// The whole file up to its last sound, where it ends in a pause (kMinSilenceSeconds or more of
// silence, or a fade into it): the loop that leaves the pause out. Nothing where the end sounds
// on, or the bounds keep that end out.
std::optional<TLoopCandidate> TrimmedWholeFileLoop(TFrameReader& R, const TLoopFeatures& F, const TBounds& Bounds) {
  const int64_t frames = F.Frames();
  if (Bounds.BFirst != 0) return std::nullopt;
  const int64_t end = LastSoundFrame(R, frames);
  const auto least = static_cast<int64_t>(std::llround(pause_thresholds::kMinSilenceSeconds * F.Rate()));
  if (frames - end < least || end < Bounds.MinLength || end > Bounds.MaxLength || end < Bounds.EFirst ||
      end > Bounds.ELast)
    return std::nullopt;
  std::optional<TLoopCandidate> c = Candidate(R, Times(Bounds, 0, end, F.Rate(), false), TLoopKind::TrimmedWholeFile);
  if (c) {
    c->Similarity = 1;
    c->RepeatSeconds = double(end) / F.Rate();
    c->Correlation = 0;
    c->Kept = double(end) / double(frames);
  }
  return c;
}

// Near one place (hop Q), B to the frame whose seam the prediction finds smoothest, with its
// error (dB); nothing where the place leaves no room for B.
std::optional<std::pair<double, int64_t>> SmoothestNear(TFrameReader& R, const TLoopFeatures& F, const TTailPlan& P,
                                                        int64_t Q) {
  const int64_t hop = F.Hop(), ahead = P.Ahead;
  const int64_t lo = std::max(Q * hop - hop / 2, P.FirstB), hi = std::min(Q * hop + hop / 2, P.LastB);
  if (lo > hi) return std::nullopt;
  const std::vector<double> after = Mono(R, lo, hi - lo + ahead);
  std::vector<double> heard;
  auto seamError = [&](const double* After) { return SeamErrorDb(P, After, heard); };
  // Every kCoarseFrames-th frame, then every frame around the best of those.
  std::pair<double, int64_t> best{1e300, lo};
  auto at = [&](int64_t b) {
    if (b >= lo && b <= hi && static_cast<size_t>(b - lo + ahead) <= after.size())
      best = std::min(best, {seamError(after.data() + (b - lo)), b});
  };
  for (int64_t b = lo; b <= hi; b += kCoarseFrames) at(b);
  const int64_t coarse = best.second;
  for (int64_t b = coarse - kCoarseFrames + 1; b < coarse + kCoarseFrames; ++b) at(b);
  return best;
}

// The places' B that the seam score judges, kContinuityBegins of them: among those that run on
// (kContinuityErrorDb), the earliest (the longest loop to the end, as an intro and its body make),
// then the smoothest. Where none runs on, the smoothest alone, so that a tail is always offered.
std::vector<int64_t> SmoothestBegins(const std::vector<std::optional<std::pair<double, int64_t>>>& Near) {
  std::vector<std::pair<double, int64_t>> smooth, all;
  for (const auto& n : Near)
    if (n) (n->first <= t::kContinuityErrorDb ? smooth : all).push_back(*n);
  std::vector<int64_t> begins;
  if (smooth.empty()) {
    if (!all.empty()) begins.push_back(std::min_element(all.begin(), all.end())->second);
    return begins;
  }
  begins.push_back(std::min_element(smooth.begin(), smooth.end(), [](const auto& A, const auto& B) {
                     return A.second < B.second;
                   })->second);
  std::sort(smooth.begin(), smooth.end());
  for (const auto& [error, b] : smooth)
    if (begins.size() < static_cast<size_t>(kContinuityBegins) && b != begins.front()) begins.push_back(b);
  return begins;
}

std::optional<TLoopCandidate> TailLoop(TFrameReader& R, const TLoopFeatures& F, const TBounds& Bounds,
                                       const TTailPlan& Plan, int64_t B) {
  std::optional<TLoopCandidate> c = Candidate(R, Times(Bounds, B, F.Frames(), F.Rate(), false), TLoopKind::Tail);
  if (c) {
    c->Similarity = std::clamp(Crossing(F, B, F.Frames()).value_or(0), 0.0, 1.0);
    c->RepeatSeconds = 0;
    c->Correlation = 0;  // nothing repeats to compare
    c->Kept = 1;
    c->RunOnDb = RunOnAt(R, &Plan, c->Span.Landing);
  }
  return c;
}

// Shares of the work, measured on three-minute pieces: the decode dominates.
constexpr double kDescribeShare = 0.85, kSearchShare = 0.1;

// What the refinement is to do: the stretches to refine, strongest first, and which loops that end
// at the stream's end without a repeat there are worth looking for.
struct TPlan {
  TLoopFeatures Features;
  TBounds Bounds;
  std::vector<TStretch> Stretches;
  bool EndLoops = false;  // the whole file is tried, and tails placed by continuity
};

// Describes the piece, searches every lag and plans the jobs; nothing when cancelled. Reports the
// describe's and the search's shares of the whole.
std::optional<TPlan> PlanJobs(const TSong& Song, const TLoopFinderOptions& Options, int Threads,
                              const TJobControl& Control) {
  std::optional<TLoopFeatures> features = ComputeLoopFeatures(Song, Threads, Stage(Control, 0, kDescribeShare));
  if (!features) return std::nullopt;
  TPlan plan;
  plan.Features = std::move(*features);
  const TLoopFeatures& f = plan.Features;
  plan.Bounds = Bound(Options, f);
  const int top = std::max(Options.Top, 1);
  if (plan.Bounds.MinLag <= plan.Bounds.MaxLag && f.Hops() > 0) {
    const std::optional<std::vector<TStretch>> all =
        Search(f, plan.Bounds, Threads, Stage(Control, kDescribeShare, kSearchShare));
    if (!all) return std::nullopt;
    const double hopSeconds = double(f.Hop()) / f.Rate();
    plan.Stretches = Strongest(*all, hopSeconds, static_cast<size_t>(2 * top + 2));
  }
  plan.EndLoops = EndLoops(f, plan.Bounds);
  return plan;
}

// Runs the plan on Threads workers: one job per stretch, one for the whole file and one that plans
// the tails. The candidates come out as they were found: each stretch's, in the plan's order, then
// the whole file, then the best tail. Nothing when cancelled. Reports the rest of the whole.
std::optional<std::vector<TLoopCandidate>> RunJobs(const TSong& Song, const TPlan& Plan, int Threads,
                                                   const TJobControl& Control) {
  const TLoopFeatures& f = Plan.Features;
  const TBounds& bounds = Plan.Bounds;
  const std::vector<TStretch>& stretches = Plan.Stretches;
  std::vector<std::vector<TLoopCandidate>> refined(stretches.size());
  std::optional<TLoopCandidate> wholeFile, trimmed;  // the whole file, and up to its last sound
  std::optional<TTailPlan> tailPlan;
  std::vector<std::optional<std::pair<double, int64_t>>> near;  // the smoothest B near each place
  std::atomic<size_t> placesLeft{0};
  std::vector<std::optional<TLoopCandidate>> tails(static_cast<size_t>(kContinuityBegins));
  // Each worker decodes with a reader of its own, opened by its first job.
  const int workers = std::max(Threads, 1);
  std::vector<std::unique_ptr<TFrameReader>> readers(static_cast<size_t>(workers));
  auto reader = [&](int Worker) -> TFrameReader& {
    std::unique_ptr<TFrameReader>& r = readers[static_cast<size_t>(Worker)];
    if (!r) r = std::make_unique<TFrameReader>(Song);
    return *r;
  };
  TJobQueue queue;
  for (size_t i = 0; i < stretches.size(); ++i)
    queue.Push([&, i](int W) { refined[i] = Refine(reader(W), f, bounds, stretches[i]); });
  if (Plan.EndLoops) {
    // The whole file; the tails' plan (which measures the whole file's run-on once both are done),
    // then a job per place, the last of which queues the seam scores.
    queue.Push([&](int W) { wholeFile = WholeFileLoop(reader(W), f, bounds); });
    queue.Push([&](int W) { trimmed = TrimmedWholeFileLoop(reader(W), f, bounds); });
    queue.Push([&](int W) {
      tailPlan = PlanTails(reader(W), f, bounds);
      if (tailPlan->Places.empty()) return;
      if (tailPlan->Quiet) {
        // A fade to silence: the tail from the earliest place, whose seam says what it is.
        const int64_t b = std::max(*std::min_element(tailPlan->Places.begin(), tailPlan->Places.end()) * f.Hop(),
                                   tailPlan->FirstB);
        queue.Push([&, b](int U) { tails[0] = TailLoop(reader(U), f, bounds, *tailPlan, b); });
        return;
      }
      near.resize(tailPlan->Places.size());
      placesLeft = tailPlan->Places.size();
      for (size_t k = 0; k < tailPlan->Places.size(); ++k)
        queue.Push([&, k](int V) {
          near[k] = SmoothestNear(reader(V), f, *tailPlan, tailPlan->Places[k]);
          if (placesLeft.fetch_sub(1) != 1) return;
          const std::vector<int64_t> begins = SmoothestBegins(near);
          for (size_t i = 0; i < begins.size() && i < tails.size(); ++i)
            queue.Push([&, i, b = begins[i]](int U) { tails[i] = TailLoop(reader(U), f, bounds, *tailPlan, b); });
        });
    });
  }
  std::atomic<bool> stop{false};
  // Jobs queue jobs: the share done is of the most there may be, and never goes back.
  const size_t most = stretches.size() + (Plan.EndLoops ? 3 + kNoveltyPlaces + kContinuityBegins : 0);
  double shown = 0;
  queue.Run(
      workers,
      [&] {
        const size_t all = std::max(queue.Queued(), most);
        shown = std::max(shown, all ? double(queue.Done()) / double(all) : 1.0);
        Control.Report(kDescribeShare + kSearchShare + (1 - kDescribeShare - kSearchShare) * shown);
        return !Control.Cancelled();
      },
      stop);
  if (Control.Cancelled()) return std::nullopt;
  if (wholeFile && tailPlan) wholeFile->RunOnDb = RunOnAt(reader(0), &*tailPlan, wholeFile->Span.Landing);
  std::vector<TLoopCandidate> found;
  for (std::vector<TLoopCandidate>& list : refined)
    for (TLoopCandidate& c : list) found.push_back(std::move(c));
  // The whole file after the repeats, then the tails, smoothest first: the ranking chooses.
  if (wholeFile) found.push_back(*wholeFile);
  if (trimmed) found.push_back(*trimmed);
  for (std::optional<TLoopCandidate>& c : tails)
    if (c) found.push_back(std::move(*c));
  return found;
}

}  // namespace

TCandidateFigures FiguresOf(TLoopKind Kind) {
  switch (Kind) {
    case TLoopKind::Repeat: return {true, true, true};
    case TLoopKind::Tail: return {true, false, true};
    case TLoopKind::WholeFile:
    case TLoopKind::TrimmedWholeFile: return {false, false, false};
  }
  return {};
}

const char* LoopKindName(TLoopKind Kind) {
  switch (Kind) {
    case TLoopKind::Repeat: return "repeat";
    case TLoopKind::Tail: return "tail";
    case TLoopKind::WholeFile: return "whole_file";
    case TLoopKind::TrimmedWholeFile: return "trimmed_whole_file";
  }
  return "?";
}

bool WholeFileKind(TLoopKind Kind) { return Kind == TLoopKind::WholeFile || Kind == TLoopKind::TrimmedWholeFile; }

std::optional<std::vector<TLoopCandidate>> FindLoops(const TSong& Song, const TLoopFinderOptions& Options,
                                                     const TJobControl& Control) {
  if (!(Options.MinLengthSeconds >= 0) || !(Options.MaxLengthSeconds >= 0) ||
      (Options.MaxLengthSeconds > 0 && Options.MaxLengthSeconds < Options.MinLengthSeconds))
    throw Failure(TErrorKind::BadValue, TErrorReason::MinLongerThanMax,
                  "the shortest loop length must not be longer than the longest");
  if (Options.NearBegin.has_value() != Options.NearEnd.has_value() || !(Options.RadiusSeconds >= 0))
    throw std::invalid_argument("searching near points needs a begin, an end and a radius of 0 or more");
  const int threads = Options.Threads > 0 ? Options.Threads : AnalysisThreads();
  const std::optional<TPlan> plan = PlanJobs(Song, Options, threads, Control);
  if (!plan) return std::nullopt;
  const std::optional<std::vector<TLoopCandidate>> found = RunJobs(Song, *plan, threads, Control);
  if (!found) return std::nullopt;
  std::vector<TLoopCandidate> best =
      RankLoops(*found, plan->Features.Rate(), plan->Features.Hop(), static_cast<size_t>(std::max(Options.Top, 1)));
  Control.Report(1);
  return best;
}
