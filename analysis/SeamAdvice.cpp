// Advice for a seam that is not clean.
#include "analysis/SeamAdvice.h"

#include <string>

std::optional<TSeamAdvice> AdviseSeam(TFrameReader& Reader, const TSeamScore& Current) {
  if (Current.Verdict == TSeamVerdict::Clean) return std::nullopt;
  const auto match = MatchJumpFrame(Reader, Current.LandingFrame, Current.JumpFrame, kMatchRangeMs);
  if (!match) return std::nullopt;
  TSeamAdvice advice;
  advice.Times = SeamTimesFor(match->LandingFrame, match->JumpFrame, Reader.Rate());
  if (advice.Times.JumpFrame == Current.JumpFrame && advice.Times.LandingFrame == Current.LandingFrame)
    return std::nullopt;
  advice.EndShiftFrames = advice.Times.JumpFrame - Current.JumpFrame;
  advice.Score = ScoreSeam(Reader, advice.Times.LandingFrame, advice.Times.JumpFrame);
  if (advice.Score.MarginDb >= Current.MarginDb) return std::nullopt;
  return advice;
}
