// Seam scores and advice as the command line shows them.
#include "cli/SeamReport.h"

#include <cstdio>

namespace {

nlohmann::json Optional(const std::optional<double>& Value) { return Value ? nlohmann::json(*Value) : nlohmann::json(nullptr); }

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

}  // namespace

nlohmann::json SeamScoreJson(const TSeamScore& S, int64_t Rate) {
  return {{"begin_frame", S.Span.Landing},
          {"end_frame", S.Span.Jump},
          {"begin_seconds", Seconds(S.Span.Landing, Rate)},
          {"end_seconds", Seconds(S.Span.Jump, Rate)},
          {"verdict", SeamVerdictName(S.Verdict)},
          {"margin_db", S.MarginDb},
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
  return {{"method", "match"},
          {"end_shift_frames", Advice->EndShiftFrames},
          {"begin_time", Advice->Times.BeginTime},
          {"end_time", Advice->Times.EndTime},
          {"begin_frame", Advice->Times.Span.Landing},
          {"end_frame", Advice->Times.Span.Jump},
          {"verdict", SeamVerdictName(Advice->Score.Verdict)},
          {"margin_db", Advice->Score.MarginDb}};
}

std::string SeamScoreText(const TSeamScore& S) {
  char snr[32] = "none";
  if (S.SeamSnrDb) std::snprintf(snr, sizeof snr, "%.1f dB", *S.SeamSnrDb);
  char line[256];
  std::snprintf(line, sizeof line, "%s: margin %+.1f dB %s (seam SNR %s)", SeamVerdictName(S.Verdict), S.MarginDb,
                BasisText(S.Basis), snr);
  return line;
}

std::string SeamAdviceText(const TSeamScore& S, const std::optional<TSeamAdvice>& Advice) {
  if (S.Verdict == TSeamVerdict::Clean) return "";
  if (!Advice) return "advice: no end nearby joins better; try `find --near` around these points";
  char line[256];
  std::snprintf(line, sizeof line, "advice: Match moves E by %+lld frames: %s (margin %+.1f dB)",
                static_cast<long long>(Advice->EndShiftFrames), SeamVerdictName(Advice->Score.Verdict),
                Advice->Score.MarginDb);
  return line;
}
