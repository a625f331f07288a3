// Seam scores and advice as the command line shows them.
#include "cli/SeamReport.h"

#include <cstdio>

namespace {

// Turns seam scores and their advice into JSON objects and one-line texts. The functions work from
// their arguments alone and print nothing, so the caller decides where the result goes and how
// score and advice are joined. JSON carries the frames, times and separate figures, with null for
// a figure that was not measured; the text keeps only the verdict, margin, basis and seam SNR.
nlohmann::json Optional(const std::optional<double>& Value) { return Value ? nlohmann::json(*Value) : nlohmann::json(nullptr); }

// Both operands are cast first, since integer division would drop the fraction: 66150 frames at
// 44100 give 1.5, not 1.
double Seconds(int64_t Frame, int64_t Rate) { return static_cast<double>(Frame) / static_cast<double>(Rate); }

const char* BasisText(TSeamBasis Basis) {
  switch (Basis) {
    case TSeamBasis::Continuation: return "against the music that follows E";
    case TSeamBasis::LeadIn: return "against the music that leads into B";
    case TSeamBasis::ReferenceFree: return "against the music's own roughness";
    case TSeamBasis::EarlierPass: return "against an earlier pass of the music";
  }
  return "";
}

nlohmann::json PauseSeconds(const std::optional<TSeamPause>& Pause, int64_t TSeamPause::*Frames, int64_t Rate) {
  return Pause ? nlohmann::json(Seconds((*Pause).*Frames, Rate)) : nlohmann::json(nullptr);
}

// "before", "after", "both" or null: where the level fades into or out of the pause.
nlohmann::json FadeJson(const std::optional<TSeamPause>& Pause) {
  if (!Pause || (!Pause->FadeBefore && !Pause->FadeAfter)) return nullptr;
  return Pause->FadeBefore && Pause->FadeAfter ? "both" : Pause->FadeBefore ? "before" : "after";
}

}  // namespace

nlohmann::json SeamScoreJson(const TSeamScore& S, int64_t Rate) {
  const auto& p = S.Pause;
  return {{"begin_frame", S.Span.Landing},
          {"end_frame", S.Span.Jump},
          {"begin_seconds", Seconds(S.Span.Landing, Rate)},
          {"end_seconds", Seconds(S.Span.Jump, Rate)},
          {"verdict", SeamVerdictName(S.Verdict)},
          {"confidence", SeamConfidenceName(S.Confidence)},
          {"margin_db", S.MarginDb},
          {"pause_seconds", p ? nlohmann::json(S.PauseSeconds()) : nlohmann::json(nullptr)},
          {"pause_before_seconds", PauseSeconds(p, &TSeamPause::SilenceBeforeFrames, Rate)},
          {"pause_after_seconds", PauseSeconds(p, &TSeamPause::SilenceAfterFrames, Rate)},
          {"fade", FadeJson(p)},
          {"trimmed_end", p ? nlohmann::json(p->TrimmedEnd) : nlohmann::json(nullptr)},
          {"trimmed_begin", p ? nlohmann::json(p->TrimmedBegin) : nlohmann::json(nullptr)},
          {"basis", SeamBasisName(S.Basis)},
          {"noise_to_mask_db", Optional(S.NoiseToMaskDb)},
          {"worst_band_db", Optional(S.WorstBandDb)},
          {"click_db", Optional(S.ClickDb)},
          {"phase_break_db", Optional(S.PhaseBreakDb)},
          {"level_step_over_natural_db", Optional(S.LevelStepOverNaturalDb)},
          {"earlier_pass_match_db", Optional(S.EarlierPassMatchDb)},
          {"earlier_pass_in_step_db", Optional(S.EarlierPassInStepDb)},
          {"earlier_pass_shift_frames", S.EarlierPassShiftFrames ? nlohmann::json(*S.EarlierPassShiftFrames) : nlohmann::json(nullptr)},
          {"seam_snr_db", Optional(S.SeamSnrDb)},
          {"jump_db", S.JumpDb},
          {"natural_step_db", S.NaturalStepDb},
          {"spectral_distance", S.SpectralDistanceDb},
          {"loudness_db", S.LoudnessDb}};
}

nlohmann::json SeamAdviceJson(const std::optional<TSeamAdvice>& Advice) {
  if (!Advice) return nullptr;
  return {{"method", Advice->Kind == TSeamAdviceKind::Trim ? "trim" : "match"},
          {"end_shift_frames", Advice->EndShiftFrames},
          {"begin_time", Advice->Times.BeginTime},
          {"end_time", Advice->Times.EndTime},
          {"begin_frame", Advice->Times.Span.Landing},
          {"end_frame", Advice->Times.Span.Jump},
          {"verdict", SeamVerdictName(Advice->Score.Verdict)},
          {"margin_db", Advice->Score.MarginDb}};
}

std::string SeamScoreText(const TSeamScore& S) {
  char line[320];
  if (S.Verdict == TSeamVerdict::Pause && S.Pause) {
    const TSeamPause& p = *S.Pause;
    const char* fade = p.FadeBefore && p.FadeAfter ? ", faded in and out"
                       : p.FadeBefore              ? " after a fade"
                       : p.FadeAfter               ? ", then a fade in"
                                                   : "";
    std::snprintf(line, sizeof line, "pause: %.2f s of silence (%.2f s before the jump, %.2f s after it)%s",
                  S.PauseSeconds(), double(p.SilenceBeforeFrames) / S.Rate, double(p.SilenceAfterFrames) / S.Rate, fade);
    return line;
  }
  char snr[32] = "none";
  if (S.SeamSnrDb) std::snprintf(snr, sizeof snr, "%.1f dB", *S.SeamSnrDb);
  std::snprintf(line, sizeof line, "%s: margin %+.1f dB %s (seam SNR %s)%s", SeamVerdictName(S.Verdict), S.MarginDb,
                BasisText(S.Basis), snr,
                S.Confidence == TSeamConfidence::Low ? "; low confidence: its detectors disagree or it is near the line, listen to the seam" : "");
  return line;
}

std::string SeamAdviceText(const TSeamScore& S, const std::optional<TSeamAdvice>& Advice) {
  if (S.Verdict == TSeamVerdict::Clean) return "";
  char line[320];
  if (S.Verdict == TSeamVerdict::Pause) {
    if (!Advice || Advice->Kind != TSeamAdviceKind::Trim) return "advice: keep it (a deliberate fade); nothing silent to trim";
    const TLoopSpan& t = Advice->Times.Span;
    char begin[96] = "";
    if (t.Landing != S.Span.Landing)
      std::snprintf(begin, sizeof begin, " and B to the first sound, frame %lld", static_cast<long long>(t.Landing));
    std::snprintf(line, sizeof line, "advice: keep it (a deliberate gap), or trim E to the last sound, frame %lld (%+lld)%s: %s (margin %+.1f dB)",
                  static_cast<long long>(t.Jump), static_cast<long long>(Advice->EndShiftFrames), begin,
                  SeamVerdictName(Advice->Score.Verdict), Advice->Score.MarginDb);
    return line;
  }
  if (!Advice) return "advice: no end nearby joins better; try `find --near` around these points";
  std::snprintf(line, sizeof line, "advice: Match moves E by %+lld frames: %s (margin %+.1f dB)",
                static_cast<long long>(Advice->EndShiftFrames), SeamVerdictName(Advice->Score.Verdict),
                Advice->Score.MarginDb);
  return line;
}
