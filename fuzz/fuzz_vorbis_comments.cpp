// fuzz_vorbis_comments: arbitrary bytes through ReadCommentHeader and RewriteComments.
// Either raises std::runtime_error, or reads consistently; a rewrite that succeeds reads back with
// the new comments and the old vendor, and rewriting it again gives what rewriting the input does.
#include "fuzz/FuzzCheck.h"
#include "fuzz/OggPages.h"
#include "interop/VorbisComments.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* Data, size_t Size, size_t MaxSize,
                                          unsigned Seed) {
  return MutateOggInput(Data, Size, MaxSize, Seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const Bytes in(Data, Data + Size);
  const std::vector<std::string> comments = {"TITLE=fuzz", "LOOPSTART=4410"};
  try {
    TCommentHeader h;
    try {
      h = ReadCommentHeader(in);
    } catch (const std::runtime_error&) {
      return 0;
    }
    FUZZ_REQUIRE(h.CommentEnds.size() == h.Comments.size(), "");
    FUZZ_REQUIRE(h.Pages >= 1 && h.PacketSize <= Size, std::to_string(h.PacketSize));
    FUZZ_REQUIRE(h.CommentEnds.empty() || h.CommentEnds.back() < h.PacketSize, "");
    Bytes out;
    try {
      out = RewriteComments(in, comments);
    } catch (const std::runtime_error&) {
      return 0;
    }
    const TCommentHeader back = ReadCommentHeader(out);
    FUZZ_REQUIRE(back.Comments == comments && back.Vendor == h.Vendor && back.Serial == h.Serial,
                 "the rewrite does not read back");
    FUZZ_REQUIRE(RewriteComments(out, {"A=1"}) == RewriteComments(in, {"A=1"}),
                 "rewrites of the input and of the output differ");
  } catch (const std::exception& e) {
    ContractBroken(__FILE__, __LINE__, "unexpected exception", e.what());
  }
  return 0;
}
