// zantrope-cli export: a plain Ogg Vorbis file whose loop tags carry one loop entry, written
// without re-encoding: only the comment header changes.
#include "cli/Commands.h"

#include "engine/LoopFrames.h"
#include "engine/OggDataLib.h"
#include "interop/LoopTags.h"
#include "interop/MainEntry.h"
#include "interop/VorbisComments.h"
#include "platform/MemoryStream.h"
#include "platform/ReplaceFile.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace {

// RPG Maker MV looks for its tags only in the comment packet's first lacing segment.
constexpr size_t kRpgMakerReach = 245;

// One export; throws std::runtime_error with the reason.
void ExportOne(const std::string& Input, const std::string& Output, std::optional<int> Entry,
               TTagTarget Target) {
  std::error_code ec;
  if (std::filesystem::equivalent(Input, Output, ec))
    throw std::runtime_error(Output + ": is the input itself; write the tagged file elsewhere");

  TOggData data(kRingSize);
  if (!data.LoadFromFile(Input)) throw std::runtime_error(Input + ": no such file");
  const int64_t frames = data.TotalBytes / 4;
  std::string why;
  const std::optional<int> chosen = ChooseMainEntry(data.LoopData, Entry, data.Rate, frames, why);
  if (!chosen) throw std::runtime_error(Input + ": " + why);
  const TLoopEntry& e = data.LoopData[*chosen];
  const int64_t start = LoopLandingFrame(e.BeginTime, data.Rate);
  const int64_t end = LoopJumpFrame(e.EndTime, data.Rate);

  TMemoryStream file;
  file.LoadFromFile(Input);
  const Bytes ogg(file.Memory() + data.DataOffset(), file.Memory() + file.Size());
  const TCommentHeader header = ReadCommentHeader(ogg);
  if (header.Chained)
    throw std::runtime_error(Input + ": a chained stream cannot carry one set of loop tags");
  const std::vector<std::string> tags = LoopTagsFor(Target, start, end);
  const Bytes out = RewriteComments(ogg, WithLoopTags(header.Comments, tags));
  if (Target == TTagTarget::RpgMaker) {
    const TCommentHeader written = ReadCommentHeader(out);
    if (written.CommentEnds.size() < tags.size() || written.CommentEnds[tags.size() - 1] > kRpgMakerReach)
      throw std::runtime_error(Input + ": the encoder's vendor text (" + std::to_string(header.Vendor.size()) +
                               " bytes) pushes the tags past the first " + std::to_string(kRpgMakerReach) +
                               " bytes of the comment packet, where RPG Maker looks for them");
  }
  ReplaceFile(Output, {{out.data(), out.size()}});
}

}  // namespace

int RunExport(const ExportOptions& Options) {
  if (!LoadDecoder()) return 1;
  const std::optional<TTagTarget> target = TagTargetByName(Options.Target);
  if (!target) {
    std::cerr << "zantrope-cli: --target " << Options.Target << ": not one of " << kTagTargetNames << "\n";
    return 2;
  }
  int status = 0;
  for (const auto& [input, output] : Options.Jobs) {
    try {
      ExportOne(input, output, Options.Entry, *target);
    } catch (const std::exception& e) {
      const std::string what = e.what();
      std::cerr << "zantrope-cli: " << (what.rfind(input, 0) == 0 || what.rfind(output, 0) == 0 ? "" : input + ": ")
                << what << "\n";
      status = 1;
    }
  }
  return status;
}
