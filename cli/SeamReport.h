// How the command line shows a seam score and its advice: as text and as JSON, the same for every
// command that judges a seam (seam, check, find).
#pragma once

#include "analysis/SeamAdvice.h"
#include "analysis/SeamScore.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

// The score's figures; optional ones are null where they do not apply.
nlohmann::json SeamScoreJson(const TSeamScore& S, int64_t Rate);
// {"method" ("match" or "trim"), "end_shift_frames", "begin_time", "end_time", "begin_frame", "end_frame", "verdict",
// "margin_db"}, or null.
nlohmann::json SeamAdviceJson(const std::optional<TSeamAdvice>& Advice);
// "clean: margin -3.1 dB against the music that follows E (seam SNR 21.0 dB)", with a warning
// where the confidence is low; "pause: 1.20 s of silence (…)" for a pause.
std::string SeamScoreText(const TSeamScore& S);
// "advice: Match moves E by -4 frames: clean (margin -2.0 dB)", a pointer to the finder where no end
// nearby does better, keep or trim for a pause, or nothing for a clean seam.
std::string SeamAdviceText(const TSeamScore& S, const std::optional<TSeamAdvice>& Advice);
