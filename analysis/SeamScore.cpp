// The seam score.
#include "analysis/SeamScore.h"

#include "analysis/SeamClick.h"
#include "analysis/SeamMasking.h"
#include "analysis/SeamPhase.h"
#include "analysis/SeamRepeat.h"
#include "dsp/Correlation.h"
#include "dsp/FFTLib.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kLimitDb = 120;
constexpr double kTiny = 1e-30;
// Two decodes of the same audio differ by about this step (lossy coding): the natural step counts as
// at least this much.
constexpr double kMaskedStepDb = -30;

double Db10(double Ratio) { return std::clamp(10 * std::log10(std::max(Ratio, kTiny)), -kLimitDb, kLimitDb); }
double Db20(double Ratio) { return std::clamp(20 * std::log10(std::max(Ratio, kTiny)), -kLimitDb, kLimitDb); }
// Num / Den, where Den may be zero (silence): then Same when Num is zero too, else the limit.
double Ratio(double Num, double Den, double Same) {
  if (Den <= 0) return Num <= 0 ? Same : 1e30;
  return Num / Den;
}

// The step detector at heard frame n (see the header); n − 2 … n + 1 must lie inside.
double Step(const TSeamAudio& A, int64_t n, int c) {
  return std::fabs(1.5 * A.HeardAt(n, c) - 1.5 * A.HeardAt(n - 1, c) + 0.5 * A.HeardAt(n - 2, c) -
                   0.5 * A.HeardAt(n + 1, c));
}

// Mean square of Heard's frames [From, To), all channels.
double MeanSquare(const TSeamAudio& A, int64_t From, int64_t To) {
  double sum = 0;
  for (int64_t n = From; n < To; ++n)
    for (int c = 0; c < A.Channels; ++c) sum += double(A.HeardAt(n, c)) * A.HeardAt(n, c);
  return To > From ? sum / double((To - From) * A.Channels) : 0;
}

// Third-octave band levels (dB, unfloored) of Heard's frames [From, To), Hann-windowed, channels'
// power spectra averaged.
std::vector<double> BandLevels(const TSeamAudio& A, int64_t From, int64_t To, int64_t N) {
  TFFT fft(static_cast<int32_t>(N));
  const int64_t len = To - From;
  std::vector<double> power(static_cast<size_t>(N / 2), 0.0);
  double windowEnergy = 0;
  for (int64_t i = 0; i < len; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (double(i) + 0.5) / double(len));
    windowEnergy += w * w;
  }
  for (int c = 0; c < A.Channels; ++c) {
    std::fill(fft.Re.begin(), fft.Re.end(), 0.0f);
    std::fill(fft.Im.begin(), fft.Im.end(), 0.0f);
    for (int64_t i = 0; i < len; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (double(i) + 0.5) / double(len));
      fft.Re[static_cast<size_t>(i)] = static_cast<float>(w * A.HeardAt(From + i, c));
    }
    fft.FFT();
    for (size_t k = 0; k < power.size(); ++k)
      power[k] += double(fft.Re[k]) * fft.Re[k] + double(fft.Im[k]) * fft.Im[k];
  }
  // The transform divides by N; undo it and the window's energy so that lengths compare.
  const double scale = double(N) * double(N) / std::max(windowEnergy, 1.0) / A.Channels;
  std::vector<double> bands;
  const double binHz = double(A.Rate) / double(N);
  const double top = std::min(16000.0, A.Rate / 2.0);
  for (double lo = 50; lo < top; lo *= std::cbrt(2.0)) {
    const double hi = std::min(lo * std::cbrt(2.0), top);
    double sum = 0;
    int bins = 0;
    for (auto k = static_cast<size_t>(std::ceil(lo / binHz)); k < power.size() && double(k) * binHz < hi; ++k, ++bins)
      sum += power[k];
    if (bins > 0) bands.push_back(Db10(sum * scale / bins));
  }
  return bands;
}

double SpectralDistance(const TSeamAudio& A, int64_t N) {
  const int64_t before = std::min(N, A.Seam), after = std::min(N, A.HeardFrames() - A.Seam);
  if (before < 4 || after < 4) return 0;
  const std::vector<double> x = BandLevels(A, A.Seam - before, A.Seam, N);
  const std::vector<double> y = BandLevels(A, A.Seam, A.Seam + after, N);
  if (x.empty()) return 0;
  const double loudest = std::max(*std::max_element(x.begin(), x.end()), *std::max_element(y.begin(), y.end()));
  const double floor = loudest - 60;
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double d = std::max(x[i], floor) - std::max(y[i], floor);
    sum += d * d;
  }
  return std::sqrt(sum / double(x.size()));
}


// Two passes of the same music differ by their own coding noise wherever they are heard, not only
// at the seam. Further on (kCopyFromSeconds … kCopyToSeconds after the seam) the heard audio and
// the reference still play the same music, in step, if the loop lands where the music goes: their
// difference there is that steady floor, and near the seam only what stands above it is the
// loop's doing. In step: of the shifts up to kCopyShiftSeconds either way, none matches the two
// clearly better (by kInStepDb) than the alignment used at the seam or a frame either side of it,
// and their difference stays kCopySnrDb below the music. Music that repeats every few
// milliseconds (a held low note) matches as well a period away, and that is still in step. An end
// that is off keeps its shift further on, and a landing in other music matches nowhere: neither
// gets a floor.
constexpr double kCopyFromSeconds = 0.1;
constexpr double kCopyToSeconds = 0.35;
constexpr double kCopyShiftSeconds = 0.012;
constexpr double kCopySnrDb = 3;
constexpr double kInStepDb = 1;

// Whether Reference[k] matches Heard[k + Reach + shift] within kInStepDb as well at a shift of
// −1, 0 or 1 as at any shift in −Reach … Reach (the squared error of the channels' means).
// Heard holds Reach frames either side of Reference's Length.
bool InStep(const std::vector<double>& Heard, const std::vector<double>& Reference, int64_t Reach) {
  const auto length = static_cast<int64_t>(Reference.size());
  const std::vector<double> correlation = SlidingCorrelation(Heard, Reference);  // lag l: shift l − Reach
  // Σ (Heard[k + Reach + lag] − Reference[k])² from the correlation and the two energies.
  std::vector<double> prefix(Heard.size() + 1, 0.0);
  for (size_t i = 0; i < Heard.size(); ++i) prefix[i + 1] = prefix[i] + Heard[i] * Heard[i];
  double referenceEnergy = 0;
  for (const double v : Reference) referenceEnergy += v * v;
  auto error = [&](int64_t Lag) {
    const auto from = static_cast<size_t>(Lag + Reach);
    const double heard = prefix[from + static_cast<size_t>(length)] - prefix[from];
    return std::max(heard - 2 * correlation[from] + referenceEnergy, 0.0);
  };
  double best = error(0), aligned = best;
  for (int64_t lag = -Reach; lag <= Reach; ++lag) {
    const double e = error(lag);
    best = std::min(best, e);
    if (std::llabs(lag) <= 1) aligned = std::min(aligned, e);
  }
  return Db10((aligned + kTiny) / (best + kTiny)) <= kInStepDb;
}

// The artifact against a reference, seen after the seam (Forward: heard from the seam against the
// continuation) or before it (the heard frames before the seam against the lead-in, read
// backwards). Frames within ±1 of the reference's alignment count as the same music: the shift
// that makes the smallest error near the seam is used.
std::optional<TNoiseToMask> AgainstReference(const TSeamAudio& A, bool Forward) {
  const int ch = A.Channels;
  const int64_t window = MaskingWindowFrames(A.Rate);
  const int64_t want = std::max<int64_t>(std::llround(seam_thresholds::kReferenceSeconds * A.Rate), 2 * window);
  const int64_t heardSide = Forward ? A.HeardFrames() - A.Seam : A.Seam;
  const int64_t referenceFrames = Forward ? A.ContinuationFrames() : A.LeadInFrames();
  const int64_t lead = window / 2;  // unchanged audio before the artifact starts
  const int64_t length = std::min({want, heardSide, referenceFrames - 1});
  const int64_t otherSide = Forward ? A.Seam : A.HeardFrames() - A.Seam;
  if (length < want || otherSide < lead + 1) return std::nullopt;
  // Reference frame k steps from the seam (k = 0 the first after it going forward, or the last
  // before it going backward); k = −1 is the heard frame on the seam's other side, which the
  // unspliced audio shares.
  auto reference = [&](int64_t K, int C) -> double {
    if (K < 0) return A.HeardAt(Forward ? A.Seam - 1 : A.Seam, C);
    return Forward ? A.Continuation[static_cast<size_t>(K * ch + C)]
                   : A.LeadIn[static_cast<size_t>((A.LeadInFrames() - 1 - K) * ch + C)];
  };
  auto heard = [&](int64_t K, int C) -> double { return A.HeardAt(Forward ? A.Seam + K : A.Seam - 1 - K, C); };
  int best = 0;
  double bestError = -1;
  for (const int shift : {0, -1, 1}) {
    double error = 0;
    for (int64_t k = 0; k < window; ++k)
      for (int c = 0; c < ch; ++c) {
        const double e = heard(k, c) - reference(k + shift, c);
        error += e * e;
      }
    if (bestError < 0 || error < bestError) bestError = error, best = shift;
  }
  // The two copies' own difference further on, where the music is the same and in step.
  std::vector<double> floor;
  const int64_t copyFrom = std::llround(kCopyFromSeconds * A.Rate), copyTo = std::llround(kCopyToSeconds * A.Rate);
  const int64_t reach = std::llround(kCopyShiftSeconds * A.Rate);
  if (copyTo + reach + 2 <= std::min(heardSide, referenceFrames)) {
    std::vector<double> h, r;
    double music = 0, difference = 0;
    for (int64_t k = copyFrom - reach; k < copyTo + reach; ++k) {
      double sum = 0;
      for (int c = 0; c < ch; ++c) sum += heard(k, c);
      h.push_back(sum / ch);
    }
    for (int64_t k = copyFrom; k < copyTo; ++k) {
      double sum = 0;
      for (int c = 0; c < ch; ++c) {
        sum += reference(k + best, c);
        const double e = heard(k, c) - reference(k + best, c);
        music += reference(k + best, c) * reference(k + best, c);
        difference += e * e;
      }
      r.push_back(sum / ch);
    }
    // r is already aligned as at the seam: in step, what is left is at most a frame.
    if (music > 0 && Db10(music / std::max(difference, kTiny)) >= kCopySnrDb && InStep(h, r, reach)) {
      std::vector<float> masker(static_cast<size_t>((copyTo - copyFrom) * ch)), error(masker.size());
      for (int64_t k = copyFrom; k < copyTo; ++k)
        for (int c = 0; c < ch; ++c) {
          const auto slot = static_cast<size_t>((k - copyFrom) * ch + c);
          masker[slot] = static_cast<float>(reference(k + best, c));
          error[slot] = static_cast<float>(heard(k, c) - reference(k + best, c));
        }
      floor = NoiseToMask(masker, error, ch, A.Rate).BandRatios;
    }
  }
  // Time runs forward in both arrays: the unchanged lead, then the artifact (or mirrored).
  const int64_t total = lead + length;
  std::vector<float> masker(static_cast<size_t>(total * ch)), error(masker.size(), 0.0f);
  for (int64_t i = 0; i < total; ++i) {
    const int64_t at = Forward ? i : total - 1 - i;
    for (int c = 0; c < ch; ++c) {
      const auto slot = static_cast<size_t>(at * ch + c);
      if (i < lead) {
        masker[slot] = A.HeardAt(Forward ? A.Seam - lead + i : A.Seam + lead - 1 - i, c);
      } else {
        const int64_t k = i - lead;
        masker[slot] = static_cast<float>(reference(k, c));
        error[slot] = static_cast<float>(heard(k, c) - reference(k + best, c));
      }
    }
  }
  return NoiseToMask(masker, error, ch, A.Rate, floor);
}

// Either the artifact across the bands or in one band alone can be heard.
double ReferenceMargin(const TNoiseToMask& R) {
  namespace t = seam_thresholds;
  return std::max(R.TotalDb - t::kNoiseToMaskAudibleDb, R.WorstBandDb - t::kWorstBandAudibleDb);
}

TSeamVerdict VerdictOf(double MarginDb) {
  return MarginDb <= 0 ? TSeamVerdict::Clean
                       : MarginDb <= seam_thresholds::kBadMarginDb ? TSeamVerdict::Audible : TSeamVerdict::Bad;
}
}  // namespace

const char* SeamVerdictName(TSeamVerdict Verdict) {
  switch (Verdict) {
    case TSeamVerdict::Clean: return "clean";
    case TSeamVerdict::Pause: return "pause";
    case TSeamVerdict::Audible: return "audible";
    case TSeamVerdict::Bad: return "bad";
  }
  return "?";
}

const char* SeamConfidenceName(TSeamConfidence Confidence) {
  return Confidence == TSeamConfidence::Low ? "low" : "high";
}

double TSeamScore::PauseSeconds() const {
  if (!Pause || Rate <= 0) return 0;
  return double(Pause->SilenceBeforeFrames + Pause->SilenceAfterFrames) / Rate;
}

const char* SeamBasisName(TSeamBasis Basis) {
  switch (Basis) {
    case TSeamBasis::Continuation: return "continuation";
    case TSeamBasis::LeadIn: return "lead-in";
    case TSeamBasis::ReferenceFree: return "reference-free";
    case TSeamBasis::EarlierPass: return "earlier pass";
  }
  return "?";
}

int64_t SeamScoreReachFrames(int Rate) {
  return std::llround(1.1 * std::max(Rate, 1)) + SeamWindowFrames(Rate) + 2;
}

int64_t SeamWindowFrames(int Rate) {
  const double want = 0.046 * std::max(Rate, 1);
  int64_t n = 64;
  while (n < (int64_t{1} << 16) && std::fabs(double(2 * n) - want) < std::fabs(double(n) - want)) n *= 2;
  return n;
}

namespace {
// Everything but the earlier passes.
TSeamScore ScoreAround(const TSeamAudio& A) {
  TSeamScore s;
  s.Span = A.Span;
  const int64_t N = SeamWindowFrames(A.Rate);
  const int64_t seam = A.Seam, frames = A.HeardFrames();
  const int64_t from = std::max<int64_t>(0, seam - N), to = std::min(frames, seam + N);
  const double level = std::sqrt(MeanSquare(A, from, to));

  // The step needs two frames before the seam and one after.
  if (seam >= 2 && frames - seam >= 2) {
    double step = 0;
    for (int c = 0; c < A.Channels; ++c) step = std::max(step, Step(A, seam, c));
    double natural = 0;
    int64_t count = 0;
    for (int64_t n = from + 2; n + 1 < to; ++n) {
      if (n >= seam - 1 && n <= seam + 1) continue;  // these straddle the seam
      for (int c = 0; c < A.Channels; ++c) natural += Step(A, n, c) * Step(A, n, c);
      count += A.Channels;
    }
    s.JumpDb = Db20(Ratio(step, level, 0));
    s.NaturalStepDb = count ? Db20(Ratio(std::sqrt(natural / double(count)), level, 0)) : -kLimitDb;
  }
  s.StepOverNaturalDb = s.JumpDb - std::max(s.NaturalStepDb, kMaskedStepDb);

  // Heard against unspliced: after the seam against what follows E, or where the stream ends
  // too soon after E, before the seam against what leads into B.
  const int64_t after = std::min({N, A.ContinuationFrames(), frames - seam});
  const int64_t before = std::min({N, A.LeadInFrames(), seam});
  if (after >= N / 4 || before >= N / 4) {
    const bool useAfter = after >= N / 4;
    const int64_t count = useAfter ? after : before;
    const float* reference = useAfter ? A.Continuation.data() : A.LeadIn.data() + (A.LeadInFrames() - count) * A.Channels;
    const int64_t heardFrom = useAfter ? seam : seam - count;
    double signal = 0, error = 0;
    for (int64_t n = 0; n < count; ++n)
      for (int c = 0; c < A.Channels; ++c) {
        const double u = reference[n * A.Channels + c];
        const double e = A.HeardAt(heardFrom + n, c) - u;
        signal += u * u;
        error += e * e;
      }
    s.SeamSnrDb = Db10(Ratio(signal, error, 1e30));  // identical, silence included: the limit
  }

  s.SpectralDistanceDb = SpectralDistance(A, N);
  const int64_t side = std::min({N, seam, frames - seam});
  if (side > 0)
    s.LoudnessDb = Db10(Ratio(MeanSquare(A, seam, seam + side), MeanSquare(A, seam - side, seam), 1));

  namespace t = seam_thresholds;
  // Where the file falls silent after E and the loop plays on, the file's continuation is a pause
  // the loop replaces, not what it should play: judge the seam as one at the stream's end.
  const auto heardAfter = std::span<const float>(A.Heard).subspan(static_cast<size_t>(seam * A.Channels));
  const bool silentAfterE = StartsSilent(A.Continuation, heardAfter.first(std::min(heardAfter.size(), static_cast<size_t>(N * A.Channels))),
                                         A.Channels, A.Rate);
  const std::optional<TNoiseToMask> forward = silentAfterE ? std::nullopt : AgainstReference(A, true);
  if (forward) {
    s.Basis = TSeamBasis::Continuation;
    s.NoiseToMaskDb = forward->TotalDb;
    s.WorstBandDb = forward->WorstBandDb;
    s.MarginDb = ReferenceMargin(*forward);
  } else {
    // E at the stream's end. The lead-in settles it where it shows the music goes on; otherwise
    // only the seam's own audio can tell.
    const auto before = AgainstReference(A, false);
    if (before && ReferenceMargin(*before) <= 0) {
      s.Basis = TSeamBasis::LeadIn;
      s.NoiseToMaskDb = before->TotalDb;
      s.WorstBandDb = before->WorstBandDb;
      s.MarginDb = ReferenceMargin(*before);
    } else {
      s.Basis = TSeamBasis::ReferenceFree;
      // The detectors that see only the seam read its reach on either side, however much more
      // a seam view read.
      const int64_t skip = std::max<int64_t>(0, seam - SeamScoreReachFrames(A.Rate));
      const std::span<const float> around(A.Heard.data() + skip * A.Channels, A.Heard.size() - static_cast<size_t>(skip * A.Channels));
      const TClickScore click = ScoreClick(around, A.Channels, A.Rate, seam - skip);
      const TPhaseScore phase = ScorePhase(around, A.Channels, A.Rate, seam - skip);
      s.ClickDb = click.OutlierDb;
      s.LevelStepOverNaturalDb = std::fabs(click.LevelStepDb) - click.NaturalLevelStepDb;
      // The click and the phase speak of the same jump: their evidence adds. Where too little
      // audio surrounds the seam the phase is not measured: the click alone speaks there.
      double jump = click.OutlierDb - t::kClickAudibleDb;
      if (phase.NaturalPositions > 0 && !click.Attack) {
        s.PhaseBreakDb = phase.BreakDb;
        jump = click.OutlierDb + t::kPhaseWeight * phase.BreakDb - t::kClickWithPhaseAudibleDb;
      } else if (phase.NaturalPositions > 0 && phase.Sustained >= t::kSustainedAtAttack) {
        // At an attack the music's own new notes break the phase as a jump does (a note struck
        // again restarts its partials), and the click is measured against the roughest moment
        // around: the phase counts on its own, and only where enough of the music (a bass, a
        // pad) sustains across the seam to carry it.
        const TPhaseScore steady = ScorePhase(around, A.Channels, A.Rate, seam - skip, true);
        s.PhaseBreakDb = steady.BreakDb;
        jump = std::max(jump, steady.BreakDb - t::kPhaseAtAttackAudibleDb);
      }
      s.MarginDb = std::max(jump, *s.LevelStepOverNaturalDb - t::kLevelStepAudibleDb);
      // The prediction error and the phase each on its own, against their own thresholds: where
      // one calls the seam a jump and the other calls it continuous, neither can be trusted.
      const double clickAlone = click.OutlierDb - t::kClickAudibleDb;
      const bool disagree = s.PhaseBreakDb && std::min(std::fabs(clickAlone), std::fabs(*s.PhaseBreakDb)) > t::kDetectorsDisagreeDb &&
                            (clickAlone > 0) != (*s.PhaseBreakDb > 0);
      if (disagree || std::fabs(s.MarginDb) <= t::kUnsureMarginDb) s.Confidence = TSeamConfidence::Low;
    }
  }
  s.MarginDb = std::clamp(s.MarginDb, -kLimitDb, kLimitDb);
  s.Verdict = VerdictOf(s.MarginDb);
  return s;
}

// A seam with silence or a fade beside it is a pause, unless the comparison with the music finds
// it clean (a rest the file has there too). The earlier passes are not looked for: the question is
// the pause's length, not the music's time.
bool SettleByPause(TSeamScore& S, const TSeamAudio& A) {
  S.Rate = A.Rate;
  S.Pause = FindSeamPause(A.Heard, A.Channels, A.Rate, A.Seam, A.Span, SeamScoreReachFrames(A.Rate));
  if (!S.Pause || (S.Basis != TSeamBasis::ReferenceFree && S.Verdict == TSeamVerdict::Clean)) return false;
  S.Verdict = TSeamVerdict::Pause;
  S.Confidence = TSeamConfidence::High;
  return true;
}

// Where the seam's own audio finds a seam at the stream's end not clean, the music's earlier
// passes may still show that the loop keeps its time.
bool LooksForEarlierPass(const TSeamScore& S) { return S.Basis == TSeamBasis::ReferenceFree && S.MarginDb > 0; }

// Where the music before the seam recurs earlier and the audio after it lands in step with what
// followed there, the loop keeps the music's time: that settles it, as the lead-in does. Heard
// holds the music up to kRepeatSearchSeconds before the seam.
void SettleByEarlierPass(TSeamScore& S, std::span<const float> Heard, int Channels, int Rate, int64_t Seam) {
  namespace t = seam_thresholds;
  const TRepeatScore repeat = ScoreRepeat(Heard, Channels, Rate, Seam);
  if (!repeat.Found) return;
  S.EarlierPassMatchDb = repeat.MatchDb;
  S.EarlierPassInStepDb = repeat.InStepDb;
  S.EarlierPassShiftFrames = repeat.ShiftFrames;
  const double inStep = t::kEarlierPassInStepDb - repeat.InStepDb;
  if (repeat.MatchDb >= t::kEarlierPassMatchDb && repeat.OffStepDb <= t::kEarlierPassOffStepDb && inStep <= 0) {
    S.Basis = TSeamBasis::EarlierPass;
    S.Confidence = TSeamConfidence::High;
    S.MarginDb = std::clamp(inStep, -kLimitDb, kLimitDb);
    S.Verdict = VerdictOf(S.MarginDb);
  }
}
}  // namespace

TSeamScore ScoreSeam(const TSeamAudio& A) {
  TSeamScore s = ScoreAround(A);
  if (!SettleByPause(s, A) && LooksForEarlierPass(s)) SettleByEarlierPass(s, A.Heard, A.Channels, A.Rate, A.Seam);
  return s;
}

TSeamScore ScoreSeam(TFrameReader& Reader, TLoopSpan Span) {
  const int64_t reach = SeamScoreReachFrames(Reader.Rate());
  const TSeamAudio audio = ReadSeamAudio(Reader, Span, reach, reach);
  TSeamScore s = ScoreAround(audio);
  if (SettleByPause(s, audio)) {
    // The silence measured as the finder's functions do, followed beyond the seam's reach.
    if (s.Pause->SilenceBeforeFrames > 0) {
      s.Pause->TrimmedEnd = LastSoundFrame(Reader, Span.Jump);
      s.Pause->SilenceBeforeFrames = Span.Jump - s.Pause->TrimmedEnd;
    }
    if (s.Pause->SilenceAfterFrames > 0) {
      s.Pause->TrimmedBegin = FirstSoundFrame(Reader, Span.Landing);
      s.Pause->SilenceAfterFrames = s.Pause->TrimmedBegin - Span.Landing;
    }
    // Measured so (quiet music against its own level further away) the silence may be too short.
    const bool fade = s.Pause->FadeBefore || s.Pause->FadeAfter;
    if (fade || s.Pause->SilenceBeforeFrames + s.Pause->SilenceAfterFrames >=
                    std::llround(pause_thresholds::kMinSilenceSeconds * audio.Rate))
      return s;
    s.Pause.reset();
    s.Verdict = VerdictOf(s.MarginDb);
  }
  if (LooksForEarlierPass(s)) {
    // The earlier passes lie further back than the seam's own audio: the music up to
    // kRepeatSearchSeconds before E, then what the seam lands on.
    const int64_t back = std::min<int64_t>(Span.Jump, std::llround(kRepeatSearchSeconds * Reader.Rate()));
    std::vector<float> heard = Reader.ReadRange(Span.Jump - back, back);
    if (static_cast<int64_t>(heard.size()) != back * audio.Channels)
      throw StreamEndsBefore(Span.Jump);
    heard.insert(heard.end(), audio.Heard.begin() + audio.Seam * audio.Channels, audio.Heard.end());
    SettleByEarlierPass(s, heard, audio.Channels, audio.Rate, back);
  }
  return s;
}
