// The window's exports on a worker thread.
#include "app/ExportJob.h"

#include "app/ErrorText.h"
#include "app/Words.h"
#include "interop/EntryChoice.h"
#include "interop/SplitLoop.h"
#include "session/Operations.h"

#include <QCoreApplication>

#include <cmath>
#include <exception>

// Runs one export request on a background job and hands the outcome to the Done callback. Start
// moves the request into the work function, Run picks the exporter by kind and fills a result, and
// the finish function that the work returns passes it to FDone. A std::exception thrown on the way
// becomes the result's error text, so the window receives failures as data.
std::vector<std::pair<TTagTarget, QString>> TagTargetChoices() {
  return {
      {TTagTarget::Generic, QCoreApplication::translate("TExportDialog", "generic：LOOPSTART, LOOPLENGTH, LOOPEND")},
      {TTagTarget::RpgMaker, QCoreApplication::translate("TExportDialog", "rpgmaker：LOOPSTART, LOOPLENGTH（RPGツクール MV/MZ）")},
      {TTagTarget::Vgmstream, QCoreApplication::translate("TExportDialog", "vgmstream：LOOPSTART, LOOPLENGTH")},
      {TTagTarget::ZMusic, QCoreApplication::translate("TExportDialog", "zmusic：LOOP_START, LOOP_END（GZDoom）")},
      {TTagTarget::All, QCoreApplication::translate("TExportDialog", "all：すべての形式")},
  };
}

std::vector<std::pair<TEngine, QString>> EngineChoices() {
  return {
      {TEngine::Godot, QCoreApplication::translate("TExportDialog", "Godot（Ogg は E で切って .import に loop_offset、WAV は Godot が鳴らす smpl）")},
      {TEngine::Web, QCoreApplication::translate("TExportDialog", "Web Audio（loopStart・loopEnd の JSON）")},
      {TEngine::RenPy, QCoreApplication::translate("TExportDialog", "Ren'Py（<loop> を付けた1行）")},
      {TEngine::GameMaker, QCoreApplication::translate("TExportDialog", "GameMaker（audio_sound_loop_start・audio_sound_loop_end）")},
      {TEngine::Unity, QCoreApplication::translate("TExportDialog", "Unity（イントロとループに分割、PlayScheduled のコード）")},
      {TEngine::Love, QCoreApplication::translate("TExportDialog", "LÖVE（イントロとループに分割、QueueableSource のコード）")},
      {TEngine::Defold, QCoreApplication::translate("TExportDialog", "Defold（イントロとループに分割、再生のコード）")},
      {TEngine::Bevy, QCoreApplication::translate("TExportDialog", "Bevy（イントロとループに分割、rodio のコード）")},
      {TEngine::MonoGame, QCoreApplication::translate("TExportDialog", "MonoGame（イントロとループに分割、DynamicSoundEffectInstance のコード）")},
      {TEngine::Fmod, QCoreApplication::translate("TExportDialog", "FMOD（setLoopPoints の数値）")},
      {TEngine::Wwise, QCoreApplication::translate("TExportDialog", "Wwise（ループ点の数値）")},
      {TEngine::OpenAl, QCoreApplication::translate("TExportDialog", "OpenAL Soft（AL_LOOP_POINTS_SOFT の数値）")},
  };
}

namespace {

// The seam before and after an encode, in the window's words.
QString SeamNoteText(const TSeamChange& Seam) {
  QString note = QCoreApplication::translate("TExportDialog", "つなぎ目：元 %1（%2 dB）→ エンコード後 %3（%4 dB）")
                     .arg(VerdictWord(Seam.Before.Verdict))
                     .arg(Seam.Before.MarginDb, 0, 'f', 1)
                     .arg(VerdictWord(Seam.After.Verdict))
                     .arg(Seam.After.MarginDb, 0, 'f', 1);
  if (!Seam.Worse.empty()) note += QCoreApplication::translate("TExportDialog", "。エンコードでつなぎ目が悪化しました");
  return note;
}

// What an engine's notes say; empty without one.
QString EngineNoteText(const TEngineWritten& Written) {
  QString note;
  for (const TEngineNote n : Written.Notes)
    if (n == TEngineNote::GodotPastFloat)
      note = QCoreApplication::translate(
          "TExportDialog", "Godot 3 ではループの始まりのフレームに戻れません（32 ビット浮動小数点の限界）：Godot 4 か WAV を使ってください");
  return note;
}

}  // namespace

TExportJob::TExportJob(QObject* Context, std::function<void(double)> Progress,
                       std::function<void(const TResult&)> Done)
    : FDone(std::move(Done)), FJob(Context, std::move(Progress)) {}

bool TExportJob::Start(TExportRequest Request) {
  return FJob.Start([this, request = std::move(Request)](const TJobControl& Control) -> TBackgroundJob::TFinish {
    TResult result;
    try {
      result = Run(request, Control);
    } catch (const std::exception& e) {
      result = {false, ErrorText(e), {}};
    }
    return [this, result] {
      if (FDone) FDone(result);
    };
  });
}

QString TExportJob::Refusal(const TExportRequest& R) {
  if (!R.Song) return {};
  const bool render = R.Kind == TExportKind::Render;
  if (render && R.Render.Outro && R.Render.Loops && *R.Render.Loops != std::floor(*R.Render.Loops))
    return QCoreApplication::translate("TExportDialog", "終わりまで書き出すときは、ループ回数を整数にしてください");
  // A render without an asked-for entry plays the stream once instead.
  if (render && !R.Entry) return {};
  const TEntryChoice choice = ChooseEntry(R.Table, R.Entry, R.Song->Info.Rate, R.Song->Info.Frames);
  return choice.Entry ? QString() : EntryChoiceText(choice, R.Table, R.Song->Info.Frames);
}

TExportJob::TResult TExportJob::Run(const TExportRequest& R, const TJobControl& Control) {
  TResult result;
  if (!R.Song) return result;
  const TSong& song = *R.Song;
  const TLoopTable& table = R.Table;
  switch (R.Kind) {
    case TExportKind::Render: {
      TRenderOptions options = R.Render;
      options.Entry = R.Entry;
      const std::optional<TRenderResult> rendered = Render(song, table, options, R.Output, Control);
      result.Written = rendered.has_value();
      // Without an entry that jumps the render plays the stream once; say why in the window's words.
      if (rendered && !rendered->Choice.Entry)
        result.Note = QCoreApplication::translate("TExportDialog", "%1：ストリームを1回だけ再生しました")
                          .arg(EntryChoiceText(rendered->Choice, table, song.Info.Frames));
      break;
    }
    case TExportKind::Split: result.Written = Split(song, table, R.Entry, R.Output, Control).has_value(); break;
    case TExportKind::LoopedWav:
      result.Written = ExportWavLoops(song, table, R.Entry, R.Output, Control).has_value();
      break;
    case TExportKind::LoopTags: {
      // In the song's own format: tags in an Ogg, FLAC or Opus file, loop points in a WAV file.
      TLoopsExport request;
      request.Entry = R.Entry;
      request.Target = R.Target;
      request.Output = R.Output;
      request.DecodedWavForOtherFormats = false;
      result.Written = ExportLoops(song, table, request, Control).has_value();
      break;
    }
    case TExportKind::Engine: {
      TEngineExport request;
      request.Engine = R.Engine;
      request.Entry = R.Entry;
      request.Output = R.Output;
      const std::optional<TEngineWritten> written = ExportForEngine(song, table, request, Control);
      result.Written = written.has_value();
      if (written) result.Note = EngineNoteText(*written);
      break;
    }
    case TExportKind::Encode: {
      TEncodeOptions options;
      options.Entry = R.Entry;
      options.Quality = R.Render.Quality;
      options.Target = R.Target;
      if (R.ForEngine) {
        const std::optional<TEngineEncodeResult> encoded =
            EncodeForEngine(song, table, options, R.Engine, R.Output, Control);
        if (!encoded) break;
        result.Written = true;
        result.Note = SeamNoteText(encoded->Encode.Seam);
        if (const QString note = EngineNoteText(encoded->Written); !note.isEmpty())
          result.Note = QCoreApplication::translate("TExportDialog", "%1。%2").arg(result.Note, note);
        break;
      }
      const std::optional<TEncodeResult> encoded = EncodeLoop(song, table, options, R.Output, Control);
      if (!encoded) break;
      result.Written = true;
      result.Note = SeamNoteText(encoded->Seam);
      break;
    }
  }
  return result;
}
