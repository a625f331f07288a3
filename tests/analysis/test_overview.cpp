// The waveform overview: every stored peak and every column agrees with a straight decode, at
// every rate and channel count; progress reaches 1; a cancel ends it early; bad data is refused.
#include "analysis/Overview.h"
#include "tests/support/Fixtures.h"
#include "tests/support/OggSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace {

// The peak of channel C over frames [From, To) of interleaved Samples.
TPeak PeakOf(const std::vector<float>& Samples, int Channels, int C, int64_t From, int64_t To) {
  TPeak p;
  for (int64_t f = From; f < To; ++f) {
    p.Min = std::min(p.Min, Samples[f * Channels + C]);
    p.Max = std::max(p.Max, Samples[f * Channels + C]);
  }
  return p;
}

TEST(Overview, PeaksAndColumnsMatchTheStraightDecode) {
  for (const auto& [rate, channels] : {std::pair{44100, 2}, {48000, 1}, {22050, 6}}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " ch");
    // A length that is not a whole number of buckets.
    const Bytes& ogg = CachedOgg(Fixture(rate, channels, 2.5));
    TFrameReader reader(ogg);
    const std::vector<float> all = reader.ReadRange(0, reader.Frames());
    const int64_t frames = reader.Frames();
    std::atomic<bool> cancel{false};
    const std::optional<TOverview> o = ComputeOverview(OggSong(ogg), {{}, &cancel});
    ASSERT_TRUE(o);
    ASSERT_EQ(o->Frames(), frames);
    ASSERT_EQ(o->Channels(), channels);
    ASSERT_EQ(o->Buckets(), (frames + 255) / 256);
    for (int64_t b = 0; b < o->Buckets(); ++b)
      for (int c = 0; c < channels; ++c) {
        const TPeak want = PeakOf(all, channels, c, b * 256, std::min(frames, b * 256 + 256));
        const TPeak got = o->Bucket(b, c);
        ASSERT_EQ(got.Min, want.Min) << b << "/" << c;
        ASSERT_EQ(got.Max, want.Max) << b << "/" << c;
      }
    // A column is the peak of the whole buckets it touches: exact where it is aligned to them,
    // never narrower than its own samples where it is not; nothing past the stream.
    struct Range {
      int64_t From, To;
      int Columns;
    };
    for (const Range r : {Range{0, frames, 800}, Range{0, 256 * 40, 40}, Range{1000, 1700, 900},
                          Range{frames - 5000, frames + 5000, 7}, Range{12345, 12346, 3}, Range{-600, 600, 4}}) {
      SCOPED_TRACE(std::to_string(r.From) + " … " + std::to_string(r.To) + " in " + std::to_string(r.Columns));
      const std::vector<TPeak> cols = o->Columns(r.From, r.To, r.Columns);
      ASSERT_EQ(cols.size(), static_cast<size_t>(r.Columns * channels));
      for (int k = 0; k < r.Columns; ++k) {
        const int64_t a = r.From + (r.To - r.From) * k / r.Columns;
        const int64_t b = std::max(r.From + (r.To - r.From) * (k + 1) / r.Columns, a + 1);
        for (int c = 0; c < channels; ++c) {
          const TPeak got = cols[k * channels + c];
          if (a >= frames || b <= 0) {
            EXPECT_TRUE(got.Empty()) << k;
            continue;
          }
          const int64_t from = std::max<int64_t>(a, 0) / 256 * 256, to = std::min(frames, (b + 255) / 256 * 256);
          const TPeak want = PeakOf(all, channels, c, from, to);
          EXPECT_EQ(got.Min, want.Min) << k << "/" << c;
          EXPECT_EQ(got.Max, want.Max) << k << "/" << c;
        }
      }
    }
  }
}

TEST(Overview, ReportsProgressOnItsThreadAndStopsWhenCancelled) {
  const Bytes& ogg = CachedOgg(Fixture(44100, 2, 20.0));
  std::vector<double> seen;
  std::atomic<bool> cancel{false};
  std::optional<TOverview> done;
  // As the window runs it: on a worker of its own.
  std::thread worker([&] { done = ComputeOverview(OggSong(ogg), {[&](double f) { seen.push_back(f); }, &cancel}); });
  worker.join();
  ASSERT_TRUE(done);
  ASSERT_GE(seen.size(), 50u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 1);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

  int calls = 0;
  const auto cancelled = ComputeOverview(OggSong(ogg), {[&](double) { if (++calls == 3) cancel = true; }, &cancel});
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(calls, 3) << "no block is decoded after the cancel";
}

TEST(Overview, RefusesDataTheDecoderCannotRead) {
  std::atomic<bool> cancel{false};
  EXPECT_THROW(ComputeOverview(OggSong(Bytes(4000, 7)), {{}, &cancel}), std::runtime_error);
}

}  // namespace
