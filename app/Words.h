// The window's words for values that come from below it and that several windows show.
#pragma once

#include "analysis/SeamScore.h"

#include <QString>

// "クリーン", "休止", "聞こえる", "悪い": a seam's verdict, in the window's language.
QString VerdictWord(TSeamVerdict Verdict);
// The verdict as a list shows it: a pause with its length ("休止 1.20 秒"), a verdict of low
// confidence marked to be heard ("クリーン（要試聴）").
QString VerdictText(const TSeamScore& Score);
// Why PLAY or a preview is not heard: there is no sound device.
QString NothingHeardText();
