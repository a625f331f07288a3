// The loop finder: a lag search over the features, then refinement on the waveform.
#include "analysis/LoopFinder.h"

#include "analysis/LoopFeatures.h"
#include "analysis/SeamFix.h"
#include "analysis/Workers.h"
#include "dsp/FFTLib.h"
#include "engine/FrameReader.h"

#include <algorithm>
#include <cmath>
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
      throw std::invalid_argument("the points to search near must satisfy 0 ≤ begin < end ≤ the piece's length");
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
    if (s[static_cast<size_t>(i)] < t::kStretchSimilarity) {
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

// The best stretch of every lag, on Workers threads. Empty when cancelled.
std::optional<std::vector<TStretch>> Search(const TLoopFeatures& F, const TBounds& B, int Workers,
                                            const std::function<void(double)>& Progress,
                                            const std::atomic<bool>& Cancel) {
  const int64_t lags = std::max<int64_t>(B.MaxLag - B.MinLag + 1, 0);
  std::vector<TStretch> best(static_cast<size_t>(lags));
  const int64_t smooth = Odd(std::llround(kSmoothSeconds * F.Rate() / double(F.Hop())));
  std::atomic<int64_t> next{0}, done{0};
  std::atomic<bool> stop{false};
  RunWorkers(
      Workers,
      [&](int) {
        std::vector<float> d;
        for (int64_t i; !stop.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < lags;) {
          best[static_cast<size_t>(i)] = BestStretch(F, B, B.MinLag + i, smooth, d);
          done.fetch_add(1, std::memory_order_relaxed);
        }
      },
      [&] {
        if (Progress) Progress(lags ? double(done.load()) / double(lags) : 1.0);
        return !Cancel.load(std::memory_order_relaxed);
      },
      stop);
  if (Cancel.load(std::memory_order_relaxed)) return std::nullopt;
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

// Where B goes in a stretch: the hop whose surroundings (kPlaceSeconds) are most alike, at least
// a quarter of the stretch (up to kPlaceSeconds / 2) from its edges where the bounds allow; ties
// to the middle of where it may go.
int64_t PlaceBegin(const TLoopFeatures& F, const TStretch& S) {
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
  return best;
}

// The normalised cross-correlation, over every channel, of frames [B − Half, B + Half) with
// frames [E − Half, E + Half) for each E in [Lo, Hi]: the best E and its correlation (ties to the
// one nearest Prefer). Computed through the FFT, the best few checked directly.
std::pair<int64_t, double> MatchEnd(TFrameReader& R, int64_t B, int64_t Lo, int64_t Hi, int64_t Half, int64_t Prefer) {
  const int channels = R.Channels();
  const int64_t span = 2 * Half, count = Hi - Lo + 1, around = count - 1 + span;
  const std::vector<float> target = R.ReadRange(B - Half, span);
  const std::vector<float> other = R.ReadRange(Lo - Half, around);
  if (target.size() != static_cast<size_t>(span * channels) || other.size() != static_cast<size_t>(around * channels))
    throw std::runtime_error("the stream ends before frame " + std::to_string(Hi + Half));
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
    for (int64_t i = 0; i < span; ++i) fft.Re[static_cast<size_t>(i)] = target[static_cast<size_t>(i * channels + c)];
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
  // Energies of target and of each window of other.
  double targetEnergy = 0;
  for (const float v : target) targetEnergy += double(v) * v;
  std::vector<double> prefix(static_cast<size_t>(around + 1), 0.0);
  for (int64_t i = 0; i < around; ++i) {
    double e = 0;
    for (int c = 0; c < channels; ++c) e += double(other[static_cast<size_t>(i * channels + c)]) * other[static_cast<size_t>(i * channels + c)];
    prefix[static_cast<size_t>(i + 1)] = prefix[static_cast<size_t>(i)] + e;
  }
  auto energy = [&](int64_t k) { return prefix[static_cast<size_t>(k + span)] - prefix[static_cast<size_t>(k)]; };
  auto normalised = [&](int64_t k, double Dot) { return Dot / std::sqrt(std::max(targetEnergy * energy(k), 1e-30)); };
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

// Turns a stretch into a candidate: B placed, E matched, the frame rule and the seam score.
// Nothing where the bounds leave no room for it.
std::optional<TLoopCandidate> Refine(TFrameReader& R, const TLoopFeatures& F, const TBounds& Bounds,
                                     const TStretch& S) {
  const int64_t hop = F.Hop(), frames = F.Frames();
  const int64_t half = kMatchHalfHops * hop;
  const int64_t range = std::llround(kRefineHops * double(hop));
  const int64_t bFirst = std::max(Bounds.BFirst, half), bLast = std::min(Bounds.BLast, frames - 1);
  if (bFirst > bLast) return std::nullopt;
  const int64_t b = std::clamp(PlaceBegin(F, S) * hop + hop, bFirst, bLast);  // the centre of the hop's window
  const int64_t guess = b + S.Lag * hop;
  const int64_t lo = std::max({guess - range, Bounds.EFirst, b + Bounds.MinLength, half});
  const int64_t hi = std::min({guess + range, Bounds.ELast, b + Bounds.MaxLength, frames - half});
  if (lo > hi) return std::nullopt;
  const auto [e, correlation] = MatchEnd(R, b, lo, hi, half, guess);
  // Far into a long piece single-precision times cannot name every frame. The music repeats all
  // along the stretch, so B and E may move together: to the nearest pair the times name exactly.
  TSeamTimes times = SeamTimesFor(b, e, F.Rate());
  for (int64_t shift = 1; !times.Exact && shift <= kExactShiftFrames; ++shift)
    for (const int64_t d : {shift, -shift}) {
      if (b + d < Bounds.BFirst || b + d > Bounds.BLast || e + d < Bounds.EFirst || e + d > Bounds.ELast) continue;
      const TSeamTimes moved = SeamTimesFor(b + d, e + d, F.Rate());
      if (moved.Exact) {
        times = moved;
        break;
      }
    }
  TLoopCandidate c;
  c.BeginTime = times.BeginTime;
  c.EndTime = times.EndTime;
  c.LandingFrame = times.LandingFrame;
  c.JumpFrame = times.JumpFrame;
  c.Exact = times.Exact;
  if (c.LandingFrame >= c.JumpFrame || c.JumpFrame > frames) return std::nullopt;
  c.Similarity = std::clamp(S.Mean(), 0.0, 1.0);
  c.RepeatSeconds = double(S.Hops() * hop) / F.Rate();
  c.Correlation = correlation;
  c.Seam = ScoreSeam(R, c.LandingFrame, c.JumpFrame);
  return c;
}

}  // namespace

std::optional<std::vector<TLoopCandidate>> FindLoops(std::span<const uint8_t> OggBytes, const TLoopFinderOptions& Options,
                                                     const TLoopFinderProgress& Progress,
                                                     const std::atomic<bool>& Cancel) {
  if (!(Options.MinLengthSeconds >= 0) || !(Options.MaxLengthSeconds >= 0) ||
      (Options.MaxLengthSeconds > 0 && Options.MaxLengthSeconds < Options.MinLengthSeconds))
    throw std::invalid_argument("the shortest loop length must not be longer than the longest");
  if (Options.NearBegin.has_value() != Options.NearEnd.has_value() || !(Options.RadiusSeconds >= 0))
    throw std::invalid_argument("searching near points needs a begin, an end and a radius of 0 or more");
  const std::vector<uint8_t> ogg(OggBytes.begin(), OggBytes.end());
  const int threads = Options.Threads > 0 ? Options.Threads : AnalysisThreads();
  // Shares of the work, measured on three-minute pieces: the decode dominates.
  constexpr double kDescribe = 0.85, kSearch = 0.1;
  auto report = [&](double From, double Share) {
    return [&Progress, From, Share](double Fraction) {
      if (Progress) Progress(From + Share * Fraction);
    };
  };
  std::optional<TLoopFeatures> features = ComputeLoopFeatures(ogg, threads, report(0, kDescribe), Cancel);
  if (!features) return std::nullopt;
  const TLoopFeatures& f = *features;
  const TBounds bounds = Bound(Options, f);
  std::vector<TLoopCandidate> found;
  if (bounds.MinLag > bounds.MaxLag || f.Hops() == 0) {
    if (Progress) Progress(1);
    return found;
  }
  const std::optional<std::vector<TStretch>> all = Search(f, bounds, threads, report(kDescribe, kSearch), Cancel);
  if (!all) return std::nullopt;
  const double hopSeconds = double(f.Hop()) / f.Rate();
  const int top = std::max(Options.Top, 1);
  const std::vector<TStretch> stretches = Strongest(*all, hopSeconds, static_cast<size_t>(2 * top + 2));

  std::vector<std::optional<TLoopCandidate>> refined(stretches.size());
  std::atomic<size_t> next{0}, done{0};
  std::atomic<bool> stop{false};
  const int workers = static_cast<int>(std::clamp<size_t>(stretches.size(), 1, static_cast<size_t>(threads)));
  RunWorkers(
      workers,
      [&](int) {
        TFrameReader reader(ogg);
        for (size_t i; !stop.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < stretches.size();) {
          refined[i] = Refine(reader, f, bounds, stretches[i]);
          done.fetch_add(1, std::memory_order_relaxed);
        }
      },
      [&] {
        if (Progress)
          Progress(kDescribe + kSearch + (1 - kDescribe - kSearch) * double(done.load()) /
                                             double(std::max<size_t>(stretches.size(), 1)));
        return !Cancel.load(std::memory_order_relaxed);
      },
      stop);
  if (Cancel.load(std::memory_order_relaxed)) return std::nullopt;

  // Stretches come strongest first; keep that order within each verdict.
  for (const auto& c : refined)
    if (c && c->Correlation >= t::kMinCorrelation && c->Seam.Verdict != TSeamVerdict::Bad) {
      const bool same = std::any_of(found.begin(), found.end(), [&](const TLoopCandidate& o) {
        return std::llabs(o.LengthFrames() - c->LengthFrames()) <= f.Hop() / 2;
      });
      if (!same) found.push_back(*c);
    }
  std::stable_sort(found.begin(), found.end(), [](const TLoopCandidate& a, const TLoopCandidate& b) {
    return static_cast<int>(a.Seam.Verdict) < static_cast<int>(b.Seam.Verdict);
  });
  if (found.size() > static_cast<size_t>(top)) found.resize(static_cast<size_t>(top));
  if (Progress) Progress(1);
  return found;
}
