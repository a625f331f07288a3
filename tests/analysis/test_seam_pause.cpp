// Pauses at a seam: a whole-file loop of the phrase whose file ends (or starts) in silence or a
// fade is a pause of that length, not a click, and trimmed to its last sound it is the continuous
// loop again; silence too short to be a pause, or a passage that is only quieter, stays a click.
#include "analysis/SeamAdvice.h"
#include "analysis/SeamPause.h"
#include "analysis/SeamScore.h"
#include "tests/analysis/Phrase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr int kRate = 44100;
constexpr int64_t kOffset = kRate * 3 / 10;  // the phrase's seam falls inside a note
constexpr int64_t kBody = 2 * kRate;         // whole periods: the body loops onto itself

enum class TTail { Silence, NoiseFloor, Fade, Quieter };

struct TFile {
  double LeadSeconds = 0;  // silence before the body
  double TailSeconds = 0;  // after the body
  TTail Tail = TTail::Silence;
  int Channels = 2;
};

// Silence, the body (two periods of the phrase), then the tail: silence, a noise floor at
// −80 dBFS, the phrase going on under a fade of 80 dB, or going on 30 dB quieter.
Bytes Make(const TFile& F) {
  const int64_t lead = std::llround(F.LeadSeconds * kRate), tail = std::llround(F.TailSeconds * kRate);
  OggFixture spec = Fixture(kRate, F.Channels, 1.0);
  spec.Frames = lead + kBody + tail;
  return EncodeOggSignal(spec, [=](int64_t Frame, int Channel) -> float {
    if (Frame < lead) return 0.0f;
    const int64_t n = Frame - lead;
    const float music = PhraseSample(n + kOffset, Channel, kRate);
    if (n < kBody) return music;
    const double into = double(n - kBody + 1) / double(tail);
    switch (F.Tail) {
      case TTail::Silence: return 0.0f;
      case TTail::NoiseFloor:
        return static_cast<float>(1e-4 * std::sin(double(n) * 12.9898 + Channel) * std::cos(double(n) * 78.233));
      case TTail::Fade: return static_cast<float>(music * std::pow(10.0, -80 * into / 20));
      case TTail::Quieter: return static_cast<float>(music * 0.0316);
    }
    return 0.0f;
  });
}

TEST(SeamPause, SilenceOrAFadeAtTheSeamIsAPauseOfItsLength) {
  struct Case {
    const char* Name;
    TFile File;
    bool Pause;
    double Before, After;  // seconds of silence, where a pause
    bool Fade;
  };
  const Case cases[] = {
      {"0.1 s of silence at the end", {0, 0.1, TTail::Silence}, true, 0.1, 0, false},
      {"2 s of a noise floor, beyond the seam's reach", {0, 2.0, TTail::NoiseFloor}, true, 2.0, 0, false},
      {"a fade of 0.5 s", {0, 0.5, TTail::Fade, 1}, true, -1, 0, true},
      {"0.3 s of silence at the start: sound into silence", {0.3, 0, TTail::Silence}, true, 0, 0.3, false},
      {"silence on both sides", {0.2, 0.6, TTail::Silence}, true, 0.6, 0.2, false},
      {"20 ms of silence: too short to be a pause", {0, 0.02, TTail::Silence}, false, 0, 0, false},
      {"a passage 30 dB quieter is not silence", {0, 0.5, TTail::Quieter}, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes ogg = Make(c.File);
    TFrameReader reader(ogg);
    const TLoopSpan span{0, reader.Frames()};
    const TSeamScore s = ScoreSeam(reader, span);
    const int64_t lead = std::llround(c.File.LeadSeconds * kRate), bodyEnd = lead + kBody;
    if (!c.Pause) {
      EXPECT_NE(s.Verdict, TSeamVerdict::Pause);
      EXPECT_FALSE(s.Pause);
      continue;
    }
    ASSERT_EQ(s.Verdict, TSeamVerdict::Pause) << SeamVerdictName(s.Verdict) << " " << s.MarginDb;
    ASSERT_TRUE(s.Pause);
    EXPECT_EQ(s.Pause->FadeBefore, c.Fade);
    // Within a block and the coder's spread of a sudden stop.
    const double before = double(s.Pause->SilenceBeforeFrames) / kRate, after = double(s.Pause->SilenceAfterFrames) / kRate;
    if (c.Before >= 0) {
      EXPECT_NEAR(before, c.Before, 0.004);
    }
    EXPECT_NEAR(after, c.After, 0.004);
    EXPECT_DOUBLE_EQ(s.PauseSeconds(), before + after);
    EXPECT_EQ(s.Pause->TrimmedEnd, span.Jump - s.Pause->SilenceBeforeFrames);
    EXPECT_EQ(s.Pause->TrimmedBegin, span.Landing + s.Pause->SilenceAfterFrames);
    // The finder's function trims the same end as the score.
    EXPECT_EQ(LastSoundFrame(reader, span.Jump), s.Pause->TrimmedEnd);
    EXPECT_EQ(FirstSoundFrame(reader, span.Landing), s.Pause->TrimmedBegin);
    if (c.Fade) continue;
    // Trimmed to the sound, the file is the body again, but for the coder's spread of a sudden stop
    // (a millisecond or two: the trimmed seam's own score says whether that is heard).
    EXPECT_NEAR(double(s.Pause->TrimmedEnd), double(bodyEnd), 0.004 * kRate);
    if (lead) {
      EXPECT_NEAR(double(s.Pause->TrimmedBegin), double(lead), 0.004 * kRate);
    }
    const std::optional<TSeamAdvice> advice = AdviseSeam(reader, s);
    ASSERT_TRUE(advice);
    EXPECT_EQ(advice->Kind, TSeamAdviceKind::Trim);
    EXPECT_EQ(advice->Times.Span, (TLoopSpan{s.Pause->TrimmedBegin, s.Pause->TrimmedEnd}));
    EXPECT_EQ(advice->Score.Span, advice->Times.Span);
  }
}

// The same silence with the file's own continuation after E, the same rest in both passes, is a
// rest the music has: clean, with the silence noted but no pause verdict.
TEST(SeamPause, ARestTheFileHasAtTheSeamTooIsClean) {
  const Bytes ogg = Make({0, 1.0, TTail::Silence});
  TFrameReader reader(ogg);
  // B and E both inside the silence: what follows the jump is what would have followed E.
  const int64_t b = kBody + kRate / 10, e = kBody + kRate * 7 / 10;
  const TSeamScore s = ScoreSeam(reader, {b, e});
  EXPECT_EQ(s.Basis, TSeamBasis::Continuation);
  EXPECT_EQ(s.Verdict, TSeamVerdict::Clean);
}

TEST(SeamPause, BadInputHasNoPause) {
  // Silence throughout: nothing is paused.
  const Bytes silent = EncodeOggSignal(Fixture(kRate, 1, 1.0), [](int64_t, int) { return 0.0f; });
  TFrameReader reader(silent);
  const TSeamScore s = ScoreSeam(reader, {0, reader.Frames()});
  EXPECT_NE(s.Verdict, TSeamVerdict::Pause);
  // No sound at all: the last sound ends at the start, the first begins at the end; points
  // outside the stream are taken to its ends.
  EXPECT_EQ(LastSoundFrame(reader, reader.Frames()), 0);
  EXPECT_EQ(LastSoundFrame(reader, reader.Frames() + 100), 0);
  EXPECT_EQ(FirstSoundFrame(reader, -5), reader.Frames());
  EXPECT_FALSE(FindSeamPause({}, 2, kRate, 0, {0, 1}, 100));
}

}  // namespace
