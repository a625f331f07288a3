// How the command line shows what it read: text from a file with its control bytes escaped, and an
// input that failed as JSON.
#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <string>
#include <string_view>

struct TInputFailure;

// Text as it may reach a terminal: tab, newline and carriage return as \t, \n and \r, other
// control bytes (C0 and DEL) as \x1b, C1 controls (U+0080 to U+009F) as \u009b, and bytes that
// are no UTF-8 as \xff; the rest, ordinary UTF-8 included, as it is. For what a file holds
// (comments, vendor, tags); paths are printed as given.
std::string Printable(std::string_view Text);

// The kind of an error, for JSON: "no_file", "unreadable", "too_large", "not_audio", "damaged",
// "unplayable", "unwritable", "refused", "bad_value", "decoder", "sound", or "error" for one that
// is none of ours.
const char* ErrorKindKey(const std::exception& Error);

// An input that failed, in a command's --json array: {"input", "error", "kind"}.
nlohmann::json FailedInputJson(const std::string& Input, const TInputFailure& Failure);
