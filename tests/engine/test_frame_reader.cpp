// The straight decode at the stream's own rate: every seek lands on its frame, channels stay
// interleaved in order, the end is clamped, and data one file cannot hold is refused.
#include "engine/FrameReader.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

TEST(FrameReader, SeeksLandOnTheirFrameAtEveryRateAndLayout) {
  for (const auto& [rate, channels] : {std::pair{44100, 2}, {48000, 1}, {22050, 6}, {32000, 2}}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " ch");
    const OggFixture fixture = Fixture(rate, channels, 3.0);
    TFrameReader reader(CachedOgg(fixture));
    ASSERT_EQ(reader.Rate(), rate);
    ASSERT_EQ(reader.Channels(), channels);
    ASSERT_EQ(reader.Frames(), fixture.Frames);
    const std::vector<float> all = reader.ReadRange(0, reader.Frames() + 100);
    ASSERT_EQ(all.size(), static_cast<size_t>(fixture.Frames * channels)) << "the end is clamped";
    // The decode follows the synthesised signal, channel by channel.
    double err = 0;
    for (int64_t f = 2000; f < 2100; ++f)
      for (int c = 0; c < channels; ++c)
        err = std::max(err, std::fabs(double(all[f * channels + c]) - FixtureSample(f, c, rate)));
    EXPECT_LT(err, 0.1);
    // Backwards and forwards, across pages, to the last frame.
    for (int64_t from : {int64_t{rate * 2 + 17}, int64_t{1}, int64_t{4095}, fixture.Frames - 3, int64_t{rate}}) {
      const std::vector<float> part = reader.ReadRange(from, 300);
      const size_t n = static_cast<size_t>(std::min<int64_t>(300, fixture.Frames - from) * channels);
      ASSERT_EQ(part.size(), n) << from;
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(part[i], all[from * channels + i]) << from << " + " << i;
      EXPECT_EQ(reader.Position(), from + static_cast<int64_t>(n) / channels);
    }
  }
}

TEST(FrameReader, RefusesWhatOneFileCannotHold) {
  EXPECT_THROW(TFrameReader(Bytes(500, 3)), std::runtime_error);
  Bytes chain = CachedOgg(Fixture(44100, 2, 1.0));
  OggFixture other = Fixture(44100, 1, 1.0);
  other.Serial = 7;
  const Bytes second = EncodeOgg(other);
  chain.insert(chain.end(), second.begin(), second.end());
  EXPECT_THROW(TFrameReader{chain}, std::runtime_error) << "stereo then mono";
  Bytes same = CachedOgg(Fixture(44100, 2, 1.0));
  OggFixture twin = Fixture(44100, 2, 1.0);
  twin.Serial = 8;
  const Bytes third = EncodeOgg(twin);
  same.insert(same.end(), third.begin(), third.end());
  TFrameReader reader(same);
  EXPECT_EQ(reader.Frames(), 88200) << "a chain of one format reads as one stream";
}

}  // namespace
