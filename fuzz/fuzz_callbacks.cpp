// fuzz_callbacks: the decoder binding's stream callbacks under arbitrary read, seek and tell calls.
// They run over a memory stream filled from the input and are checked against a model of it.
#include "decoder/OggWuvorbisLib.h"
#include "fuzz/FuzzCheck.h"
#include "platform/MemoryStream.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Unlike the fill between them, so a stray byte shows on either side of the destination's edges.
constexpr size_t kGuard = 16;
constexpr uint8_t kGuardByte = 0x5A;
constexpr uint8_t kUnwrittenByte = 0xA5;
// Larger requests get a destination only as large as what is left to read.
constexpr uint64_t kMaxDestination = 1 << 16;

// What the stream should hold and where it should stand. Bytes stay fixed after the fill; Read and
// Seek move Position, which may lie past the end but is never negative.
struct Model {
  std::vector<uint8_t> Bytes;
  int64_t Position = 0;
  int64_t Size() const { return static_cast<int64_t>(Bytes.size()); }
};

std::string At(const Model& M) {
  return "model position " + std::to_string(M.Position) + " of " + std::to_string(M.Size());
}

// Leans towards factors whose product wraps in 64 bits: 2^63 x 2 is 2^64, which would come out as
// 0.
uint64_t PickCount(FuzzedDataProvider& In) {
  switch (In.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: return In.ConsumeIntegralInRange<uint64_t>(0, 16);
    case 1: return In.ConsumeIntegralInRange<uint64_t>(0, 5000);
    case 2: return UINT32_MAX;
    case 3: return uint64_t{1} << In.ConsumeIntegralInRange<int>(0, 63);
    case 4: return SIZE_MAX;
    default: return In.ConsumeIntegral<uint64_t>();
  }
}

// Clusters offsets around the edges. Case 1 lands near the end from SEEK_SET, case 2 near the
// start from SEEK_END, and cases 3 to 5 surround values that a 32-bit offset would truncate.
int64_t PickOffset(FuzzedDataProvider& In, const Model& M) {
  switch (In.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: return In.ConsumeIntegralInRange<int64_t>(-16, 16);
    case 1: return M.Size() + In.ConsumeIntegralInRange<int64_t>(-4, 4);
    case 2: return -M.Size() + In.ConsumeIntegralInRange<int64_t>(-4, 4);
    case 3: return INT_MAX + In.ConsumeIntegralInRange<int64_t>(-2, 2);
    case 4: return INT_MIN + In.ConsumeIntegralInRange<int64_t>(-2, 2);
    case 5: return (int64_t{1} << 32) + In.ConsumeIntegralInRange<int64_t>(-2, 2);
    // The sum is 64-bit because the drawn number is, so INT_MIN - 2 does not overflow.
    case 6: return INT64_MAX - In.ConsumeIntegralInRange<int64_t>(0, 2);
    case 7: return INT64_MIN + In.ConsumeIntegralInRange<int64_t>(0, 2);
    case 8: return In.ConsumeIntegralInRange<int64_t>(-100000, 100000);
    default: return In.ConsumeIntegral<int64_t>();
  }
}

void Tell(TMemoryStream& S, const Model& M) {
  const long t = StreamTell(&S);
  FUZZ_REQUIRE(t == M.Position, "tell " + std::to_string(t) + ", " + At(M));
}

void Read(TMemoryStream& S, Model& M, uint64_t ElementSize, uint64_t Count) {
  // Multiplied in 128 bits, where even SIZE_MAX x SIZE_MAX fits, so the checks below see the true
  // request.
  const unsigned __int128 asked = static_cast<unsigned __int128>(ElementSize) * Count;
  // After a seek past the end nothing is left, rather than a negative count.
  const int64_t left = M.Position >= 0 && M.Position < M.Size() ? M.Size() - M.Position : 0;
  // With 4096 bytes at position 4000, a request for 2^32 gets a 96-byte destination: a correct
  // read fills it exactly, and one byte more hits the guard.
  const uint64_t room = asked <= kMaxDestination ? static_cast<uint64_t>(asked)
                                                 : static_cast<uint64_t>(left);
  std::vector<uint8_t> buffer(kGuard + room + kGuard, kGuardByte);
  std::fill_n(buffer.begin() + kGuard, room, kUnwrittenByte);

  const size_t r = StreamRead(buffer.data() + kGuard, ElementSize, Count, &S);
  const std::string what = "read " + std::to_string(ElementSize) + " x " + std::to_string(Count) +
                           " gave " + std::to_string(r) + ", " + At(M);
  FUZZ_REQUIRE(r <= asked, what);
  // Must come before the memcmp below, which would otherwise run past the model's bytes.
  FUZZ_REQUIRE(static_cast<int64_t>(r) <= left, what);
  // A request no buffer can hold may be refused; any other gets everything it can.
  if (asked <= static_cast<unsigned __int128>(INT64_MAX))
    FUZZ_REQUIRE(r == std::min<uint64_t>(static_cast<uint64_t>(asked), static_cast<uint64_t>(left)), what);
  for (size_t i = 0; i < kGuard; ++i) {
    FUZZ_REQUIRE(buffer[i] == kGuardByte, "wrote before the destination; " + what);
    FUZZ_REQUIRE(buffer[kGuard + room + i] == kGuardByte, "wrote past the destination; " + what);
  }
  if (r > 0)
    FUZZ_REQUIRE(std::memcmp(buffer.data() + kGuard, M.Bytes.data() + M.Position, r) == 0,
                 "wrong bytes; " + what);
  // A short read leaves the rest of the destination as it was filled.
  for (uint64_t i = r; i < room; ++i)
    FUZZ_REQUIRE(buffer[kGuard + i] == kUnwrittenByte, "wrote beyond what it returned; " + what);
  M.Position += static_cast<int64_t>(r);
  Tell(S, M);
}

void Seek(TMemoryStream& S, Model& M, int64_t Offset, int Whence) {
  int64_t target = M.Position;
  bool fits = true;  // the target is a 64-bit number
  switch (Whence) {
    case SEEK_SET: target = Offset; break;
    // On overflow target holds the wrapped sum, so it is used only when fits is true.
    case SEEK_CUR: fits = !__builtin_add_overflow(M.Position, Offset, &target); break;
    case SEEK_END: fits = !__builtin_add_overflow(M.Size(), Offset, &target); break;
    default: break;  // an unknown origin leaves the position alone
  }
  // Position and size are never negative, so only a positive offset can overflow, as INT64_MAX
  // from position 10 does; such a seek counts as forward.
  const bool below = fits ? target < 0 : Offset < 0;
  const std::string from = At(M);
  const int r = StreamSeek(&S, Offset, Whence);
  const long now = StreamTell(&S);
  const std::string what = "seek " + std::to_string(Offset) + " whence " + std::to_string(Whence) +
                           " gave " + std::to_string(r) + ", tell then " + std::to_string(now) +
                           ", from " + from;
  FUZZ_REQUIRE(r != -1, what);
  if (below) {
    // No position before the first byte: the stream stays where it was or stops at 0 (a seek
    // result could not report a negative position, -1 meaning "cannot seek").
    FUZZ_REQUIRE(now == M.Position || now == 0, "a seek went before the start; " + what);
  } else if (fits) {
    FUZZ_REQUIRE(now == target, "a seek went elsewhere; " + what);
  } else {
    FUZZ_REQUIRE(now >= 0, "a seek past the 64-bit range wrapped around; " + what);
  }
  // Takes over the reported position, since two of the cases above accept more than one answer.
  M.Position = now;
  // The result is an int; for positions beyond INT_MAX only -1 is ruled out.
  if (now <= INT_MAX) FUZZ_REQUIRE(r == now, "seek result differs from tell; " + what);
}

}  // namespace

// The input supplies the stream's contents, at most 4096 bytes, and then the calls to make on it.
// Model and stream start at 0 together and are compared after each call, so a failure points at
// the call that caused it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzedDataProvider in(Data, Size);
  Model model;
  const size_t length = in.ConsumeIntegralInRange<size_t>(0, std::min<size_t>(Size, 4096));
  model.Bytes = in.ConsumeBytes<uint8_t>(length);

  // Released through StreamClose at the end, which is itself under test, so there is no delete
  // here.
  auto* stream = new TMemoryStream;
  stream->Write(model.Bytes.data(), model.Size());
  stream->SetPosition(0);
  Tell(*stream, model);

  // Stops when the input runs out, as an empty provider would go on yielding the lowest choice, a
  // read.
  for (int op = 0; op < 256 && in.remaining_bytes() > 0; ++op) {
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
      case 0: {
        // Drawn in its own statement: the order of evaluating arguments is unspecified, and a
        // saved input must replay the same calls.
        const uint64_t elementSize = PickCount(in);
        Read(*stream, model, elementSize, PickCount(in));
        break;
      }
      case 1: {
        const int64_t offset = PickOffset(in, model);
        // Half the seeks use a valid origin; the others take any int, mostly unknown origins that
        // must not move the stream.
        const int whence = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(0, 2)
                                            : in.ConsumeIntegral<int>();
        Seek(*stream, model, offset, whence);
        break;
      }
      default: Tell(*stream, model); break;
    }
  }
  FUZZ_REQUIRE(StreamClose(stream) == 0, "close did not return 0");
  return 0;
}
