// The window's sentences for each kind of error.
#include "app/ErrorText.h"

#include "platform/Errors.h"
#include "platform/MemoryStream.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

// The system's reasons that file errors carry, in the window's language.
struct TReason {
  const char* System;
  const char* Words;
};
const TReason kReasons[] = {
    {"No such file or directory", QT_TRANSLATE_NOOP("Reason", "ファイルがありません")},
    {"Permission denied", QT_TRANSLATE_NOOP("Reason", "アクセスが許可されていません")},
    {"Is a directory", QT_TRANSLATE_NOOP("Reason", "フォルダです")},
    {"Not a directory", QT_TRANSLATE_NOOP("Reason", "途中の名前がフォルダではありません")},
    {"No space left on device", QT_TRANSLATE_NOOP("Reason", "ディスクの空きがありません")},
    {"Read-only file system", QT_TRANSLATE_NOOP("Reason", "読み取り専用のファイルシステムです")},
    // What a name that is no file is, as opening it says.
    {"is a FIFO, not a file", QT_TRANSLATE_NOOP("Reason", "FIFO で、ファイルではありません")},
    {"is a device, not a file", QT_TRANSLATE_NOOP("Reason", "デバイスで、ファイルではありません")},
    {"is a socket, not a file", QT_TRANSLATE_NOOP("Reason", "ソケットで、ファイルではありません")},
    {"is not a regular file, not a file", QT_TRANSLATE_NOOP("Reason", "通常のファイルではありません")},
};

QString Tr(const char* Text) { return QCoreApplication::translate("ErrorText", Text); }

QString Reason(const std::string& Detail) {
  for (const TReason& r : kReasons)
    if (Detail == r.System) return QCoreApplication::translate("Reason", r.Words);
  return QString::fromStdString(Detail);
}

// A refusal's sentence from its reason; empty for a reason worded by its kind.
QString RefusalText(const EError& E) {
  const QString file = QString::fromStdString(E.Path);
  const QString format = QString::fromStdString(E.Format);
  switch (E.Reason) {
    case TErrorReason::None: break;
    case TErrorReason::ReadOnlyFormat:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "「%1」は %2 のファイルで、書き込めません（読み込み専用）。ループは 書き出し... で WAV などに書き出せます"))
          .arg(file, format);
    case TErrorReason::OtherFormatName:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "「%1」には %2 のファイルを書きます：拡張子が別の形式を表しています")).arg(file, format);
    case TErrorReason::QuorvaneNeedsVorbis:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "Quorvane ファイルに入るのは Ogg Vorbis だけです：「%1」は %2 のファイルです")).arg(file, format);
    case TErrorReason::NoEncodeName:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "書き出し先は .ogg・.opus・.qv のいずれかにしてください"));
    case TErrorReason::ChainedStream: break;
  }
  return {};
}

}  // namespace

QString ErrorText(const std::exception& Error) {
  const auto* e = dynamic_cast<const EError*>(&Error);
  if (!e) return QCoreApplication::translate("Engine", Error.what());
  if (const QString refusal = RefusalText(*e); !refusal.isEmpty()) return refusal;
  const QString file = QString::fromStdString(e->Path);
  const QString detail = Reason(e->Detail);
  switch (e->Kind) {
    case TErrorKind::NoFile: return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイル「%1」が見つかりません")).arg(file);
    case TErrorKind::Unreadable: return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイル「%1」を読めません：%2")).arg(file, detail);
    case TErrorKind::TooLarge:
      // Of no file: what was asked for would be too long.
      if (file.isEmpty()) return Tr(QT_TRANSLATE_NOOP("ErrorText", "1日より長くなります。ループ回数を減らしてください"));
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイル「%1」は大きすぎます：曲として読めるのは %2 バイトまでです"))
          .arg(file)
          .arg(TMemoryStream::kMaxFileBytes);
    // The engine's own words for data the decoder refuses, then which file and why.
    case TErrorKind::NotAudio:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイルの読み込みに失敗：「%1」は Ogg Vorbis のストリームではありません")).arg(file);
    case TErrorKind::Damaged:
      if (e->AtByte >= 0 && file.isEmpty())
        return Tr(QT_TRANSLATE_NOOP("ErrorText", "音声がバイト %1 で壊れています：そこから先は再生できません")).arg(e->AtByte);
      if (e->AtByte >= 0)
        return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイル「%1」の音声がバイト %2 で壊れています：そこから先は再生できません"))
            .arg(file)
            .arg(e->AtByte);
      if (e->AtFrame >= 0 && file.isEmpty())
        return Tr(QT_TRANSLATE_NOOP("ErrorText", "音声がフレーム %1 で壊れています：そこから先は再生できません")).arg(e->AtFrame);
      if (e->AtFrame >= 0)
        return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイル「%1」の音声がフレーム %2 で壊れています：そこから先は再生できません"))
            .arg(file)
            .arg(e->AtFrame);
      if (file.isEmpty()) return Tr(QT_TRANSLATE_NOOP("ErrorText", "音声が壊れています：そこから先は再生できません"));
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイル「%1」の音声が壊れています：そこから先は再生できません")).arg(file);
    // The engine's details here are its own English: the kind says what the user can do.
    case TErrorKind::Unplayable:
      if (file.isEmpty()) return Tr(QT_TRANSLATE_NOOP("ErrorText", "この音声のサンプルレートかチャンネル数では再生できません"));
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイル「%1」はサンプルレートかチャンネル数のために再生できません")).arg(file);
    case TErrorKind::Unwritable: return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイル「%1」に書き込めません：%2")).arg(file, detail);
    case TErrorKind::Decoder: break;  // the binding's own messages
    case TErrorKind::Sound: return Tr(QT_TRANSLATE_NOOP("ErrorText", "サウンドデバイスのエラー：%1")).arg(detail);
    case TErrorKind::Refused:
    case TErrorKind::BadValue: break;
  }
  return QCoreApplication::translate("Engine", e->what());
}

QString EntryFaultText(TEntryFault Fault, const TLoopEntry& Entry, int64_t Frames) {
  switch (Fault) {
    case TEntryFault::None: return {};
    case TEntryFault::CountNeverJumps: return Tr(QT_TRANSLATE_NOOP("ErrorText", "ループ回数 %1 ではジャンプしません")).arg(Entry.LoopCount);
    case TEntryFault::NotNumbers: return Tr(QT_TRANSLATE_NOOP("ErrorText", "時間が数ではありません"));
    case TEntryFault::BeforeStream: return Tr(QT_TRANSLATE_NOOP("ErrorText", "ストリームの始まりより前から始まります"));
    case TEntryFault::Backwards: return Tr(QT_TRANSLATE_NOOP("ErrorText", "始まりが終わりと同じか、その後です"));
    case TEntryFault::PastStreamEnd:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "終わりがストリームの終端（フレーム %1）より後です")).arg(Frames);
  }
  return {};
}

QString EntryChoiceText(const TEntryChoice& Choice, const TLoopTable& Table, int64_t Frames) {
  const bool inTable = Choice.Culprit >= 0 && Choice.Culprit < kLoopEntryCount;
  const QString why = inTable ? EntryFaultText(Choice.Fault, Table[Choice.Culprit], Frames) : QString();
  if (Choice.Requested)
    return why.isEmpty() ? Tr(QT_TRANSLATE_NOOP("ErrorText", "LoopData[%1] はありません")).arg(Choice.Culprit)
                         : Tr(QT_TRANSLATE_NOOP("ErrorText", "LoopData[%1] はジャンプできません：%2")).arg(Choice.Culprit).arg(why);
  if (why.isEmpty()) return Tr(QT_TRANSLATE_NOOP("ErrorText", "ジャンプできるループエントリがありません"));
  return Tr(QT_TRANSLATE_NOOP("ErrorText", "ジャンプできるループエントリがありません（LoopData[%1]：%2）")).arg(Choice.Culprit).arg(why);
}

QString TagIssueText(const TTagIssue& Issue) {
  const QString comment = QString::fromStdString(Issue.Comment);
  switch (Issue.Fault) {
    case TTagFault::SecondValue: return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1：同じ名前の別の値のタグなので使いません")).arg(comment);
    case TTagFault::NotAValue:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1：サンプル数でも時間 [h:]mm:ss[.fff] でもありません")).arg(comment);
    case TTagFault::NoStart: return Tr(QT_TRANSLATE_NOOP("ErrorText", "LOOPSTART のないループの長さか終わりです"));
    case TTagFault::NoLengthOrEnd: return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1：LOOPLENGTH も LOOPEND もありません")).arg(comment);
    case TTagFault::PastAnyLength:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "LOOPSTART + LOOPLENGTH はどのストリームの長さも超えます"));
    case TTagFault::EndsBeforeStart: return Tr(QT_TRANSLATE_NOOP("ErrorText", "ループの終わりが始まりと同じか、その前です"));
  }
  return {};
}

QString SeamFixText(const TSeamFixWhyNot& Why) {
  switch (Why.Fault) {
    case TSeamFixFault::None: return {};
    case TSeamFixFault::NoCrossingNearBegin:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "B の前後 %1 ms 以内にゼロ交差がありません")).arg(kSnapSearchMs);
    case TSeamFixFault::NoCrossingNearEnd:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "E の前後 %1 ms 以内にゼロ交差がありません")).arg(kSnapSearchMs);
    case TSeamFixFault::NoPairInOrder:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "B を E より前に保つ同じ向きのゼロ交差の組がありません"));
    case TSeamFixFault::NoRoomToCompare:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "E の前後 %1 ms 以内に、後ろに比べる %2 フレームを残す終わりがありません"))
          .arg(QLocale::c().toString(Why.RangeMs, 'g', 6))
          .arg(Why.WindowFrames);
    case TSeamFixFault::SilentAfterBegin: return Tr(QT_TRANSLATE_NOOP("ErrorText", "B の後ろが無音で、比べるものがありません"));
  }
  return {};
}

void Guarded(const std::function<void()>& Handler, const std::function<void(const QString&)>& Show) {
  try {
    Handler();
  } catch (const std::exception& e) {
    Show(ErrorText(e));
  } catch (...) {
    Show(Tr(QT_TRANSLATE_NOOP("ErrorText", "不明なエラー")));
  }
}
