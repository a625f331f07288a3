// The window's words for values that come from below it and that several windows show.
#pragma once

#include "analysis/SeamScore.h"

#include <QString>

// "クリーン", "聞こえる", "悪い": a seam's verdict, in the window's language.
QString VerdictWord(TSeamVerdict Verdict);
// Why PLAY or a preview is not heard: there is no sound device.
QString NothingHeardText();
