// The companion's commands; each returns the process exit code.
#pragma once

#include <string>
#include <vector>

// Loads the decoder module from beside the program; false (with the message on stderr) on failure.
bool LoadDecoder();

// Prints rate, channels, length, vendor, comments and loop table of each file.
int RunInfo(const std::vector<std::string>& Files, bool Json);
