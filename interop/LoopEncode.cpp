#include "interop/LoopEncode.h"

#include "engine/FrameReader.h"
#include "engine/Quorvane.h"
#include "interop/EntryChoice.h"
#include "interop/LoopCheck.h"
#include "interop/MainEntry.h"
#include "interop/OggEncode.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <span>

namespace {

[[noreturn]] void Fail(const TSong& Master, const std::string& Why, TErrorReason Reason, TErrorValues Values = {}) {
  EError error = Failure(TErrorKind::BadValue, Reason, Master.Path + ": " + Why, std::move(Values), Master.Path);
  error.Detail = Why;
  throw error;
}

// The master's frames to carry, and the entry they come from (-1 for frames given).
std::pair<TLoopSpan, int> LoopToEncode(const TSong& Master, const TLoopTable& Table, const TEncodeOptions& Options) {
  const int64_t rate = Master.Info.Rate, frames = Master.Info.Frames;
  if (Options.Loop) {
    const TLoopSpan loop = *Options.Loop;
    if (loop.Landing < 0 || loop.Jump > frames || loop.Jump <= loop.Landing)
      Fail(Master,
           "the loop " + std::to_string(loop.Landing) + ":" + std::to_string(loop.Jump) +
               " is not a loop inside the master (frames 0 to " + std::to_string(frames) + ")",
           TErrorReason::LoopOutsideStream, {.Value = frames});
    return {loop, -1};
  }
  const TOrWhyNot<int> entry = ChooseMainEntry(Table, Options.Entry, rate, frames);
  // The command line says how to give a loop instead.
  if (!entry)
    Fail(Master, "nothing to encode as a loop: " + entry.Why(), TErrorReason::NothingToEncode,
         {.Entry = ChooseEntry(Table, Options.Entry, rate, frames).Culprit});
  return {SpanOf(Table[*entry], rate), *entry};
}

// The table a Quorvane output holds: the master's, with a loop given as frames in entry 0.
TLoopTable QuorvaneTable(const TSong& Master, const TLoopTable& Table, TLoopSpan Loop, int Entry) {
  if (Entry >= 0) return Table;
  return WithGivenLoop(Table, Loop, Master.Info.Rate, Master.Info.Frames, Master.Path);
}

// An Opus loop's end on a packet's end, where SDL_mixer 2 leaves the loop on its very frame.
void CheckPacketEndsTheLoop(const TSong& Master, std::span<const uint8_t> Ogg, int64_t End, int64_t Frames) {
  if (const std::optional<TLoopProblem> problem = CheckOpusLoopEnd(Ogg, End, Frames))
    throw Failure(TErrorKind::Damaged, TErrorReason::EncoderFailed,
                  Master.Path + ": the encoded stream's " + problem->What + "; nothing written",
                  {.Format = FormatName(TFormat::Opus)}, Master.Path);
}

}  // namespace

std::optional<TEncodedLoop> EncodeWithLoop(const TSong& Master, const TLoopTable& Table, TFormat Format,
                                           const TEncodeOptions& Options, const TJobControl& Control) {
  TEncodedLoop r;
  std::tie(r.MasterLoop, r.Entry) = LoopToEncode(Master, Table, Options);
  r.MasterRate = Master.Info.Rate;
  const bool opus = Format == TFormat::Opus;
  r.Rate = opus ? kOpusRate : r.MasterRate;
  r.Loop = opus ? TLoopSpan{OpusFrameFor(r.MasterLoop.Landing, r.MasterRate), OpusFrameFor(r.MasterLoop.Jump, r.MasterRate)}
                : r.MasterLoop;
  const TLoopTable table = Format == TFormat::Quorvane ? QuorvaneTable(Master, Table, r.MasterLoop, r.Entry) : Table;

  TOggEncodeSpec spec;
  spec.Quality = Options.Quality;
  if (Format != TFormat::Quorvane) r.Tags = LoopTagsFor(Options.Target, r.Loop.Landing, r.Loop.Jump);
  spec.Comments = WithLoopTags(Master.Info.Comments, r.Tags);
  if (opus) spec.OpusPacketEndAt = r.Loop.Jump;

  TFrameReader master(Master);
  std::optional<std::vector<uint8_t>> ogg = opus ? EncodeOpus(master, spec, Control) : EncodeVorbis(master, spec, Control);
  if (!ogg) return std::nullopt;

  TFrameReader encoded{std::span<const uint8_t>(*ogg)};
  const int64_t expected = opus ? OpusFrameFor(Master.Info.Frames, r.MasterRate) : Master.Info.Frames;
  if (encoded.Frames() != expected || encoded.Rate() != r.Rate)
    throw Failure(TErrorKind::Damaged, TErrorReason::EncodedLengthDiffers,
                  Master.Path + ": the encoded stream holds " + std::to_string(encoded.Frames()) + " frames at " +
                      std::to_string(encoded.Rate()) + " Hz, not " + std::to_string(expected) + " at " +
                      std::to_string(r.Rate) + " Hz; nothing written",
                  {.Format = FormatName(Format)}, Master.Path);
  if (opus) CheckPacketEndsTheLoop(Master, *ogg, r.Loop.Jump, expected);
  if (Control.Cancelled()) return std::nullopt;
  Control.Report(1);
  r.Format = Format;

  if (Format == TFormat::Quorvane) {
    const TQuorvaneHeader header = QuorvaneHeader(table);
    r.File.assign(header.begin(), header.end());
    r.File.insert(r.File.end(), ogg->begin(), ogg->end());
  } else {
    r.File = std::move(*ogg);
  }
  return r;
}
