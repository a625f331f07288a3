// zantrope-cli tags and import: the loop that a file's Vorbis comments describe, shown or put into
// a Quorvane file's loop table.
#include "cli/Commands.h"

#include "engine/LoopFrames.h"
#include "engine/OggDataLib.h"
#include "interop/LoopTags.h"
#include "interop/MainEntry.h"
#include "platform/OutputFiles.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

namespace {

double Seconds(int64_t Frames, int64_t Rate) { return static_cast<double>(Frames) / static_cast<double>(Rate); }

void PrintText(const std::string& File, const TTaggedLoop& Loop, int64_t Rate) {
  std::printf("%s\n", File.c_str());
  if (Loop.Found) {
    std::printf("  loop:     start %lld (%.3f s), end %lld (%.3f s), length %lld samples\n",
                static_cast<long long>(Loop.Start), Seconds(Loop.Start, Rate),
                static_cast<long long>(Loop.End), Seconds(Loop.End, Rate),
                static_cast<long long>(Loop.End - Loop.Start));
    std::printf("  from:     %s, %s\n", Loop.Used[0].c_str(), Loop.Used[1].c_str());
  } else {
    std::printf("  loop:     none\n");
  }
  for (const auto& p : Loop.Problems) std::printf("  problem:  %s\n", p.c_str());
}

nlohmann::json Json(const std::string& File, const TTaggedLoop& Loop, int64_t Rate) {
  nlohmann::json loop = nullptr;
  if (Loop.Found)
    loop = {{"start", Loop.Start},
            {"end", Loop.End},
            {"length", Loop.End - Loop.Start},
            {"start_seconds", Seconds(Loop.Start, Rate)},
            {"end_seconds", Seconds(Loop.End, Rate)},
            {"tags", Loop.Used}};
  return {{"file", File}, {"rate", Rate}, {"loop", loop}, {"problems", Loop.Problems}};
}

}  // namespace

int RunTags(const std::vector<std::string>& Files, bool AsJson) {
  if (!LoadDecoder()) return 1;
  int status = 0;
  nlohmann::json all = nlohmann::json::array();
  bool first = true;
  for (const auto& file : Files) {
    TOggData data(kRingSize);
    if (!LoadInput(data, file)) {
      status = 1;
      continue;
    }
    const TTaggedLoop loop = ReadLoopTags(data.Comments, data.Rate);
    if (AsJson) {
      all.push_back(Json(file, loop, data.Rate));
    } else {
      if (!first) std::printf("\n");
      PrintText(file, loop, data.Rate);
    }
    first = false;
  }
  if (AsJson) std::cout << all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  std::fflush(stdout);
  return status;
}

namespace {

// One import; false with the reason on stderr.
bool ImportOne(const std::string& Input, const std::string& Output, int Entry, int32_t Count) {
  if (!CheckOutputOf(Input, Output)) return false;
  TOggData data(kRingSize);
  if (!LoadInput(data, Input)) return false;
  const TTaggedLoop loop = ReadLoopTags(data.Comments, data.Rate);
  if (!loop.Found) {
    std::cerr << "zantrope-cli: " << Input << ": no loop in its tags";
    for (const auto& p : loop.Problems) std::cerr << "; " << p;
    std::cerr << "\n";
    return false;
  }
  // A loop that can never play is no import: its end past the stream, or a begin that the table's
  // single-precision seconds round onto or past its end.
  const int64_t frames = data.TotalBytes / 4;
  if (loop.End > frames) {
    std::cerr << "zantrope-cli: " << Input << ": the tags' loop ends at sample " << loop.End
              << ", past the stream's end (sample " << frames << "); nothing written\n";
    return false;
  }
  const float begin = LoopBeginTimeFor(loop.Start, data.Rate);
  const float end = LoopEndTimeFor(loop.End, data.Rate);
  if (const std::string why = WhyEntryNeverJumps({begin, end, -1}, data.Rate, frames); !why.empty()) {
    std::cerr << "zantrope-cli: " << Input << ": the tags' loop (samples " << loop.Start << " to " << loop.End
              << ") cannot play from a loop table: " << why << " once its samples become seconds; nothing written\n";
    return false;
  }
  // Only the entry asked for: a Quorvane input's own table goes.
  for (int i = 0; i < kLoopEntryCount; ++i) data.LoopData[i] = {};
  if (data.DataOffset() > 0)
    std::cerr << "zantrope-cli: " << Input << ": its own loop table is replaced\n";
  data.LoopData[Entry] = {begin, end, Count};
  const int64_t landing = LoopLandingFrame(begin, data.Rate), jump = LoopJumpFrame(end, data.Rate);
  if (landing != loop.Start || jump != loop.End)
    std::cerr << "zantrope-cli: " << Output << ": a single-precision time cannot name every frame "
              << "this far into the stream; the loop plays frames " << landing << " to " << jump
              << " instead of " << loop.Start << " to " << loop.End << "\n";
  try {
    data.SaveToFile(Output);
  } catch (const std::exception& e) {
    std::cerr << "zantrope-cli: " << Output << ": " << e.what() << "\n";
    return false;
  }
  return true;
}

}  // namespace

int RunImport(const ImportOptions& Options) {
  if (!LoadDecoder()) return 1;
  CatchInterruptsWhileWriting();
  int status = 0;
  size_t done = 0;
  for (const auto& [input, output] : Options.Jobs) {
    if (Interrupted) break;
    BeginOutputJob();
    if (!ImportOne(input, output, Options.Entry, Options.Count)) status = 1;
    ++done;
  }
  return BatchStatus(status, done < Options.Jobs.size());
}
