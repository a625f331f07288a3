// How the command line shows a repair of rounded loop points (analysis/PointRepair.h): one line of
// text and a JSON object, the same for seam, import and check.
#pragma once

#include "analysis/PointRepair.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// "frames", "1 s", "100 ms", "10 ms", "1 ms", "0.1 ms" …
std::string PrecisionName(TPointPrecision Precision);
// What the repair moves: "E 11 frames later", "B 2205 frames later, E 2204 frames later", "E = the
// stream's last frame".
std::string RepairMoves(const TPointRepair& Repair);
// "E written to 1 s; E 11 frames later joins cleanly (frame 452907, 10.269977 s): bad (margin
// +2.2 dB) → clean (margin -22.8 dB)".
std::string RepairText(const TPointRepair& Repair, TPointPrecision Begin, TPointPrecision End, int64_t Rate);
// {"begin", "end" (frames), "begin_time", "end_time" (what an entry stores), "precision": {"begin",
// "end"}, "at_stream_end", "before" (the score, or null where the written end never jumps),
// "after"}.
nlohmann::json RepairJson(const TPointRepair& Repair, TPointPrecision Begin, TPointPrecision End, int64_t Rate);
