// std::cerr through Printable, a line at a time.
#include "cli/EscapedStderr.h"

#include "cli/Printing.h"

#include <iostream>

TEscapedStderr::TEscapedStderr() : FTerminal(std::cerr.rdbuf(this)) {}

TEscapedStderr::~TEscapedStderr() {
  if (!FLine.empty()) WriteLine(false);
  std::cerr.rdbuf(FTerminal);
}

void TEscapedStderr::WriteLine(bool Ended) {
  if (Ended && !FLine.empty() && FLine.back() == '\r') FLine.pop_back();
  std::string out = Printable(FLine);
  if (Ended) out += '\n';
  FTerminal->sputn(out.data(), static_cast<std::streamsize>(out.size()));
  FTerminal->pubsync();
  FLine.clear();
}

TEscapedStderr::int_type TEscapedStderr::overflow(int_type Byte) {
  if (traits_type::eq_int_type(Byte, traits_type::eof())) return traits_type::not_eof(Byte);
  const char c = traits_type::to_char_type(Byte);
  if (c == '\n') WriteLine(true);
  else FLine += c;
  return Byte;
}

std::streamsize TEscapedStderr::xsputn(const char* Text, std::streamsize Count) {
  for (std::streamsize i = 0; i < Count; ++i) overflow(traits_type::to_int_type(Text[i]));
  return Count;
}
