// The error type's English sentences and the file errors built from errno values.
#include "platform/Errors.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Turns an error kind, path and detail into one English sentence, and an errno value into a thrown
// EError. RaiseFileError passes EError a finished message; with an empty one, the constructor has
// DescribeError compose it. Either way the kind, path and detail stay readable separately on the
// exception.
std::string Quoted(const std::string& Path) { return "\"" + Path + "\""; }

}  // namespace

std::string DescribeError(TErrorKind Kind, const std::string& Path, const std::string& Detail) {
  const std::string file = Path.empty() ? std::string("the file") : Quoted(Path);
  switch (Kind) {
    case TErrorKind::NoFile: return "Cannot open file " + file + ": " + Detail;
    case TErrorKind::Unreadable: return "Cannot read file " + file + ": " + Detail;
    case TErrorKind::TooLarge: return file + " is too large: " + Detail;
    case TErrorKind::NotAudio: return file + " is not an Ogg Vorbis stream: " + Detail;
    case TErrorKind::Damaged: return file + " is damaged: " + Detail;
    case TErrorKind::Unplayable: return file + " cannot be played: " + Detail;
    case TErrorKind::Unwritable: return "Cannot write file " + file + ": " + Detail;
    case TErrorKind::Refused: return Path.empty() ? Detail : Path + ": " + Detail;
    case TErrorKind::BadValue: return Detail;
    case TErrorKind::Decoder: return "the decoder module " + (Path.empty() ? std::string() : file + " ") + Detail;
    case TErrorKind::Sound: return "the sound device failed: " + Detail;
  }
  // Reached only for a value that matches none of the cases; the detail alone still says
  // something.
  return Detail;
}

// The base is initialised before the members, so the sentence is composed from Path and Detail
// before they are moved from.
EError::EError(TErrorKind Kind, std::string Path, std::string Detail, const std::string& Message)
    : std::runtime_error(Message.empty() ? DescribeError(Kind, Path, Detail) : Message),
      Kind(Kind), Path(std::move(Path)), Detail(std::move(Detail)) {}

EError DamagedAt(int64_t Frame, std::string Path, std::string Detail, const std::string& Message) {
  EError error(TErrorKind::Damaged, std::move(Path), std::move(Detail), Message);
  error.AtFrame = Frame;
  return error;
}

EError Refusal(TErrorReason Reason, std::string Path, std::string Format, std::string Detail,
               const std::string& Message) {
  EError error(TErrorKind::Refused, std::move(Path), std::move(Detail), Message);
  error.Reason = Reason;
  error.Format = std::move(Format);
  return error;
}

EError Failure(TErrorKind Kind, TErrorReason Reason, const std::string& Message, TErrorValues Values,
               std::string Path) {
  EError error(Kind, std::move(Path), Message, Message);
  error.Reason = Reason;
  error.Format = std::move(Values.Format);
  error.Entry = Values.Entry;
  error.Value = Values.Value;
  error.AtByte = Values.AtByte;
  error.AtFrame = Values.AtFrame;
  return error;
}

void RaiseFileError(const std::string& what, const std::string& path, int err) {
  // The kind depends on the wording: without a lowercase "open" or "read" in what, the error
  // counts as a write failure. "Cannot open file" with ENOENT gives NoFile, while "Cannot write
  // file" with ENOENT gives Unwritable.
  const bool writing = what.find("open") == std::string::npos && what.find("read") == std::string::npos;
  const TErrorKind kind = writing        ? TErrorKind::Unwritable
                          : err == ENOENT ? TErrorKind::NoFile
                                          : TErrorKind::Unreadable;
  const std::string detail = std::strerror(err);
  throw EError(kind, path, detail, what + " " + Quoted(path) + ": " + detail);
}
