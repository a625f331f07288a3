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
  case TFormat::Vorbis: {
    TTaggedStream tagged = TagStream(bytes, Table, rate, frames, Entry, Target);
    return {std::move(tagged.Ogg), tagged.Entry, std::move(tagged.Tags), {}};
  }
  case TFormat::Flac: {
    const TTaggedStream tags = LoopTagsOf(Table, rate, frames, Entry, Target);
    return {PutFlacLoopTags(bytes, tags.Tags), tags.Entry, tags.Tags, {}};
  }
  case TFormat::Opus: {
    const TTaggedStream tags = LoopTagsOf(Table, rate, frames, Entry, Target);
    const TCommentHeader header = ReadOpusTags(bytes);
    if (header.Chained)
      throw Refusal(TErrorReason::ChainedStream, {}, FormatName(Song.Format),
                    "a chained stream cannot carry one set of loop tags");
    return {RewriteOpusTags(bytes, WithLoopTags(header.Comments, tags.Tags)), tags.Entry, tags.Tags, {}};
  }
  case TFormat::Wav: {
    std::vector<TWavLoop> loops = WavLoopsFor(Table, rate, frames, Entry);
    Bytes file = PutWavLoops(bytes, loops, static_cast<int>(rate));
    return {std::move(file), -1, {}, std::move(loops)};
  }
  case TFormat::Mp3:
  case TFormat::Quorvane:  // never a song's format: a Quorvane file's song is Ogg Vorbis
    break;
  }
  // The command line adds how it writes the loop instead.
  throw Refusal(TErrorReason::ReadOnlyFormat, {}, FormatName(Song.Format),
                std::string("it is ") + FormatName(Song.Format) + ", which is read only");
}
