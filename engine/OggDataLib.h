// The playback engine: one Ogg Vorbis stream held in memory with its loop table and decoder
// state (or a song in another format, through its audio source); also reads and writes the
// looped-Ogg (Quorvane) file format. TOggData's members are defined in engine/Player*.cpp, one
// file per part; each heading below names its file.
#pragma once

#include "decoder/WuvorbisApi.h"
#include "dsp/FFTLib.h"
#include "engine/AudioSource.h"
#include "engine/FreshAudioPage.h"
#include "engine/Quorvane.h"
#include "engine/Song.h"
#include "engine/StreamConverter.h"
#include "platform/MemoryStream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>


// One equalizer band.
struct TBandGain {
  float Current;  // gain applied now, 1.0 = unity
  float Target;   // gain being faded to
  float Step;     // change of Current per frame; 0 when no fade runs
};

inline constexpr int kBandCount = 256;
inline constexpr int32_t kBytesPerSecond = 176400;  // 44100 Hz, 16-bit stereo
// The ring of the window, the command line and the sound buffer they feed: one second.
inline constexpr int32_t kRingSize = kBytesPerSecond;
inline constexpr int32_t kUnityVolume = 1445068800;  // 44100 * 32768

// Where playback starts again (Stop, a repeat, a seek to 0): after the stream's first samples.
inline constexpr float kRestartTime = 0.001f;

// Milliseconds of a monotonic clock.
using TTickSource = int64_t (*)();

// Threads: every operation runs on the main thread except FillNextHalf and FillBuffer, which run
// on the sound buffer's notification thread (one fill at a time).
// - The fill holds FFillLock for its whole run; Close, Seek, Stop, GetPosition, GetLevel and the
//   destructor take it, so they never touch the decoder state or the ring while a fill works.
//   Close clears FOpened before it waits, so a fill that starts after that produces nothing.
// - The ring is written only by the fill: Stop marks it for zeroing and the next fill does it.
//   So the half at GetCurrentHalf may be read on the fill thread between fills without a lock.
// - The volume fields and the bands have small locks of their own, held by the setters and once
//   per block by the fill, so that a change never interleaves with the block's own updates.
// - Loop entries are read by the fill through std::atomic_ref; while a fill may run, write them
//   through SetLoopEntry (or std::atomic_ref) rather than plain assignment.
class TOggData {
public:
  explicit TOggData(int32_t RingSize);
  virtual ~TOggData();
  TOggData(const TOggData&) = delete;
  TOggData& operator=(const TOggData&) = delete;

  // --- Playback control (PlayerLifecycle.cpp; Stop in PlayerFill.cpp).
  void Close();
  // Enables filling; with Repeat the stream continues from its start when it ends.
  void Play(bool Repeat);
  // Clears the play and repeat flags.
  void Pause();
  // Pause, rewind to 0.001 s, clear the loop counters and silence the whole ring.
  void Stop();

  // --- The fill, on the sound buffer's notification thread (PlayerFill.cpp).
  // Called on the fill thread only. Selects the other half of the ring (the second one first) and
  // fills it; returns what FillBuffer returns.
  int32_t FillNextHalf();
  // The half selected last; the ring's start before any FillNextHalf.
  uint8_t* GetCurrentHalf();
  // Called on the fill thread only. Fills N bytes at Dest with 16-bit stereo PCM, loops applied,
  // then the equalizer and the volume stage. Returns the bytes obtained from the decoder: 0 when
  // closed or paused (Dest untouched), negative after a read error or an unplayable format.
  int32_t FillBuffer(uint8_t* Dest, int32_t N);

  // --- The loop table (PlayerTable.cpp).
  // Thread-safe access to one loop entry while a fill may be reading the table.
  void SetLoopEntry(int Index, const TLoopEntry& Entry);
  TLoopEntry GetLoopEntry(int Index);
  // The hand-off of a document's table to the fill: main thread only, through SetLoopEntry (each
  // value stored atomically; a fill under way may mix old and new values of an entry for that one
  // block). The next block plays the new table; the fill never writes the table.
  void TakeLoopTable(const TLoopTable& Table);
  TLoopTable LoopTable();

  // --- Volume and gains (PlayerVolume.cpp).
  // Volume 0 … 1, at once or faded over Time seconds of audio; gains 0 … 1 (255 = unity).
  void SetVolume(float Volume);
  void FadeVolume(float Volume, float Time);
  float GetVolume() const;
  float GetTargetVolume() const;
  void SetGain1(float Value);
  void SetGain2(float Value);

  // --- What is being heard, estimated from the time since the last fill that produced audio
  // (PlayerHeard.cpp).
  int32_t GetPlayOffset();   // byte offset of the play cursor in the ring, -1 when unknown
  float GetLevel(int32_t Channel);  // 0 left, 1 right, anything else both; 0 … 1
  float GetPlayTime();       // stream seconds, never negative

  // --- Equalizer (PlayerEqualizer.cpp).
  // Equalizer bands 0 … 255; other indices are ignored (setters) or read as 0 (getters).
  void SetBandGain(int32_t Band, float Gain);
  void FadeBandGain(int32_t Band, float Gain, float Time);
  float GetBandGain(int32_t Band);
  float GetBandTarget(int32_t Band);
  bool EqualizerActive();
  // Runs the equalizer over the N / 4 frames at Dest in place; does nothing while it is flat.
  void ApplyEqualizer(uint8_t* Dest, int32_t N);

  // --- Loading (PlayerLifecycle.cpp), seeking (PlayerPosition.cpp) and saving (PlayerQuorvane.cpp).
  // False when no file of that name exists (nothing changes). A file that exists but cannot be
  // read raises EError (Unreadable), leaving the loaded stream as it was. Data the decoder refuses
  // raises EError (NotAudio) with the engine closed, and so does a chain of more links than are
  // ever opened (TooLarge, reason TooManyLinks), before the decoder reads a link's headers.
  bool LoadFromFile(const std::string& FileName);
  // Takes ownership of Stream, positioned at its first byte.
  bool LoadFromStream(std::unique_ptr<TMemoryStream> Stream);
  // Plays Song's bytes without copying them; its stored table (a Quorvane file's) becomes the
  // loop table, a plain Ogg keeps the table as it is. Raises as LoadFromStream does. A song in
  // another format (WAV, FLAC, Opus, MP3) plays through its audio source on the converted path,
  // with the same loop rule; it has no Ogg bytes (OggBytes is empty, SaveToFile refuses).
  void LoadSong(const TSong& Song);

  // Moves the decoder to Time, limited to 0.001 … TotalTime. No-op when closed.
  void Seek(float Time);
  // The decoder's position in seconds: the time of the next sample it will deliver.
  float GetPosition();
  bool IsSeekable();

  // Writes the Quorvane header built from LoopData followed by the loaded Ogg bytes. False when
  // nothing is loaded. Goes through a temporary file beside the target, so a failed write (raised
  // as EError) leaves any existing file untouched.
  bool SaveToFile(const std::string& FileName);

  // Position of the first Ogg byte in the loaded file: 200 for a Quorvane file, else 0.
  int64_t DataOffset() const { return FDataOffset; }
  // After a fill failed on damaged audio: the file's byte where the page the decoder took last
  // begins, the one that broke it (another format's: where its source placed the damage); -1
  // while the decoder is sound, or when the place is not known.
  int64_t DecoderFaultByte();
  // The same as a frame of the stream, where the source of another format than Ogg Vorbis knows it.
  int64_t DecoderFaultFrame();
  // The loaded Ogg data (the file from DataOffset() on); empty while closed. Its bytes never change
  // while it is loaded, so any thread may read them.
  std::span<const uint8_t> OggBytes() const;
  // Whether Play was called and no Pause, Stop or end without repeat came since.
  bool Playing() const { return FPlaying; }
  // Whether a stream is loaded (and not closed since).
  bool Loaded() const { return FOpened; }

  // Replaces the millisecond clock, for tests; call before any fill.
  void SetTickSource(TTickSource Source) { FTickSource = Source; }

  // --- Stream information; zero or empty while closed.
  int32_t Channels = 0;
  int32_t Rate = 0;
  std::string Vendor;
  std::vector<std::string> Comments;
  float TotalTime = 0;
  int64_t TotalBytes = 0;  // decoded length as 16-bit stereo

  TLoopEntry LoopData[kLoopEntryCount] = {};

private:
  friend class TOggDataTestAccess;

  // How the fill turns the stream into ring frames, chosen at load from every link's format.
  enum class TFillPath {
    Direct,     // 44100 Hz stereo throughout: decoded straight into the ring
    Widened,    // 44100 Hz, some link mono: decoded through FMonoBuffer, mono widened
    Converted,  // anything else: float decode, down-mix, resampling (FConverter)
    Unplayable  // a rate or channel count nothing can convert
  };
  // A loop entry chosen to jump in the block being filled.
  struct TJump {
    int Entry = -1;      // -1: no jump
    int64_t At = 0;      // frames of the block before the jump
    float Begin = 0;
    bool Counted = false;  // its counter was advanced
  };

  // The engine's own stages, in the order a block passes through them. Nothing outside the
  // engine calls these; the public members above are the interface.

  // --- Loading: the Quorvane header (PlayerQuorvane.cpp), the decoder over the Ogg data, what the
  // stream says (PlayerLifecycle.cpp).
  bool ReadHeader(TMemoryStream* Stream);
  // Opens the decoder over Stream (Ogg data alone) and takes the stream's information.
  void OpenDecoder(std::unique_ptr<TMemoryStream> Stream, const std::string& Path);
  void ReadStreamInfo();
  void ChooseFillPath();

  // --- Loop stage: which entry jumps in the block being filled (PlayerFill.cpp).
  // The loop scan over a block starting at stream frame Frame and Quarters quarter-frames long:
  // resets the counters of entries that lie behind, picks the first entry that jumps in it and
  // counts its jump.
  TJump ScanLoops(int64_t Frame, int64_t Quarters);
  // The stream restarted before the jump's end was reached: the jump did not happen.
  void CancelJump(const TJump& Jump);

  // --- Direct and widened fill: 16-bit PCM from the decoder straight into the ring (PlayerFill.cpp).
  int32_t FillDirect(uint8_t* Dest, int32_t N);
  int32_t DecodeBytes(uint8_t* Dest, int32_t L);
  int32_t ReadChunk(uint8_t* Dest, int32_t L);
  // The decoder reached the stream's end: with repeat it goes on from the restart point and true
  // comes back, once per run of empty reads (Rewound); otherwise false.
  bool RewindAtEnd(bool& Rewound);
  // The channel count of link Link when the ring can take its data as it is (44100 Hz, mono or
  // stereo); 0 otherwise.
  int LinkChannels(int Link);

  // --- Converted fill: float decode, down-mix and resampling through FConverter (PlayerFill.cpp).
  int32_t FillConverted(uint8_t* Dest, int32_t N);
  int64_t ConvertBlock(uint8_t* Dest, int64_t Frames);
  // Decodes up to Frames frames into the converter: 0 at the end of the stream, negative on error.
  int64_t ReadConverted(int64_t Frames);
  // Feeds Frames frames from the decoder to the converter, ending at the stream's end.
  int64_t FeedConverted(int64_t Frames);
  // Seek, Stop and load start the resampler afresh. Callers hold FFillLock.
  void RestartConversion();

  // --- Output stages: the equalizer and the volume over the filled block (PlayerEqualizer.cpp,
  // PlayerVolume.cpp).
  bool EqualizerActiveLocked() const;
  void ApplyVolume(uint8_t* Dest, int32_t Frames);

  // --- The decoder's position, seeks and faults (PlayerPosition.cpp; StopAfterError in
  // PlayerFill.cpp).
  OggVorbis_File* VorbisFile() { return reinterpret_cast<OggVorbis_File*>(FVorbisFile); }
  // The decoder's exact sample position (the next frame it delivers). Callers of the three hold
  // FFillLock.
  int64_t FramePositionLocked();
  float PositionLocked();
  bool SeekableLocked();
  // Every seek of the decoder goes through here: nothing once the decoder is broken, and an
  // error that breaks it is remembered.
  void SeekDecoder(double Time);
  // Records Code when it leaves the decoder's state unusable.
  void NoteDecoderError(long Code);
  // Records the damage an audio source raised, with its place.
  void NoteAudioError(const EError& Error);
  void StopAfterError();

  // --- Songs in other formats, through their audio source (PlayerOtherFormats.cpp).
  void OpenAudio(const TSong& Song);
  // The time seek's rule on the source: frame floor(Time × Rate); a time outside the stream is
  // refused as the decoder refuses it (nothing moves). Callers hold FFillLock.
  void SeekAudio(double Time);
  // ReadConverted for the source. Fill thread only.
  int64_t ReadAudio(int64_t Frames);

  // --- The clock that estimates what is being heard.
  int64_t Tick() const { return FTickSource(); }

  std::atomic<bool> FOpened{false};
  // The Ogg data the decoder reads; owned by the decoder state once it is open. The loaded file's
  // own (from FDataOffset on), or that data re-paged where audio shares its last header page.
  TMemoryStream* FSource = nullptr;
  // The loaded file's Ogg data where the decoder reads it re-paged, and how its bytes map back.
  std::unique_ptr<TMemoryStream> FLoadedOgg;
  TRepaging FRepaging;
  int64_t FDataOffset = 0;
  alignas(16) unsigned char FVorbisFile[kVorbisFileStateSize] = {};
  std::atomic<bool> FRepeat{false};
  std::atomic<bool> FPlaying{false};
  TMemoryStream FRing;
  std::atomic<int32_t> FHalfOffset{0};
  std::atomic<int64_t> FLastFillTick{0};
  std::atomic<bool> FBusy{false};
  int32_t FLoopCounters[kLoopEntryCount] = {};  // guarded by FFillLock
  std::atomic<int32_t> FVolume{0};
  std::atomic<int32_t> FTargetVolume{0};
  std::atomic<int32_t> FVolumeStep{0};
  std::atomic<int32_t> FGain1{0};
  std::atomic<int32_t> FGain2{0};
  float FHistoryR[64] = {};  // fill thread only
  float FHistoryL[64] = {};
  TBandGain FBands[kBandCount] = {};  // guarded by FBandLock
  std::unique_ptr<TFFT> FFFT;

  std::mutex FFillLock;
  std::mutex FVolumeLock;
  mutable std::mutex FBandLock;
  bool FZeroRing = false;  // Stop asked for silence; guarded by FFillLock
  bool FRewound = false;   // the stream restarted during the current decode; fill thread only
  // A damaged stream can break the decoder (a bad link); afterwards a seek or a read may crash
  // inside it, so it gets no calls but the final clear. 0, or the error that broke it; guarded
  // by FFillLock.
  long FDecoderFault = 0;
  int64_t FDecoderFaultByte = 0;  // in the Ogg data, where that page begins; same lock
  int64_t FDecoderFaultFrame = -1;  // another format's: where its source placed it; same lock
  // The last link the decoder returned data from, and its format; fill only.
  int FLink = -1;
  int FLinkChannels = 0;
  int64_t FLinkRate = 0;
  // The block being filled, so that a read error can silence it wherever it lies.
  uint8_t* FBlock = nullptr;
  int32_t FBlockSize = 0;
  // Mono samples are widened from here, so the fill allocates nothing.
  uint8_t FMonoBuffer[4096];
  TFillPath FFillPath = TFillPath::Unplayable;
  std::unique_ptr<TStreamConverter> FConverter;  // Converted path only; guarded by FFillLock
  // A song in another format than Ogg Vorbis: its source, and the fill's buffers for it (made at
  // load, so that the fill allocates nothing); guarded by FFillLock.
  std::unique_ptr<TAudioSource> FAudio;
  std::vector<float> FAudioFrames;                // interleaved, as the source reads them
  std::vector<std::vector<float>> FAudioPlanes;   // per channel, as the converter takes them
  std::vector<const float*> FAudioPlanePointers;
  // The fill's own view of the play flags and the stream's end; fill thread only.
  bool FRepeatFill = false;  // FRepeat when the fill began: a Pause during it waits for the next
  bool FEnded = false;       // the stream ended without repeat during this fill
  // Converted: the stream ended and its last output still goes out; guarded by FFillLock.
  bool FDraining = false;
  TTickSource FTickSource;
};
static_assert(sizeof(OggVorbis_File) <= kVorbisFileStateSize);
