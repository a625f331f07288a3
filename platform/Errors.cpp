// Builds file error messages from errno values.
#include "platform/Errors.h"

#include <cstring>

void RaiseFileError(const std::string& what, const std::string& path, int err) {
  throw EFileError(what + " \"" + path + "\": " + std::strerror(err));
}
