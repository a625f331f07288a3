// Waveform overview of a whole stream: the lowest and highest sample of every channel in each run
// of frames, computed once and reduced to any number of columns for drawing.
#pragma once

#include "platform/JobControl.h"
#include "engine/FrameReader.h"
#include "engine/Song.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// The lowest and highest sample of a stretch of one channel. An empty stretch has Min > Max.
struct TPeak {
  float Min = 1;
  float Max = -1;
  bool Empty() const { return Min > Max; }
};

// Every channel is kept, in the stream's order (Vorbis order for more than two): what to draw of
// a surround stream is the caller's choice, and nothing is lost by folding too early. A 3-minute
// 44100 Hz stereo stream takes about 500 KB.
class TOverview {
public:
  // Frames summarised by one stored peak. Fine enough for a window several times wider than a
  // screen showing a minute; closer views read the samples themselves (see SeamAudio).
  static constexpr int64_t kBucketFrames = 256;

  TOverview() = default;
  TOverview(int Channels, int64_t Frames);

  int Channels() const { return FChannels; }
  int64_t Frames() const { return FFrames; }
  int64_t Buckets() const { return FBuckets; }

  // The stored peak of Channel over frames [Bucket × kBucketFrames, (Bucket + 1) × kBucketFrames).
  TPeak Bucket(int64_t Bucket, int Channel) const { return FPeaks[static_cast<size_t>(Bucket * FChannels + Channel)]; }

  // Frames [From, To) split into Columns equal columns; column k covers
  // [From + k·(To − From) / Columns, From + (k + 1)·(To − From) / Columns). Returns Columns ×
  // Channels() peaks, column by column, channels interleaved. A column is summarised by every
  // bucket it touches, so at the bucket's resolution and coarser it is exact, and closer in it is
  // the bucket's peak (never narrower than the samples). Columns past the stream are empty.
  // Allocates; cheap enough for every repaint (one pass over the buckets in the range).
  std::vector<TPeak> Columns(int64_t From, int64_t To, int Columns) const;

  // Builder: the peaks of interleaved frames starting at frame Frame (any length, in order).
  void Add(int64_t Frame, const float* Samples, int64_t Count);

private:
  int FChannels = 0;
  int64_t FFrames = 0;
  int64_t FBuckets = 0;
  std::vector<TPeak> FPeaks;  // bucket by bucket, channels interleaved
};

// Decodes the whole stream once and builds its overview. Runs on any thread; the window runs it
// on a worker of its own so that loading never waits for it. Control's progress is reported on
// that thread, about a hundred times; it must not block on the window's thread (post a message
// instead). Cancel is read between blocks: once it is set the result is nothing, within a few
// milliseconds. Throws EError when the decoder refuses or fails on the data.
//
// The song overload reads Song's shared bytes (Song must live through the call). The reader
// overload moves Reader to the stream's end; Reader must not be used elsewhere meanwhile.
std::optional<TOverview> ComputeOverview(const TSong& Song, const TJobControl& Control);
std::optional<TOverview> ComputeOverview(TFrameReader& Reader, const TJobControl& Control);
