// The main window's Save: an Ogg Vorbis song as a Quorvane file, any other with the table's loops
// written into the song's own format (loop tags in FLAC and Opus, loop points in WAV), its audio
// untouched.
#include "app/Unit1.h"

#include "app/ErrorText.h"
#include "interop/EntryChoice.h"
#include "platform/Errors.h"
#include "session/Operations.h"

#include <QFile>
#include <QFileInfo>
#include <QStatusBar>

namespace {

const char* const kNothingToSave = QT_TRANSLATE_NOOP("TForm1", "保存するデータがありません");

}  // namespace

void TForm1::Save1Click() {
  if (!OggData) return;
  if (!StreamLoaded()) {
    ShowError(tr(kNothingToSave));
    return;
  }
  SaveWithDialog();
}

bool TForm1::SaveWithDialog() {
  if (Document.Loaded() && Document.Song()->Format != TFormat::Vorbis) return SaveInSongFormat();
  const std::optional<QString> path = ShowFileDialog(SaveDialog1);
  if (!path) return false;
  if (!Document.Loaded()) {
    ShowError(tr(kNothingToSave));
    return false;
  }
  Document.Save(QFile::encodeName(*path).toStdString());
  return true;
}

void TForm1::UpdateSaveAction() {
  const std::shared_ptr<const TSong>& song = Document.Song();
  if (!song || song->Format == TFormat::Vorbis) {
    Save1->setText(tr("Quorvane形式で保存"));
    return;
  }
  const QString format = QString::fromUtf8(FormatName(song->Format));
  Save1->setText(song->Format == TFormat::Mp3 ? tr("保存できません（%1 は読み込み専用）").arg(format)
                                                  : tr("%1形式で保存（ループをファイルに書き込む）").arg(format));
}

void TForm1::NoteFormat() {
  UpdateSaveAction();
  if (!Document.Loaded() || Document.Song()->Format == TFormat::Vorbis) return;
  const TSong& song = *Document.Song();
  const QString format = QString::fromUtf8(FormatName(song.Format));
  const QString note = song.Format == TFormat::Mp3
                           ? tr("%1（%2 Hz）：読み込み専用です").arg(format).arg(song.Info.Rate)
                           : tr("%1（%2 Hz）：保存するとループをこのファイルの形式で書き込みます").arg(format).arg(song.Info.Rate);
  const QString shown = statusBar()->currentMessage();
  statusBar()->showMessage(shown.isEmpty() ? note : note + QStringLiteral("　") + shown);
}

bool TForm1::SaveInSongFormat() {
  // Held for the write: a song the document drops meanwhile stays whole.
  const std::shared_ptr<const TSong> song = Document.Song();
  const QString format = QString::fromUtf8(FormatName(song->Format));
  // A refusal is an answer: said, and nothing saved.
  const auto refused = [this](const std::function<void()>& Check) {
    try {
      Check();
      return false;
    } catch (const EError& e) {
      if (e.Kind != TErrorKind::Refused) throw;
      ShowError(ErrorText(e));
      return true;
    }
  };
  if (refused([&] { CheckLoopsWritable(*song); })) return false;
  // Said before a name is asked for: without an entry that jumps there is no loop to write.
  const TLoopTable table = Document.Table();
  const TEntryChoice choice = ChooseEntry(table, std::nullopt, song->Info.Rate, song->Info.Frames);
  if (!choice.Entry) {
    ShowError(tr("保存できません：%1").arg(EntryChoiceText(choice, table, song->Info.Frames)));
    return false;
  }
  const std::optional<QString> path = ShowFileDialog(SaveDialog1);
  if (!path) return false;
  const std::string name = QFile::encodeName(*path).toStdString();
  if (refused([&] { CheckOwnFormatName(*song, name); })) return false;
  // The dialog does not ask; replacing a file (the opened one, as proposed) is asked about here.
  if (QFileInfo::exists(*path) && !AskReplace(*path)) return false;
  TLoopsExport request;
  request.Target = TTagTarget::All;
  request.Output = name;
  request.MayReplaceInput = true;
  request.DecodedWavForOtherFormats = false;
  ExportLoops(*song, table, request, {});
  // Saved is what was written: an edit made since (none can be, on this thread) stays unsaved.
  Document.MarkSaved();
  statusBar()->showMessage(tr("%1 の形式でループを保存しました：%2").arg(format, *path));
  return true;
}
