#include "app/Words.h"

#include <QCoreApplication>

QString VerdictWord(TSeamVerdict Verdict) {
  switch (Verdict) {
    case TSeamVerdict::Clean: return QCoreApplication::translate("Words", "クリーン");
    case TSeamVerdict::Audible: return QCoreApplication::translate("Words", "聞こえる");
    case TSeamVerdict::Bad: return QCoreApplication::translate("Words", "悪い");
  }
  return {};
}

QString NothingHeardText() { return QCoreApplication::translate("Words", "サウンドデバイスがないため、音は出ません"); }
