// Writing one loop entry into a stream's comment header.
#include "interop/TagExport.h"

#include "engine/LoopFrames.h"
#include "engine/Song.h"
#include "interop/MainEntry.h"
#include "platform/Errors.h"

TTaggedStream LoopTagsOf(const TLoopTable& Table, int64_t Rate, int64_t Frames, std::optional<int> Requested,
                         TTagTarget Target) {
  const TOrWhyNot<int> chosen = ChooseMainEntry(Table, Requested, Rate, Frames);
  if (!chosen) throw NoMainEntry(Table, Requested, Rate, Frames);
  TTaggedStream out;
  out.Entry = *chosen;
  out.Span = SpanOf(Table[*chosen], Rate);
  out.Tags = LoopTagsFor(Target, out.Span.Landing, out.Span.Jump);
  return out;
}

TTaggedStream TagStream(std::span<const uint8_t> Ogg, const TLoopTable& Table, int64_t Rate,
                        int64_t Frames, std::optional<int> Requested, TTagTarget Target) {
  TTaggedStream out = LoopTagsOf(Table, Rate, Frames, Requested, Target);
  const TCommentHeader header = ReadCommentHeader(Ogg);
  if (header.Chained)
    throw Refusal(TErrorReason::ChainedStream, {}, FormatName(TFormat::Vorbis), "a chained stream cannot carry one set of loop tags");
  out.Ogg = RewriteComments(Ogg, WithLoopTags(header.Comments, out.Tags));
  if (Target == TTagTarget::RpgMaker) {
    const TCommentHeader written = ReadCommentHeader(out.Ogg);
    if (written.CommentEnds.size() < out.Tags.size() || written.CommentEnds[out.Tags.size() - 1] > kRpgMakerReach)
      throw Failure(TErrorKind::Refused, TErrorReason::VendorPushesTags,
                    "the encoder's vendor text (" + std::to_string(header.Vendor.size()) +
                        " bytes) pushes the tags past the first " + std::to_string(kRpgMakerReach) +
                        " bytes of the comment packet, where RPG Maker looks for them",
                    {.Value = static_cast<int64_t>(header.Vendor.size())});
  }
  return out;
}
