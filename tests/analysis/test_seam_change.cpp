// When a lossy step counts as having made a seam worse.
#include "analysis/SeamChange.h"

#include <gtest/gtest.h>

namespace {

TSeamScore Score(TSeamVerdict Verdict, double Margin) {
  TSeamScore s;
  s.Verdict = Verdict;
  s.MarginDb = Margin;
  return s;
}

TEST(SeamChange, WorseIsAWorseVerdictOrAMarginRisingNearAudibility) {
  using V = TSeamVerdict;
  struct Case {
    TSeamScore Before, After;
    const char* Says;  // nullptr: not worse
  } cases[] = {
      {Score(V::Clean, -0.5), Score(V::Audible, 0.2), "was clean and is audible"},
      {Score(V::Audible, 0.2), Score(V::Bad, 0.9), "was audible and is bad"},
      {Score(V::Clean, -6), Score(V::Clean, -1.5), "rose by 4.5 dB"},
      {Score(V::Audible, 0.1), Score(V::Audible, 0.4), nullptr},  // within 1 dB
      {Score(V::Clean, -36), Score(V::Clean, -17), nullptr},      // far below audibility
      {Score(V::Bad, 3), Score(V::Audible, 0.3), nullptr},        // better
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Before.MarginDb) + " -> " + std::to_string(c.After.MarginDb));
    const std::string why = SeamGotWorse(c.Before, c.After);
    if (c.Says)
      EXPECT_NE(why.find(c.Says), std::string::npos) << why;
    else
      EXPECT_EQ(why, "");
  }
}

}  // namespace
