// Paths of the running program and the process's current directory.
#pragma once

#include <string>

// The directory holding the running executable, with a trailing '/'.
std::string ExeDir();
// The process's current directory; empty when it cannot be read.
std::string CurrentDir();
// Changes the current directory; false on failure.
bool SetCurrentDir(const std::string& Dir);
// Path made absolute against the current directory and normalised lexically ('.' and '..').
std::string ExpandFileName(const std::string& Path);
// The directory part of Path, without a trailing '/' (except for the root itself).
std::string ExtractFileDir(const std::string& Path);
