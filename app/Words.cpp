#include "app/Words.h"

#include <QCoreApplication>

QString VerdictWord(TSeamVerdict Verdict) {
  switch (Verdict) {
    case TSeamVerdict::Clean: return QCoreApplication::translate("Words", "クリーン");
    case TSeamVerdict::Pause: return QCoreApplication::translate("Words", "休止");
    case TSeamVerdict::Audible: return QCoreApplication::translate("Words", "聞こえる");
    case TSeamVerdict::Bad: return QCoreApplication::translate("Words", "悪い");
  }
  return {};
}

QString VerdictText(const TSeamScore& Score) {
  if (Score.Verdict == TSeamVerdict::Pause)
    return QCoreApplication::translate("Words", "休止 %1 秒").arg(QString::number(Score.PauseSeconds(), 'f', 2));
  if (Score.Confidence == TSeamConfidence::Low)
    return QCoreApplication::translate("Words", "%1（要試聴）").arg(VerdictWord(Score.Verdict));
  return VerdictWord(Score.Verdict);
}

QString NothingHeardText() { return QCoreApplication::translate("Words", "サウンドデバイスがないため、音は出ません"); }
