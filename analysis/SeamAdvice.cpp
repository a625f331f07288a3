// Advice for a seam that is not clean.
#include "analysis/SeamAdvice.h"

#include <string>

std::optional<TSeamAdvice> AdviseSeam(TFrameReader& Reader, const TSeamScore& Current) {
  if (Current.Verdict == TSeamVerdict::Clean) return std::nullopt;
  if (Current.Verdict == TSeamVerdict::Pause) {
    if (!Current.Pause) return std::nullopt;
    const TLoopSpan trimmed{Current.Pause->TrimmedBegin, Current.Pause->TrimmedEnd};
    if (trimmed == Current.Span || trimmed.Landing >= trimmed.Jump) return std::nullopt;
    TSeamAdvice advice;
    advice.Kind = TSeamAdviceKind::Trim;
    advice.Times = SeamTimesFor(trimmed, Reader.Rate());
    advice.EndShiftFrames = advice.Times.Span.Jump - Current.Span.Jump;
    advice.Score = ScoreSeam(Reader, advice.Times.Span);
    return advice;
  }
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
