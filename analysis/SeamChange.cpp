#include "analysis/SeamChange.h"

#include <cstdio>

std::string SeamGotWorse(const TSeamScore& Before, const TSeamScore& After) {
  char text[160];
  if (After.Verdict > Before.Verdict) {
    std::snprintf(text, sizeof text, "the seam was %s and is %s after encoding", SeamVerdictName(Before.Verdict),
                  SeamVerdictName(After.Verdict));
    return text;
  }
  if (After.MarginDb > Before.MarginDb + kWorseMarginDb && After.MarginDb > -kNearAudibleDb) {
    std::snprintf(text, sizeof text, "the seam's margin rose by %.1f dB in encoding, to %.1f dB",
                  After.MarginDb - Before.MarginDb, After.MarginDb);
    return text;
  }
  return "";
}

TSeamChange CompareSeams(TFrameReader& Before, TLoopSpan BeforeSpan, TFrameReader& After, TLoopSpan AfterSpan) {
  TSeamChange c;
  c.Before = ScoreSeam(Before, BeforeSpan);
  c.After = ScoreSeam(After, AfterSpan);
  c.Worse = SeamGotWorse(c.Before, c.After);
  return c;
}
