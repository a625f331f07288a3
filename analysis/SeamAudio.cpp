// The seam of a jump, read straight from the stream.
#include "analysis/SeamAudio.h"

#include <algorithm>
#include <stdexcept>
#include <string>

TSeamAudio ReadSeamAudio(TFrameReader& Reader, TLoopSpan Span, int64_t Before, int64_t After) {
  if (!(Span.Landing >= 0 && Span.Landing < Span.Jump && Span.Jump <= Reader.Frames()))
    throw std::invalid_argument("no jump from frame " + std::to_string(Span.Jump) + " to frame " +
                                std::to_string(Span.Landing) + " in a stream of " +
                                std::to_string(Reader.Frames()) + " frames");
  TSeamAudio seam;
  seam.Rate = Reader.Rate();
  seam.Channels = Reader.Channels();
  seam.Span = Span;
  const int64_t before = std::clamp<int64_t>(Before, 0, Span.Jump);
  After = std::max<int64_t>(After, 0);
  seam.Heard = Reader.ReadRange(Span.Jump - before, before);
  // Only a stream shorter than its length claims ends this read early.
  if (static_cast<int64_t>(seam.Heard.size()) != before * seam.Channels)
    throw StreamEndsBefore(Span.Jump);
  seam.Seam = before;
  const std::vector<float> after = Reader.ReadRange(Span.Landing, After);
  seam.Heard.insert(seam.Heard.end(), after.begin(), after.end());
  seam.Continuation = Reader.ReadRange(Span.Jump, After);
  const int64_t leadIn = std::min(before, Span.Landing);
  seam.LeadIn = Reader.ReadRange(Span.Landing - leadIn, leadIn);
  return seam;
}
