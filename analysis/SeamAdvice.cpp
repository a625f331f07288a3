// Advice for a seam that is not clean.
#include "analysis/SeamAdvice.h"

#include <string>

std::optional<TSeamAdvice> AdviseSeam(TFrameReader& Reader, const TSeamScore& Current) {
  if (Current.Verdict == TSeamVerdict::Clean) return std::nullopt;
  const auto match = MatchJumpFrame(Reader, Current.Span, kMatchRangeMs);
  if (!match) return std::nullopt;
  TSeamAdvice advice;
  advice.Times = SeamTimesFor(match->Span, Reader.Rate());
  if (advice.Times.Span == Current.Span)
    return std::nullopt;
  advice.EndShiftFrames = advice.Times.Span.Jump - Current.Span.Jump;
  advice.Score = ScoreSeam(Reader, advice.Times.Span);
  if (advice.Score.MarginDb >= Current.MarginDb) return std::nullopt;
  return advice;
}
