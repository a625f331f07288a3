// Audio files written whole or not at all: through libsndfile into a temporary file of the writer
// contract (platform/OutputFiles.h), moved over the target only when complete.
#pragma once

#include "formats/Formats.h"
#include "platform/JobControl.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TFrameReader;
class TOutputSet;


// A loop point of a WAV `smpl` chunk, in frames.
struct TWavLoop {
  int64_t Start = 0;  // first frame of the loop
  int64_t End = 0;    // first frame after it (the chunk stores End − 1, the last frame played)
  uint32_t Count = 0; // times played, 0 endless
};

struct TAudioFileSpec {
  TFormat Format = TFormat::Wav;  // one that writes TWrite::Decoded; always 16-bit
  int Rate = 44100;
  int Channels = 2;
  double Quality = 0.5;          // Ogg Vorbis only: 0 … 1
  std::vector<TWavLoop> Loops;   // WAV only: written as a `smpl` chunk when not empty (at most 16)
  bool MayBeEmpty = false;       // a file of 0 frames is a result (one part of a set), not an error
  // The frames to be written, when known: more than the format holds is refused before any file
  // is made.
  int64_t Frames = -1;
};

// Not thread-safe; one writer belongs to one thread. The destructor removes the unfinished file.
class TAudioFileWriter {
public:
  // Checks Path (never one of Inputs) and creates its temporary file. Raises EError
  // ("Cannot create file "PATH": reason", or Refused; "Cannot write file" when Spec.Frames do not
  // fit the format) before any audio is decoded.
  TAudioFileWriter(const std::string& Path, const TAudioFileSpec& Spec, const std::vector<std::string>& Inputs = {});
  // One file of a set whose targets were checked already; Set.Commit() moves them all together.
  TAudioFileWriter(TOutputSet& Set, size_t Index, const TAudioFileSpec& Spec);
  ~TAudioFileWriter();
  TAudioFileWriter(const TAudioFileWriter&) = delete;
  TAudioFileWriter& operator=(const TAudioFileWriter&) = delete;

  // Interleaved 16-bit frames. Raises EError ("Cannot write file "PATH": reason"), also when a
  // WAV file would pass the format's 4 GiB.
  void Append(const int16_t* Frames, int64_t Count);
  // Interleaved float frames, rounded to 16 bits as the decoder's own 16-bit output rounds them
  // (nearest, clipped), so a straight decode written here equals what the engine reads.
  void AppendFloat(const float* Frames, int64_t Count);
  int64_t Written() const { return FWritten; }
  // Completes the temporary file (several files that belong together are all finished before
  // any is moved). Raises EError; Refused when no frame was written and MayBeEmpty is not set.
  void Finish();
  // Finishes the file if need be and moves it over Path (a writer of its own set only). Raises
  // EError; the target is then untouched.
  void Commit();

private:
  void Open(int Fd);

  std::unique_ptr<TOutputSet> FOwnSet;
  std::string FPath;
  void* FFile = nullptr;  // SNDFILE*
  TAudioFileSpec FSpec;
  int64_t FWritten = 0;
  int64_t FMaxFrames = INT64_MAX;
  std::vector<int16_t> FConverted;
};

// Decodes frames [From, To) of Reader into Out, reporting Done + the frames so far over Total
// through Control. Nothing when cancelled (Out then unfinished). Throws on a decoder error.
TJobFinished CopyDecoded(TFrameReader& Reader, int64_t From, int64_t To, TAudioFileWriter& Out,
                         const TJobControl& Control, int64_t Done, int64_t Total);
