// What a game engine played, read back and laid against the file's straight decode frame by
// frame: where each pass left the file and where it went on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TPcm {
  int Rate = 0, Channels = 0;
  std::vector<float> Samples;  // interleaved, -1 … 1
  int64_t Frames() const { return Channels ? static_cast<int64_t>(Samples.size()) / Channels : 0; }
};

// The straight decode of an Ogg Vorbis (libvorbisfile), Ogg Opus (libopusfile, 48 kHz after the
// pre-skip) or any file libsndfile reads (WAV and the like). Throws std::runtime_error.
TPcm DecodeFile(const std::string& Path);
// Raw interleaved samples as SDL's disk driver writes them: 16-bit signed or 32-bit float, host order.
TPcm ReadRaw(const std::string& Path, int Rate, int Channels, bool Float);

// One place where the capture stops following the file: the file's frame that should have come
// next (LeftAt: a loop's end E) and the frame the capture goes on with (LandedOn: B), found at
// capture frame At. LandedOn is -1 where the capture goes on with nothing of the file (silence,
// the end).
struct TSeamSeen {
  int64_t LeftAt = 0, LandedOn = -1, At = 0;
};

struct TAlignment {
  int64_t Lag = 0;  // capture frame of the file's frame 0
  std::vector<TSeamSeen> Seams;
};

// Capture against File: frames agree where every channel is within Tolerance. The capture's
// start is where its first Window frames match the file's from StartFrame on (a harness that
// starts mid-file says so), or with StartFrame -1 where the capture's Window frames from 1024
// after it first sounds match the file's anywhere; nothing when they never do. Each later break is found at the first
// frame that differs, its landing where the next Window frames match the file again.
std::optional<TAlignment> AlignCapture(const TPcm& Capture, const TPcm& File, float Tolerance, int64_t Window = 32,
                                       int64_t StartFrame = 0);

// "lag L; left at E, landed on B at capture frame C; ..." for a failure message.
std::string Describe(const TAlignment& A);
