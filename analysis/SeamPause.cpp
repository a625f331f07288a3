// Silence and fades at a seam.
#include "analysis/SeamPause.h"

#include "analysis/SeamScore.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

namespace t = pause_thresholds;

// The envelope of a fade: RMS over kEnvelopeSeconds every kEnvelopeHopSeconds; beats and notes
// inside a fade move it by a few dB, the fade by tens.
constexpr double kEnvelopeSeconds = 0.02;
constexpr double kEnvelopeHopSeconds = 0.01;
// How far and how far below the music the coder's noise after a sudden stop reaches.
constexpr double kCoderSpreadSeconds = 0.025;
constexpr double kCoderSpreadBelowMusicDb = 30;

double Db(double MeanSquare) { return 10 * std::log10(std::max(MeanSquare, 1e-30)); }

// The audio on one side of the seam, walked away from it: frame k is the k-th from the seam
// (k = 0 the one next to it).
struct TSide {
  std::span<const float> Heard;
  int Channels = 1;
  int64_t Seam = 0;
  bool Before = true;
  int64_t Frames() const {
    const int64_t all = static_cast<int64_t>(Heard.size()) / Channels;
    return Before ? Seam : all - Seam;
  }
  // Mean square of frames [From, To) from the seam, all channels.
  double MeanSquare(int64_t From, int64_t To) const {
    To = std::min(To, Frames());
    if (To <= From) return 0;
    double sum = 0;
    for (int64_t k = From; k < To; ++k) {
      const int64_t n = Before ? Seam - 1 - k : Seam + k;
      for (int c = 0; c < Channels; ++c) {
        const double v = Heard[static_cast<size_t>(n * Channels + c)];
        sum += v * v;
      }
    }
    return sum / double((To - From) * Channels);
  }
};

// Frames from the seam whose level stays at or below ThresholdDb: whole blocks, then the frames
// of the next block whose every sample lies below that level.
int64_t SilentRun(const TSide& S, int64_t Block, double ThresholdDb) {
  int64_t k = 0;
  while (k + Block <= S.Frames() && Db(S.MeanSquare(k, k + Block)) <= ThresholdDb) k += Block;
  // A last part block at the edge of what was read counts as what it holds.
  if (k < S.Frames() && k + Block > S.Frames() && Db(S.MeanSquare(k, S.Frames())) <= ThresholdDb) return S.Frames();
  const double amplitude = std::pow(10.0, ThresholdDb / 20);
  for (; k < S.Frames(); ++k) {
    const int64_t n = S.Before ? S.Seam - 1 - k : S.Seam + k;
    bool quiet = true;
    for (int c = 0; c < S.Channels; ++c) quiet = quiet && std::fabs(S.Heard[static_cast<size_t>(n * S.Channels + c)]) < amplitude;
    if (!quiet) break;
  }
  return k;
}

struct TSideSilence {
  int64_t Frames = 0;   // silence next to the seam
  int64_t Level = 0;    // of which below the threshold (without the coder's spread)
  double ThresholdDb = 0;
  bool Open = false;    // reaches the edge of what was read
  std::optional<double> MusicDb;  // the sound beyond it, where there is some within Reach
};

// The silence next to the seam on one side, against the music beyond it. The music's level is
// unknown until the silence is: first the run below the absolute threshold, then the music beyond
// it, then the run below the threshold that music sets (never longer than the first).
TSideSilence SilenceOf(const TSide& S, int64_t Block, int64_t Reach, std::optional<double> OtherMusicDb) {
  TSideSilence r;
  const int64_t loose = SilentRun(S, Block, t::kSilenceDbfs);
  if (loose < S.Frames() && Reach > 0) r.MusicDb = Db(S.MeanSquare(loose, loose + Reach));
  const std::optional<double> music = r.MusicDb ? r.MusicDb : OtherMusicDb;
  const double threshold =
      std::max(music ? std::min(t::kSilenceDbfs, *music - t::kSilenceBelowMusicDb) : t::kDigitalSilenceDbfs,
               t::kDigitalSilenceDbfs);
  r.ThresholdDb = threshold;
  r.Frames = r.Level = SilentRun(S, Block, threshold);
  // A sudden stop leaves the coder's noise for a few milliseconds, far below the music: next to
  // silence, that is silence too, so that the end trims to the music's last frame.
  if (r.Frames >= Block && music) {
    const double amplitude = std::pow(10.0, (*music - kCoderSpreadBelowMusicDb) / 20);
    const int64_t most = std::min(S.Frames(), r.Frames + static_cast<int64_t>(kCoderSpreadSeconds * Block / t::kBlockSeconds));
    for (; r.Frames < most; ++r.Frames) {
      const int64_t n = S.Before ? S.Seam - 1 - r.Frames : S.Seam + r.Frames;
      bool quiet = true;
      for (int c = 0; c < S.Channels; ++c) quiet = quiet && std::fabs(S.Heard[static_cast<size_t>(n * S.Channels + c)]) < amplitude;
      if (!quiet) break;
    }
  }
  r.Open = r.Frames >= S.Frames();
  return r;
}

// Whether the level falls into the seam (or the silence next to it, From frames from the seam):
// the envelope rises away from it by at least kFadeFallDb within kFadeSeconds without dropping
// back by more than kFadeRiseDb below its highest point so far.
bool FadesInto(const TSide& S, int64_t From, int Rate, double SilenceDb) {
  const auto window = std::max<int64_t>(1, std::llround(kEnvelopeSeconds * Rate));
  const auto hop = std::max<int64_t>(1, std::llround(kEnvelopeHopSeconds * Rate));
  const int64_t last = From + std::llround(t::kFadeSeconds * Rate);
  if (From + window > S.Frames()) return false;
  const double nearest = Db(S.MeanSquare(From, From + window));
  if (nearest > SilenceDb + t::kFadeNearSilenceDb) return false;
  double top = nearest;
  for (int64_t k = From; k + window <= std::min(S.Frames(), last + window); k += hop) {
    const double level = Db(S.MeanSquare(k, k + window));
    if (level < top - t::kFadeRiseDb) break;
    top = std::max(top, level);
    if (top - nearest >= t::kFadeFallDb) return true;
  }
  return false;
}

}  // namespace

std::optional<TSeamPause> FindSeamPause(std::span<const float> Heard, int Channels, int Rate, int64_t Seam,
                                        TLoopSpan Span, int64_t Reach) {
  if (Channels <= 0 || Rate <= 0) return std::nullopt;
  const auto block = std::max<int64_t>(1, std::llround(t::kBlockSeconds * Rate));
  const TSide before{Heard, Channels, Seam, true}, after{Heard, Channels, Seam, false};
  // Each side's silence against the music beyond it, or beyond the other side's where its own
  // goes further than the audio read.
  TSideSilence b = SilenceOf(before, block, Reach, std::nullopt);
  TSideSilence a = SilenceOf(after, block, Reach, b.MusicDb);
  if (!b.MusicDb && a.MusicDb) b = SilenceOf(before, block, Reach, a.MusicDb);
  if (!b.MusicDb && !a.MusicDb) return std::nullopt;  // no sound beside the silence: nothing is paused

  TSeamPause p;
  p.SilenceBeforeFrames = b.Frames;
  p.SilenceAfterFrames = a.Frames;
  p.SilenceBeforeOpen = b.Open;
  p.SilenceAfterOpen = a.Open;
  // A fade falls into silence: at least a block of it next to the seam.
  p.FadeBefore = !b.Open && b.Level >= block && FadesInto(before, b.Level, Rate, b.ThresholdDb);
  p.FadeAfter = !a.Open && a.Level >= block && FadesInto(after, a.Level, Rate, a.ThresholdDb);
  p.TrimmedEnd = Span.Jump - b.Frames;
  p.TrimmedBegin = Span.Landing + a.Frames;
  const auto least = std::llround(t::kMinSilenceSeconds * Rate);
  if (b.Frames + a.Frames < least && !p.FadeBefore && !p.FadeAfter) return std::nullopt;
  return p;
}

bool StartsSilent(std::span<const float> Audio, std::span<const float> Music, int Channels, int Rate) {
  if (Channels <= 0 || Rate <= 0 || Music.empty()) return false;
  const auto block = std::max<int64_t>(1, std::llround(t::kBlockSeconds * Rate));
  const TSide music{Music, Channels, 0, false};
  const double musicDb = Db(music.MeanSquare(0, music.Frames()));
  if (musicDb <= t::kSilenceDbfs) return false;  // no music to fall silent from
  const TSideSilence s = SilenceOf({Audio, Channels, 0, false}, block, 0, musicDb);
  return s.Frames >= std::llround(t::kMinSilenceSeconds * Rate);
}

int64_t LastSoundFrame(TFrameReader& Reader, int64_t End) {
  const int rate = Reader.Rate(), channels = Reader.Channels();
  End = std::clamp<int64_t>(End, 0, Reader.Frames());
  const int64_t reach = SeamScoreReachFrames(rate);
  const int64_t back = std::min<int64_t>(End, std::llround(t::kSearchSeconds * rate) + reach);
  const std::vector<float> heard = Reader.ReadRange(End - back, back);
  if (static_cast<int64_t>(heard.size()) != back * channels) throw StreamEndsBefore(End);
  if (channels <= 0) return End;
  const auto block = std::max<int64_t>(1, std::llround(t::kBlockSeconds * rate));
  const TSideSilence s = SilenceOf({heard, channels, back, true}, block, reach, std::nullopt);
  return End - s.Frames;
}

int64_t FirstSoundFrame(TFrameReader& Reader, int64_t Begin) {
  const int rate = Reader.Rate(), channels = Reader.Channels();
  Begin = std::clamp<int64_t>(Begin, 0, Reader.Frames());
  const int64_t reach = SeamScoreReachFrames(rate);
  const int64_t on = std::min<int64_t>(Reader.Frames() - Begin, std::llround(t::kSearchSeconds * rate) + reach);
  const std::vector<float> heard = Reader.ReadRange(Begin, on);
  if (static_cast<int64_t>(heard.size()) != on * channels) throw StreamEndsBefore(Begin + on);
  if (channels <= 0) return Begin;
  const auto block = std::max<int64_t>(1, std::llround(t::kBlockSeconds * rate));
  const TSideSilence s = SilenceOf({heard, channels, 0, false}, block, reach, std::nullopt);
  return Begin + s.Frames;
}
