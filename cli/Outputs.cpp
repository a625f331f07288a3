#include "cli/Outputs.h"

#include "cli/Commands.h"

#include <charconv>
#include <iostream>

void SayWrote(bool Quiet, const std::string& Output, const std::string& What) {
  if (!Quiet) std::cout << "wrote " << Output << ": " << What << std::endl;
}

std::string LoopsWrittenText(const TLoopsWritten& Written) {
  std::string text = Written.DecodedFrames >= 0 ? std::to_string(Written.DecodedFrames) + " frames, " : "";
  for (size_t i = 0; i < Written.Tags.size(); ++i) text += (i ? " " : "") + Written.Tags[i];
  if (!Written.Loops.empty()) text += Written.Loops.size() == 1 ? "smpl loop " : "smpl loops ";
  for (size_t i = 0; i < Written.Loops.size(); ++i)
    text += (i ? ", " : "") + std::to_string(Written.Loops[i].Start) + " to " + std::to_string(Written.Loops[i].End);
  return text;
}

namespace {

// A stored time as the shortest decimal that reads back as the same float.
std::string Time(float Seconds) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, Seconds);
  return ec == std::errc() ? std::string(buffer, end) : std::to_string(Seconds);
}

}  // namespace

std::string EntriesText(const TLoopTable& Table, const std::vector<int>& Entries) {
  if (Entries.empty()) return "the loop table as it was";
  std::string text;
  for (const int i : Entries) {
    const TLoopEntry& e = Table[static_cast<size_t>(i)];
    text += (text.empty() ? "entry " : ", entry ") + std::to_string(i) + " " + Time(e.BeginTime) + " s to " +
            Time(e.EndTime) + " s";
  }
  return text;
}

bool CheckTableOutput(const TSong& Song, const std::string& Output) {
  try {
    TableOutputFor(Song, Output);
    return true;
  } catch (const std::exception& e) {
    ReportError(Output, e);
    return false;
  }
}

bool WriteTableAndSay(const TSong& Song, const TLoopTable& Table, const TTableWrite& Request,
                      const std::vector<int>& Entries, bool Quiet) {
  try {
    const TTableOutput kind = TableOutputFor(Song, Request.Output);
    const std::optional<TLoopsWritten> written = WriteTable(Song, Table, Request, {});
    if (!written) return false;
    SayWrote(Quiet, Request.Output, kind == TTableOutput::Quorvane ? EntriesText(Table, Entries) : LoopsWrittenText(*written));
    return true;
  } catch (const std::exception& e) {
    ReportError(Request.Output, e);
    return false;
  }
}
