// fuzz_loop_tags: arbitrary comments through the loop-tag reader, each engine's check, the
// import's conversion to loop-table times and the plan of a render in loops over them. The first 12 bytes give a rate and a stream length; the
// rest is one comment a line. Contracts: a loop found runs forwards from a sample >= 0, and nothing
// on the way overflows (UBSan) or throws.
#include "engine/LoopFrames.h"
#include "fuzz/FuzzCheck.h"
#include "interop/LoopCheck.h"
#include "interop/LoopRender.h"
#include "interop/LoopTags.h"
#include "interop/MainEntry.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 12) return 0;
  uint32_t rate32 = 0;
  int64_t frames = 0;
  std::memcpy(&rate32, Data, 4);
  std::memcpy(&frames, Data + 4, 8);
  const int64_t rate = rate32 % 800000;  // rates the engine could meet, 0 included
  const std::string text(reinterpret_cast<const char*>(Data + 12), Size - 12);

  TCommentHeader header;
  header.PacketSize = 7 + 4;
  for (size_t from = 0; from <= text.size();) {
    const size_t end = std::min(text.find('\n', from), text.size());
    header.Comments.push_back(text.substr(from, end - from));
    header.PacketSize += 4 + header.Comments.back().size();
    header.CommentEnds.push_back(header.PacketSize);
    from = end + 1;
  }
  header.Pages = 1;
  try {
    const TTaggedLoop loop = ReadLoopTags(header.Comments, rate);
    if (loop.Found) {
      FUZZ_REQUIRE(loop.Start >= 0 && loop.End > loop.Start,
                   std::to_string(loop.Start) + " to " + std::to_string(loop.End));
      if (rate > 0) {
        // What import does with it: times for the table, and whether the entry can jump.
        const float begin = LoopBeginTimeFor(loop.Start, rate), end = LoopEndTimeFor(loop.End, rate);
        EntryJumps({begin, end, -1}, rate, frames);
        LoopTagsFor(TTagTarget::All, loop.Start, loop.End);
        // A render in loops planned over a length the file may forge.
        TLoopTable table{};
        table[0] = {begin, end, -1};
        TRenderOptions options;
        options.Loops = 1 + Data[0] % 8;
        options.Outro = Data[1] & 1;
        try {
          const TLoopPlan plan = PlanLoopRender(table, rate, frames, options);
          FUZZ_REQUIRE(plan.Frames >= 0, std::to_string(plan.Frames));
        } catch (const std::runtime_error&) {
          // A refusal with a message for the user.
        }
      }
    }
    for (const auto& comment : header.Comments) {
      const size_t eq = comment.find('=');
      if (eq != std::string::npos) ParseLoopTagValue(comment.substr(eq + 1), rate);
    }
    CheckLoopTags(header, rate, frames, TTagTarget::All);
  } catch (const std::exception& e) {
    ContractBroken(__FILE__, __LINE__, "unexpected exception", e.what());
  }
  return 0;
}
