// The evaluation set's rounded points: exact loops of generated music, written as times rounded to
// 1 s, 10 ms and 1 ms (down, as a length typed to the second is, and to the nearest), each
// labelled with the exact seam it rounds; scored by how many the repair brings back to it.
#pragma once

#include <string>

// Builds the pieces (cached in Cache), repairs every case, prints the table. True when no repair
// lands on a seam other than the one the points round.
bool RunRoundedSet(const std::string& Cache);
