// Test entry for programs that use the engine: loads the decoder module from beside the program.
#include "decoder/OggWuvorbisLib.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  LoadVorbisFileDLL(DecoderModulePath());
  const int result = RUN_ALL_TESTS();
  FreeVorbisFileDLL();
  return result;
}
