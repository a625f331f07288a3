// The one error type raised below the window and the command line: what failed, the file, the
// detail, and why as a reason with its values. The words a user reads are made at the edge (the
// window words the reason, else the kind; the command line prints what()); exit codes follow the
// kind.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

enum class TErrorKind {
  NoFile,      // nothing of that name
  Unreadable,  // exists but cannot be read: permission, a directory, a device, a FIFO
  TooLarge,    // more than anything real: a size or length past the limits
  NotAudio,    // not a stream the decoder can read
  Damaged,     // a stream that breaks part-way (the detail says where)
  Unplayable,  // a format nothing converts (rate, channel count)
  Unwritable,  // a target that cannot be created, written or replaced
  Refused,     // a request that would lose data or give nothing: the input itself, an empty output
  BadValue,    // a number or option out of range
  Decoder,     // the decoder module is missing or incomplete
  Sound,       // the sound device failed
};

// What a refusal or a damage is about, beyond its kind, so that each face words it in its own
// language from the values below; None: the kind and Detail say all there is. Values an error
// leaves unset keep their defaults.
enum class TErrorReason {
  None,
  ChainedStream,     // a chained Ogg stream cannot carry one set of loop tags
  ReadOnlyFormat,    // Format is read here, never written
  OtherFormatName,   // Path's extension names another format than Format, which is what is written
  QuorvaneNeedsVorbis,  // a Quorvane file holds Ogg Vorbis only; the song is Format
  NoEncodeName,      // Path names none of the encoded formats
  NoRenderName,      // Path names none of the rendered formats
  NoSongOutputName,  // Path names neither a Quorvane file nor Format, the song's own, the only ones a
                     // song with its loop table is written as (none, for a read-only Format)
  NothingLoaded,     // there is no song to save
  OutputIsInput,     // Path is the input itself
  NoEntryJumps,      // no entry of the table can jump; Entry: the first in use, -1 when none is
  EntryCannotJump,   // the entry asked for (Entry) cannot jump, or is none of the table's
  NothingToEncode,   // no loop given, and no entry to take one from (Entry: the one asked for, else
                     // the first in use)
  LoopOutsideStream, // a loop given as frames lies outside the Value frames of the stream
  LoopTimesInexact,  // a loop table's times cannot name the loop's frames that far into the stream
  EncodedLengthDiffers,  // the encoded stream holds other frames than the master
  EncoderRefusesAudio,   // Format's encoder takes no audio of this rate or channel count
  EncoderFailed,     // Format's encoder, or the resampler before it, failed
  BadComment,        // a comment is not NAME=value as Format's comment header requires
  CommentsTooLarge,  // more or longer comments than a comment header holds
  UnusualHeaderPages,  // Format's header pages are not laid out as its encoder lays them out
  DamagedHeaders,    // Format's headers or metadata are damaged or incomplete (at AtByte when known)
  PageChecksum,      // the Ogg page at AtByte has a wrong checksum
  AudioWouldChange,  // rewriting Format's metadata would change its audio
  Rf64Chunks,        // the chunks of an RF64 file (64-bit sizes) are not rewritten
  TooManyLoops,      // a Format file holds at most Value loops
  LoopDoesNotFit,    // loop Value does not fit Format's loop points
  LoopPointsRefused, // the writer refused the loop points
  PastFormatLimit,   // a Format file holds at most Value bytes
  FormatCannotHold,  // Format holds no audio of this rate or channel count
  NothingToWrite,    // no audio frame came out of the stream
  StreamEndsEarly,   // the stream ends before frame Value (at AtFrame when known)
  VendorPushesTags,  // the encoder's vendor text (Value bytes) pushes the tags past RPG Maker's reach
  LoopsNotPositive,  // a number of loops that is not above 0
  LoopsNotWhole,     // an ending after whole passes needs a whole number of loops
  FadeOutOfRange,    // a fade that is not 0 to Value seconds
  FadeDelayOutOfRange,  // a fade's delay that is not 0 to Value seconds
  LengthOutOfRange,  // a render's length that is not 0 to Value seconds
  RenderTooLong,     // the render would last more than a day
  MinLongerThanMax,  // the shortest loop to find is longer than the longest
  NearOutsidePiece,  // the points to search near are not 0 <= begin < end <= the piece's length
  UnusableRate,      // Format's stream names a sample rate (Value Hz) that nothing plays
  NoKnownFormat,     // the file is none of the formats read here (WAV, FLAC, Ogg, MP3)
  EmptyFile,         // the file holds no byte
  TooManyLinks,      // a chained Ogg stream of Value links, more than are ever opened (in Format)
  GodotNeedsOggOrWav,  // Godot's loop targets are an Ogg Vorbis or a WAV file; the song is Format
  GodotLoopAtStart,  // Godot's WAV loop points cannot loop back to frame 0
};

class EError : public std::runtime_error {
public:
  // Path may be empty; Detail is the reason in English ("permission denied", "at byte 4096").
  // what() is Message, or DescribeError's sentence when Message is empty; either names Path.
  EError(TErrorKind Kind, std::string Path, std::string Detail, const std::string& Message = {});
  TErrorKind Kind;
  std::string Path;
  std::string Detail;
  int64_t AtByte = -1;   // Damaged: the byte where the data breaks (of the file, or of the bytes
                         // a writer was given); -1 when not known
  int64_t AtFrame = -1;  // Damaged: the stream's frame where decoding or a seek broke; -1 when not known
  TErrorReason Reason = TErrorReason::None;
  std::string Format;    // the format concerned, by its name ("FLAC"); empty when none
  int Entry = -1;        // the loop entry concerned; -1 when none
  int64_t Value = -1;    // a size, count or limit the reason names; -1 when none
};

// The values that go with a reason, for errors made with Failure.
struct TErrorValues {
  std::string Format{};
  int Entry = -1;
  int64_t Value = -1;
  int64_t AtByte = -1;
  int64_t AtFrame = -1;
};

// An EError of Kind for Reason whose what() is Message as it stands (Detail too): Path names the
// file when Message does, else it is empty and the command line names the subject.
EError Failure(TErrorKind Kind, TErrorReason Reason, const std::string& Message, TErrorValues Values = {},
               std::string Path = {});

// An EError with Reason and Format set.
EError Refusal(TErrorReason Reason, std::string Path, std::string Format, std::string Detail,
               const std::string& Message = {});

// An EError of kind Damaged at Frame of the stream (its AtFrame).
EError DamagedAt(int64_t Frame, std::string Path, std::string Detail, const std::string& Message = {});

// "<what> "<path>": <strerror(err)>" (what: "Cannot open file", "Cannot write file", …), raised
// as an EError of the kind err and what name: NoFile, Unreadable or Unwritable.
[[noreturn]] void RaiseFileError(const std::string& what, const std::string& path, int err);
// The English sentence for an error (what() is the same): "cannot read "a.ogg": is a directory".
std::string DescribeError(TErrorKind Kind, const std::string& Path, const std::string& Detail);
