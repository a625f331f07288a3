// fuzz_tag_export: arbitrary bytes loaded as the editor and `zantrope-cli export` load them, their
// loop tags read, then one loop entry exported as loop tags. Either a clean refusal (the engine's
// load message, or std::runtime_error from the export), or an output whose audio decodes to
// exactly the input's samples and whose tags read back as the frames written; that output cut at
// the loop's end decodes to its frames before it.
#include "decoder/OggWuvorbisLib.h"
#include "engine/FrameReader.h"
#include "engine/LoopFrames.h"
#include "engine/OggDataLib.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/OggPages.h"
#include "interop/LoopTags.h"
#include "interop/OggCut.h"
#include "interop/TagExport.h"
#include "platform/Errors.h"
#include "tests/support/Fixtures.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

constexpr TTagTarget kTargets[] = {TTagTarget::Generic, TTagTarget::RpgMaker, TTagTarget::Vgmstream,
                                   TTagTarget::ZMusic, TTagTarget::All};

// The whole decode, or nothing when the decoder gives up on the data somewhere.
std::optional<std::vector<float>> Decode(const Bytes& Ogg) {
  try {
    TFrameReader reader(Ogg);
    return reader.ReadRange(0, reader.Frames());
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LoadVorbisFileDLL(DecoderModulePath());
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* Data, size_t Size, size_t MaxSize,
                                          unsigned Seed) {
  return MutateOggInput(Data, Size, MaxSize, Seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TOggData engine(4004);
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(Data, static_cast<int64_t>(Size));
  stream->SetPosition(0);
  try {
    engine.LoadFromStream(std::move(stream));
  } catch (const EError&) {
    return 0;
  }
  try {
    const int64_t frames = engine.TotalBytes / 4;
    const TTaggedLoop tags = ReadLoopTags(engine.Comments, engine.Rate);
    FUZZ_REQUIRE(!tags.Found || (tags.Start >= 0 && tags.Start < tags.End), "a loop that is none");

    // The file's own table when it has one that can jump; else the tags' loop; else a made-up one.
    TLoopTable table = engine.LoopTable();
    if (engine.DataOffset() == 0) {
      const int64_t start = tags.Found ? tags.Start : frames / 4, end = tags.Found ? tags.End : frames / 2;
      table[0] = {LoopBeginTimeFor(start, engine.Rate), LoopEndTimeFor(end, engine.Rate), -1};
    }
    const TTagTarget target = kTargets[Size % std::size(kTargets)];
    const std::span<const uint8_t> loaded = engine.OggBytes();
    const Bytes in(loaded.begin(), loaded.end());
    TTaggedStream out;
    try {
      out = TagStream(in, table, engine.Rate, frames, std::nullopt, target);
    } catch (const std::runtime_error&) {
      return 0;
    }
    FUZZ_REQUIRE(out.Span.Landing < out.Span.Jump && out.Span.Jump <= frames,
                 std::to_string(out.Span.Landing) + " .. " + std::to_string(out.Span.Jump) + " of " +
                     std::to_string(frames));
    const TCommentHeader back = ReadCommentHeader(out.Ogg);
    FUZZ_REQUIRE(back.Comments.size() >= out.Tags.size() &&
                     std::equal(out.Tags.begin(), out.Tags.end(), back.Comments.begin()),
                 "the tags written are not the first comments");
    const TTaggedLoop reread = ReadLoopTags(back.Comments, engine.Rate);
    FUZZ_REQUIRE(reread.Found && reread.Start == out.Span.Landing && reread.End == out.Span.Jump && reread.Problems.empty(),
                 "the tags read back as another loop");
    const std::optional<std::vector<float>> whole = Decode(out.Ogg);
    FUZZ_REQUIRE(Decode(in) == whole, "the exported audio decodes differently");
    // Godot's file: the stream ended at the loop's end, whose decode is the frames before it, or a
    // refusal.
    try {
      const std::optional<std::vector<float>> ended = Decode(CutOggAt(out.Ogg, out.Span.Jump));
      if (whole && ended) {
        const size_t channels = static_cast<size_t>(TFrameReader(out.Ogg).Channels());
        const size_t samples = static_cast<size_t>(out.Span.Jump) * channels;
        FUZZ_REQUIRE(ended->size() == samples && std::equal(ended->begin(), ended->end(), whole->begin()),
                     "the Ogg cut at " + std::to_string(out.Span.Jump) + " decodes to other frames");
      }
    } catch (const std::runtime_error&) {
    }
  } catch (const std::exception& e) {
    ContractBroken(__FILE__, __LINE__, "unexpected exception", e.what());
  }
  return 0;
}
