// The seam preview: its own engine and output, one pass at a time.
#include "app/SeamPreview.h"

#include "engine/LoopFrames.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

TSeamPreview::TSeamPreview(TVexa& Vexa) : FVexa(Vexa) {}

TSeamPreview::~TSeamPreview() {
  try {
    Stop();
  } catch (...) {
    // The device reports its own errors; nothing is left here to show one in.
  }
}

TSeamPreview::TClip TSeamPreview::Start(const TSong& Song, const TLoopEntry& Entry, double Before, double After,
                                        bool Repeat) {
  Stop();
  auto engine = std::make_unique<TOggData>(kRingSize);
  engine->LoadSong(Song);
  const int64_t rate = Song.Info.Rate, frames = Song.Info.Frames;
  TClip clip;
  const TLoopSpan span = SpanOf(Entry, rate);
  clip.Jump = span.Jump;
  clip.Landing = span.Landing;
  if (!(clip.Landing >= 0 && clip.Landing < clip.Jump && clip.Jump <= frames))
    throw std::invalid_argument("no jump from frame " + std::to_string(clip.Jump) + " to frame " +
                                std::to_string(clip.Landing) + " in a stream of " + std::to_string(frames) +
                                " frames");
  // The engine never seeks closer to the start than 1 ms; a start within it begins there.
  const int64_t earliest = LoopLandingFrame(kRestartTime, rate);
  const int64_t start = std::min(std::max<int64_t>(clip.Jump - std::llround(Before * static_cast<double>(rate)), earliest), clip.Jump);
  FStartTime = LoopBeginTimeFor(start, rate);
  clip.Start = LoopLandingFrame(FStartTime, rate);
  clip.End = std::min<int64_t>(clip.Landing + std::llround(After * static_cast<double>(rate)), frames);
  const int64_t streamFrames = (clip.Jump - clip.Start) + (clip.End - clip.Landing);
  clip.OutputFrames = rate == 44100 ? streamFrames : (streamFrames * 44100 + rate - 1) / rate;

  FEngine = std::move(engine);
  // Only this entry, jumping once: other entries of the table cannot take the clip elsewhere.
  FEntry = {Entry.BeginTime, Entry.EndTime, 1};
  FEngine->TakeLoopTable(TLoopTable{});
  FEngine->SetLoopEntry(0, FEntry);
  FClip = clip;
  constexpr int64_t kHalfFrames = kRingSize / 2 / 4;
  FHalves = (clip.OutputFrames + kHalfFrames - 1) / kHalfFrames;
  FRepeat = Repeat;
  StartPass();
  return clip;
}

void TSeamPreview::StartPass() {
  FOutput.reset();
  // Stop also clears the entry's counter, so that each pass jumps once again.
  FEngine->Stop();
  FEngine->Seek(FStartTime);
  FEngine->Play(false);
  // The engine plays before the output exists: the first refill already carries the clip.
  FOutput = std::make_unique<TSoundOutput>(FVexa, *FEngine, kChannel, FClip.OutputFrames);
  FSeenRefills = 0;
  FSeenAt = std::chrono::steady_clock::now();
}

void TSeamPreview::Stop() {
  // The output goes first: its refill uses the engine.
  std::unique_ptr<TSoundOutput> output = std::move(FOutput);
  output.reset();
  FEngine.reset();
}

void TSeamPreview::Poll() {
  if (!FOutput) return;
  const int64_t refills = FOutput->Refills();
  const auto now = std::chrono::steady_clock::now();
  if (refills != FSeenRefills) {
    FSeenRefills = refills;
    FSeenAt = now;
  } else if (now - FSeenAt > std::chrono::seconds(2)) {
    Stop();
    return;
  }
  // Refill n's half starts sounding at refill n + 1 and has been heard by refill n + 2.
  if (refills < FHalves + 2) return;
  if (FRepeat)
    StartPass();
  else
    Stop();
}
