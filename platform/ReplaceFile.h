// Writing a file whole or not at all: through a temporary file beside it, renamed over it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

struct TFilePart {
  const unsigned char* Data;
  size_t Size;
};

// Makes FileName hold the Parts one after the other. A link is followed (the file it points to is
// replaced), a replaced file keeps its permissions, and a file the user cannot write is refused.
// Where the folder takes no new file but the file is writable, it is rewritten in place, its room
// claimed first. Raises EFileError ("Cannot create file" / "Cannot write file", with the
// platform's reason); the file is then as it was and no temporary file is left.
void ReplaceFile(const std::string& FileName, std::initializer_list<TFilePart> Parts);
