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
};

// An EError of kind Damaged at Frame of the stream (its AtFrame).
EError DamagedAt(int64_t Frame, std::string Path, std::string Detail, const std::string& Message = {});

// "<what> "<path>": <strerror(err)>" (what: "Cannot open file", "Cannot write file", …), raised
// as an EError of the kind err and what name: NoFile, Unreadable or Unwritable.
[[noreturn]] void RaiseFileError(const std::string& what, const std::string& path, int err);
// The English sentence for an error (what() is the same): "cannot read "a.ogg": is a directory".
std::string DescribeError(TErrorKind Kind, const std::string& Path, const std::string& Detail);
