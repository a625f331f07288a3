// Draws the loop map: sixteen bands of loop bars against the stream's length, with a grid.
#pragma once

#include "engine/OggDataLib.h"

#include <QImage>

inline constexpr int kLoopMapWidth = 600;
inline constexpr int kLoopMapHeight = 129;

// Paints every band, bar and grid line into Picture (600 × 129). TotalTime below 0.01 counts as
// one second. Non-finite or huge times are drawn clipped, never converted out of range.
void PaintLoopMap(QImage& Picture, const TLoopTable& Entries, float TotalTime,
                  int Selected);
