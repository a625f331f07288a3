// The finder's ranking on hand-made candidates: which may be offered, the order (verdict, chance,
// what vouches for the loop, margin in steps, how much of the piece repeats, multiples last), one
// loop per length and kind, ties in their order, the count.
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

TEST(LoopRanking, OrderDuplicatesAndCount) {
  struct Case {
    const char* Name;
    std::vector<Loop> In;
    std::vector<int64_t> Out;
    size_t Most = 10;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"what may not be offered goes", {{.Id = 1}, {.Id = 2, .Length = 4500, .Verdict = V::Bad}}, {1}},
      {"verdict first",
       {{.Id = 1, .Length = 5000, .Verdict = V::Audible, .MarginDb = 3, .RepeatSeconds = 30},
        {.Id = 2, .Similarity = 0.7}},
       {2, 1}},
      {"a chance repeat after a loop of the piece with a worse margin",
       {{.Id = 1, .MarginDb = -30, .RepeatSeconds = 2}, {.Id = 2, .Length = 4500, .MarginDb = -3}},
       {2, 1}},
      {"a short repeat that spans its loop is no chance",
       {{.Id = 1, .Length = 5000, .MarginDb = -30, .RepeatSeconds = 2.9},
        {.Id = 2, .Length = 2000, .MarginDb = -13, .RepeatSeconds = 2.9}},
       {2, 1}},
      {"a repeat, the whole file, then a tail by continuity",
       {{.Id = 1, .Kind = K::WholeFile, .Length = 5000, .Similarity = 1, .RepeatSeconds = 5, .Correlation = 0},
        {.Id = 3, .Kind = K::Tail, .Length = 4500, .RepeatSeconds = 0, .Correlation = 0},
        {.Id = 4, .Length = 4200, .MarginDb = -3, .RepeatSeconds = 2},
        {.Id = 2}},
       {2, 1, 4, 3}},
      {"margins in steps, all well inside the clean range as one",
       {{.Id = 1, .MarginDb = -30},
        {.Id = 2, .Length = 5000, .MarginDb = -12.5},
        {.Id = 3, .Length = 5900, .MarginDb = -8},
        {.Id = 4, .Length = 4500, .MarginDb = -11}},
       {2, 4, 1, 3}},
      {"more of the piece before a short figure repeated long",
       {{.Id = 1, .Similarity = 0.95, .RepeatSeconds = 30}, {.Id = 2, .Length = 5000, .RepeatSeconds = 6}},
       {2, 1}},
      {"then how long the music repeats",
       {{.Id = 2, .Length = 5000, .Similarity = 0.75, .RepeatSeconds = 4},
        {.Id = 1, .Similarity = 0.75, .RepeatSeconds = 10}},
       {1, 2}},
      {"then the correlation",
       {{.Id = 1, .Length = 4500, .Similarity = 0.75, .RepeatSeconds = 4, .Correlation = 0.8},
        {.Id = 2, .Length = 5500, .Similarity = 0.75, .RepeatSeconds = 4, .Correlation = 0.9}},
       {2, 1}},
      {"a loop played twice after the loops of its verdict, before worse verdicts",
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
      {"no multiple of a loop with a worse verdict",
       {{.Id = 1, .Verdict = V::Audible, .MarginDb = 3}, {.Id = 2, .Length = 8000}, {.Id = 3, .Length = 5000}},
       {2, 3, 1}},
      {"of one kind and length within half a hop, the best",
       {{.Id = 1}, {.Id = 2, .Length = 4005}, {.Id = 3, .Length = 4011}},
       {3, 2}},
      {"the same length in another kind is another loop",
       {{.Id = 3, .Kind = K::WholeFile, .Correlation = 0},
        {.Id = 2, .Kind = K::Tail, .RepeatSeconds = 5},
        {.Id = 1}},
       {1, 2, 3}},
      {"ties in their order",
       {{.Id = 1, .Length = 4500, .RepeatSeconds = 4}, {.Id = 2, .Length = 5500, .RepeatSeconds = 4}},
       {1, 2}},
      {"ties in their order, reversed",
       {{.Id = 2, .Length = 5500, .RepeatSeconds = 4}, {.Id = 1, .Length = 4500, .RepeatSeconds = 4}},
       {2, 1}},
      {"at most the count, counted after duplicates go",
       {{.Id = 1, .Length = 5000}, {.Id = 2, .Length = 5003}, {.Id = 3, .Length = 4500}},
       {2, 3},
       2},
  };
  for (const Case& c : cases) {
    std::vector<TLoopCandidate> in;
    for (const Loop& l : c.In) in.push_back(Make(l));
    EXPECT_EQ(Ids(RankLoops(in, kRate, kHop, c.Most)), c.Out) << c.Name;
  }
}

}  // namespace
