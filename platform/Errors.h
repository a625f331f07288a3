// Exception types that carry a user-facing message text.
#pragma once

#include <stdexcept>
#include <string>

// Raised by the decoder binding and the engine when the decoder cannot be loaded or bound, or a
// file cannot be opened as Ogg Vorbis.
class ERangeError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be opened, read, created or written.
class EFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// "<what> "<path>": <strerror(err)>"
[[noreturn]] void RaiseFileError(const std::string& what, const std::string& path, int err);
