// fuzz_load: arbitrary bytes through TOggData::LoadFromStream.
// A load either succeeds with consistent stream information or raises the engine's message and
// leaves the engine Closed.
#include "decoder/OggWuvorbisLib.h"
#include "engine/OggDataLib.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/OggPages.h"
#include "platform/Errors.h"
#include "tests/support/EngineAccess.h"
#include "tests/support/Fixtures.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Loaded before each input.
Bytes GPrevious;

// Never created: a save that wrongly thinks a stream is loaded raises instead of returning false.
constexpr const char* kUnwritable = "/nonexistent-zantrope-fuzz/out.qv";

bool StartsWithMagic(const uint8_t* Data, size_t Size) {
  return Size >= static_cast<size_t>(kQuorvaneHeaderSize) &&
         std::memcmp(Data, kQuorvaneMagic, sizeof kQuorvaneMagic) == 0;
}

std::string Describe(TOggData& D) {
  return "Channels " + std::to_string(D.Channels) + ", Rate " + std::to_string(D.Rate) +
         ", TotalTime " + std::to_string(D.TotalTime) + ", TotalBytes " +
         std::to_string(D.TotalBytes) + ", position " + std::to_string(D.GetPosition()) +
         ", DataOffset " + std::to_string(D.DataOffset());
}

void CheckOpen(TOggData& D, bool Quorvane) {
  // A new stream is paused at its start, whatever played before.
  FUZZ_REQUIRE(!TOggDataTestAccess::Playing(D), Describe(D));
  FUZZ_REQUIRE(D.Channels >= 1, Describe(D));
  FUZZ_REQUIRE(D.Rate >= 1, Describe(D));
  FUZZ_REQUIRE(D.TotalBytes >= 0, Describe(D));
  FUZZ_REQUIRE(std::isfinite(D.TotalTime) && D.TotalTime >= 0, Describe(D));
  FUZZ_REQUIRE(D.IsSeekable(), Describe(D));
  // A stream whose first pages are damaged opens somewhat past its start, even past a length the
  // damage made 0 (fuzz/known-faults/fuzz_load); the position is still a time.
  const float position = D.GetPosition();
  FUZZ_REQUIRE(std::isfinite(position) && position >= 0, Describe(D));
  FUZZ_REQUIRE(D.DataOffset() == (Quorvane ? kQuorvaneHeaderSize : 0), Describe(D));
}

void CheckClosed(TOggData& D) {
  FUZZ_REQUIRE(D.Channels == 0 && D.Rate == 0 && D.TotalTime == 0 && D.TotalBytes == 0,
               Describe(D));
  FUZZ_REQUIRE(D.Vendor.empty() && D.Comments.empty(), "stream text left behind");
  FUZZ_REQUIRE(!D.IsSeekable(), Describe(D));
  FUZZ_REQUIRE(D.GetPosition() == 0, Describe(D));
  FUZZ_REQUIRE(!TOggDataTestAccess::Playing(D), "a closed engine plays");
  FUZZ_REQUIRE(!D.SaveToFile(kUnwritable), "SaveToFile on a closed engine returned true");
}

// A Quorvane header replaces the loop table bit for bit, whether or not the decoder accepts the
// rest; anything else leaves the table alone (here: all zero, as constructed).
void CheckLoopTable(TOggData& D, const uint8_t* Data, bool Quorvane) {
  uint8_t expected[kLoopEntryCount * 12] = {};
  if (Quorvane) std::memcpy(expected, Data + 8, sizeof expected);
  FUZZ_REQUIRE(std::memcmp(D.LoopData, expected, sizeof expected) == 0,
               Quorvane ? "loop table differs from the header" : "loop table changed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LoadVorbisFileDLL(DecoderModulePath());
  GPrevious = EncodeOgg(Fixture(44100, 2, 0.2));
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* Data, size_t Size, size_t MaxSize,
                                          unsigned Seed) {
  return MutateOggInput(Data, Size, MaxSize, Seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const bool quorvane = StartsWithMagic(Data, Size);
  TOggData engine(4004);
  // A stream is loaded already, as when the user opens one file after another.
  auto previous = std::make_unique<TMemoryStream>();
  previous->Write(GPrevious.data(), static_cast<int64_t>(GPrevious.size()));
  previous->SetPosition(0);
  FUZZ_REQUIRE(engine.LoadFromStream(std::move(previous)), "the generated file did not load");
  engine.Play(true);

  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(Data, static_cast<int64_t>(Size));
  stream->SetPosition(0);
  try {
    FUZZ_REQUIRE(engine.LoadFromStream(std::move(stream)), "a load returned false");
    CheckOpen(engine, quorvane);
  } catch (const EError& e) {
    // Refused: no stream the decoder reads, a rate field beyond any rate, or a chain of more links
    // than are opened (each named with its reason).
    FUZZ_REQUIRE(e.Kind == TErrorKind::NotAudio || (e.Kind == TErrorKind::Unplayable && e.Reason == TErrorReason::UnusableRate) ||
                     (e.Kind == TErrorKind::TooLarge && e.Reason == TErrorReason::TooManyLinks),
                 std::string("message: ") + e.what());
    CheckClosed(engine);
  } catch (const std::exception& e) {
    ContractBroken(__FILE__, __LINE__, "unexpected exception", e.what());
  }
  CheckLoopTable(engine, Data, quorvane);
  engine.Close();
  CheckClosed(engine);
  return 0;
}
