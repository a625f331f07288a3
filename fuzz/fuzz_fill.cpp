// fuzz_fill: the engine's fill under odd block sizes, loop tables, seeks, transport and gains.
// A file (the input's own bytes or a generated one) is loaded into two engines, which then get the
// same calls from the input. Every fill writes exactly its N bytes -- identical in both engines,
// although their destinations held different bytes before -- and nothing outside them.
#include "decoder/OggWuvorbisLib.h"
#include "engine/OggDataLib.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/OggPages.h"
#include "platform/Errors.h"
#include "tests/support/EngineAccess.h"
#include "tests/support/Fixtures.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Access = TOggDataTestAccess;

constexpr int32_t kMaxBlock = 20000;
constexpr int kMaxOps = 24;
constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0x5A;
// Rings of odd and tiny sizes as well as an ordinary one.
constexpr int32_t kRingSizes[] = {4004, 4001, 2, 7, 882, 17641};

// Small valid files, so that the fill path is reached whatever the input.
std::vector<Bytes> GFiles;

enum class OpKind {
  Fill, FillNextHalf, Seek, Play, Pause, Stop, Volume, Gain, Band, Entry, Close, Reload, Count
};

struct Op {
  OpKind Kind = OpKind::Fill;
  int32_t N = 0;      // block size, band, entry index
  int32_t Shift = 0;  // destination misalignment
  bool Flag = false;
  float A = 0, B = 0;
  TLoopEntry Entry{};
};

// Seconds: within the generated files (at most 1.5 s long), or the odd values a table may hold.
float PickTime(FuzzedDataProvider& In) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  switch (In.ConsumeIntegralInRange<int>(0, 12)) {
    case 0: return 2.0f * In.ConsumeIntegral<uint16_t>() / 65535.0f;
    case 1: return std::numeric_limits<float>::quiet_NaN();
    case 2: return inf;
    case 3: return -inf;
    case 4: return 1e30f;
    case 5: return -1e30f;
    case 6: return -In.ConsumeIntegral<uint8_t>() / 100.0f;
    case 7: return 0.0f;
    case 8: return 0.001f;
    case 9: return std::numeric_limits<float>::max();
    case 10: return std::numeric_limits<float>::denorm_min();
    case 11: return -0.0f;
    default: return std::bit_cast<float>(In.ConsumeIntegral<uint32_t>());
  }
}

int32_t PickCount(FuzzedDataProvider& In) {
  switch (In.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: return In.ConsumeIntegralInRange<int32_t>(-2, 4);
    case 1: return INT32_MIN;
    case 2: return INT32_MAX;
    case 3: return INT32_MAX - 1;
    default: return In.ConsumeIntegral<int32_t>();
  }
}

// Volumes and gains: 0 … 1, or out of range, or not a number.
float PickLevel(FuzzedDataProvider& In) {
  switch (In.ConsumeIntegralInRange<int>(0, 6)) {
    case 0: return In.ConsumeIntegral<uint8_t>() / 255.0f;
    case 1: return std::numeric_limits<float>::quiet_NaN();
    case 2: return std::numeric_limits<float>::infinity();
    case 3: return -1.0f;
    case 4: return 1e30f;
    case 5: return 2.0f;
    default: return std::bit_cast<float>(In.ConsumeIntegral<uint32_t>());
  }
}

TLoopEntry PickEntry(FuzzedDataProvider& In) {
  TLoopEntry e;
  e.BeginTime = PickTime(In);
  e.EndTime = PickTime(In);
  e.LoopCount = PickCount(In);
  return e;
}

Op PickOp(FuzzedDataProvider& In) {
  Op op;
  op.Kind = static_cast<OpKind>(In.ConsumeIntegralInRange<int>(0, static_cast<int>(OpKind::Count) - 1));
  switch (op.Kind) {
    case OpKind::Fill:
      op.N = In.ConsumeIntegralInRange<int32_t>(-2, kMaxBlock);
      op.Shift = In.ConsumeIntegralInRange<int32_t>(0, 3);
      break;
    case OpKind::Seek: op.A = PickTime(In); break;
    case OpKind::Play: op.Flag = In.ConsumeBool(); break;
    case OpKind::Volume:
      op.A = PickLevel(In);
      op.B = In.ConsumeBool() ? PickTime(In) : 0.0f;
      break;
    case OpKind::Gain:
      op.Flag = In.ConsumeBool();
      op.A = PickLevel(In);
      break;
    case OpKind::Band:
      op.N = In.ConsumeBool() ? In.ConsumeIntegralInRange<int32_t>(0, kBandCount - 1)
                              : In.ConsumeIntegral<int32_t>();
      op.A = PickLevel(In);
      op.B = In.ConsumeBool() ? PickTime(In) : 0.0f;
      break;
    case OpKind::Entry:
      op.N = In.ConsumeIntegralInRange<int32_t>(-1, kLoopEntryCount);
      op.Entry = PickEntry(In);
      break;
    default: break;
  }
  return op;
}

// Two engines fed the same calls; their outputs must match byte for byte.
struct Pair {
  explicit Pair(int32_t RingSize) : A(RingSize), B(RingSize) {}
  TOggData A, B;
};

std::string Where(TOggData& D) {
  return "position " + std::to_string(D.GetPosition()) + " of " + std::to_string(D.TotalTime) +
         " s, rate " + std::to_string(D.Rate) + ", channels " + std::to_string(D.Channels);
}

// Both engines load the same bytes with the same outcome; a refusal leaves them Closed.
void Load(Pair& P, const Bytes& File) {
  int refused = 0;
  for (TOggData* d : {&P.A, &P.B}) {
    auto stream = std::make_unique<TMemoryStream>();
    stream->Write(File.data(), static_cast<int64_t>(File.size()));
    stream->SetPosition(0);
    try {
      FUZZ_REQUIRE(d->LoadFromStream(std::move(stream)), "a load returned false");
    } catch (const EError& e) {
      // No stream the decoder reads, a rate field beyond any rate, or a chain of more links than
      // are opened (each named with its reason).
      FUZZ_REQUIRE(e.Kind == TErrorKind::NotAudio ||
                       (e.Kind == TErrorKind::Unplayable && e.Reason == TErrorReason::UnusableRate) ||
                       (e.Kind == TErrorKind::TooLarge && e.Reason == TErrorReason::TooManyLinks),
                   std::string("message: ") + e.what());
      FUZZ_REQUIRE(!Access::Opened(*d) && d->Channels == 0, "a refused load left a stream");
      ++refused;
    }
  }
  FUZZ_REQUIRE(refused != 1, "the same bytes loaded once and failed once");
}

void CheckPaused(TOggData& D, const std::string& What) {
  FUZZ_REQUIRE(!Access::Playing(D) && !Access::Repeat(D), "still playing after an error; " + What);
}

void Fill(Pair& P, int32_t N, int32_t Shift) {
  TOggData& a = P.A;
  const bool writes = Access::Opened(a) && Access::Playing(a) && N > 0 &&
                      !(a.GetVolume() < 0.01f && a.GetTargetVolume() < 0.01f);
  const size_t n = static_cast<size_t>(std::max(N, 0));
  const size_t total = kGuard + 3 + n + kGuard;
  // Different bytes under each destination: a byte the fill skips shows up as a difference.
  std::vector<uint8_t> bufA(total, kGuardByte), bufB(total, kGuardByte);
  uint8_t* destA = bufA.data() + kGuard + Shift;
  uint8_t* destB = bufB.data() + kGuard + Shift;
  std::memset(destA, 0x00, n);
  std::memset(destB, 0xFF, n);

  const std::string before = Where(a);
  const int32_t ra = P.A.FillBuffer(destA, N);
  const int32_t rb = P.B.FillBuffer(destB, N);
  const std::string what = "FillBuffer(" + std::to_string(N) + ") gave " + std::to_string(ra) +
                           " at " + before;
  FUZZ_REQUIRE(ra == rb, what + "; the other engine gave " + std::to_string(rb));
  FUZZ_REQUIRE(ra <= std::max(N, 0), what);
  for (size_t i = 0; i < total; ++i) {
    const bool inside = i >= kGuard + Shift && i < kGuard + Shift + n;
    if (!inside) FUZZ_REQUIRE(bufA[i] == kGuardByte && bufB[i] == kGuardByte, "wrote outside; " + what);
  }
  if (writes) {
    for (size_t i = 0; i < n; ++i)
      FUZZ_REQUIRE(destA[i] == destB[i], "byte " + std::to_string(i) + " not written; " + what);
  } else {
    FUZZ_REQUIRE(ra == 0, "a fill that may not play produced audio; " + what);
    for (size_t i = 0; i < n; ++i)
      FUZZ_REQUIRE(destA[i] == 0x00 && destB[i] == 0xFF, "a paused or closed fill wrote; " + what);
  }
  if (ra < 0) CheckPaused(a, what);
}

void FillNextHalf(Pair& P) {
  const std::string before = Where(P.A);
  const int32_t ra = P.A.FillNextHalf();
  const int32_t rb = P.B.FillNextHalf();
  const std::string what = "FillNextHalf gave " + std::to_string(ra) + " at " + before;
  FUZZ_REQUIRE(ra == rb, what + "; the other engine gave " + std::to_string(rb));
  TMemoryStream& ringA = Access::Ring(P.A);
  TMemoryStream& ringB = Access::Ring(P.B);
  const int64_t half = ringA.Size() / 2;
  FUZZ_REQUIRE(ra <= half, what);
  uint8_t* ha = P.A.GetCurrentHalf();
  uint8_t* hb = P.B.GetCurrentHalf();
  FUZZ_REQUIRE(ha >= ringA.Memory() && ha + half <= ringA.Memory() + ringA.Size(),
               "current half outside the ring; " + what);
  FUZZ_REQUIRE(ha - ringA.Memory() == hb - ringB.Memory(), "the halves differ; " + what);
  FUZZ_REQUIRE(std::memcmp(ringA.Memory(), ringB.Memory(), static_cast<size_t>(ringA.Size())) == 0,
               "the rings differ; " + what);
  if (ra < 0) CheckPaused(P.A, what);
}

// Estimates may run on any state, at any time.
void CheckEstimates(TOggData& D, bool GeneratedFile) {
  const int32_t offset = D.GetPlayOffset();
  FUZZ_REQUIRE(offset >= -1 && offset < std::max<int64_t>(Access::Ring(D).Size(), 1),
               "play offset " + std::to_string(offset));
  for (int32_t channel : {0, 1, 2, -7}) {
    const float level = D.GetLevel(channel);
    FUZZ_REQUIRE(level >= 0 && level <= 1, "level " + std::to_string(level));
  }
  const float time = D.GetPlayTime();
  FUZZ_REQUIRE(std::isfinite(time) && time >= 0, "play time " + std::to_string(time));
  if (GeneratedFile) {
    // No loop entry, however odd, moves the decoder outside the stream.
    const float pos = D.GetPosition();
    FUZZ_REQUIRE(pos >= 0 && pos <= D.TotalTime, "decoder outside the stream; " + Where(D));
  }
}

void Apply(Pair& P, const Op& Op, const Bytes& File) {
  for (TOggData* d : {&P.A, &P.B}) {
    switch (Op.Kind) {
      case OpKind::Seek: d->Seek(Op.A); break;
      case OpKind::Play: d->Play(Op.Flag); break;
      case OpKind::Pause: d->Pause(); break;
      case OpKind::Stop: d->Stop(); break;
      case OpKind::Volume: d->FadeVolume(Op.A, Op.B); break;
      case OpKind::Gain: Op.Flag ? d->SetGain1(Op.A) : d->SetGain2(Op.A); break;
      case OpKind::Band: d->FadeBandGain(Op.N, Op.A, Op.B); break;
      case OpKind::Entry: d->SetLoopEntry(Op.N, Op.Entry); break;
      case OpKind::Close: d->Close(); break;
      default: break;
    }
  }
  if (Op.Kind == OpKind::Fill) Fill(P, Op.N, Op.Shift);
  if (Op.Kind == OpKind::FillNextHalf) FillNextHalf(P);
  if (Op.Kind == OpKind::Reload) Load(P, File);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LoadVorbisFileDLL(DecoderModulePath());
  const Bytes stereo = EncodeOgg(Fixture(44100, 2, 1.5));
  GFiles = {stereo,
            EncodeOgg(Fixture(44100, 1, 1.0)),
            EncodeOgg(Fixture(48000, 6, 0.5)),    // mixed down and resampled
            EncodeOgg(Fixture(44100, 2, 0.1)),    // ends within a few blocks
            EncodeOgg(Fixture(44100, 2, 0.0005)), // shorter than the restart point
            MakeQuorvane(stereo, {{0.25f, 0.75f, 2}, {0.5f, 1.25f, -1}})};
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* Data, size_t Size, size_t MaxSize,
                                          unsigned Seed) {
  return MutateOggInput(Data, Size, MaxSize, Seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzedDataProvider in(Data, Size);
  const int source = in.ConsumeIntegralInRange<int>(0, static_cast<int>(GFiles.size()));
  Pair pair(kRingSizes[in.ConsumeIntegralInRange<size_t>(0, std::size(kRingSizes) - 1)]);
  TLoopEntry table[kLoopEntryCount] = {};
  const bool ownTable = in.ConsumeBool();
  if (ownTable)
    for (auto& e : table) e = in.ConsumeBool() ? PickEntry(in) : TLoopEntry{};
  const bool repeat = in.ConsumeBool();
  std::vector<Op> ops(in.ConsumeIntegralInRange<size_t>(1, kMaxOps));
  for (auto& op : ops) op = PickOp(in);
  const Bytes file = source == 0 ? in.ConsumeRemainingBytes<uint8_t>() : GFiles[source - 1];

  Load(pair, file);
  for (TOggData* d : {&pair.A, &pair.B}) {
    // A Quorvane file brings its own table; the input's replaces it only when asked to.
    if (ownTable)
      for (int i = 0; i < kLoopEntryCount; ++i) d->SetLoopEntry(i, table[i]);
    d->Play(repeat);
  }
  for (const Op& op : ops) {
    Apply(pair, op, file);
    CheckEstimates(pair.A, source != 0);
  }
  return 0;
}
