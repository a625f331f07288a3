// Rendering through the engine: the plan of a render in loops, and the half-by-half run.
#include "interop/LoopRender.h"

#include "engine/LoopFrames.h"
#include "interop/AudioFileWriter.h"
#include "interop/MainEntry.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace {

// Output frames that lie before stream frame F: those whose time n / 44100 is before F / Rate.
// Saturates: a forged length may not fit the product, and anything that large is refused later.
int64_t OutputFramesBefore(int64_t F, int64_t Rate) {
  const __int128 frames = (static_cast<__int128>(F) * kRenderRate + Rate - 1) / Rate;
  return frames > INT64_MAX ? INT64_MAX : frames < INT64_MIN ? INT64_MIN : static_cast<int64_t>(frames);
}

void CheckSeconds(double Seconds, const char* What, TErrorReason Reason) {
  constexpr int64_t kMaxSeconds = 86400;
  if (!std::isfinite(Seconds) || Seconds < 0 || Seconds > kMaxSeconds)
    throw Failure(TErrorKind::BadValue, Reason,
                  std::string(What) + " must be a number of seconds from 0 to " + std::to_string(kMaxSeconds),
                  {.Value = kMaxSeconds});
}

// A render past a day: too large, of no file in particular.
[[noreturn]] void RaiseTooLong() {
  throw Failure(TErrorKind::TooLarge, TErrorReason::RenderTooLong,
                "that many loops would last more than a day; render fewer");
}

// Stream frames beyond a day of output, whatever the rate.
void CheckLength(double StreamFrames, int64_t Rate) {
  if (StreamFrames * kRenderRate / static_cast<double>(Rate) > static_cast<double>(kMaxRenderFrames)) RaiseTooLong();
}

std::string Counted(int64_t N, const std::string& Noun) {
  return std::to_string(N) + " " + Noun + (N == 1 ? "" : "s");
}

// The length and fade of one run of the engine.
struct TRun {
  int64_t Frames = 0;
  bool Repeat = true;
  bool ExactEnd = false;  // write only what the engine decoded: the render ends with the stream
  int64_t FadeFrames = 0;
};

// Fades frames [From, From + Count) of a render whose last Fade of Total frames fade out: the
// gain falls by 1 / Fade a frame and reaches 0 at the last frame.
void ApplyFade(int16_t* Frames, int64_t From, int64_t Count, int64_t Total, int64_t Fade) {
  const int64_t fadeStart = Total - Fade;
  for (int64_t i = std::max<int64_t>(0, fadeStart - From); i < Count; ++i) {
    const double gain = static_cast<double>(Total - 1 - (From + i)) / static_cast<double>(Fade);
    for (int c = 0; c < 2; ++c) {
      int16_t& s = Frames[2 * i + c];
      s = static_cast<int16_t>(std::lrint(s * gain));
    }
  }
}

TJobFinished RunEngine(TOggData& Data, TFormat Format, const TRun& Run, TAudioFileWriter& Out, const TJobControl& Control) {
  constexpr int64_t halfFrames = kRingSize / 2 / 4;
  Data.Play(Run.Repeat);
  while (Out.Written() < Run.Frames) {
    if (Control.Cancelled()) return std::nullopt;
    const int32_t r = Data.FillNextHalf();
    // The fill refuses a format it cannot convert with -1; anything else negative is the
    // decoder's own error.
    const bool convertible = Data.Rate >= TStreamConverter::kMinRate && Data.Rate <= TStreamConverter::kMaxRate &&
                             Data.Channels >= 1 && Data.Channels <= 255;
    if (r == -1 && !convertible)
      throw Failure(TErrorKind::Unplayable, TErrorReason::None,
                    "a stream of " + std::to_string(Data.Rate) + " Hz with " + Counted(Data.Channels, "channel") +
                        " cannot be converted (rates from " + std::to_string(TStreamConverter::kMinRate) + " to " +
                        std::to_string(TStreamConverter::kMaxRate) + " Hz play)");
    // A stream whose format converts and still fails has damaged audio.
    if (r < 0) {
      // The place as the decoder knows it: a byte, a frame of the stream, or none.
      const int64_t byte = Data.DecoderFaultByte(), frame = Data.DecoderFaultFrame();
      const std::string where = byte >= 0 ? "at byte " + std::to_string(byte) + ", "
                                : frame >= 0 ? "at frame " + std::to_string(frame) + ", "
                                             : "";
      const std::string format = Format == TFormat::Vorbis ? "" : std::string(FormatName(Format)) + " ";
      const std::string detail = "its " + format + "audio is damaged " + where +
                                 std::to_string(Out.Written() / kRenderRate) + " s into the render; nothing decodes past there";
      throw Failure(TErrorKind::Damaged, TErrorReason::None, detail,
                    {.Format = FormatName(Format), .AtByte = byte, .AtFrame = frame});
    }
    if (r == 0) break;  // paused: the stream ended without repeat
    int64_t n = std::min(halfFrames, Run.Frames - Out.Written());
    if (Run.ExactEnd) n = std::min<int64_t>(n, r / 4);
    auto* frames = reinterpret_cast<int16_t*>(Data.GetCurrentHalf());
    if (Run.FadeFrames > 0) ApplyFade(frames, Out.Written(), n, Run.Frames, Run.FadeFrames);
    Out.Append(frames, n);
    Control.Report(static_cast<double>(Out.Written()) / static_cast<double>(Run.Frames));
  }
  return TJobDone{};
}

}  // namespace

TLoopPlan PlanLoopRender(const TLoopTable& Table, int64_t Rate, int64_t Frames,
                         const TRenderOptions& Options) {
  const double loops = Options.Loops.value_or(0);
  if (!std::isfinite(loops) || loops <= 0)
    throw Failure(TErrorKind::BadValue, TErrorReason::LoopsNotPositive, "the number of loops must be above 0");
  CheckSeconds(Options.Fade, "the fade", TErrorReason::FadeOutOfRange);
  CheckSeconds(Options.FadeDelay, "the fade's delay", TErrorReason::FadeDelayOutOfRange);
  if (Rate <= 0) throw Failure(TErrorKind::Unplayable, TErrorReason::None, "the stream names no rate");
  // A length the decoder could not tell (its error code) is no length.
  Frames = std::max<int64_t>(Frames, 0);

  TLoopPlan plan;
  const TOrWhyNot<int> main = ChooseMainEntry(Table, Options.Entry, Rate, Frames);
  if (!main) {
    if (Options.Entry) throw NoMainEntry(Table, Options.Entry, Rate, Frames);
    plan.ToStreamEnd = true;
    plan.Frames = OutputFramesBefore(Frames, Rate);
    plan.Note = main.Why() + "; the stream plays once";
    return plan;
  }
  const TLoopEntry& entry = Table[*main];
  plan.Entry = *main;
  plan.Span = SpanOf(entry, Rate);
  const int64_t loopFrames = plan.Span.Jump - plan.Span.Landing;
  if (Options.Outro) {
    if (loops != std::floor(loops) || loops < 1)
      throw Failure(TErrorKind::BadValue, TErrorReason::LoopsNotWhole,
                    "the ending follows whole passes only: give a whole number of loops");
    const double total = static_cast<double>(Frames) + (loops - 1) * static_cast<double>(loopFrames);
    CheckLength(total, Rate);
    if (loops - 1 > INT32_MAX) RaiseTooLong();
    plan.MainCount = static_cast<int32_t>(loops - 1);
    plan.ToStreamEnd = true;
    plan.Frames = OutputFramesBefore(static_cast<int64_t>(total), Rate);
    return plan;
  }
  const double passes = loops * static_cast<double>(loopFrames);
  CheckLength(static_cast<double>(plan.Span.Landing) + passes, Rate);
  const int64_t delay = std::llround(Options.FadeDelay * kRenderRate);
  plan.FadeFrames = std::llround(Options.Fade * kRenderRate);
  plan.Frames = OutputFramesBefore(plan.Span.Landing + std::llround(passes), Rate) + delay + plan.FadeFrames;
  if (plan.Frames > kMaxRenderFrames) RaiseTooLong();
  return plan;
}

std::optional<TRendered> RenderToFile(const TSong& Song, const TLoopTable& Table, const TRenderOptions& Options,
                                      const std::string& Output, const TJobControl& Control) {
  TAudioFileSpec spec;
  if (std::filesystem::path(Output).has_extension()) {
    const std::optional<TFormat> format = FormatToWrite(Output, TWrite::Decoded);
    if (!format)
      throw Refusal(TErrorReason::NoRenderName, Output, {}, "renders are written as " + ExtensionList(TWrite::Decoded));
    spec.Format = *format;
  }
  spec.Quality = Options.Quality;

  TOggData data(kRingSize);
  data.LoadSong(Song);
  data.TakeLoopTable(Table);

  TRun run;
  TRendered rendered;
  if (Options.Loops) {
    const TLoopPlan plan = PlanLoopRender(Table, data.Rate, data.TotalBytes / 4, Options);
    rendered.Note = plan.Note;
    // Other endless entries would keep the main entry from being reached or the render from
    // ending; entries with counts play as in playback.
    for (int i = 0; i < kLoopEntryCount; ++i)
      if (i != plan.Entry && data.LoopData[i].LoopCount == -1) data.LoopData[i].LoopCount = 0;
    if (plan.Entry >= 0) data.LoopData[plan.Entry].LoopCount = plan.MainCount;
    run.Frames = plan.ToStreamEnd ? kMaxRenderFrames : plan.Frames;
    run.Repeat = !plan.ToStreamEnd;
    run.ExactEnd = plan.ToStreamEnd;
    run.FadeFrames = plan.FadeFrames;
    spec.Frames = plan.Frames;
    TAudioFileWriter out(Output, spec);
    // Progress against the expected length; the engine's end may come a few frames either side.
    TJobControl control = Control;
    control.Progress = [&](double) {
      Control.Report(static_cast<double>(out.Written()) / static_cast<double>(std::max<int64_t>(plan.Frames, 1)));
    };
    if (!RunEngine(data, Song.Format, run, out, control)) return std::nullopt;
    out.Commit();
    rendered.Frames = out.Written();
    return rendered;
  }

  constexpr int64_t halfFrames = kRingSize / 2 / 4;
  if (Options.Seconds) {
    CheckSeconds(*Options.Seconds, "the length", TErrorReason::LengthOutOfRange);
    run.Frames = static_cast<int64_t>(*Options.Seconds * kRenderRate);
  } else {
    run.Frames = static_cast<int64_t>(std::ceil(static_cast<double>(data.TotalTime) * 2)) * halfFrames;
  }
  run.Repeat = Options.Repeat;
  // Without repeat the stream's end may come first.
  if (run.Repeat) spec.Frames = run.Frames;
  TAudioFileWriter out(Output, spec);
  if (!RunEngine(data, Song.Format, run, out, Control)) return std::nullopt;
  out.Commit();
  rendered.Frames = out.Written();
  return rendered;
}
