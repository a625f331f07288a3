// A song as loaded from a file: its bytes, shared and never changed, and what its stream says of
// itself. Any thread may read a song; readers and players decode from its bytes without copying.
#pragma once

#include "engine/LoopTable.h"
#include "formats/Formats.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>


// A sampler loop a file stores (a WAV `smpl` loop), in frames.
struct TSampleLoop {
  int64_t Start = 0;   // first frame of the loop
  int64_t End = 0;     // first frame after it (the chunk itself stores the last frame played)
  uint32_t Count = 0;  // times played, 0 endless
};

struct TSongInfo {
  int32_t Rate = 0;      // of the last link, as the player reports it
  int32_t Channels = 0;
  int64_t Frames = 0;    // decoded length at Rate
  // When the header's length (an Ogg's last granule, a FLAC's STREAMINFO, an MP3's Info header, a
  // WAV's data size) is not what decodes: ClaimDiffers, and ClaimedFrames is that claim. A header
  // that names no length claims nothing.
  bool ClaimDiffers = false;
  int64_t ClaimedFrames = 0;
  int64_t EndsAtByte = 0;     // when the stream was cut off: where its last whole page ends in the Ogg data
  float TotalTime = 0;   // seconds, as the player limits seeks
  std::string Vendor;
  std::vector<std::string> Comments;  // Vorbis comments; FLAC's and Opus' too, MP3's TXXX frames as "NAME=value"
  std::vector<TSampleLoop> SampleLoops;  // WAV `smpl` loops, in the file's order
  std::vector<int64_t> CuePoints;        // WAV `cue ` points, in frames
};

struct TSong {
  std::string Path;
  std::shared_ptr<const std::vector<uint8_t>> File;  // the whole file
  int64_t DataOffset = 0;                            // 200 after a Quorvane header, else 0
  std::optional<TLoopTable> StoredTable;             // the Quorvane header's table
  TSongInfo Info;
  TFormat Format = TFormat::Vorbis;

  // The stream's bytes: the file from DataOffset on (the Ogg data of an Ogg Vorbis song).
  std::span<const uint8_t> Ogg() const {
    return {File->data() + DataOffset, File->size() - static_cast<size_t>(DataOffset)};
  }
};

// Reads Path whole, in any format a source reads (the bytes tell which). Raises EError: NoFile,
// Unreadable, NotAudio when the codec refuses the data, Unplayable for a stream no source plays.
// The decoder module must be loaded.
std::shared_ptr<const TSong> LoadSong(const std::string& Path);
// The same over bytes already read (Path only names them).
std::shared_ptr<const TSong> SongFromBytes(std::vector<uint8_t> File, const std::string& Path);
