// The one error type raised below the window and the command line: what failed, the file, the
// detail. The words a user reads are made at the edge (the window translates the kind, the command
// line prints what()); exit codes follow the kind.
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
// language from the values below; None: the kind and Detail say all there is.
enum class TErrorReason {
  None,
  ChainedStream,     // a chained Ogg stream cannot carry one set of loop tags
  ReadOnlyFormat,    // Format is read here, never written
  OtherFormatName,   // Path's extension names another format than Format, which is what is written
  QuorvaneNeedsVorbis,  // a Quorvane file holds Ogg Vorbis only; the song is Format
  NoEncodeName,      // Path names none of the encoded formats
};

class EError : public std::runtime_error {
public:
  // Path may be empty; Detail is the reason in English ("permission denied", "at byte 4096").
  // what() is Message, or DescribeError's sentence when Message is empty; either names Path.
  EError(TErrorKind Kind, std::string Path, std::string Detail, const std::string& Message = {});
  TErrorKind Kind;
  std::string Path;
  std::string Detail;
  int64_t AtByte = -1;   // Damaged: the file's byte where decoding broke; -1 when not known
  int64_t AtFrame = -1;  // Damaged: the stream's frame where decoding or a seek broke; -1 when not known
  TErrorReason Reason = TErrorReason::None;
  std::string Format;    // the format concerned, by its name ("FLAC"); empty when none
  int Entry = -1;        // the loop entry concerned; -1 when none
  int64_t Value = -1;    // a size, count or limit the reason names; -1 when none
};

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
