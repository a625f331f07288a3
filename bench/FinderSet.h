// The loop finder's labelled set: generated pieces whose intended loop is known by construction
// (an intro and a loop to the end; a whole file, or a long body, with exact repeats inside it),
// run through FindLoops; prints the rank of the intended loop per category and PASS/FAIL.
#pragma once

#include <string>

// Runs every piece; prints one table per category and the pieces whose intended loop is not
// first, with the candidates listed. Pass: in each category the intended loop first on at least
// 95 % of the pieces and in the first three on all. Returns whether it passed. Throws on a
// decoder failure. Only: one category; WriteTo: a folder to write each piece into as well
// (CATEGORY-N.ogg, N from 1).
bool RunFinderSet(const std::string& Only = {}, const std::string& WriteTo = {});
