// Repairing rounded loop points with the match suggestion, judged by the seam score.
#include "analysis/PointRepair.h"

#include "analysis/SeamFix.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

int64_t MarginFrames(int64_t Rate) { return std::llround(kRepairMarginMs / 1000 * static_cast<double>(Rate)); }

double Ms(int64_t Frames, int64_t Rate) { return 1000.0 * static_cast<double>(Frames) / static_cast<double>(Rate); }

}  // namespace

std::optional<TPointRepair> RepairPoints(TFrameReader& Reader, TLoopSpan Written, TPointPrecision Begin,
                                         TPointPrecision End) {
  const int64_t rate = Reader.Rate(), frames = Reader.Frames();
  if (rate <= 0 || Written.Landing < 0 || Written.Landing >= Written.Jump || Written.Landing >= frames) return std::nullopt;
  const int64_t margin = MarginFrames(rate);
  const int64_t reachB = Begin.Frames(rate) + margin, reachE = End.Frames(rate) + margin;
  // An end a little past the stream never jumps: that is the fault to repair, not a seam to keep.
  if (Written.Jump > frames + reachE) return std::nullopt;
  TPointRepair repair;
  repair.Written = Written;
  if (Written.Jump <= frames) {
    repair.Before = ScoreSeam(Reader, Written);
    if (repair.Before->Verdict == TSeamVerdict::Clean && Begin.Exact() && End.Exact()) return std::nullopt;
  }
  // At the written begin: the stream's end (a whole file typed to the second below its length),
  // then the match. Margins compare only between seams that land alike.
  std::vector<TLoopSpan> atBegin;
  if (std::llabs(frames - Written.Jump) <= reachE) atBegin.push_back({Written.Landing, frames});
  const auto matched = [&](int64_t Landing, int64_t Reach) -> std::optional<TLoopSpan> {
    const TSeamFixAnswer found = MatchJumpFrame(Reader, {Landing, std::min(Written.Jump, frames)}, Ms(Reach, rate));
    if (!found) return std::nullopt;
    return found->Span;
  };
  if (const auto span = matched(Written.Landing, reachE)) atBegin.push_back(*span);
  const auto take = [&](const TLoopSpan& Span) {
    if (Span == Written || Span.Jump > frames || Span.Landing >= Span.Jump) return false;
    const TSeamScore after = ScoreSeam(Reader, Span);
    if (after.Verdict != TSeamVerdict::Clean) return false;
    // A rounded seam may read clean by luck of the music; the one it rounds must do clearly better.
    if (repair.Before && repair.Before->Verdict == TSeamVerdict::Clean && after.MarginDb > repair.Before->MarginDb - kRepairGainDb)
      return false;
    repair.Repaired = Span;
    repair.After = after;
    repair.AtStreamEnd = Span.Jump == frames;
    return true;
  };
  for (const TLoopSpan& span : atBegin)
    if (take(span)) return repair;
  // A begin rounded down into an intro that does not recur: from the latest begin within reach,
  // only for a seam that does not read clean as written.
  if (Begin.Exact() || (repair.Before && repair.Before->Verdict == TSeamVerdict::Clean)) return std::nullopt;
  const int64_t later = std::min(Written.Landing + reachB, Written.Jump - 1);
  if (later <= Written.Landing) return std::nullopt;
  if (const auto span = matched(later, reachE + reachB); span && take(*span)) return repair;
  return std::nullopt;
}
