// One writer per format, each changing only the metadata that carries the loop.
#include "interop/FormatTagExport.h"

#include "interop/FlacTags.h"
#include "interop/LoopedWav.h"
#include "interop/TagExport.h"
#include "interop/WavLoopChunk.h"
#include "platform/Errors.h"

TFormatExport WithFormatLoops(const TSong& Song, const TLoopTable& Table, std::optional<int> Entry,
                              TTagTarget Target) {
  const std::span<const uint8_t> bytes = Song.Ogg();
  const int64_t rate = Song.Info.Rate, frames = Song.Info.Frames;
  switch (Song.Format) {
  case TSongFormat::Vorbis: {
    TTaggedStream tagged = TagStream(bytes, Table, rate, frames, Entry, Target);
    return {std::move(tagged.Ogg), tagged.Entry};
  }
  case TSongFormat::Flac: {
    const TTaggedStream tags = LoopTagsOf(Table, rate, frames, Entry, Target);
    return {PutFlacLoopTags(bytes, tags.Tags), tags.Entry};
  }
  case TSongFormat::Opus: {
    const TTaggedStream tags = LoopTagsOf(Table, rate, frames, Entry, Target);
    const TCommentHeader header = ReadOpusTags(bytes);
    if (header.Chained)
      throw Refusal(TErrorReason::ChainedStream, {}, SongFormatName(Song.Format),
                    "a chained stream cannot carry one set of loop tags");
    return {RewriteOpusTags(bytes, WithLoopTags(header.Comments, tags.Tags)), tags.Entry};
  }
  case TSongFormat::Wav:
    return {PutWavLoops(bytes, WavLoopsFor(Table, rate, frames, Entry), static_cast<int>(rate)), -1};
  case TSongFormat::Mp3:
    break;
  }
  // The command line adds how it writes the loop instead.
  throw Refusal(TErrorReason::ReadOnlyFormat, {}, SongFormatName(Song.Format),
                std::string("it is ") + SongFormatName(Song.Format) + ", which is read only");
}
