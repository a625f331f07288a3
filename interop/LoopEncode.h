// A master (any format a song opens in) encoded with its loop in one step: into Ogg Vorbis or
// Ogg Opus with loop tags for a target, or into a Quorvane file with its table; the loop lands
// on the same musical frames (analysis/SeamChange compares the seam before and after).
#pragma once

#include "engine/LoopFrames.h"
#include "engine/Quorvane.h"
#include "engine/Song.h"
#include "interop/LoopTags.h"
#include "platform/JobControl.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>


struct TEncodeOptions {
  std::optional<int> Entry;       // the table's entry to carry (default: ChooseMainEntry's)
  std::optional<TLoopSpan> Loop;  // or these master frames [Landing, Jump); a Quorvane file gets it in entry 0
  double Quality = 0.5;           // 0 … 1 (Vorbis: its VBR quality; Opus: OpusBitrateFor)
  TTagTarget Target = TTagTarget::Generic;
};

struct TEncodedLoop {
  std::vector<uint8_t> File;  // the whole file to write (a Quorvane file with its header)
  int Entry = -1;             // the master's entry carried; -1 for a loop given as frames
  int MasterRate = 0, Rate = 0;
  TLoopSpan MasterLoop, Loop;     // in the master's frames and in the output's
  std::vector<std::string> Tags;  // the loop tags written (none in a Quorvane file)
  // The Ogg stream within File (after a Quorvane header).
  std::span<const uint8_t> Ogg() const {
    const size_t skip = Format == TFormat::Quorvane ? kQuorvaneHeaderSize : 0;
    return std::span<const uint8_t>(File).subspan(skip);
  }
  TFormat Format = TFormat::Vorbis;  // one that writes TWrite::Encoded
};

// Master with the loop Options name from Table, encoded as Format. Frame for frame at the
// master's rate (Vorbis), or at 48 kHz with every frame f at OpusFrameFor(f, rate) (Opus). The
// master's comments are kept, its loop tags replaced. The output is decoded once to check that
// it holds exactly the frames it should. Progress through Control; nothing when cancelled. Throws
// EError with its reason: no loop that can jump, a loop outside the master, a format the encoder
// refuses, a failed decode. The decoder module must be loaded.
std::optional<TEncodedLoop> EncodeWithLoop(const TSong& Master, const TLoopTable& Table, TFormat Format,
                                           const TEncodeOptions& Options, const TJobControl& Control);
