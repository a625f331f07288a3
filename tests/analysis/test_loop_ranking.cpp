// The finder's ranking on hand-made candidates: which may be offered, where each stands, the order
// (standing, how much of the piece the loop keeps, what vouches for it, margins, length, multiples
// last), one loop per length and kind, ties in their order, the count, and the whole file and the
// best tail always listed.
#include "analysis/LoopRanking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 1000;  // a frame is a millisecond
constexpr int64_t kHop = 10;

using K = TLoopKind;
using V = TSeamVerdict;

// A candidate told apart by Id (its B); by default a clean repeat of 4 s that repeats for 10 s.
struct Loop {
  int Id = 0;
  K Kind = K::Repeat;
  int64_t Length = 4000;
  V Verdict = V::Clean;
  double MarginDb = -20;
  double Similarity = 0.9;
  double RepeatSeconds = 10;
  double Correlation = 0.95;
  double Kept = 0.5;
  std::optional<double> MatchDb = std::nullopt;
  std::optional<double> RunOnDb = std::nullopt;
};

TLoopCandidate Make(const Loop& L) {
  TLoopCandidate c;
  c.Kind = L.Kind;
  c.Span = {L.Id, L.Id + L.Length};
  c.Seam.Verdict = L.Verdict;
  c.Seam.MarginDb = L.MarginDb;
  c.Similarity = L.Similarity;
  c.RepeatSeconds = L.RepeatSeconds;
  c.Correlation = L.Correlation;
  c.Kept = L.Kept;
  c.MatchDb = L.MatchDb;
  c.RunOnDb = L.RunOnDb;
  return c;
}

std::vector<int64_t> Ids(const std::vector<TLoopCandidate>& All) {
  std::vector<int64_t> ids;
  for (const TLoopCandidate& c : All) ids.push_back(c.Span.Landing);
  return ids;
}

TEST(LoopRanking, WhatMayBeOffered) {
  struct Case {
    const char* Name;
    Loop L;
    bool Acceptable;
  };
  const Case cases[] = {
      {"a clean repeat", {}, true},
      {"an audible repeat at the least correlation", {.Verdict = V::Audible, .Correlation = 0.7}, true},
      {"a repeat whose waveforms differ", {.Correlation = 0.69}, false},
      {"a bad repeat", {.Verdict = V::Bad}, false},
      {"an audible tail that repeats", {.Kind = K::Tail, .Verdict = V::Audible, .RepeatSeconds = 5}, true},
      {"a clean tail whose waveforms differ", {.Kind = K::Tail, .RepeatSeconds = 5, .Correlation = 0.5}, false},
      {"a clean tail by continuity", {.Kind = K::Tail, .RepeatSeconds = 0, .Correlation = 0}, true},
      {"an audible tail by continuity", {.Kind = K::Tail, .Verdict = V::Audible, .RepeatSeconds = 0}, false},
      {"the clean whole file", {.Kind = K::WholeFile, .Correlation = 0}, true},
      {"the clean whole file, even where the music does not run on across it",
       {.Kind = K::WholeFile, .Correlation = 0, .RunOnDb = 9}, true},
      {"the audible whole file", {.Kind = K::WholeFile, .Verdict = V::Audible}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(AcceptableLoop(Make(c.L)), c.Acceptable) << c.Name;
}

TEST(LoopRanking, KeepsTheBetterOfTwo) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const Loop weak{.Id = 1, .Similarity = 0.5};
  const Loop strong{.Id = 2};
  struct Case {
    const char* Name;
    std::optional<Loop> Best, C;
    std::optional<int64_t> Kept;
  };
  const Case cases[] = {
      {"the first", std::nullopt, strong, 2},
      {"nothing new", weak, std::nullopt, 1},
      {"a better one", weak, strong, 2},
      {"a worse one", strong, weak, 2},
      {"an equal one: the one kept stays", strong, Loop{.Id = 3}, 2},
      {"a correlation that is not a number", weak, Loop{.Id = 2, .Correlation = kNaN}, 1},
      {"nothing but one that is not a number", std::nullopt, Loop{.Id = 2, .Correlation = kNaN}, std::nullopt},
      {"one that may be offered over a better that may not", Loop{.Id = 1, .MarginDb = -30, .Correlation = 0.5},
       Loop{.Id = 2, .Verdict = V::Audible, .MarginDb = 3}, 2},
      {"one that may not be offered under one that may", Loop{.Id = 1, .Verdict = V::Audible, .MarginDb = 3},
       Loop{.Id = 2, .Correlation = 0.5}, 1},
      {"of two that may not be offered, the better", Loop{.Id = 1, .Verdict = V::Bad},
       Loop{.Id = 2, .Correlation = 0.5}, 2},
  };
  for (const Case& c : cases) {
    std::optional<TLoopCandidate> best;
    if (c.Best) best = Make(*c.Best);
    KeepBetterLoop(best, c.C ? std::optional(Make(*c.C)) : std::nullopt, kRate);
    EXPECT_EQ(best ? std::optional(best->Span.Landing) : std::nullopt, c.Kept) << c.Name;
  }
}

TEST(LoopRanking, WhereEachStands) {
  using S = TLoopStanding;
  struct Case {
    const char* Name;
    Loop L;
    S Standing;
    const char* Says;  // in its Why
  };
  const Case cases[] = {
      {"a repeat that matches over its repeat", {.MatchDb = 25}, S::Vouched, "25.0 dB"},
      {"a repeat that matches by a few dB only", {.MatchDb = 4}, S::Unmatched, "does not match what follows E (4.0 dB)"},
      {"a repeat at the least match", {.MatchDb = loop_thresholds::kMatchDb}, S::Vouched, "heard in the music"},
      {"a chance repeat", {.RepeatSeconds = 2}, S::Unmatched, "chance repeat"},
      {"the whole file that runs on", {.Kind = K::WholeFile, .Correlation = 0, .RunOnDb = -4}, S::Vouched, "runs on"},
      {"the whole file at a cut", {.Kind = K::WholeFile, .Correlation = 0, .RunOnDb = 6}, S::DoesNotRunOn, "+6.0 dB"},
      {"the whole file with a quiet end", {.Kind = K::WholeFile, .Correlation = 0}, S::Vouched, "clean"},
      {"a tail by continuity at a cut", {.Kind = K::Tail, .RepeatSeconds = 0, .Correlation = 0, .RunOnDb = 3.5},
       S::DoesNotRunOn, "does not run on"},
      {"an audible whole file", {.Kind = K::WholeFile, .Verdict = V::Audible, .Correlation = 0}, S::Audible, "move E"},
      {"a bad tail by continuity", {.Kind = K::Tail, .Verdict = V::Bad, .RepeatSeconds = 0}, S::Bad, "move B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StandingOf(Make(c.L), kRate), c.Standing) << c.Name;
    const std::vector<TLoopCandidate> listed = RankLoops({Make(c.L)}, kRate, kHop, 5);
    ASSERT_EQ(listed.size(), 1u) << c.Name;
    EXPECT_NE(listed[0].Why.find(c.Says), std::string::npos) << c.Name << ": " << listed[0].Why;
  }
}

TEST(LoopRanking, OrderDuplicatesAndCount) {
  struct Case {
    const char* Name;
    std::vector<Loop> In;
    std::vector<int64_t> Out;
    size_t Most = 10;
  };
  const Loop wholeFile{.Kind = K::WholeFile, .Length = 9000, .Correlation = 0, .Kept = 1};
  const Loop continuity{.Kind = K::Tail, .RepeatSeconds = 0, .Correlation = 0, .Kept = 1};
  auto with = [](Loop L, int Id, int64_t Length) {
    L.Id = Id;
    L.Length = Length;
    return L;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"a bad repeat goes; the whole file and a tail stay whatever their seams, after the good loops",
       {{.Id = 1},
        {.Id = 2, .Length = 4500, .Verdict = V::Bad},
        {.Id = 3, .Kind = K::WholeFile, .Length = 9000, .Verdict = V::Audible, .MarginDb = 3, .Correlation = 0},
        {.Id = 4, .Kind = K::Tail, .Length = 7000, .Verdict = V::Bad, .MarginDb = 9, .RepeatSeconds = 0,
         .Correlation = 0}},
       {1, 3, 4}},
      {"by standing: vouched, does not run on, does not match, audible",
       {{.Id = 1, .Length = 5000, .Verdict = V::Audible, .MarginDb = 0.2, .RepeatSeconds = 30},
        {.Id = 2, .MatchDb = 3},
        {.Id = 3, .Kind = K::WholeFile, .Length = 6000, .Correlation = 0, .RunOnDb = 6},
        {.Id = 4, .Length = 4500, .MatchDb = 20}},
       {4, 3, 2, 1}},
      {"a chance repeat after a loop of the piece with a worse margin",
       {{.Id = 1, .MarginDb = -30, .RepeatSeconds = 2}, {.Id = 2, .Length = 4500, .MarginDb = -3}},
       {2, 1}},
      {"the whole file, which keeps the piece, before an excerpt of it with a better margin",
       {{.Id = 1, .MarginDb = -120, .Kept = 0.4}, with(wholeFile, 2, 9000)},
       {2, 1}},
      {"an intro and body to the end before a phrase inside the body",
       {{.Id = 1, .Length = 3000, .MarginDb = -120, .Kept = 0.6}, with(continuity, 2, 8000)},
       {2, 1}},
      {"losing an ending keeps the piece: the music's own repeat before a tail by continuity",
       {with(continuity, 1, 9000), {.Id = 2, .Kept = 0.85}},
       {2, 1}},
      {"the whole file before a tail by continuity",
       {with(continuity, 1, 8000), with(wholeFile, 2, 9000)},
       {2, 1}},
      {"clean margins are alike: the longer loop first",
       {{.Id = 1, .MarginDb = -30}, {.Id = 2, .Length = 5000, .MarginDb = -1}},
       {2, 1}},
      {"audible margins in steps",
       {{.Id = 1, .Length = 5000, .Verdict = V::Audible, .MarginDb = 0.4},
        {.Id = 2, .Verdict = V::Audible, .MarginDb = 3.5}},
       {1, 2}},
      {"a loop played twice after the loops of its standing, before worse standings",
       {{.Id = 3, .Length = 8000},
        {.Id = 4, .Length = 3000, .Verdict = V::Audible, .MarginDb = 3},
        {.Id = 1},
        {.Id = 2, .Length = 5500, .RepeatSeconds = 6}},
       {2, 1, 3, 4}},
      {"a multiple within a hop per repeat, not beyond",
       {{.Id = 1}, {.Id = 2, .Length = 8015}, {.Id = 3, .Length = 8025}},
       {3, 1, 2}},
      {"no multiple of a loop whose repeat does not span it",
       {{.Id = 1, .RepeatSeconds = 7}, {.Id = 2, .Length = 8000}},
       {2, 1}},
      {"no multiple of a loop with a worse standing",
       {{.Id = 1, .Verdict = V::Audible, .MarginDb = 3}, {.Id = 2, .Length = 8000}, {.Id = 3, .Length = 5000}},
       {2, 3, 1}},
      {"of one kind and length within half a hop, the best",
       {{.Id = 1}, {.Id = 2, .Length = 4005}, {.Id = 3, .Length = 4011}},
       {3, 2}},
      {"the same length in another kind is another loop",
       {{.Id = 3, .Kind = K::WholeFile, .Correlation = 0},
        {.Id = 2, .Kind = K::Tail, .RepeatSeconds = 5},
        {.Id = 1}},
       {1, 3, 2}},
      {"ties in their order", {{.Id = 1}, {.Id = 2, .Kind = K::Tail}}, {1, 2}},
      {"ties in their order, reversed", {{.Id = 2, .Kind = K::Tail}, {.Id = 1}}, {2, 1}},
      {"at most the count, counted after duplicates go",
       {{.Id = 1, .Length = 5000}, {.Id = 2, .Length = 5003}, {.Id = 3, .Length = 4500}},
       {2, 3},
       2},
      {"beyond the count, the whole file and the best tail still",
       {{.Id = 1, .Kept = 0.9},
        {.Id = 2, .Length = 5000, .Kept = 0.9},
        {.Id = 3, .Kind = K::WholeFile, .Length = 9000, .Verdict = V::Audible, .MarginDb = 2, .Correlation = 0},
        {.Id = 4, .Kind = K::Tail, .Length = 7000, .RepeatSeconds = 0, .Correlation = 0, .Kept = 1},
        {.Id = 5, .Kind = K::Tail, .Length = 6000, .RepeatSeconds = 0, .Correlation = 0, .Kept = 1}},
       {2, 4, 3},
       1},
  };
  for (const Case& c : cases) {
    std::vector<TLoopCandidate> in;
    for (const Loop& l : c.In) in.push_back(Make(l));
    EXPECT_EQ(Ids(RankLoops(in, kRate, kHop, c.Most)), c.Out) << c.Name;
  }
}

}  // namespace
