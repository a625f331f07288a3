// A plain Ogg Vorbis stream carrying one loop entry as loop tags, made without re-encoding: what
// `zantrope-cli export` and the window's export write.
#pragma once

#include "engine/LoopFrames.h"
#include "engine/OggDataLib.h"
#include "interop/LoopTags.h"
#include "interop/VorbisComments.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

struct TTaggedStream {
  Bytes Ogg;                      // the stream with its new comment header
  int Entry = -1;                 // the entry it carries
  TLoopSpan Span;                 // the loop's frames
  std::vector<std::string> Tags;  // the tags written, in order
};

// The entry of Table that ChooseMainEntry picks from Requested, with its frames and the tags Target
// reads for it (Ogg left empty). Throws EError (NoMainEntry's) naming an entry that can never jump.
TTaggedStream LoopTagsOf(const TLoopTable& Table, int64_t Rate, int64_t Frames, std::optional<int> Requested,
                         TTagTarget Target);

// Loop tags for Target written into Ogg (a plain Ogg Vorbis stream, the bytes of the loaded
// stream of Data) for the entry of Data's loop table that ChooseMainEntry picks from Requested.
// Throws EError with its reason: an entry that can never jump (named), a damaged or chained
// stream, tags RPG Maker would not reach.
TTaggedStream TagStream(std::span<const uint8_t> Ogg, const TLoopTable& Table, int64_t Rate,
                        int64_t Frames, std::optional<int> Requested, TTagTarget Target);
