// Every line the command line writes on stderr, escaped as Printable escapes what a file holds:
// error messages and warnings carry file names, comment values and other outside text, which
// must not drive the terminal.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

// While it lives, std::cerr writes through it: each line is held until its end, then written
// escaped (ordinary UTF-8 kept, control bytes as \x1b, \r, …) with its newline; a carriage return
// just before the newline ends the line too. What is left without a newline is written at the end.
// Made once, by main, before anything is written; for the main thread (no other writes to std::cerr).
class TEscapedStderr : private std::streambuf {
public:
  TEscapedStderr();
  ~TEscapedStderr() override;
  TEscapedStderr(const TEscapedStderr&) = delete;
  TEscapedStderr& operator=(const TEscapedStderr&) = delete;

private:
  int_type overflow(int_type Byte) override;
  std::streamsize xsputn(const char* Text, std::streamsize Count) override;
  void WriteLine(bool Ended);

  std::streambuf* FTerminal;  // where std::cerr wrote before
  std::string FLine;
};
