// Repairing rounded loop points with the match suggestion, judged by the seam score.
#include "analysis/PointRepair.h"

#include "analysis/SeamFix.h"
#include "dsp/FFTLib.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The continuation compared over a second's search: long enough to span beats and a chord, so that
// an end a beat away, whose first 46 ms match as well, loses to the one that repeats the music.
constexpr double kLongWindowSeconds = 0.5;
// The exact frame, once the long match has found the place: Match, around it.
constexpr double kRefineMs = 2;
// How much better the later begin's match must be to move the begin: what its continuation leaves
// unexplained (1 − correlation) at most this part of the written begin's.
constexpr double kClearlyBetterMatch = 0.5;

// The end within Reach of Center whose continuation over the long window best matches the audio
// after Landing, by normalised cross-correlation over every channel (through the FFT: a second
// of candidates times half a second of audio is too much to multiply out). Nothing where no end
// leaves a window before the stream's end or the audio after Landing is silent.
std::optional<TSeamSuggestion> LongMatch(TFrameReader& Reader, int64_t Landing, int64_t Center, int64_t Reach) {
  const int channels = Reader.Channels();
  const int64_t frames = Reader.Frames();
  const int64_t window = std::llround(kLongWindowSeconds * Reader.Rate());
  const int64_t first = std::max(Center - Reach, Landing + 1), last = std::min(Center + Reach, frames - window);
  if (channels <= 0 || first > last || Landing + window > frames) return std::nullopt;
  const int64_t length = last - first + window;
  int64_t n = 4;
  while (n < length) n *= 2;
  if (n > TFFT::MaxSize) return std::nullopt;
  const std::vector<float> target = Reader.ReadRange(Landing, window);
  const std::vector<float> around = Reader.ReadRange(first, length);
  if (target.size() != static_cast<size_t>(window * channels) || around.size() != static_cast<size_t>(length * channels))
    return std::nullopt;
  double targetEnergy = 0;
  for (const float v : target) targetEnergy += double(v) * v;
  if (targetEnergy <= 0) return std::nullopt;

  const size_t count = static_cast<size_t>(last - first + 1);
  std::vector<double> dot(count, 0.0);
  TFFT fft(static_cast<int32_t>(n));
  std::vector<float> aRe, aIm;
  for (int c = 0; c < channels; ++c) {
    std::fill(fft.Re.begin(), fft.Re.end(), 0.0f);
    std::fill(fft.Im.begin(), fft.Im.end(), 0.0f);
    for (int64_t i = 0; i < length; ++i) fft.Re[static_cast<size_t>(i)] = around[static_cast<size_t>(i * channels + c)];
    fft.FFT();
    aRe = fft.Re;
    aIm = fft.Im;
    std::fill(fft.Re.begin(), fft.Re.end(), 0.0f);
    std::fill(fft.Im.begin(), fft.Im.end(), 0.0f);
    for (int64_t i = 0; i < window; ++i) fft.Re[static_cast<size_t>(i)] = target[static_cast<size_t>(i * channels + c)];
    fft.FFT();
    // conj(T)·A: its inverse is the correlation, over N (the forward transform scales by 1/N).
    for (size_t m = 0; m < static_cast<size_t>(n); ++m) {
      const double tr = fft.Re[m], ti = fft.Im[m];
      fft.Re[m] = static_cast<float>(tr * aRe[m] + ti * aIm[m]);
      fft.Im[m] = static_cast<float>(tr * aIm[m] - ti * aRe[m]);
    }
    fft.IFFT();
    for (size_t k = 0; k < count; ++k) dot[k] += double(fft.Re[k]) * static_cast<double>(n);
  }
  // The candidates' energies: sums over the window slid along.
  std::vector<double> prefix(static_cast<size_t>(length) + 1, 0.0);
  for (int64_t i = 0; i < length; ++i) {
    double e = 0;
    for (int c = 0; c < channels; ++c) e += double(around[static_cast<size_t>(i * channels + c)]) * around[static_cast<size_t>(i * channels + c)];
    prefix[static_cast<size_t>(i + 1)] = prefix[static_cast<size_t>(i)] + e;
  }
  std::optional<TSeamSuggestion> best;
  for (size_t k = 0; k < count; ++k) {
    const double energy = prefix[k + static_cast<size_t>(window)] - prefix[k];
    const double ncc = dot[k] / std::sqrt(targetEnergy * std::max(energy, 1e-30));
    const int64_t e = first + static_cast<int64_t>(k);
    if (!best || ncc > best->Correlation ||
        (ncc == best->Correlation && std::llabs(e - Center) < std::llabs(best->Span.Jump - Center)))
      best = TSeamSuggestion{{Landing, e}, ncc};
  }
  return best;
}

int64_t MarginFrames(int64_t Rate) { return std::llround(kRepairMarginMs / 1000 * static_cast<double>(Rate)); }

double Ms(int64_t Frames, int64_t Rate) { return 1000.0 * static_cast<double>(Frames) / static_cast<double>(Rate); }

}  // namespace

std::optional<TPointRepair> RepairPoints(TFrameReader& Reader, TLoopSpan Written, TPointPrecision Begin,
                                         TPointPrecision End) {
  const int64_t rate = Reader.Rate(), frames = Reader.Frames();
  if (rate <= 0 || Written.Landing < 0 || Written.Landing >= Written.Jump || Written.Landing >= frames) return std::nullopt;
  const int64_t margin = MarginFrames(rate);
  const int64_t reachB = Begin.Frames(rate) + margin, reachE = End.Frames(rate) + margin;
  // An end a little past the stream never jumps: that is the fault to repair, not a seam to keep.
  if (Written.Jump > frames + reachE) return std::nullopt;
  TPointRepair repair;
  repair.Written = Written;
  if (Written.Jump <= frames) {
    repair.Before = ScoreSeam(Reader, Written);
    if (repair.Before->Verdict == TSeamVerdict::Clean && Begin.Exact() && End.Exact()) return std::nullopt;
  }
  const auto take = [&](const TLoopSpan& Span, bool Gain) {
    if (Span == Written || Span.Jump > frames || Span.Landing >= Span.Jump) return false;
    const TSeamScore after = ScoreSeam(Reader, Span);
    if (after.Verdict != TSeamVerdict::Clean) return false;
    // A rounded seam may read clean by luck of the music; the one it rounds must do clearly better.
    if (Gain && repair.Before && repair.Before->Verdict == TSeamVerdict::Clean &&
        after.MarginDb > repair.Before->MarginDb - kRepairGainDb)
      return false;
    repair.Repaired = Span;
    repair.After = after;
    repair.AtStreamEnd = Span.Jump == frames;
    return true;
  };
  // The stream's end first: a whole file typed to the second below its length. A whole-file loop
  // (its begin the stream's start, as far as written) is meant to end there: no gain asked.
  const bool wholeFile = Written.Landing <= (Begin.Exact() ? 0 : reachB);
  if (std::llabs(frames - Written.Jump) <= reachE && take({Written.Landing, frames}, !wholeFile)) return repair;
  // Then the match at the written begin and, for a seam that does not read clean as written, from
  // the latest begin within reach (a begin rounded down into an intro that does not recur):
  // within a second of music some other end may read clean by chance, while the end the points
  // round repeats the music outright, so the better match goes first.
  std::vector<TSeamSuggestion> matches;
  const auto match = [&](int64_t Landing, int64_t Reach) {
    const int64_t center = std::min(Written.Jump, frames);
    // The place by the long window, the frame by Match; Match alone where no long window fits.
    const std::optional<TSeamSuggestion> place = LongMatch(Reader, Landing, center, Reach);
    const TSeamFixAnswer found = place ? MatchJumpFrame(Reader, place->Span, kRefineMs)
                                       : MatchJumpFrame(Reader, {Landing, center}, Ms(Reach, rate));
    if (!found) return;
    matches.push_back({found->Span, place ? place->Correlation : found->Correlation});
  };
  match(Written.Landing, reachE);
  const bool cleanAsWritten = repair.Before && repair.Before->Verdict == TSeamVerdict::Clean;
  if (!Begin.Exact() && !cleanAsWritten) {
    const int64_t later = std::min(Written.Landing + reachB, Written.Jump - 1);
    if (later > Written.Landing) match(later, reachE + reachB);
  }
  // The written begin keeps its place unless the later one matches clearly better.
  if (matches.size() == 2 && 1 - matches[1].Correlation < kClearlyBetterMatch * (1 - matches[0].Correlation))
    std::swap(matches[0], matches[1]);
  for (const TSeamSuggestion& m : matches)
    if (take(m.Span, true)) return repair;
  return std::nullopt;
}
