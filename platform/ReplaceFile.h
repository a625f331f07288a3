// Writing a file whole or not at all: through a temporary file beside it, renamed over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

class TOutputSet;

struct TFilePart {
  const unsigned char* Data;
  size_t Size;
};

// Makes FileName hold the Parts one after the other, under the writer contract (OutputFiles.h): a
// link is followed (the file it points to is replaced), a replaced file keeps its permissions, a
// file the user cannot write is refused, and where the folder takes no new file but the file is
// writable, it is rewritten in place, its room claimed first. Raises EError ("Cannot create file"
// / "Cannot write file", with the platform's reason); the file is then as it was and no
// temporary file is left.
void ReplaceFile(const std::string& FileName, std::initializer_list<TFilePart> Parts);

// Several files written as one set (OutputFiles.h): every target checked first (never one of
// Inputs), all moved into place together or none. Raises EError as ReplaceFile does.
void ReplaceFiles(const std::vector<std::pair<std::string, std::span<const uint8_t>>>& Files,
                  const std::vector<std::string>& Inputs = {});
// Writes Data as the whole of file I of Set, which is committed with the others. Raises EError.
void WriteSetFile(TOutputSet& Set, size_t I, std::span<const uint8_t> Data);
