// The seam tools on a phrase that repeats every second to the frame: the audio across a jump is
// the stream's own frames, a loop of whole seconds scores clean and better than any loop that is
// off, Snap joins zero crossings with a smaller step, Match finds the exact end from a few
// milliseconds off, and frames far into a long stream come back as the frames playback uses.
#include "analysis/SeamAudio.h"
#include "analysis/SeamFix.h"
#include "analysis/SeamRepeat.h"
#include "analysis/SeamScore.h"
#include "engine/LoopFrames.h"
#include "tests/analysis/Music.h"
#include "tests/analysis/Phrase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace {

struct Format {
  int Rate;
  int Channels;
};
constexpr Format kFormats[] = {{44100, 2}, {48000, 1}, {22050, 2}};

std::string Name(const Format& F) { return std::to_string(F.Rate) + " Hz, " + std::to_string(F.Channels) + " ch"; }

// Four seconds of the phrase, encoded once per format.
const Bytes& Phrase(const Format& F) {
  static std::map<std::pair<int, int>, Bytes> cache;
  auto it = cache.find({F.Rate, F.Channels});
  if (it == cache.end()) it = cache.emplace(std::pair{F.Rate, F.Channels}, PhraseOgg(F.Rate, F.Channels, 4.0)).first;
  return it->second;
}

TEST(SeamAudio, IsTheStreamsOwnFramesAroundTheJump) {
  const Format f{44100, 2};
  TFrameReader reader(Phrase(f));
  const std::vector<float> all = reader.ReadRange(0, reader.Frames());
  const int64_t frames = reader.Frames();
  struct Case {
    int64_t B, E, Before, After;
  };
  // Inside, near the start (fewer frames before, less lead-in), near the end (shorter continuation),
  // and at the end (none).
  for (const Case c : {Case{13230, 101430, 500, 700}, Case{10, 300, 1000, 50}, Case{5000, frames - 20, 64, 100},
                       Case{0, frames, 30, 30}}) {
    SCOPED_TRACE(std::to_string(c.B) + " ← " + std::to_string(c.E));
    const TSeamAudio a = ReadSeamAudio(reader, {c.B, c.E}, c.Before, c.After);
    const int64_t before = std::min(c.Before, c.E);
    ASSERT_EQ(a.Seam, before);
    ASSERT_EQ(a.HeardFrames(), before + std::min(c.After, frames - c.B));
    ASSERT_EQ(a.ContinuationFrames(), std::min(c.After, frames - c.E));
    ASSERT_EQ(a.LeadInFrames(), std::min(before, c.B));
    for (int64_t n = 0; n < a.HeardFrames(); ++n)
      for (int ch = 0; ch < 2; ++ch) {
        const int64_t frame = n < a.Seam ? c.E - a.Seam + n : c.B + n - a.Seam;
        ASSERT_EQ(a.HeardAt(n, ch), all[frame * 2 + ch]) << n;
      }
    for (size_t i = 0; i < a.Continuation.size(); ++i) ASSERT_EQ(a.Continuation[i], all[c.E * 2 + i]);
    for (size_t i = 0; i < a.LeadIn.size(); ++i) ASSERT_EQ(a.LeadIn[i], all[(c.B - a.LeadInFrames()) * 2 + i]);
  }
  for (const auto& [b, e] : {std::pair<int64_t, int64_t>{500, 500}, {600, 500}, {-1, 500}, {0, frames + 1}})
    EXPECT_THROW(ReadSeamAudio(reader, {b, e}, 10, 10), std::invalid_argument) << b << " ← " << e;
}

TEST(SeamScore, AWholeNumberOfPeriodsIsCleanAndBetterThanAnyLoopThatIsOff) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(Name(f));
    TFrameReader reader(Phrase(f));
    const int64_t R = f.Rate, B = R * 3 / 10, E = B + 2 * R;
    const TSeamScore perfect = ScoreSeam(reader, {B, E});
    EXPECT_EQ(perfect.Verdict, TSeamVerdict::Clean) << perfect.MarginDb;
    EXPECT_LE(perfect.MarginDb, 0);
    EXPECT_EQ(perfect.Basis, TSeamBasis::Continuation);
    ASSERT_TRUE(perfect.SeamSnrDb);
    EXPECT_GT(*perfect.SeamSnrDb, 15);
    EXPECT_EQ(perfect.Span.Landing, B);
    EXPECT_EQ(perfect.Span.Jump, E);
    // The end at the stream's end: no continuation, so the lead-in into B shows the music goes on.
    const TSeamScore atEnd = ScoreSeam(reader, {2 * R, 4 * R});
    EXPECT_EQ(atEnd.Verdict, TSeamVerdict::Clean);
    EXPECT_EQ(atEnd.Basis, TSeamBasis::LeadIn);

    struct Off {
      const char* Name;
      int64_t B, E;
    };
    for (const Off o : {Off{"end 0.5 ms late", B, E + R / 2000}, Off{"end 2 ms early", B, E - R / 500},
                        Off{"into the next note", B + R / 4, E}, Off{"at the stream's end, begin off", 2 * R + R / 100, 4 * R}}) {
      SCOPED_TRACE(o.Name);
      const TSeamScore s = ScoreSeam(reader, {o.B, o.E});
      EXPECT_EQ(s.Verdict, TSeamVerdict::Bad);
      EXPECT_GT(s.MarginDb, perfect.MarginDb + 5);
    }
  }
}

// Generated music whose body does not join itself smoothly: the file steps where the second body
// starts (mid-chord, mid-note), and a loop that plays exactly that is perfect all the same.
TEST(SeamScore, AStepTheFileHasItselfIsClean) {
  struct Case {
    int Rate, Channels;
    float Quality;
  };
  for (const Case c : {Case{44100, 2, 0.3f}, Case{22050, 2, 0.3f}, Case{22050, 1, 0.0f}, Case{48000, 1, 0.0f}}) {
    MusicSpec m;
    m.Rate = c.Rate;
    m.Channels = c.Channels;
    m.Quality = c.Quality;
    m.BodySeconds = 4.37;
    SCOPED_TRACE(std::to_string(c.Rate) + " Hz, " + std::to_string(c.Channels) + " ch, quality " + std::to_string(c.Quality));
    TFrameReader reader(MusicOgg(m));
    const int64_t body = m.BodyFrames();
    for (const int64_t b : {m.IntroFrames(), m.IntroFrames() + body / 3}) {
      const TSeamScore s = ScoreSeam(reader, {b, b + body});
      EXPECT_EQ(s.Verdict, TSeamVerdict::Clean) << "B " << b << ", margin " << s.MarginDb;
    }
  }
}

// E moved away from a perfect loop: a frame is inaudible, a few hundred are a bad seam, and the
// verdict never gets better on the way.
TEST(SeamScore, TheVerdictFollowsTheSizeOfTheError) {
  MusicSpec m;
  m.BodySeconds = 4.37;
  TFrameReader reader(MusicOgg(m));
  const int64_t B = m.IntroFrames() + m.BodyFrames() / 5, E = B + m.BodyFrames();
  for (const int sign : {1, -1}) {
    TSeamVerdict previous = TSeamVerdict::Clean;
    for (const int64_t d : {0, 1, 2, 5, 20, 100, 200, 1000}) {
      const TSeamScore s = ScoreSeam(reader, {B, E + sign * d});
      SCOPED_TRACE("d " + std::to_string(sign * d) + ", margin " + std::to_string(s.MarginDb));
      EXPECT_GE(s.Verdict, previous);
      if (d <= 1) {
        EXPECT_EQ(s.Verdict, TSeamVerdict::Clean);
      } else if (d >= 200) {
        EXPECT_EQ(s.Verdict, TSeamVerdict::Bad);
      } else if (d >= 20) {
        EXPECT_NE(s.Verdict, TSeamVerdict::Clean);
      }
      previous = s.Verdict;
    }
  }
}

// A recording's hiss never repeats: two passes of the same music differ by it wherever they are
// heard, at the seam and a second later alike. That steady difference is not the loop's doing; an
// end that is off still is, since its shift stays.
TEST(SeamScore, TheTwoPassesOwnDifferenceIsNotTheSeams) {
  for (const Format f : {Format{22050, 1}, Format{44100, 2}}) {
    SCOPED_TRACE(Name(f));
    MusicSpec m;
    m.Rate = f.Rate;
    m.Channels = f.Channels;
    m.BodySeconds = 4.37;
    OggFixture spec = Fixture(m.Rate, m.Channels, double(m.Frames()) / m.Rate);
    spec.Frames = m.Frames();
    spec.Quality = m.Quality;
    TFrameReader reader(EncodeOggSignal(spec, [m](int64_t Frame, int Channel) {
      return MusicSample(m, Frame, Channel) +
             static_cast<float>(0.01 * music_detail::Noise(5, static_cast<uint64_t>(Frame) * 2 + Channel));
    }));
    const int64_t B = m.IntroFrames() + m.BodyFrames() / 5, E = B + m.BodyFrames();
    for (const int64_t d : {0, 1, -1, 20, -20, 200}) {
      const TSeamScore s = ScoreSeam(reader, {B, E + d});
      SCOPED_TRACE("d " + std::to_string(d) + ", margin " + std::to_string(s.MarginDb));
      EXPECT_EQ(s.Basis, TSeamBasis::Continuation);
      EXPECT_EQ(s.Verdict, std::abs(d) <= 1 ? TSeamVerdict::Clean : TSeamVerdict::Bad);
    }
  }
}

// A struck low note that dies away, under the hiss: each pass is a little louder a period earlier,
// which must not make a loop that lands in step look out of step (and lose the floor).
TEST(SeamScore, ADecayingNoteStaysInStep) {
  for (const Format f : {Format{22050, 1}, Format{44100, 2}}) {
    SCOPED_TRACE(Name(f));
    const int64_t R = f.Rate, strike = R / 2;
    OggFixture spec = Fixture(f.Rate, f.Channels, 8.0);
    TFrameReader reader(EncodeOggSignal(spec, [&](int64_t Frame, int Channel) {
      const double t = double(Frame % strike) / double(R);
      return static_cast<float>(0.4 * std::exp(-t / 0.15) * std::sin(2 * std::numbers::pi * 150 * t) +
                                0.01 * music_detail::Noise(7, static_cast<uint64_t>(Frame) * 2 + Channel));
    }));
    const int64_t B = R + R / 20, E = B + 4 * R;  // 50 ms after a strike; eight strikes later
    for (const int64_t d : {0, 1, -1, 20, 200}) {
      const TSeamScore s = ScoreSeam(reader, {B, E + d});
      SCOPED_TRACE("d " + std::to_string(d) + ", margin " + std::to_string(s.MarginDb));
      EXPECT_EQ(s.Verdict, std::abs(d) <= 1 ? TSeamVerdict::Clean : TSeamVerdict::Bad);
    }
  }
}

// With nothing after E and nothing before B: the seam's own audio, or where the loop keeps the
// music's time, an earlier pass of it (which only ever shows a loop clean).
void ExpectJudgedByItsOwnAudio(const TSeamScore& S, bool Continuous) {
  if (Continuous && S.Basis == TSeamBasis::EarlierPass) return;
  EXPECT_EQ(S.Basis, TSeamBasis::ReferenceFree);
}

// A file that is one period of the phrase: its end runs on into its start. The same file 5 ms
// short jumps at its seam. Nothing follows E and nothing leads into B: only the seam's own audio
// can tell them apart.
TEST(SeamScore, AWholeFileLoopIsJudgedByItsOwnAudio) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(Name(f));
    const int64_t R = f.Rate, offset = R * 3 / 10;
    for (const int64_t cut : {int64_t{0}, R / 200}) {
      OggFixture spec = Fixture(R, f.Channels, 2.0);
      spec.Frames = 2 * R - cut;
      TFrameReader reader(EncodeOggSignal(
          spec, [&](int64_t Frame, int Channel) { return PhraseSample(Frame + offset, Channel, f.Rate); }));
      const TSeamScore s = ScoreSeam(reader, {0, reader.Frames()});
      SCOPED_TRACE("cut " + std::to_string(cut) + ", margin " + std::to_string(s.MarginDb) + ", click " + std::to_string(s.ClickDb.value_or(-999)) + ", level " + std::to_string(s.LevelStepOverNaturalDb.value_or(-999)));
      ExpectJudgedByItsOwnAudio(s, cut == 0);
      EXPECT_TRUE(s.ClickDb);
      EXPECT_EQ(s.Verdict, cut ? TSeamVerdict::Bad : TSeamVerdict::Clean);
    }
  }
}

// Noise that repeats with a period: a hash of frame N within it, −0.5 … 0.5.
double PeriodicNoise(int64_t N, int Channel) {
  uint64_t x = static_cast<uint64_t>(N * 2 + Channel) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  return double(x >> 11) / double(uint64_t{1} << 53) - 0.5;
}

// One period of Sample as the whole file: its end runs on into its start, so the whole-file loop is
// clean; the same file 5 ms short jumps and is bad. Both are judged without a continuation.
template <class TSample>
void ExpectWholeFileJudged(const Format& F, int64_t Period, const TSample& Sample) {
  for (const int64_t cut : {int64_t{0}, int64_t{F.Rate} / 200}) {
    OggFixture spec = Fixture(F.Rate, F.Channels, 2.0);
    spec.Frames = Period - cut;
    TFrameReader reader(EncodeOggSignal(spec, Sample));
    const TSeamScore s = ScoreSeam(reader, {0, reader.Frames()});
    SCOPED_TRACE("cut " + std::to_string(cut) + ", margin " + std::to_string(s.MarginDb) + ", click " +
                 std::to_string(s.ClickDb.value_or(-999)) + ", phase " + std::to_string(s.PhaseBreakDb.value_or(-999)));
    ExpectJudgedByItsOwnAudio(s, cut == 0);
    EXPECT_EQ(s.Verdict, cut ? TSeamVerdict::Bad : TSeamVerdict::Clean);
  }
}

// Dense music: a sustained tone under noise louder than it, the whole file one period of both.
// Prediction of the waveform sees only the noise there; the tone's partials carry the jump of the
// file 5 ms short.
TEST(SeamScore, AWholeFileLoopOfDenseMusicIsJudgedByItsPartials) {
  constexpr double kToneHz = 110.5;  // whole periods in 2 s
  for (const Format& f : kFormats) {
    SCOPED_TRACE(Name(f));
    const int64_t R = f.Rate, period = 2 * R;
    auto sample = [&](int64_t Frame, int Channel) {
      const int64_t n = Frame % period;
      double s = 0;
      for (int h = 1; h <= 8; ++h) s += 0.2 / h * std::sin(2 * M_PI * kToneHz * h * double(n) / double(R) + h + Channel);
      return static_cast<float>(s + 0.8 * PeriodicNoise(n, Channel));
    };
    ExpectWholeFileJudged(f, period, sample);
  }
}

// A loop at an attack: plucks that start on the seam over a pad and noise that sustain across it,
// the whole file one period of all three. Prediction of the waveform sees mostly the noise, and at
// an attack the music's own onsets; the pad's partials carry the jump of the file 5 ms short.
TEST(SeamScore, AWholeFileLoopAtAnAttackIsJudgedByWhatSustainsAcrossIt) {
  constexpr double kPadHz = 110.5;  // whole periods in 2 s
  for (const Format& f : kFormats) {
    SCOPED_TRACE(Name(f));
    const int64_t R = f.Rate, period = 2 * R, beat = R / 4;
    auto sample = [&](int64_t Frame, int Channel) {
      const int64_t n = Frame % period;
      double s = 0;
      for (int h = 1; h <= 8; ++h) s += 0.15 / h * std::sin(2 * M_PI * kPadHz * h * double(n) / double(R) + h + Channel);
      const double t = double(n % beat) / double(R);
      const double pluck = std::min({1.0, t / 0.01, (0.25 - t) / 0.01}) * std::exp(-t / 0.1);
      for (int h = 1; h <= 4; ++h) s += 0.3 / h * pluck * std::sin(2 * M_PI * 587.0 * h * t);
      return static_cast<float>(s + 0.3 * PeriodicNoise(n, Channel));
    };
    ExpectWholeFileJudged(f, period, sample);
  }
}

// Beats of a chord and a tone that restarts at its own pitch on every beat, 3 ms after the seam of
// the whole file: the restart breaks the tone's phase as a jump would, right at the seam, while
// elsewhere in the second around it only a few positions see one. The beats before the seam show
// that the music lands in step (clean); the same file 5 ms short lands 5 ms ahead of them (bad).
TEST(SeamScore, AnEarlierPassShowsAWholeFileLoopKeepsTime) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(Name(f));
    const int64_t R = f.Rate, period = 2 * R, beat = R / 4, offset = beat - R * 3 / 1000;
    auto sample = [&](int64_t Frame, int Channel) {
      const int64_t n = (Frame + offset) % period;
      double s = 0;
      for (const double hz : {112.0, 168.0, 220.0}) s += 0.15 * std::sin(2 * M_PI * hz * double(n) / double(R) + Channel);
      const double t = double(n % beat) / double(R);
      s += 0.3 * std::sin(2 * M_PI * 330.25 * t);
      return static_cast<float>(s);
    };
    for (const int64_t cut : {int64_t{0}, R / 200}) {
      OggFixture spec = Fixture(R, f.Channels, 2.0);
      spec.Frames = period - cut;
      TFrameReader reader(EncodeOggSignal(spec, sample));
      const TSeamScore s = ScoreSeam(reader, {0, reader.Frames()});
      SCOPED_TRACE("cut " + std::to_string(cut) + ", margin " + std::to_string(s.MarginDb) + ", basis " +
                   SeamBasisName(s.Basis) + ", phase " + std::to_string(s.PhaseBreakDb.value_or(-999)) + ", in step " +
                   std::to_string(s.EarlierPassInStepDb.value_or(-999)));
      EXPECT_EQ(s.Basis, cut ? TSeamBasis::ReferenceFree : TSeamBasis::EarlierPass);
      EXPECT_EQ(s.Verdict, cut ? TSeamVerdict::Bad : TSeamVerdict::Clean);
      // A jump in time: the audio after the seam fits the earlier pass best that far ahead.
      if (cut) {
        EXPECT_NEAR(static_cast<double>(s.EarlierPassShiftFrames.value_or(0)), double(cut), 2.0);
      }
    }
  }
}

TEST(SeamScore, BadInputGetsAnAnswerWithFiniteFigures) {
  auto expectFinite = [](const TSeamScore& S) {
    for (const double v : {S.MarginDb, S.JumpDb, S.NaturalStepDb, S.StepOverNaturalDb, S.SpectralDistanceDb, S.LoudnessDb,
                           S.SeamSnrDb.value_or(0), S.NoiseToMaskDb.value_or(0), S.WorstBandDb.value_or(0),
                           S.ClickDb.value_or(0), S.LevelStepOverNaturalDb.value_or(0), S.PhaseBreakDb.value_or(0),
                           S.EarlierPassMatchDb.value_or(0), S.EarlierPassInStepDb.value_or(0)})
      EXPECT_TRUE(std::isfinite(v));
  };
  OggFixture spec = Fixture(44100, 2, 1.0);
  TFrameReader quiet(EncodeOggSignal(spec, [](int64_t, int) { return 0.0f; }));
  for (const auto& [b, e] : {std::pair<int64_t, int64_t>{1000, 30000}, {0, quiet.Frames()}, {0, 1}}) {
    const TSeamScore s = ScoreSeam(quiet, {b, e});
    EXPECT_EQ(s.Verdict, TSeamVerdict::Clean) << b << " ← " << e;
    expectFinite(s);
  }
  TFrameReader noise(NoiseOgg(22050, 1, 1.5));
  for (const auto& [b, e] : {std::pair<int64_t, int64_t>{0, noise.Frames()}, {0, 1}, {noise.Frames() - 1, noise.Frames()},
                             {5000, 20000}})
    expectFinite(ScoreSeam(noise, {b, e}));
  OggFixture one = Fixture(44100, 1, 1.0);
  one.Frames = 1;
  TFrameReader single(EncodeOggSignal(one, [](int64_t, int) { return 0.5f; }));
  ASSERT_EQ(single.Frames(), 1);
  expectFinite(ScoreSeam(single, {0, 1}));
  // The earlier passes at every rate a stream may name, down to a few frames a second, and on
  // silence: an answer and finite figures.
  for (const int rate : {1, 20, 41, 42, 8000}) {
    std::vector<float> heard(static_cast<size_t>(rate) * 20);
    for (size_t i = 0; i < heard.size(); ++i) heard[i] = static_cast<float>(std::sin(0.7 * double(i)) * (i % 9 == 0 ? 3 : 1));
    for (const bool silent : {false, true}) {
      if (silent) std::fill(heard.begin(), heard.end(), 0.0f);
      const int64_t seam = static_cast<int64_t>(heard.size()) / 2;
      const TRepeatScore r = ScoreRepeat(heard, 1, rate, seam);
      EXPECT_TRUE(std::isfinite(r.MatchDb) && std::isfinite(r.InStepDb) && std::isfinite(r.OffStepDb)) << rate;
      EXPECT_EQ(r.Found, !silent && rate >= 42) << rate;
      // The whole score there, with nothing to compare and with the continuation.
      TSeamAudio a;
      a.Rate = rate;
      a.Channels = 1;
      a.Span = {0, seam};
      a.Heard = heard;
      a.Seam = seam;
      expectFinite(ScoreSeam(a));
      a.Continuation.assign(heard.begin() + seam, heard.end());
      expectFinite(ScoreSeam(a));
    }
  }
  // The same numbers from audio read for a seam view, wider than the score's reach (and than the
  // earlier passes' search).
  TFrameReader reader(Phrase({44100, 2}));
  const TSeamScore direct = ScoreSeam(reader, {100, reader.Frames()});
  const TSeamScore fromView = ScoreSeam(ReadSeamAudio(reader, {100, reader.Frames()}, 10 * 44100, 5 * 44100));
  EXPECT_EQ(fromView.MarginDb, direct.MarginDb);
  EXPECT_EQ(fromView.Verdict, direct.Verdict);
}

TEST(SeamFix, SnapJoinsZeroCrossingsOfOneDirectionWithASmallerStep) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(Name(f));
    TFrameReader reader(Phrase(f));
    const std::vector<float> all = reader.ReadRange(0, reader.Frames());
    auto mean = [&](int64_t frame) {
      double s = 0;
      for (int c = 0; c < f.Channels; ++c) s += all[frame * f.Channels + c];
      return s / f.Channels;
    };
    auto direction = [&](int64_t frame) {
      if (mean(frame - 1) < 0 && mean(frame) >= 0) return 1;
      if (mean(frame - 1) > 0 && mean(frame) <= 0) return -1;
      return 0;
    };
    const int64_t R = f.Rate, B = R * 3 / 10, E = B + 2 * R;
    for (const auto& [b, e] : {std::pair{B, E + R / 2000}, {B + 37, E - R / 300}, {R / 4 + 11, 3 * R + 5}}) {
      SCOPED_TRACE(std::to_string(b) + " ← " + std::to_string(e));
      const auto snap = SnapToZeroCrossings(reader, {b, e});
      ASSERT_TRUE(snap) << snap.Why();
      const int dir = direction(snap->Span.Landing);
      EXPECT_NE(dir, 0) << "the begin is a zero crossing";
      EXPECT_EQ(direction(snap->Span.Jump), dir) << "the end crosses the same way";
      EXPECT_LE(std::llabs(snap->Span.Landing - b), R * 25 / 1000);
      EXPECT_LE(std::llabs(snap->Span.Jump - e), R * 25 / 1000);
      EXPECT_LT(ScoreSeam(reader, snap->Span).JumpDb, ScoreSeam(reader, {b, e}).JumpDb);
    }
  }
  OggFixture spec = Fixture(22050, 1, 1.0);
  TFrameReader offset(EncodeOggSignal(spec, [](int64_t, int) { return 0.25f; }));
  const auto none = SnapToZeroCrossings(offset, {1000, 15000});
  EXPECT_FALSE(none);
  EXPECT_NE(none.Why().find("no zero crossing within 25 ms"), std::string::npos) << none.Why();
  EXPECT_EQ(none.Reason().Fault, TSeamFixFault::NoCrossingNearBegin);
}

TEST(SeamFix, MatchFindsTheExactEndFromAFewMillisecondsOff) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(Name(f));
    TFrameReader reader(Phrase(f));
    const int64_t R = f.Rate, B = R * 3 / 10, E = B + 2 * R;
    for (const int64_t off : {int64_t{1}, int64_t{-1}, R * 3 / 1000, -R * 2 / 1000, R * 7 / 1000}) {
      const auto match = MatchJumpFrame(reader, {B, E + off}, kMatchRangeMs);
      ASSERT_TRUE(match) << match.Why();
      EXPECT_EQ(match->Span.Landing, B);
      EXPECT_EQ(match->Span.Jump, E) << "from " << off;
      EXPECT_GT(match->Correlation, 0.99);
    }
    // Out of range: the search does not reach the right end.
    const auto far = MatchJumpFrame(reader, {B, E + R / 20}, 5);
    ASSERT_TRUE(far);
    EXPECT_LE(std::llabs(far->Span.Jump - (E + R / 20)), R * 5 / 1000);
    // No room after the end for a window to compare.
    const auto roomless = MatchJumpFrame(reader, {B, reader.Frames()}, 0);
    EXPECT_FALSE(roomless);
    EXPECT_NE(roomless.Why().find("frames after it to compare"), std::string::npos) << roomless.Why();
    EXPECT_EQ(roomless.Reason().Fault, TSeamFixFault::NoRoomToCompare);
    EXPECT_EQ(roomless.Reason().WindowFrames, SeamWindowFrames(f.Rate));
  }
  OggFixture spec = Fixture(44100, 1, 2.0);
  TFrameReader gap(EncodeOggSignal(spec, [](int64_t f, int) { return f < 44100 ? 0.0f : 0.3f * std::sin(f * 0.05f); }));
  const auto silent = MatchJumpFrame(gap, {100, 60000}, 20);
  EXPECT_FALSE(silent);
  EXPECT_NE(silent.Why().find("silent"), std::string::npos) << silent.Why();
  EXPECT_EQ(silent.Reason().Fault, TSeamFixFault::SilentAfterBegin);
}

TEST(SeamFix, TimesNameTheFramesPlaybackUses) {
  const TSeamTimes near = SeamTimesFor({13230, 101430}, 44100);
  EXPECT_TRUE(near.Exact);
  EXPECT_EQ(LoopLandingFrame(near.BeginTime, 44100), 13230);
  EXPECT_EQ(LoopJumpFrame(near.EndTime, 44100), 101430);
  // Three hours into a 48000 Hz stream a float time steps by several frames.
  const int64_t b = 518400001, e = 518400003;
  const TSeamTimes far = SeamTimesFor({b, e}, 48000);
  EXPECT_FALSE(far.Exact);
  EXPECT_EQ(far.Span.Landing, LoopLandingFrame(far.BeginTime, 48000));
  EXPECT_EQ(far.Span.Jump, LoopJumpFrame(far.EndTime, 48000));
  EXPECT_LE(std::llabs(far.Span.Landing - b), 16);
  EXPECT_LE(std::llabs(far.Span.Jump - e), 16);
}

}  // namespace

