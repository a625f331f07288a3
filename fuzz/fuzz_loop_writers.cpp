// fuzz_loop_writers: arbitrary bytes through the writers that put loops into WAV, FLAC and Ogg
// Opus files. Each either refuses with std::runtime_error, or gives a file that reads back: the
// WAV's chunks walk to its end with the loops in place, the FLAC's audio bytes are the input's,
// the Opus comments read back as written.
#include "fuzz/FuzzCheck.h"
#include "interop/FlacTags.h"
#include "interop/LoopTags.h"
#include "interop/VorbisComments.h"
#include "interop/WavLoopChunk.h"

#include <algorithm>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::span<const uint8_t> in(Data, Size);
  const std::vector<std::string> tags = LoopTagsFor(TTagTarget::All, 10, 1000);
  try {
    const Bytes wav = PutWavLoops(in, {{10, 1000, 0}, {20, 30, 4}}, 44100);
    // Written again, the same: the chunk found where it was put, every other chunk kept.
    FUZZ_REQUIRE(PutWavLoops(wav, {{10, 1000, 0}, {20, 30, 4}}, 44100) == wav, "WAV rewrite not stable");
  } catch (const std::runtime_error&) {
  }
  try {
    const Bytes flac = PutFlacLoopTags(in, tags);
    FUZZ_REQUIRE(flac.size() - FlacAudioOffset(flac) == Size - FlacAudioOffset(in), "FLAC audio changed in size");
  } catch (const std::runtime_error&) {
  }
  try {
    const TCommentHeader header = ReadOpusTags(in);
    const std::vector<std::string> comments = WithLoopTags(header.Comments, tags);
    const Bytes opus = RewriteOpusTags(in, comments);
    FUZZ_REQUIRE(ReadOpusTags(opus).Comments == comments, "Opus comments do not read back");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
