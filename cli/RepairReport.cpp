// Words and JSON for a repair of rounded loop points.
#include "cli/RepairReport.h"

#include "analysis/SeamFix.h"
#include "cli/SeamReport.h"

#include <cmath>
#include <cstdio>

namespace {

std::string Moved(const char* Point, int64_t By) {
  if (By == 0) return "";
  return std::string(Point) + " " + std::to_string(std::llabs(By)) + (std::llabs(By) == 1 ? " frame " : " frames ") +
         (By > 0 ? "later" : "earlier");
}

std::string Short(const TSeamScore& S) {
  char text[64];
  std::snprintf(text, sizeof text, "%s (margin %+.1f dB)", SeamVerdictName(S.Verdict), S.MarginDb);
  return text;
}

}  // namespace

std::string PrecisionName(TPointPrecision Precision) {
  if (Precision.Exact()) return "frames";
  if (Precision.Decimals == 0) return "1 s";
  char text[32];
  std::snprintf(text, sizeof text, "%g ms", 1000 / std::pow(10.0, Precision.Decimals));
  return text;
}

std::string RepairMoves(const TPointRepair& Repair) {
  const std::string b = Moved("B", Repair.Repaired.Landing - Repair.Written.Landing);
  const std::string e = Repair.AtStreamEnd ? "E = the stream's last frame"
                                           : Moved("E", Repair.Repaired.Jump - Repair.Written.Jump);
  return b.empty() ? e : e.empty() ? b : b + ", " + e;
}

std::string RepairText(const TPointRepair& Repair, TPointPrecision Begin, TPointPrecision End, int64_t Rate) {
  std::string written;
  if (Begin == End)
    written = Begin.Exact() ? "written as frames" : "written to " + PrecisionName(Begin);
  else
    written = "B written to " + PrecisionName(Begin) + ", E to " + PrecisionName(End);
  char where[96];
  std::snprintf(where, sizeof where, " (frames %lld to %lld, %.6f to %.6f s): ",
                static_cast<long long>(Repair.Repaired.Landing), static_cast<long long>(Repair.Repaired.Jump),
                static_cast<double>(Repair.Repaired.Landing) / static_cast<double>(Rate),
                static_cast<double>(Repair.Repaired.Jump) / static_cast<double>(Rate));
  const std::string before = Repair.Before ? Short(*Repair.Before) : "never jumps (its end is past the stream's)";
  return written + "; " + RepairMoves(Repair) + " joins cleanly" + where + before + " -> " + Short(Repair.After);
}

nlohmann::json RepairJson(const TPointRepair& Repair, TPointPrecision Begin, TPointPrecision End, int64_t Rate) {
  const TSeamTimes times = SeamTimesFor(Repair.Repaired, Rate);
  nlohmann::json j = {{"begin", Repair.Repaired.Landing},
                      {"end", Repair.Repaired.Jump},
                      {"begin_time", times.BeginTime},
                      {"end_time", times.EndTime},
                      {"precision", {{"begin", PrecisionName(Begin)}, {"end", PrecisionName(End)}}},
                      {"at_stream_end", Repair.AtStreamEnd},
                      {"before", Repair.Before ? SeamScoreJson(*Repair.Before, Rate) : nlohmann::json(nullptr)},
                      {"after", SeamScoreJson(Repair.After, Rate)}};
  return j;
}
