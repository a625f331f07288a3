// The seam of a jump, read straight from the stream.
#include "analysis/SeamAudio.h"

#include <algorithm>
#include <stdexcept>
#include <string>

// Collects the audio around a jump for comparing what is played with what the stream holds. Heard
// joins the frames before JumpFrame to those from LandingFrame on, and Seam is the frame index
// where they meet. Continuation runs on from JumpFrame as if no jump happened, and LeadIn ends
// where the landing begins.
TSeamAudio ReadSeamAudio(TFrameReader& Reader, int64_t LandingFrame, int64_t JumpFrame, int64_t Before,
                         int64_t After) {
  if (!(LandingFrame >= 0 && LandingFrame < JumpFrame && JumpFrame <= Reader.Frames()))
    throw std::invalid_argument("no jump from frame " + std::to_string(JumpFrame) + " to frame " +
                                std::to_string(LandingFrame) + " in a stream of " +
                                std::to_string(Reader.Frames()) + " frames");
  TSeamAudio seam;
  seam.Rate = Reader.Rate();
  seam.Channels = Reader.Channels();
  seam.LandingFrame = LandingFrame;
  seam.JumpFrame = JumpFrame;
  const int64_t before = std::clamp<int64_t>(Before, 0, JumpFrame);
  After = std::max<int64_t>(After, 0);
  // ReadRange returns interleaved samples, so the size check below multiplies frames by channels.
  seam.Heard = Reader.ReadRange(JumpFrame - before, before);
  // Only a stream shorter than its length claims ends this read early.
  if (static_cast<int64_t>(seam.Heard.size()) != before * seam.Channels)
    throw std::runtime_error("the stream ends before frame " + std::to_string(JumpFrame));
  seam.Seam = before;
  const std::vector<float> after = Reader.ReadRange(LandingFrame, After);
  seam.Heard.insert(seam.Heard.end(), after.begin(), after.end());
  seam.Continuation = Reader.ReadRange(JumpFrame, After);
  // A landing near the start shortens LeadIn: with 1000 frames before the jump and a landing at
  // 300, it holds 300.
  const int64_t leadIn = std::min(before, LandingFrame);
  seam.LeadIn = Reader.ReadRange(LandingFrame - leadIn, leadIn);
  return seam;
}
