// The playback engine: one Ogg Vorbis stream held in memory with its loop table and decoder
// state; also reads and writes the looped-Ogg (Quorvane) file format.
#pragma once

#include "decoder/WuvorbisApi.h"
#include "platform/MemoryStream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One loop entry, the same 12 bytes in memory and in a Quorvane header.
struct TLoopEntry {
  float BeginTime;   // seconds to jump back to
  float EndTime;     // seconds at which the jump happens
  int32_t LoopCount; // -1 endless; n > 0 jumps n times; anything else never jumps
};
static_assert(sizeof(TLoopEntry) == 12, "a loop entry is 12 bytes on disk");

inline constexpr int kLoopEntryCount = 16;
inline constexpr int kQuorvaneHeaderSize = 8 + kLoopEntryCount * 12;  // 200
inline constexpr char kQuorvaneMagic[8] = {'Q', 'U', 'O', 'R', 'V', 'A', 'N', 'E'};

// Threads: every operation runs on the main thread except the fill, which runs on the sound
// buffer's notification thread. The fill holds FFillLock for its whole run; Close, Seek,
// GetPosition and the destructor take it, so they never touch the decoder state while a fill reads
// it. Load and Close clear FOpened before anything else, so a fill that starts after that finds
// the stream closed and produces nothing.
class TOggData {
public:
  explicit TOggData(int32_t RingSize);
  virtual ~TOggData();
  TOggData(const TOggData&) = delete;
  TOggData& operator=(const TOggData&) = delete;

  void Close();
  // Enables filling; with Repeat the stream continues from its start when it ends.
  void Play(bool Repeat);
  // Clears the play and repeat flags.
  void Pause();
  // False when no file of that name exists (nothing changes). A file that exists but cannot be
  // read raises EFileError, leaving the loaded stream as it was. Data the decoder refuses raises
  // ERangeError("ファイルの読み込みに失敗") with the engine closed.
  bool LoadFromFile(const std::string& FileName);
  // Takes ownership of Stream, positioned at its first byte.
  bool LoadFromStream(std::unique_ptr<TMemoryStream> Stream);

  // Moves the decoder to Time, limited to 0.001 … TotalTime. No-op when closed.
  void Seek(float Time);
  // The decoder's position in seconds: the time of the next sample it will deliver.
  float GetPosition();
  bool IsSeekable();

  // Writes the Quorvane header built from LoopData followed by the loaded Ogg bytes. False when
  // nothing is loaded. Goes through a temporary file beside the target, so a failed write (raised
  // as EFileError) leaves any existing file untouched.
  bool SaveToFile(const std::string& FileName);

  // Position of the first Ogg byte in the loaded file: 200 for a Quorvane file, else 0.
  int64_t DataOffset() const { return FDataOffset; }

  // Stream information; zero or empty while closed.
  int32_t Channels = 0;
  int32_t Rate = 0;
  std::string Vendor;
  std::vector<std::string> Comments;
  float TotalTime = 0;
  int64_t TotalBytes = 0;  // decoded length as 16-bit stereo

  TLoopEntry LoopData[kLoopEntryCount] = {};

private:
  friend class TOggDataTestAccess;

  bool ReadHeader(TMemoryStream* Stream);
  void ReadStreamInfo();
  static void CopyComments(std::vector<std::string>& List, char** CommentList);
  OggVorbis_File* VorbisFile() { return reinterpret_cast<OggVorbis_File*>(FVorbisFile); }
  // Callers hold FFillLock.
  float PositionLocked();
  bool SeekableLocked();

  std::atomic<bool> FOpened{false};
  TMemoryStream* FSource = nullptr;  // owned by the decoder state once it is open
  int64_t FDataOffset = 0;
  alignas(16) unsigned char FVorbisFile[kVorbisFileStateSize] = {};
  std::atomic<bool> FRepeat{false};
  std::atomic<bool> FPlaying{false};
  TMemoryStream FRing;
  std::atomic<bool> FBusy{false};
  std::mutex FFillLock;
};
static_assert(sizeof(OggVorbis_File) <= kVorbisFileStateSize);
