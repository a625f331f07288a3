// The operations both faces run over a song and its loop table. Each checks its target before any
// work, never writes over the song's own file unless asked to, reports through a TJobControl,
// writes whole or not at all, and returns its result, nothing when cancelled, or throws an EError
// whose kind and reason each face words in its own language. Runs on any one thread; the song is
// shared and never changed, the table is the caller's copy.
#pragma once

#include "analysis/LoopFinder.h"
#include "analysis/SeamChange.h"
#include "document/LoopDocument.h"
#include "engine/Song.h"
#include "interop/AudioFileWriter.h"
#include "interop/EngineTargets.h"
#include "interop/EntryChoice.h"
#include "interop/LoopEncode.h"
#include "interop/LoopRender.h"
#include "interop/LoopTags.h"
#include "interop/SplitLoop.h"
#include "platform/JobControl.h"

#include <optional>
#include <string>
#include <vector>

// ---- loops into a file's metadata, without re-encoding ----

struct TLoopsExport {
  std::optional<int> Entry;  // default: the main entry (tags), every entry that can jump (WAV)
  // Instead of an entry: these frames of the song, set into the table's entry 0 for the write
  // (refused outside the stream, or where the table's times cannot name them: WithGivenLoop).
  std::optional<TLoopSpan> Loop;
  TTagTarget Target = TTagTarget::Generic;
  std::string Output;
  bool MayReplaceInput = false;  // the song's own file may be the output (a save, an in-place rewrite)
  // A name of WAV for a song of another format writes the decoded audio with WAV loop points
  // instead of refusing the name.
  bool DecodedWavForOtherFormats = true;
};

// Refuses a song whose format cannot carry loops in its own metadata (MP3: ReadOnlyFormat).
void CheckLoopsWritable(const TSong& Song);
// Refuses Output when its extension names another format than the song's (OtherFormatName), or
// a Quorvane file for a song that is no Ogg Vorbis (QuorvaneNeedsVorbis). A name without an
// extension, or one of no known format, is the caller's to choose.
void CheckOwnFormatName(const TSong& Song, const std::string& Output);

// What an export of loops wrote.
struct TLoopsWritten {
  std::vector<std::string> Tags;  // the loop tags, in order (Ogg Vorbis, Ogg Opus, FLAC)
  std::vector<TWavLoop> Loops;    // the `smpl` loops (WAV, and a decoded WAV)
  int64_t DecodedFrames = -1;     // a decoded WAV: the frames of its audio; -1: the song's audio untouched
};
// Song with Table's loops into Output: loop tags (Ogg Vorbis, Ogg Opus, FLAC) or a `smpl` chunk
// (WAV), the audio byte for byte; or, as Request allows, a decoded WAV with loop points.
std::optional<TLoopsWritten> ExportLoops(const TSong& Song, const TLoopTable& Table, const TLoopsExport& Request,
                                         const TJobControl& Control);

// The decoded audio as a 16-bit WAV with the loops as `smpl` points (Entry's alone, if given).
std::optional<TLoopsWritten> ExportWavLoops(const TSong& Song, const TLoopTable& Table, std::optional<int> Entry,
                                            const std::string& Output, const TJobControl& Control);

// ---- a song with its loop table, in the format its output's name says ----

// What writing a song with its table (find --write, seam --write, import) makes of Output, by its
// extension and the table of formats: a Quorvane file (.qv, for an Ogg Vorbis song), or the song's
// own format with the loop in its metadata, the audio untouched (ExportLoops).
enum class TTableOutput { Quorvane, OwnFormat };
// Refuses any other name, before any work: another format's (a codec the song is not), none, or
// any for a read-only song (NoSongOutputName, with Format the song's and what() saying what can
// be written).
TTableOutput TableOutputFor(const TSong& Song, const std::string& Output);

struct TTableWrite {
  std::string Output;
  std::optional<int> Entry;  // the entry loop tags carry (default: the main entry); a WAV's `smpl`
                             // chunk takes every entry that can jump
  TTagTarget Target = TTagTarget::Generic;
};
// Song with Table into Request.Output as TableOutputFor says; never over the song's own file. What
// was written (nothing in it for a Quorvane file, which holds the whole table); nothing when
// cancelled.
std::optional<TLoopsWritten> WriteTable(const TSong& Song, const TLoopTable& Table, const TTableWrite& Request,
                                        const TJobControl& Control);

// ---- renders and cuts ----

struct TRenderResult {
  TRendered Rendered;
  // Why the stream played once instead of in loops: no entry could jump. Entry is set when it did.
  TEntryChoice Choice;
};
// Song played with Table into Output (interop/LoopRender.h).
std::optional<TRenderResult> Render(const TSong& Song, const TLoopTable& Table, const TRenderOptions& Options,
                                    const std::string& Output, const TJobControl& Control);

// PREFIX-intro.wav, PREFIX-loop.wav and PREFIX-outro.wav cut at Entry's frames (interop/SplitLoop.h),
// with the text files of Beside (path, text) in the same set.
std::optional<TSplit> Split(const TSong& Song, const TLoopTable& Table, std::optional<int> Entry,
                            const std::string& Prefix, const TJobControl& Control,
                            const std::vector<std::pair<std::string, std::string>>& Beside = {});

// ---- loops for a game engine ----

struct TEngineExport {
  TEngine Engine = TEngine::Godot;
  std::optional<int> Entry;       // default: the main entry
  std::optional<TLoopSpan> Loop;  // instead of an entry: these frames (as TLoopsExport's)
  std::string Output;             // the file; for a split engine the prefix of its files
};
// What the face says besides the files written.
enum class TEngineNote {
  GodotPastFloat  // Godot 3's 32-bit loop_offset names no float that lands on the loop's start
};
struct TEngineWritten {
  std::vector<std::string> Files;  // every file written, the audio first, the text beside it last
  TLoopSpan Span;                  // the loop meant, in the stream's frames
  int Rate = 0;
  std::string Summary;             // the numbers in the engine's terms, one line (English)
  std::vector<TEngineNote> Notes;
};
// Song with the loop of Table as Request.Engine takes it (interop/EngineTargets.h): Godot an Ogg
// cut at E or a WAV with the pair it plays, and the .import; the web, Ren'Py, GameMaker, FMOD,
// Wwise and OpenAL the file with its loop tags (or `smpl` chunk) and their text; the others the
// split files and the code that stitches them. All files one set, all written or none. Throws
// EError with its reason (an entry that cannot jump, a format the engine does not take, a Godot
// WAV loop from frame 0, what ExportLoops and Split refuse).
std::optional<TEngineWritten> ExportForEngine(const TSong& Song, const TLoopTable& Table, const TEngineExport& Request,
                                              const TJobControl& Control);

// What Engine's files take as their name for Output: Output, or for a split engine Output without
// the extension of an audio name (the prefix of its files).
std::string EngineOutput(TEngine Engine, const std::string& Output);
// The files ExportForEngine writes for Output (a split's prefix), the audio first, the text last.
std::vector<std::string> EngineFiles(TEngine Engine, const std::string& Output);
// Refuses, before any work, a song of Format that Engine cannot take into Output (a split's
// prefix): what ExportForEngine refuses of the format alone. Path names the song in messages.
void CheckEngineTakes(TEngine Engine, TFormat Format, const std::string& Path, const std::string& Output);

// ---- encoding with the loop ----

// The encoded format Output names; refuses another name (NoEncodeName).
TFormat EncodeFormatOf(const std::string& Output);

struct TEncodeResult {
  TEncodedLoop Encoded;
  TSeamChange Seam;  // the seam scored on the song and on the encoded stream
};
// Song re-encoded with its loop into the format Output names, the seam compared before and
// after, then written.
std::optional<TEncodeResult> EncodeLoop(const TSong& Song, const TLoopTable& Table, const TEncodeOptions& Options,
                                        const std::string& Output, const TJobControl& Control);

// What EncodeForEngine refuses before any work, for a master at Master (no output may replace
// it): a name encode does not write (NoEncodeName), a format the engine cannot take
// (CheckEngineTakes; Godot and a Quorvane file: GodotNeedsOggOrWav), a file of the set that
// cannot be written.
void CheckEncodeForEngine(TEngine Engine, const std::string& Output, const std::string& Master);
struct TEngineEncodeResult {
  TEncodeResult Encode;
  TEngineWritten Written;  // the engine's files, cut or tagged from the encoded file
};
// Song encoded as EncodeLoop encodes it into the format Output names, then, instead of that file,
// Engine's files written from the encoded file as ExportForEngine writes them from it (with its
// loop as frames; a split engine's files take EngineOutput's prefix), one set. Refuses before
// encoding what CheckEncodeForEngine refuses.
std::optional<TEngineEncodeResult> EncodeForEngine(const TSong& Song, const TLoopTable& Table,
                                                   const TEncodeOptions& Options, TEngine Engine,
                                                   const std::string& Output, const TJobControl& Control);

// ---- the finder's loops ----

// A found loop into entry Index of Document, as one edit: its times, and Count, or without one
// the entry's own count (one that never jumps becoming -1, endless).
void TakeFoundLoop(TLoopDocument& Document, int Index, const TLoopCandidate& Found,
                   std::optional<int32_t> Count = std::nullopt);
