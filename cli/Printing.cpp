// Escaped text and failed inputs as the command line shows them.
#include "cli/Printing.h"

#include "cli/Commands.h"
#include "platform/Errors.h"

#include <stdexcept>

namespace {

// The length of the UTF-8 sequence at Text[At], 0 when it is none (a stray continuation byte,
// an overlong form, a surrogate, past U+10FFFF, cut short).
size_t SequenceLength(std::string_view Text, size_t At) {
  const auto byte = [&](size_t I) { return static_cast<unsigned char>(Text[I]); };
  const unsigned char lead = byte(At);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead == 0xE0) length = 3, low = 0xA0;
  else if (lead >= 0xE1 && lead <= 0xEF) length = 3, high = lead == 0xED ? 0x9F : 0xBF;
  else if (lead == 0xF0) length = 4, low = 0x90;
  else if (lead >= 0xF1 && lead <= 0xF4) length = 4, high = lead == 0xF4 ? 0x8F : 0xBF;
  if (length == 0 || At + length > Text.size()) return 0;
  if (byte(At + 1) < low || byte(At + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(At + i) < 0x80 || byte(At + i) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string Printable(std::string_view Text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(Text.size());
  const auto escape = [&](const char* Prefix, unsigned char Byte) {
    out += Prefix;
    out += digits[Byte >> 4];
    out += digits[Byte & 15];
  };
  for (size_t i = 0; i < Text.size();) {
    const auto c = static_cast<unsigned char>(Text[i]);
    if (c < 0x80) {
      if (c == '\t') out += "\\t";
      else if (c == '\n') out += "\\n";
      else if (c == '\r') out += "\\r";
      else if (c < 0x20 || c == 0x7F) escape("\\x", c);
      else out += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t length = SequenceLength(Text, i);
    if (length == 0) {
      escape("\\x", c);
      ++i;
    } else if (c == 0xC2 && static_cast<unsigned char>(Text[i + 1]) < 0xA0) {
      escape("\\u00", static_cast<unsigned char>(Text[i + 1]));
      i += 2;
    } else {
      out.append(Text.substr(i, length));
      i += length;
    }
  }
  return out;
}

const char* ErrorKindKey(const std::exception& Error) {
  const auto* e = dynamic_cast<const EError*>(&Error);
  if (!e) return dynamic_cast<const std::invalid_argument*>(&Error) ? "bad_value" : "error";
  switch (e->Kind) {
    case TErrorKind::NoFile: return "no_file";
    case TErrorKind::Unreadable: return "unreadable";
    case TErrorKind::TooLarge: return "too_large";
    case TErrorKind::NotAudio: return "not_audio";
    case TErrorKind::Damaged: return "damaged";
    case TErrorKind::Unplayable: return "unplayable";
    case TErrorKind::Unwritable: return "unwritable";
    case TErrorKind::Refused: return "refused";
    case TErrorKind::BadValue: return "bad_value";
    case TErrorKind::Decoder: return "decoder";
    case TErrorKind::Sound: return "sound";
  }
  return "error";
}

nlohmann::json FailedInputJson(const std::string& Input, const TInputFailure& Failure) {
  return {{"input", Input}, {"error", Failure.Message}, {"kind", Failure.Kind}};
}
