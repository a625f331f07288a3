// Waveform overview: one straight decode folded into peaks.
#include "analysis/Overview.h"

#include <algorithm>

TOverview::TOverview(int Channels, int64_t Frames)
    : FChannels(Channels), FFrames(Frames), FBuckets((Frames + kBucketFrames - 1) / kBucketFrames),
      FPeaks(static_cast<size_t>(FBuckets * Channels)) {}

void TOverview::Add(int64_t Frame, const float* Samples, int64_t Count) {
  // Frames past the declared length have no bucket, so they are dropped; a start beyond it makes
  // Count negative and the loop never runs.
  Count = std::min(Count, FFrames - Frame);
  for (int64_t f = 0; f < Count;) {
    const int64_t bucket = (Frame + f) / kBucketFrames;
    // A run stops at the bucket's edge: 100 frames from frame 200 go in as 56 to bucket 0 and 44
    // to bucket 1.
    const int64_t run = std::min(Count - f, (bucket + 1) * kBucketFrames - (Frame + f));
    TPeak* peaks = &FPeaks[static_cast<size_t>(bucket * FChannels)];
    for (int c = 0; c < FChannels; ++c) {
      // Starting from the stored peak lets a bucket split between two calls gather both parts.
      float lo = peaks[c].Min, hi = peaks[c].Max;
      const float* s = Samples + f * FChannels + c;
      for (int64_t i = 0; i < run; ++i, s += FChannels) {
        lo = std::min(lo, *s);
        hi = std::max(hi, *s);
      }
      peaks[c] = {lo, hi};
    }
    f += run;
  }
}

std::vector<TPeak> TOverview::Columns(int64_t From, int64_t To, int Columns) const {
  std::vector<TPeak> out(static_cast<size_t>(std::max(Columns, 0) * FChannels));
  if (Columns <= 0 || To <= From) return out;
  const int64_t span = To - From;
  for (int k = 0; k < Columns; ++k) {
    // In 128 bits the products are exact for any span.
    const int64_t a = From + static_cast<int64_t>(static_cast<__int128>(span) * k / Columns);
    // The same formula gives the next column's start, so rounding leaves no gaps: 10 frames in 3
    // columns split at 3 and 6.
    int64_t b = From + static_cast<int64_t>(static_cast<__int128>(span) * (k + 1) / Columns);
    b = std::max(b, a + 1);  // a column narrower than a frame still shows the frame it sits on
    if (a >= FFrames || b <= 0) continue;
    const int64_t first = std::max<int64_t>(a, 0) / kBucketFrames;
    // The end is exclusive, hence the - 1: b = 512 stops at bucket 1.
    const int64_t last = std::min((std::min(b, FFrames) - 1) / kBucketFrames, FBuckets - 1);
    TPeak* col = &out[static_cast<size_t>(k * FChannels)];
    for (int64_t bucket = first; bucket <= last; ++bucket)
      for (int c = 0; c < FChannels; ++c) {
        const TPeak p = FPeaks[static_cast<size_t>(bucket * FChannels + c)];
        col[c] = {std::min(col[c].Min, p.Min), std::max(col[c].Max, p.Max)};
      }
  }
  return out;
}

std::optional<TOverview> ComputeOverview(TFrameReader& Reader, const TJobControl& Control) {
  TOverview overview(Reader.Channels(), Reader.Frames());
  const int64_t total = Reader.Frames();
  // About a hundred progress calls, in blocks of whole buckets small enough to cancel quickly.
  const int64_t block = std::clamp<int64_t>(total / 100 / TOverview::kBucketFrames * TOverview::kBucketFrames,
                                            TOverview::kBucketFrames * 16, TOverview::kBucketFrames * 1024);
  std::vector<float> samples(static_cast<size_t>(block * Reader.Channels()));
  Reader.Seek(0);
  Control.Report(0);
  for (int64_t at = 0; at < total;) {
    if (Control.Cancelled()) return std::nullopt;
    const int64_t got = Reader.Read(samples.data(), std::min(block, total - at));
    if (got == 0) break;  // a stream shorter than it claimed: the rest stays empty
    overview.Add(at, samples.data(), got);
    at += got;
    Control.Report(static_cast<double>(at) / static_cast<double>(total));
  }
  Control.Report(1);
  return overview;
}

std::optional<TOverview> ComputeOverview(const TSong& Song, const TJobControl& Control) {
  TFrameReader reader(Song);
  return ComputeOverview(reader, Control);
}
