// The shared export units: the length of a render in loops, output formats by name, and the
// progress and cancel contract of render, split and WAV export (cancel leaves no file).
#include "engine/LoopFrames.h"
#include "interop/AudioFileWriter.h"
#include "interop/LoopRender.h"
#include "interop/LoopedWav.h"
#include "interop/SplitLoop.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// Checks the arithmetic and refusals of PlanLoopRender, the choice of output format from a path,
// and the progress and cancel behaviour of three export jobs. A table of loops in seconds goes
// through Plan, which packs the options and returns the plan that the cases compare in frames.
// Table fills its slots in list order, so a loop's place in the braces is the entry number that
// requests, results and messages use; slots beyond the list stay value-initialised. The job test
// runs real exports into temporary directories.
struct Table {
  TLoopTable Entries{};
  explicit Table(std::initializer_list<RawLoop> Loops) {
    int i = 0;
    for (const RawLoop& l : Loops) Entries[i++] = {l.Begin, l.End, l.Count};
  }
};

// Rate and Frames describe the source stream, while the planned lengths come back at 44100 Hz.
// Leaving Entry empty lets the planner choose the loop.
TLoopPlan Plan(const Table& T, int64_t Rate, int64_t Frames, double Loops, double Fade, double Delay, bool Outro,
               std::optional<int> Entry = {}) {
  TRenderOptions o;
  o.Loops = Loops;
  o.Fade = Fade;
  o.FadeDelay = Delay;
  o.Outro = Outro;
  o.Entry = Entry;
  return PlanLoopRender(T.Entries, Rate, Frames, o);
}

TEST(PlanLoopRender, LengthsAreLoopStartPlusPassesPlusDelayAndFadeInOutputFrames) {
  // 44100 Hz: 1.0 s lands on 44100, 2.75 s jumps at 121275: a loop of 77175 frames.
  const Table at44({{1.0f, 2.75f, -1}});
  // 48000 Hz: 0.5 s lands on 24000, 1.25 s jumps at 60000: a loop of 36000 frames.
  const Table at48({{0.5f, 1.25f, -1}});
  struct Case {
    const char* Name;
    // Refers to a table declared above in the same test, so the rows must not outlive it.
    const Table& T;
    int64_t Rate, Frames;
    double Loops, Fade, Delay;
    bool Outro;
    int64_t Want, WantFade;
    // The jumps the main entry still has to make. With an outro it is one less than the passes, as
    // the first pass needs no jump: 3 passes give 2, 1 pass gives 0. Without an outro it is -1 and
    // the render's length sets the end.
    int32_t WantCount;
    bool WantToEnd;
  } cases[] = {
      {"two passes, default fade", at44, 44100, 264600, 2, 10, 0, false, 44100 + 2 * 77175 + 441000, 441000, -1, false},
      {"no fade", at44, 44100, 264600, 2, 0, 0, false, 44100 + 2 * 77175, 0, -1, false},
      {"delay and fade", at44, 44100, 264600, 1, 3, 1.5, false, 44100 + 77175 + 66150 + 132300, 132300, -1, false},
      // Half of 77175 frames is 38587.5: to the nearest frame, halves away from zero.
      {"a fraction of a pass", at44, 44100, 264600, 0.5, 0, 0, false, 44100 + 38588, 0, -1, false},
      {"outro: the engine jumps twice", at44, 44100, 264600, 3, 10, 0, true, 264600 + 2 * 77175, 0, 2, true},
      {"outro after one pass", at44, 44100, 264600, 1, 10, 0, true, 264600, 0, 0, true},
      // 24000 + 3 · 36000 = 132000 stream frames are 121275 output frames exactly.
      {"48000 Hz", at48, 48000, 96000, 3, 1, 0.5, false, 121275 + 22050 + 44100, 44100, -1, false},
      // 24000 + 18000 = 42000 stream frames end in output frame 38587.5: 38588 frames lie before.
      {"48000 Hz, output frames rounded up", at48, 48000, 96000, 0.5, 0, 0, false, 38588, 0, -1, false},
  };
  // The outro rows ask for a 10 s fade yet expect 0 fade frames, because the stream's own ending
  // closes the render. Their length is the whole stream plus one loop for each jump: 264600 + 2 ·
  // 77175 = 418950.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TLoopPlan p = Plan(c.T, c.Rate, c.Frames, c.Loops, c.Fade, c.Delay, c.Outro);
    EXPECT_EQ(p.Entry, 0);
    EXPECT_EQ(p.Frames, c.Want);
    EXPECT_EQ(p.FadeFrames, c.WantFade);
    EXPECT_EQ(p.MainCount, c.WantCount);
    EXPECT_EQ(p.ToStreamEnd, c.WantToEnd);
  }
}

TEST(PlanLoopRender, TheMainEntryIsTheExportsAndAStreamWithoutOnePlaysOnce) {
  // Entry 0 counts, entry 1 is endless: entry 1 is the main one, unless another is asked for.
  const Table t({{0.25f, 0.5f, 2}, {1.0f, 1.5f, -1}, {0.5f, 9.0f, -1}});
  EXPECT_EQ(Plan(t, 44100, 88200, 1, 0, 0, false).Entry, 1);
  const TLoopPlan first = Plan(t, 44100, 88200, 1, 0, 0, false, 0);
  EXPECT_EQ(first.Entry, 0);
  EXPECT_EQ(first.Span.Landing, 11025);
  EXPECT_EQ(first.Span.Jump, 22050);

  const TLoopPlan once = Plan(Table({{1.0f, 0.5f, -1}}), 22050, 22050 * 3, 4, 10, 0, false);
  EXPECT_EQ(once.Entry, -1);
  EXPECT_TRUE(once.ToStreamEnd);
  EXPECT_EQ(once.Frames, 44100 * 3);
  EXPECT_NE(once.Note.find("no loop entry can jump"), std::string::npos) << once.Note;
}

TEST(PlanLoopRender, RefusesWhatCannotBeRendered) {
  const Table t({{1.0f, 2.75f, -1}, {0.5f, 9.0f, -1}});
  // NaN compares false with every number, so a test such as "x <= 0" would let it through. Loops
  // and fade each get a row for it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double Loops, Fade;
    bool Outro;
    std::optional<int> Entry;
    // Only a part of the message, so the surrounding wording may change without breaking the case.
    const char* Message;
  } cases[] = {
      {2, 0, false, 1, "entry 1 can never jump: it ends past the stream's end"},
      {1.5, 0, true, {}, "whole number of loops"},
      {0, 0, false, {}, "above 0"},
      {nan, 0, false, {}, "above 0"},
      {2, nan, false, {}, "the fade must be a number of seconds"},
      {2, -1, false, {}, "the fade must be a number of seconds"},
      {1e9, 0, false, {}, "more than a day"},
      {1e9, 0, true, {}, "more than a day"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    try {
      Plan(t, 44100, 264600, c.Loops, c.Fade, 0, c.Outro, c.Entry);
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

// Each unit run to the end reports a rising fraction that reaches 1; cancelled from its first
// report it returns without a file.
TEST(ExportJobs, ReportProgressAndLeaveNothingWhenCancelled) {
  const std::shared_ptr<const TSong> song = SongFromBytes(CachedOgg(Fixture(44100, 2, 6.0)), "song.ogg");
  const Table t({{1.0f, 2.75f, -1}});
  using Job = std::function<bool(const std::string& Dir, const TJobControl&)>;
  TRenderOptions loops;
  loops.Loops = 2;
  loops.Fade = 1;
  const std::pair<const char*, Job> jobs[] = {
      {"render", [&](const std::string& Dir, const TJobControl& C) {
         return RenderToFile(*song, t.Entries, loops, Dir + "/out.flac", C).has_value();
       }},
      {"split", [&](const std::string& Dir, const TJobControl& C) {
         return SplitLoop(*song, t.Entries, std::nullopt, Dir + "/song", C).has_value();
       }},
      {"wav", [&](const std::string& Dir, const TJobControl& C) {
         return ExportLoopedWav(*song, t.Entries, std::nullopt, Dir + "/out.wav", C).has_value();
       }},
  };
  for (const auto& [name, job] : jobs) {
    SCOPED_TRACE(name);
    TempDir dir;
    std::vector<double> seen;
    TJobControl control;
    control.Progress = [&](double f) { seen.push_back(f); };
    ASSERT_TRUE(job(dir.Path(), control));
    ASSERT_GT(seen.size(), 3u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(seen.back(), 1.0);
    EXPECT_FALSE(dir.List().empty());

    TempDir cancelled;
    std::atomic<bool> stop{false};
    control.Cancel = &stop;
    control.Progress = [&](double) { stop = true; };
    EXPECT_FALSE(job(cancelled.Path(), control));
    EXPECT_TRUE(cancelled.List().empty());
  }
}

}  // namespace
