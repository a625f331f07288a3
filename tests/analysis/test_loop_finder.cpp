// The loop finder on generated music: the body's length to the frame with a clean seam at several
// rates, qualities and channel counts, from points near it within windows of any radius, repeats
// that drift by milliseconds, loops to the stream's end and of the whole file; nothing from
// silence, noise or music that never repeats; its options, progress and cancellation.
#include "analysis/LoopFinder.h"
#include "engine/LoopFrames.h"
#include "platform/Errors.h"
#include "tests/analysis/Music.h"
#include "tests/support/OggSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>
#include <tuple>

namespace {

std::vector<TLoopCandidate> Find(const Bytes& Ogg, const TLoopFinderOptions& Options = {}) {
  std::atomic<bool> cancel{false};
  auto found = FindLoops(OggSong(Ogg), Options, {{}, &cancel});
  EXPECT_TRUE(found.has_value());
  return found ? *found : std::vector<TLoopCandidate>{};
}

std::string Describe(const std::vector<TLoopCandidate>& All, int Rate) {
  std::string text;
  for (const auto& c : All) {
    char line[256];
    std::snprintf(line, sizeof line, "  %s B %lld E %lld length %.4f s similarity %.3f repeat %.2f s corr %.3f snr %.1f %s\n",
                  LoopKindName(c.Kind), static_cast<long long>(c.Span.Landing), static_cast<long long>(c.Span.Jump),
                  double(c.LengthFrames()) / Rate, c.Similarity, c.RepeatSeconds, c.Correlation,
                  c.Seam.SeamSnrDb.value_or(-999), SeamVerdictName(c.Seam.Verdict));
    text += line;
  }
  return text;
}

// Generated pieces, by rate, channels and whether they repeat, for the specs with nothing else set.
const Bytes& Cached(const MusicSpec& M) {
  static std::map<std::tuple<int, int, bool>, Bytes> cache;
  auto& b = cache[{M.Rate, M.Channels, M.Repeats}];
  if (b.empty()) b = MusicOgg(M);
  return b;
}

struct Layout {
  int Rate;
  int Channels;
};

class FindsTheBody : public testing::TestWithParam<Layout> {};

// The best candidate loops exactly one body: its length within 1 ms, its frames those its float
// times mean, its seam clean, its begin in the first body.
TEST_P(FindsTheBody, BestCandidateIsTheBodyWithACleanSeam) {
  MusicSpec m;
  m.Rate = GetParam().Rate;
  m.Channels = GetParam().Channels;
  const Bytes& ogg = Cached(m);
  const auto all = Find(ogg);
  ASSERT_FALSE(all.empty());
  const TLoopCandidate& best = all.front();
  EXPECT_LE(std::llabs(best.LengthFrames() - m.BodyFrames()), m.Rate / 1000) << Describe(all, m.Rate);
  EXPECT_EQ(best.Seam.Verdict, TSeamVerdict::Clean) << Describe(all, m.Rate);
  EXPECT_GE(best.Span.Landing, m.IntroFrames());
  EXPECT_LE(best.Span.Jump, m.IntroFrames() + 2 * m.BodyFrames());
  EXPECT_EQ(LoopLandingFrame(best.BeginTime, m.Rate), best.Span.Landing);
  EXPECT_EQ(LoopJumpFrame(best.EndTime, m.Rate), best.Span.Jump);
  EXPECT_TRUE(best.Exact);
  EXPECT_EQ(best.Seam.Span.Landing, best.Span.Landing);
  EXPECT_EQ(best.Seam.Span.Jump, best.Span.Jump);

  // From points a second off either way, within the default radius of 2 s.
  const double b = double(best.Span.Landing) / m.Rate, e = double(best.Span.Jump) / m.Rate;
  for (const auto& [db, de] : {std::pair{1.0, 1.0}, {-1.0, 1.0}, {1.0, -1.0}}) {
    TLoopFinderOptions near;
    near.NearBegin = b + db;
    near.NearEnd = e + de;
    const auto around = Find(ogg, near);
    ASSERT_FALSE(around.empty()) << db << " " << de;
    const TLoopCandidate& c = around.front();
    EXPECT_LE(std::llabs(c.LengthFrames() - m.BodyFrames()), m.Rate / 1000) << db << " " << de << Describe(around, m.Rate);
    EXPECT_EQ(c.Seam.Verdict, TSeamVerdict::Clean);
    EXPECT_LE(std::fabs(double(c.Span.Landing) / m.Rate - *near.NearBegin), 2.0);
    EXPECT_LE(std::fabs(double(c.Span.Jump) / m.Rate - *near.NearEnd), 2.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FindsTheBody,
                         testing::Values(Layout{44100, 2}, Layout{48000, 1}, Layout{22050, 2}, Layout{32000, 6}),
                         [](const auto& Info) {
                           return std::to_string(Info.param.Rate) + "_" + std::to_string(Info.param.Channels) + "ch";
                         });

// Silence resembles itself everywhere but is no loop; nor are a second of music or one frame.
// Noise and music that goes on without repeating offer nothing found by repetition (their whole
// file, or their end into a place it runs on into, may still loop).
TEST(LoopFinder, NothingRepeatsInNoiseOrInMusicThatGoesOn) {
  const auto silence = Find(EncodeOggSignal(Fixture(44100, 2, 10), [](int64_t, int) { return 0.0f; }));
  EXPECT_TRUE(silence.empty()) << Describe(silence, 44100);
  MusicSpec tiny;
  tiny.IntroSeconds = tiny.EndingSeconds = 0;
  tiny.BodySeconds = 0.5;
  EXPECT_TRUE(Find(MusicOgg(tiny)).empty());
  OggFixture frame = Fixture(44100, 2, 1);
  frame.Frames = 1;
  TLoopFinderOptions anyLength;
  anyLength.MinLengthSeconds = 0;
  EXPECT_TRUE(Find(EncodeOggSignal(frame, [](int64_t, int) { return 0.5f; }), anyLength).empty());
  MusicSpec once;
  once.Repeats = false;
  const auto music = Find(Cached(once));
  for (const auto& c : music)
    EXPECT_TRUE(c.Kind == TLoopKind::WholeFile || (c.Kind == TLoopKind::Tail && c.RepeatSeconds == 0))
        << Describe(music, once.Rate);
  const auto noise = Find(NoiseOgg(44100, 2, 20));
  for (const auto& c : noise) EXPECT_NE(c.Kind, TLoopKind::Repeat) << Describe(noise, 44100);
  for (const auto& c : music)
    EXPECT_TRUE(std::isfinite(c.Similarity) && std::isfinite(c.Correlation) && std::isfinite(c.Seam.MarginDb));
}

// Pieces just under each figure that once kept the whole file or a tail from the list: noise
// (continuity 0.01, under the whole file's 0.025), rough music (under the tails' 0.2), a whole
// file whose seam is not clean, and a list of one whose first place a repeat takes. Each still
// lists the whole file and a tail, labelled by kind, whatever their seams say; one the seam
// reads clean stands before every loop that is not.
TEST(LoopFinder, EveryKindIsListedWhateverTheGates) {
  const int rate = 22050;
  const int64_t period = 4 * int64_t{rate};
  OggFixture rough = Fixture(rate, 1, 8.0);
  const Bytes roughMusic = EncodeOggSignal(rough, [&](int64_t Frame, int) {
    const int64_t n = Frame % period;
    double s = 0;
    for (int h = 1; h <= 8; ++h) s += 0.2 / h * std::sin(2 * M_PI * 110.25 * h * double(n) / rate + h);
    return static_cast<float>(s + 0.3 * music_detail::Noise(5, static_cast<uint64_t>(Frame)));
  });
  TLoopFinderOptions one;
  one.Top = 1;
  struct Case {
    const char* Name;
    Bytes Ogg;
    TLoopFinderOptions Options;
  };
  const Case cases[] = {
      {"noise", NoiseOgg(rate, 1, 12), {}},
      {"rough music", roughMusic, {}},
      {"intro, body twice, ending", Cached(MusicSpec{}), {}},
      {"a list of one", Cached(MusicSpec{}), one},
  };
  for (const Case& c : cases) {
    const auto all = Find(c.Ogg, c.Options);
    const int r = c.Name == std::string("noise") || c.Name == std::string("rough music") ? rate : MusicSpec{}.Rate;
    const auto whole = std::find_if(all.begin(), all.end(), [](const TLoopCandidate& x) { return x.Kind == TLoopKind::WholeFile; });
    EXPECT_NE(whole, all.end()) << c.Name << Describe(all, r);
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const TLoopCandidate& x) { return x.Kind == TLoopKind::Tail; }))
        << c.Name << Describe(all, r);
    for (const auto& x : all) EXPECT_FALSE(x.Why.empty()) << c.Name;
    if (whole != all.end() && whole->Seam.Verdict == TSeamVerdict::Clean) {
      for (auto x = all.begin(); x != whole; ++x) EXPECT_EQ(x->Seam.Verdict, TSeamVerdict::Clean) << c.Name << Describe(all, r);
    }
  }
}

// Progress rises to 1 on the calling thread only; a cancel from it ends the search with nothing.
TEST(LoopFinder, ProgressStaysOnTheCallersThreadAndCancelStops) {
  const Bytes& ogg = Cached(MusicSpec{});
  std::atomic<bool> cancel{false};
  const auto caller = std::this_thread::get_id();
  std::vector<double> seen;
  bool elsewhere = false;
  auto record = [&](double Fraction) {
    elsewhere |= std::this_thread::get_id() != caller;
    seen.push_back(Fraction);
  };
  ASSERT_TRUE(FindLoops(OggSong(ogg), {}, {record, &cancel}).has_value());
  EXPECT_FALSE(elsewhere);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 1);

  seen.clear();
  const auto cancelled = FindLoops(OggSong(ogg), {}, {[&](double Fraction) {
                                                seen.push_back(Fraction);
                                                if (Fraction > 0) cancel = true;
                                              },
                                              &cancel});
  EXPECT_FALSE(cancelled.has_value());
  EXPECT_LT(seen.back(), 1);
}

// Lengths bound the search: the body is not offered when it is too long or too short, and what
// is offered keeps to the bounds. Options that leave nothing to search are refused.
TEST(LoopFinder, LengthBoundsAndBadOptions) {
  const MusicSpec m;
  const Bytes& ogg = Cached(m);
  TLoopFinderOptions shorter;
  shorter.MaxLengthSeconds = 6;
  for (const auto& c : Find(ogg, shorter)) EXPECT_LE(c.LengthFrames(), 6 * m.Rate);
  TLoopFinderOptions longer;
  longer.MinLengthSeconds = 9;
  for (const auto& c : Find(ogg, longer)) EXPECT_GE(c.LengthFrames(), 9 * m.Rate);

  std::atomic<bool> cancel{false};
  TLoopFinderOptions reversed;
  reversed.MinLengthSeconds = 5;
  reversed.MaxLengthSeconds = 3;
  TLoopFinderOptions halfNear;
  halfNear.NearBegin = 3;
  TLoopFinderOptions pastTheEnd;
  pastTheEnd.NearBegin = 3;
  pastTheEnd.NearEnd = 60;
  // Options a user gives are bad values; a half-given pair of points is the caller's mistake.
  const std::pair<TLoopFinderOptions, TErrorReason> refused[] = {{reversed, TErrorReason::MinLongerThanMax},
                                                                  {pastTheEnd, TErrorReason::NearOutsidePiece}};
  for (const auto& [bad, reason] : refused) {
    try {
      FindLoops(OggSong(ogg), bad, {{}, &cancel});
      ADD_FAILURE() << "not refused";
    } catch (const EError& e) {
      EXPECT_EQ(e.Kind, TErrorKind::BadValue);
      EXPECT_EQ(e.Reason, reason);
    }
  }
  EXPECT_THROW(FindLoops(OggSong(ogg), halfNear, {{}, &cancel}), std::invalid_argument);
  EXPECT_THROW(FindLoops(OggSong(Bytes(1000, 7)), {}, {{}, &cancel}), std::runtime_error);
}

// Three copies of a body, at rates, qualities and lengths across the range: the best candidate
// is one body to the frame, clean, with its begin in the first copy.
struct Exact {
  double BodySeconds;
  int Rate;
  int Channels;
  float Quality;
};
class FindsExactRepeats : public testing::TestWithParam<Exact> {};

TEST_P(FindsExactRepeats, LengthToTheFrame) {
  MusicSpec m;
  m.BodySeconds = GetParam().BodySeconds;
  m.Rate = GetParam().Rate;
  m.Channels = GetParam().Channels;
  m.Quality = GetParam().Quality;
  m.Copies = 3;
  const auto all = Find(MusicOgg(m));
  ASSERT_FALSE(all.empty());
  const TLoopCandidate& best = all.front();
  EXPECT_EQ(best.LengthFrames(), m.BodyFrames()) << Describe(all, m.Rate);
  EXPECT_EQ(best.Seam.Verdict, TSeamVerdict::Clean) << Describe(all, m.Rate);
  EXPECT_GE(best.Span.Landing, m.IntroFrames());
  EXPECT_LE(best.Span.Jump, m.IntroFrames() + 3 * m.BodyFrames());
}

INSTANTIATE_TEST_SUITE_P(Bodies, FindsExactRepeats,
                         testing::Values(Exact{4.0, 22050, 2, 0.2f}, Exact{15.34, 48000, 1, 0.5f},
                                         Exact{60.0, 32000, 1, 0.8f}),
                         [](const auto& Info) {
                           return std::to_string(std::lround(Info.param.BodySeconds)) + "s_" +
                                  std::to_string(Info.param.Rate) + "_q" +
                                  std::to_string(std::lround(Info.param.Quality * 10));
                         });

// Later copies that drift by a few milliseconds over the body, found without --near: a clean
// seam, the length within the drift, B in the first body.
struct Loose {
  const char* Name;
  int Rate;
  double Tempo;
  double Resample;
};
class FindsLooseRepeats : public testing::TestWithParam<Loose> {};

TEST_P(FindsLooseRepeats, CleanSeamWithinTheDrift) {
  MusicSpec m;
  m.Rate = GetParam().Rate;
  m.Tempo = GetParam().Tempo;
  m.Resample = GetParam().Resample;
  const auto all = Find(MusicOgg(m));
  ASSERT_FALSE(all.empty());
  const TLoopCandidate& best = all.front();
  const double drift = m.BodySeconds * std::max(std::fabs(m.Tempo - 1), std::fabs(1 / m.Resample - 1));
  EXPECT_LE(std::fabs(double(best.LengthFrames() - m.BodyFrames()) / m.Rate), drift + 0.001) << Describe(all, m.Rate);
  EXPECT_EQ(best.Seam.Verdict, TSeamVerdict::Clean) << Describe(all, m.Rate);
  EXPECT_GE(best.Span.Landing, m.IntroFrames());
  EXPECT_LE(best.Span.Jump, m.IntroFrames() + 2 * m.BodyFrames());
}

INSTANTIATE_TEST_SUITE_P(Drifts, FindsLooseRepeats,
                         testing::Values(Loose{"Slower", 44100, 1.002, 1}, Loose{"Resampled", 48000, 1, 1.001},
                                         Loose{"ResampledFaster", 22050, 1, 0.999}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// From a window of any radius around the loop, the loop inside it: the body's length (within the
// drift where the second body is played a little slower), clean, B and E inside the window.
TEST(LoopFinder, NearFindsTheLoopAtAnyRadius) {
  MusicSpec slower;
  slower.Tempo = 1.002;
  for (const MusicSpec& m : {MusicSpec{}, slower}) {
    const Bytes ogg = MusicOgg(m);
    const double b = m.IntroSeconds + 1.3, e = b + double(m.BodyFrames()) / m.Rate;
    // Drifting music has no one exact length: any B with the E that matches it is a loop, and the
    // seam score, not the length, tells whether it is clean.
    const int64_t drift = std::llround(m.BodyFrames() * (m.Tempo - 1)) + (m.Tempo == 1 ? m.Rate / 1000 : m.Rate / 200);
    for (const double radius : {0.5, 2.0, 2.05, 2.3, 5.0}) {
      TLoopFinderOptions near;
      near.RadiusSeconds = radius;
      near.NearBegin = b + 0.4 * radius;
      near.NearEnd = e - 0.3 * radius;
      const auto all = Find(ogg, near);
      ASSERT_FALSE(all.empty()) << m.Tempo << " " << radius;
      const TLoopCandidate& c = all.front();
      EXPECT_LE(std::llabs(c.LengthFrames() - m.BodyFrames()), drift) << m.Tempo << " " << radius << Describe(all, m.Rate);
      EXPECT_EQ(c.Seam.Verdict, TSeamVerdict::Clean) << m.Tempo << " " << radius << Describe(all, m.Rate);
      EXPECT_LE(std::fabs(double(c.Span.Landing) / m.Rate - *near.NearBegin), radius + 1e-3) << radius;
      EXPECT_LE(std::fabs(double(c.Span.Jump) / m.Rate - *near.NearEnd), radius + 1e-3) << radius;
    }
  }
}

// One body of whole bars and nothing else, a drone over it: it runs on from its end into its
// start, as a piece made to loop as a whole file does.
MusicSpec WholeFileMusic(double BodySeconds) {
  MusicSpec whole;
  whole.IntroSeconds = whole.EndingSeconds = 0;
  whole.BodySeconds = BodySeconds;
  whole.Copies = 1;
  whole.DroneLevel = 0.05;
  return whole;
}

// A body of whole bars that runs on from its end into its start, as a piece made to loop as a
// whole file does: the whole file comes first.
TEST(LoopFinder, WholeFileFirstWhereItRunsOnIntoItsStart) {
  MusicSpec whole = WholeFileMusic(8);
  for (const auto& [rate, channels] : {std::pair{44100, 2}, {48000, 1}, {32000, 2}}) {
    whole.Rate = rate;
    whole.Channels = channels;
    const auto all = Find(MusicOgg(whole));
    if (all.empty()) {
      ADD_FAILURE() << rate << ": nothing found";
      continue;
    }
    EXPECT_EQ(all.front().Kind, TLoopKind::WholeFile) << rate << Describe(all, rate);
    EXPECT_EQ(all.front().Span.Landing, 0);
    EXPECT_EQ(all.front().Span.Jump, whole.Frames());
    EXPECT_EQ(all.front().Seam.Verdict, TSeamVerdict::Clean);
  }
}

// Rough music, a tone under noise that never repeats within the file, as one period of both: it
// hardly runs on from hop to hop, and still loops as a whole file, which comes first.
TEST(LoopFinder, WholeFileFirstInRoughMusicThatRunsOnIntoItsStart) {
  for (const auto& [rate, channels] : {std::pair{44100, 2}, {22050, 1}}) {
    const int64_t period = 4 * int64_t{rate};
    OggFixture spec = Fixture(rate, channels, 4.0);
    const auto all = Find(EncodeOggSignal(spec, [&](int64_t Frame, int Channel) {
      const int64_t n = Frame % period;
      double s = 0;
      for (int h = 1; h <= 8; ++h) s += 0.2 / h * std::sin(2 * M_PI * 110.25 * h * double(n) / rate + h);  // whole periods in 4 s
      uint64_t x = static_cast<uint64_t>(n * 2 + Channel) * 0x9E3779B97F4A7C15ull;
      x ^= x >> 31;
      x *= 0xBF58476D1CE4E5B9ull;
      x ^= x >> 29;
      return static_cast<float>(s + 0.3 * (double(x >> 11) / double(uint64_t{1} << 53) - 0.5));
    }));
    ASSERT_FALSE(all.empty()) << rate;
    EXPECT_EQ(all.front().Kind, TLoopKind::WholeFile) << rate << Describe(all, rate);
    EXPECT_EQ(all.front().Span.Jump, period);
    EXPECT_EQ(all.front().Seam.Verdict, TSeamVerdict::Clean);
  }
}

// A piece made to loop as a whole file, in which 2.3 s of its music come again 3 s later: a loop
// of 3 s has a clean seam there, but the piece never plays it through twice. That is a chance
// repeat, and the whole file comes first.
TEST(LoopFinder, WholeFileBeforeARepeatThatNeverPlaysItsLoopTwice) {
  const MusicSpec whole = WholeFileMusic(12);
  const int rate = whole.Rate;
  const int64_t from = 6 * int64_t{rate}, replayed = std::llround(2.3 * rate), shift = 3 * int64_t{rate};
  OggFixture spec = Fixture(rate, whole.Channels, whole.BodySeconds);
  spec.Frames = whole.Frames();
  const auto all = Find(EncodeOggSignal(spec, [&](int64_t Frame, int Channel) {
    const bool again = Frame >= from && Frame < from + replayed;
    return MusicSample(whole, again ? Frame - shift : Frame, Channel);
  }));
  ASSERT_FALSE(all.empty());
  const auto chance = std::find_if(all.begin(), all.end(), [&](const TLoopCandidate& c) {
    return c.Kind == TLoopKind::Repeat && std::llabs(c.LengthFrames() - shift) <= rate / 100;
  });
  ASSERT_NE(chance, all.end()) << "the 3 s repeat is found" << Describe(all, rate);
  EXPECT_EQ(chance->Seam.Verdict, TSeamVerdict::Clean) << Describe(all, rate);
  EXPECT_EQ(all.front().Kind, TLoopKind::WholeFile) << Describe(all, rate);
  EXPECT_EQ(all.front().Seam.Verdict, TSeamVerdict::Clean) << Describe(all, rate);
}

// A body whose start comes again at the stream's end: a loop to the end, one body long, clean.
TEST(LoopFinder, TailWhereTheBodyRepeatsToTheEnd) {
  MusicSpec m;
  m.Copies = 1;
  m.TailSeconds = 4;
  m.EndingSeconds = 0;
  const auto all = Find(MusicOgg(m));
  const auto found = std::find_if(all.begin(), all.end(), [&](const TLoopCandidate& c) {
    return c.Kind == TLoopKind::Tail && c.Span.Jump == m.Frames();
  });
  ASSERT_NE(found, all.end()) << Describe(all, m.Rate);
  EXPECT_EQ(found->LengthFrames(), m.BodyFrames()) << Describe(all, m.Rate);
  EXPECT_EQ(found->Seam.Verdict, TSeamVerdict::Clean);
  EXPECT_EQ(all.front().Seam.Verdict, TSeamVerdict::Clean);
}

}  // namespace

namespace {

// A piece made to loop as a whole file, then a second of silence: a pause before the restart.
TEST(LoopFinder, AWholeFileThatEndsInSilenceIsAlsoOfferedUpToItsLastSound) {
  const MusicSpec whole = WholeFileMusic(8);
  const int64_t sound = whole.Frames(), silence = whole.Rate;
  OggFixture spec = Fixture(whole.Rate, whole.Channels, double(sound + silence) / whole.Rate);
  spec.Frames = sound + silence;
  const auto all = Find(EncodeOggSignal(spec, [&](int64_t Frame, int Channel) {
    return Frame < sound ? MusicSample(whole, Frame, Channel) : 0.0f;
  }));
  const auto kind = [&](TLoopKind K) {
    return std::find_if(all.begin(), all.end(), [&](const TLoopCandidate& c) { return c.Kind == K; });
  };
  const auto untrimmed = kind(TLoopKind::WholeFile), trimmed = kind(TLoopKind::TrimmedWholeFile);
  ASSERT_NE(untrimmed, all.end()) << Describe(all, whole.Rate);
  EXPECT_EQ(untrimmed->Seam.Verdict, TSeamVerdict::Pause) << Describe(all, whole.Rate);
  ASSERT_NE(trimmed, all.end()) << Describe(all, whole.Rate);
  EXPECT_EQ(trimmed->Span.Landing, 0);
  // Up to the last sound: the encoder's ringing after the stop may keep a few milliseconds.
  EXPECT_GE(trimmed->Span.Jump, sound);
  EXPECT_LE(trimmed->Span.Jump, sound + whole.Rate / 100) << Describe(all, whole.Rate);
}

}  // namespace
