// The window's sentences for each reason and kind of error.
#include "app/ErrorText.h"

#include "engine/OggLinks.h"
#include "engine/Song.h"
#include "platform/Errors.h"
#include "platform/MemoryStream.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

// The system's reasons that file errors carry, in the window's language.
struct TReason {
  // Compared with the whole Detail, case included; a longer text that merely contains these words
  // does not match.
  const char* System;
  // The marker macro leaves the literal as it is; Reason translates it at each call, so the table
  // is not tied to one language.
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
    // Why an output cannot be written, as the writers say.
    {"not a regular file", QT_TRANSLATE_NOOP("Reason", "通常のファイルではありません")},
    {"another program has been writing there for 30 s", QT_TRANSLATE_NOOP("Reason", "ほかのプログラムが 30 秒間そこに書き込み続けています")},
};

QString Tr(const char* Text) { return QCoreApplication::translate("ErrorText", Text); }

// A detail missing from the table passes through untranslated, read as UTF-8, so the user still
// sees the cause.
QString Reason(const std::string& Detail) {
  for (const TReason& r : kReasons)
    if (Detail == r.System) return QCoreApplication::translate("Reason", r.Words);
  return QString::fromStdString(Detail);
}

// Ogg Vorbis is the window's own format, which its sentences name without being told.
QString ForeignFormat(const EError& E) {
  return E.Format == FormatName(TFormat::Vorbis) ? QString() : QString::fromStdString(E.Format);
}

// What is damaged, as the subject of a sentence: the audio, of which file, in which format.
QString DamagedAudio(const EError& E) {
  const QString file = QString::fromStdString(E.Path), format = ForeignFormat(E);
  if (file.isEmpty())
    return format.isEmpty() ? Tr(QT_TRANSLATE_NOOP("ErrorText", "音声"))
                            : Tr(QT_TRANSLATE_NOOP("ErrorText", "%1 の音声")).arg(format);
  if (format.isEmpty()) return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイル「%1」の音声")).arg(file);
  return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1 ファイル「%2」の音声")).arg(format, file);
}

QString Damaged(const EError& E) {
  const QString audio = DamagedAudio(E);
  if (E.AtByte >= 0) return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1がバイト %2 で壊れています：そこから先は再生できません")).arg(audio).arg(E.AtByte);
  if (E.AtFrame >= 0)
    return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1がフレーム %2 で壊れています：そこから先は再生できません")).arg(audio).arg(E.AtFrame);
  return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1が壊れています：そこから先は再生できません")).arg(audio);
}

// Data the codec of its format refuses.
QString NotAudio(const EError& E) {
  const QString file = QString::fromStdString(E.Path), format = ForeignFormat(E);
  if (file.isEmpty())
    return format.isEmpty() ? Tr(QT_TRANSLATE_NOOP("ErrorText", "Ogg Vorbis のストリームではありません"))
                            : Tr(QT_TRANSLATE_NOOP("ErrorText", "%1 のデータとして読めません")).arg(format);
  if (format.isEmpty())
    return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイルの読み込みに失敗：「%1」は Ogg Vorbis のストリームではありません")).arg(file);
  return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイルの読み込みに失敗：「%1」は %2 のファイルとして読めません")).arg(file, format);
}

// A limit in bytes, in GiB as a format's limits are told.
QString GiB(int64_t Bytes) { return QLocale::c().toString(static_cast<double>(Bytes) / (int64_t{1} << 30), 'g', 3); }

// The sentence for an error's reason; empty for None, which its kind words.
QString ReasonText(const EError& E) {
  const QString file = QString::fromStdString(E.Path);
  const QString format = QString::fromStdString(E.Format);
  switch (E.Reason) {
    case TErrorReason::None: return {};
    case TErrorReason::ChainedStream:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "連結（または多重化）された Ogg ストリームには、ひと組のループタグを書き込めません"));
    case TErrorReason::ReadOnlyFormat:
      if (file.isEmpty()) return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1 は読み込み専用です：ループを書き込めません")).arg(format);
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "「%1」は %2 のファイルで、書き込めません（読み込み専用）。ループは 書き出し... で WAV などに書き出せます"))
          .arg(file, format);
    case TErrorReason::OtherFormatName:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "「%1」には %2 のファイルを書きます：拡張子が別の形式を表しています")).arg(file, format);
    case TErrorReason::QuorvaneNeedsVorbis:
      if (file.isEmpty()) return Tr(QT_TRANSLATE_NOOP("ErrorText", "Quorvane ファイルに入るのは Ogg Vorbis だけです：この曲は %1 です")).arg(format);
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "Quorvane ファイルに入るのは Ogg Vorbis だけです：「%1」は %2 のファイルです")).arg(file, format);
    case TErrorReason::NoEncodeName: return Tr(QT_TRANSLATE_NOOP("ErrorText", "書き出し先は .ogg・.opus・.qv のいずれかにしてください"));
    case TErrorReason::NoRenderName: return Tr(QT_TRANSLATE_NOOP("ErrorText", "書き出し先は .wav・.flac・.ogg のいずれかにしてください"));
    case TErrorReason::NoSongOutputName:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "「%1」には書き出せません：%2 の曲をループテーブルとともに書き出せるのは、その形式自身か（Ogg Vorbis の曲なら）Quorvane ファイルだけです"))
          .arg(file, format);
    case TErrorReason::NothingLoaded: return Tr(QT_TRANSLATE_NOOP("ErrorText", "保存するデータがありません"));
    case TErrorReason::OutputIsInput:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "「%1」は読み込んだファイルそのものです：別のファイルに書き出してください")).arg(file);
    case TErrorReason::NoEntryJumps: return Tr(QT_TRANSLATE_NOOP("ErrorText", "ジャンプできるループエントリがありません"));
    case TErrorReason::EntryCannotJump:
      if (E.Entry < 0 || E.Entry >= kLoopEntryCount)
        return Tr(QT_TRANSLATE_NOOP("ErrorText", "LoopData[%1] はありません")).arg(E.Entry);
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "LoopData[%1] はジャンプできません")).arg(E.Entry);
    case TErrorReason::NothingToEncode:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "ループとしてエンコードするものがありません：ジャンプできるループエントリがありません"));
    case TErrorReason::LoopOutsideStream:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "そのループは曲の中（フレーム 0〜%1）にありません")).arg(E.Value);
    case TErrorReason::LoopTimesInexact:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "ループテーブルの時間では、曲のこれほど後ろにあるループのフレームを表せません"));
    case TErrorReason::EncodedLengthDiffers:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "エンコードした %1 のストリームの長さが元と違います：何も書き込んでいません")).arg(format);
    case TErrorReason::EncoderRefusesAudio:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1 のエンコーダーはこのサンプルレートかチャンネル数の音声を受け付けません")).arg(format);
    case TErrorReason::EncoderFailed: return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1 へのエンコードに失敗しました")).arg(format);
    case TErrorReason::BadComment:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "書き込めないコメントがあります：コメントは NAME=value の形で、NAME は ASCII の文字です"));
    case TErrorReason::CommentsTooLarge: return Tr(QT_TRANSLATE_NOOP("ErrorText", "コメントが多すぎるか長すぎます"));
    case TErrorReason::UnusualHeaderPages:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1 のヘッダーのページの並びが普通と違うため、コメントを書き換えられません")).arg(format);
    case TErrorReason::DamagedHeaders:
      if (E.AtByte >= 0) return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1 のヘッダーがバイト %2 で壊れています")).arg(format).arg(E.AtByte);
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1 のヘッダーが壊れているか、足りません")).arg(format);
    case TErrorReason::PageChecksum: return Tr(QT_TRANSLATE_NOOP("ErrorText", "バイト %1 のページのチェックサムが違います")).arg(E.AtByte);
    case TErrorReason::AudioWouldChange:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1 の音声が変わってしまうため、何も書き込んでいません")).arg(format);
    case TErrorReason::Rf64Chunks: return Tr(QT_TRANSLATE_NOOP("ErrorText", "RF64 ファイル（64 ビットのサイズ）のチャンクは書き換えられません"));
    case TErrorReason::TooManyLoops:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1 ファイルに入るループは %2 個までです")).arg(format).arg(E.Value);
    case TErrorReason::LoopDoesNotFit:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "ループ %1 は %2 ファイルのループポイントに収まりません")).arg(E.Value).arg(format);
    case TErrorReason::LoopPointsRefused:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1 ファイルにループポイントを書き込めません")).arg(format);
    case TErrorReason::PastFormatLimit:
      if (!file.isEmpty())
        return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイル「%1」に書き込めません：%2 ファイルは %3 GiB までです")).arg(file, format, GiB(E.Value));
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1 ファイルは %2 GiB までです")).arg(format, GiB(E.Value));
    case TErrorReason::FormatCannotHold:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイル「%1」を作れません：この形式はこのサンプルレートかチャンネル数の音声を持てません")).arg(file);
    case TErrorReason::NothingToWrite:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイル「%1」に書き込むものがありません：ストリームから音声が出てきませんでした")).arg(file);
    case TErrorReason::StreamEndsEarly:
      if (E.AtFrame >= 0)
        return Tr(QT_TRANSLATE_NOOP("ErrorText", "ストリームがフレーム %1 で終わっています：フレーム %2 まであるはずでした"))
            .arg(E.AtFrame)
            .arg(E.Value);
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "ストリームがフレーム %1 より前で終わっています")).arg(E.Value);
    case TErrorReason::VendorPushesTags:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "エンコーダーのベンダー文字列（%1 バイト）のため、タグがコメントの先頭 %2 バイトより後ろになり、RPGツクールが読みません"))
          .arg(E.Value)
          .arg(kRpgMakerReach);
    case TErrorReason::LoopsNotPositive: return Tr(QT_TRANSLATE_NOOP("ErrorText", "ループ回数は 0 より大きくしてください"));
    case TErrorReason::LoopsNotWhole: return Tr(QT_TRANSLATE_NOOP("ErrorText", "終わりまで書き出すときは、ループ回数を整数にしてください"));
    case TErrorReason::FadeOutOfRange: return Tr(QT_TRANSLATE_NOOP("ErrorText", "フェードは 0〜%1 秒にしてください")).arg(E.Value);
    case TErrorReason::FadeDelayOutOfRange:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "フェードまでの時間は 0〜%1 秒にしてください")).arg(E.Value);
    case TErrorReason::LengthOutOfRange:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "長さは 0〜%1 秒にしてください")).arg(E.Value);
    case TErrorReason::RenderTooLong: return Tr(QT_TRANSLATE_NOOP("ErrorText", "1日より長くなります。ループ回数を減らしてください"));
    case TErrorReason::MinLongerThanMax: return Tr(QT_TRANSLATE_NOOP("ErrorText", "最短のループが最長のループより長くなっています"));
    case TErrorReason::UnusableRate:
      if (file.isEmpty()) return Tr(QT_TRANSLATE_NOOP("ErrorText", "サンプルレート %1 Hz の音声は再生できません")).arg(E.Value);
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイル「%1」はサンプルレートが %2 Hz で、再生できません")).arg(file).arg(E.Value);
    case TErrorReason::NoKnownFormat:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイルの読み込みに失敗：「%1」は WAV・FLAC・Ogg・MP3 のいずれのファイルでもありません")).arg(file);
    case TErrorReason::EmptyFile:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイルの読み込みに失敗：「%1」は空のファイルです")).arg(file);
    case TErrorReason::GodotNeedsOggOrWav:
      // The file named is the song's, or what an encode would make of it.
      if (!file.isEmpty())
        return Tr(QT_TRANSLATE_NOOP("ErrorText", "Godot 向けのループは Ogg Vorbis か WAV のファイルにだけ書き出せます：「%1」は %2 です")).arg(file, format);
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "Godot 向けのループは Ogg Vorbis か WAV のファイルにだけ書き出せます：この曲は %1 です")).arg(format);
    case TErrorReason::GodotLoopAtStart:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "Godot の WAV ループポイントでは最初のフレームへ戻るループを作れません：ループの始まりを 1 フレーム以上後ろにするか、Ogg Vorbis で書き出してください"));
    case TErrorReason::NearOutsidePiece:
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "B と E の近くは探せません：B を E より前に、E をストリームの中にしてください"));
    case TErrorReason::TooManyLinks:
      if (file.isEmpty())
        return Tr(QT_TRANSLATE_NOOP("ErrorText", "%1 個のリンクが連結された Ogg ストリームです：開けるのは %2 個までです"))
            .arg(E.Value)
            .arg(kMostOggLinks);
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイルの読み込みに失敗：「%1」は %2 個のリンクが連結された Ogg ストリームです：開けるのは %3 個までです"))
          .arg(file)
          .arg(E.Value)
          .arg(kMostOggLinks);
  }
  return {};
}

}  // namespace

QString ErrorText(const std::exception& Error) {
  const auto* e = dynamic_cast<const EError*>(&Error);
  if (!e) return QCoreApplication::translate("Engine", Error.what());
  if (const QString reason = ReasonText(*e); !reason.isEmpty()) return reason;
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
    // The format's name and the place, never the decoder's English.
    case TErrorKind::NotAudio: return NotAudio(*e);
    case TErrorKind::Damaged: return Damaged(*e);
    // The engine's details here are its own English: the kind says what the user can do.
    case TErrorKind::Unplayable:
      if (file.isEmpty()) return Tr(QT_TRANSLATE_NOOP("ErrorText", "この音声のサンプルレートかチャンネル数では再生できません"));
      return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイル「%1」はサンプルレートかチャンネル数のために再生できません")).arg(file);
    case TErrorKind::Unwritable: return Tr(QT_TRANSLATE_NOOP("ErrorText", "ファイル「%1」に書き込めません：%2")).arg(file, detail);
    case TErrorKind::Decoder: break;  // the binding's own messages
    case TErrorKind::Sound: return Tr(QT_TRANSLATE_NOOP("ErrorText", "サウンドデバイスのエラー：%1")).arg(detail);
    // Every refusal and bad value raised below the window has a reason; these are the command line's.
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

// Show runs inside the catch blocks, where nothing catches again, so it must not throw.
void Guarded(const std::function<void()>& Handler, const std::function<void(const QString&)>& Show) {
  try {
    Handler();
  } catch (const std::exception& e) {
    Show(ErrorText(e));
  } catch (...) {
    Show(Tr(QT_TRANSLATE_NOOP("ErrorText", "不明なエラー")));
  }
}
