// The export dialog.
#include "app/ExportDialog.h"

#include "app/ErrorText.h"
#include "app/FileNames.h"
#include "interop/SplitLoop.h"
#include "session/Operations.h"

#include <QMessageBox>

#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QStandardItemModel>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The loop-tag kind, named by what it writes for the song: its own format's metadata.
QString LoopTagsKindText(const TLoopDocument& Document) {
  const TFormat format = Document.Song() ? Document.Song()->Format : TFormat::Vorbis;
  const QString name = QString::fromUtf8(FormatName(format));
  if (format == TFormat::Wav)
    return QCoreApplication::translate("TExportDialog", "ループポイントを書き込んだ WAV（smpl、再エンコードなし）");
  if (!Writes(format, TWrite::OwnLoops))
    return QCoreApplication::translate("TExportDialog", "ループタグ（%1 は読み込み専用のため書けません）").arg(name);
  return QCoreApplication::translate("TExportDialog", "ループタグ付き %1（再エンコードなし）").arg(name);
}

}  // namespace

TExportDialog::TExportDialog(QWidget* Parent, const TLoopDocument& Document, const QString& OpenedPath)
    : QDialog(Parent),
      FDocument(Document),
      FOpenedPath(OpenedPath),
      FJob(
          this, [this](double Fraction) { Progress->setValue(static_cast<int>(Fraction * 100)); },
          [this](const TExportJob::TResult& Result) { Finished(Result); }) {
  setWindowTitle(tr("書き出し"));
  // A window takes no font from the one that opens it; this one looks like the window it serves.
  if (Parent) setFont(Parent->font());
  auto* form = new QFormLayout;

  KindBox = new QComboBox(this);
  // Each item carries its kind: the order shown is the window's choice, not the enum's.
  const std::pair<TExportKind, QString> kinds[] = {
      {TExportKind::Render, tr("ループを指定回数再生して書き出す（WAV・FLAC・Ogg）")},
      {TExportKind::Split, tr("イントロ・ループ・アウトロに分割（WAV 3ファイル）")},
      {TExportKind::LoopedWav, tr("ループポイント付きWAV（smpl）")},
      {TExportKind::LoopTags, LoopTagsKindText(Document)},
      {TExportKind::Encode, tr("ループ付きでエンコード（Ogg Vorbis・Ogg Opus・Quorvane）")},
      {TExportKind::Engine, tr("ゲームエンジン向け（ファイルと、その横に数値・コード）")},
  };
  for (const auto& [kind, text] : kinds) KindBox->addItem(text, static_cast<int>(kind));
  // A song in a read-only format takes no loop in its own metadata.
  if (Document.Song() && !Writes(Document.Song()->Format, TWrite::OwnLoops))
    if (auto* items = qobject_cast<QStandardItemModel*>(KindBox->model()))
      items->item(KindBox->findData(static_cast<int>(TExportKind::LoopTags)))->setEnabled(false);
  form->addRow(tr("形式"), KindBox);

  EntryBox = new QSpinBox(this);
  EntryBox->setRange(-1, kLoopEntryCount - 1);
  EntryBox->setSpecialValueText(tr("自動"));
  EntryBox->setValue(Document.Selected());
  form->addRow(QStringLiteral("LoopData"), EntryBox);

  LoopsBox = new QDoubleSpinBox(this);
  LoopsBox->setRange(0.01, 10000);
  LoopsBox->setDecimals(2);
  LoopsBox->setValue(2);
  form->addRow(tr("ループ回数"), LoopsBox);
  FadeBox = new QDoubleSpinBox(this);
  FadeBox->setRange(0, 600);
  FadeBox->setDecimals(3);
  FadeBox->setValue(10);
  FadeBox->setSuffix(tr(" 秒"));
  form->addRow(tr("フェードアウト"), FadeBox);
  DelayBox = new QDoubleSpinBox(this);
  DelayBox->setRange(0, 600);
  DelayBox->setDecimals(3);
  DelayBox->setSuffix(tr(" 秒"));
  form->addRow(tr("フェード前の延長"), DelayBox);
  OutroBox = new QCheckBox(tr("ループの後は曲の最後まで再生（フェードなし）"), this);
  form->addRow(QString(), OutroBox);
  QualityBox = new QDoubleSpinBox(this);
  QualityBox->setRange(0, 1);
  QualityBox->setSingleStep(0.1);
  QualityBox->setValue(0.5);
  form->addRow(tr("Oggの品質"), QualityBox);

  TargetBox = new QComboBox(this);
  for (const auto& [target, text] : TagTargetChoices()) TargetBox->addItem(text);
  form->addRow(tr("ループタグ"), TargetBox);
  EngineBox = new QComboBox(this);
  for (const auto& [engine, text] : EngineChoices()) EngineBox->addItem(text, static_cast<int>(engine));
  form->addRow(tr("エンジン"), EngineBox);
  EncodeForEngineBox = new QCheckBox(tr("エンコードした音声からエンジン向けのファイルを書く"), this);
  form->addRow(QString(), EncodeForEngineBox);

  PathEdit = new QLineEdit(this);
  BrowseButton = new QPushButton(tr("参照..."), this);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(PathEdit, 1);
  pathRow->addWidget(BrowseButton);
  form->addRow(tr("書き出し先"), pathRow);

  Progress = new QProgressBar(this);
  Progress->setRange(0, 100);
  Progress->setValue(0);
  StatusLabel = new QLabel(this);
  StatusLabel->setWordWrap(true);
  StatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  StartButton = new QPushButton(tr("書き出す"), this);
  StartButton->setDefault(true);
  CloseButton = new QPushButton(tr("閉じる"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(StartButton);
  buttons->addWidget(CloseButton);

  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addWidget(Progress);
  all->addWidget(StatusLabel);
  all->addLayout(buttons);
  setMinimumWidth(560);

  connect(KindBox, &QComboBox::currentIndexChanged, this, [this] { Guard([this] { KindChanged(); }); });
  connect(EngineBox, &QComboBox::currentIndexChanged, this, [this] { Guard([this] { KindChanged(); }); });
  connect(OutroBox, &QCheckBox::toggled, this, [this] { Guard([this] { UpdateEnabled(); }); });
  connect(EncodeForEngineBox, &QCheckBox::toggled, this, [this] { Guard([this] { UpdateEnabled(); }); });
  connect(PathEdit, &QLineEdit::textEdited, this, [this] { Guard([this] { FPathTyped = true; }); });
  connect(PathEdit, &QLineEdit::textChanged, this, [this] { Guard([this] { UpdateEnabled(); }); });
  connect(BrowseButton, &QPushButton::clicked, this, [this] { Guard([this] { Browse(); }); });
  connect(StartButton, &QPushButton::clicked, this, [this] { Guard([this] { StartExport(); }); });
  connect(CloseButton, &QPushButton::clicked, this, [this] {
    if (Running())
      FJob.Cancel();
    else
      reject();
  });
  KindChanged();
}

TExportDialog::~TExportDialog() = default;

QString TExportDialog::ProposedPath() const {
  if (FOpenedPath.isEmpty()) return {};
  const QString base = WithoutExtension(FOpenedPath);
  switch (Kind()) {
    case TExportKind::Render: return base + QStringLiteral("-loops.wav");
    case TExportKind::Split: return base;  // base-intro.wav, base-loop.wav, base-outro.wav
    // Not "-loop.wav": that is the loop of a split.
    case TExportKind::LoopedWav: return base + QStringLiteral("-looped.wav");
    // The song's own format; a Quorvane file's stream is an Ogg.
    case TExportKind::LoopTags: {
      // The opened file's own extension where it names the song's format, else the format's.
      const std::shared_ptr<const TSong>& song = FDocument.Song();
      const QString ext = FOpenedPath.mid(base.size());
      if (!song || NamedBy(song->Format, FOpenedPath.toStdString())) return base + QStringLiteral("-loop") + ext;
      return base + QStringLiteral("-loop.") + QString::fromLatin1(FormatInfo(song->Format).Extensions.front());
    }
    case TExportKind::Encode: return base + QStringLiteral("-encoded.ogg");
    case TExportKind::Engine: {
      // A split engine's prefix, else the song's own format beside the opened file.
      const TEngine engine = static_cast<TEngine>(EngineBox->currentData().toInt());
      const QString named = base + QStringLiteral("-") + QString::fromLatin1(EngineInfo(engine).Name);
      const std::shared_ptr<const TSong>& song = FDocument.Song();
      if (EngineInfo(engine).Way == TEngineWay::Split || !song) return named;
      if (NamedBy(song->Format, FOpenedPath.toStdString())) return named + FOpenedPath.mid(base.size());
      return named + QStringLiteral(".") + QString::fromLatin1(FormatInfo(song->Format).Extensions.front());
    }
  }
  return base;
}

void TExportDialog::KindChanged() {
  // Once the user has typed or browsed to a path, changing the kind leaves it alone.
  if (!FPathTyped) PathEdit->setText(ProposedPath());
  // The last result was another kind's.
  LastResult.reset();
  StatusLabel->clear();
  Progress->setValue(0);
  UpdateEnabled();
}

void TExportDialog::UpdateEnabled() {
  const bool idle = !Running();
  const TExportKind kind = Kind();
  const bool render = kind == TExportKind::Render;
  KindBox->setEnabled(idle);
  EntryBox->setEnabled(idle);
  LoopsBox->setEnabled(idle && render);
  OutroBox->setEnabled(idle && render);
  FadeBox->setEnabled(idle && render && !OutroBox->isChecked());
  DelayBox->setEnabled(idle && render && !OutroBox->isChecked());
  // Quality only where audio is encoded: a render to .ogg, an encode.
  const bool encode = kind == TExportKind::Encode;
  const std::string path = PathEdit->text().trimmed().toStdString();
  QualityBox->setEnabled(idle && (encode || (render && FormatToWrite(path, TWrite::Decoded) == TFormat::Vorbis)));
  const bool forEngine = encode && EncodeForEngineBox->isChecked();
  TargetBox->setEnabled(idle && (kind == TExportKind::LoopTags ||
                                 (encode && !forEngine && !NamedBy(TFormat::Quorvane, path))));
  EngineBox->setEnabled(idle && (kind == TExportKind::Engine || forEngine));
  EncodeForEngineBox->setEnabled(idle && encode);
  PathEdit->setEnabled(idle);
  BrowseButton->setEnabled(idle);
  StartButton->setEnabled(idle);
  CloseButton->setText(idle ? tr("閉じる") : tr("キャンセル"));
}

void TExportDialog::Browse() {
  if (!ChooseFile) return;
  QStringList filters;
  switch (Kind()) {
    case TExportKind::Render: filters = FiltersOf(TWrite::Decoded); break;
    case TExportKind::Split: filters = {QStringLiteral("*.* (*)")}; break;
    case TExportKind::LoopedWav: filters = {FilterOf(TFormat::Wav)}; break;
    case TExportKind::LoopTags: filters = FiltersOf(TWrite::OwnLoops) << QStringLiteral("*.* (*)"); break;
    case TExportKind::Encode: filters = FiltersOf(TWrite::Encoded); break;
    case TExportKind::Engine: filters = FiltersOf(TWrite::OwnLoops) << QStringLiteral("*.* (*)"); break;
  }
  if (const std::optional<QString> path = ChooseFile(PathEdit->text(), filters)) {
    PathEdit->setText(*path);
    FPathTyped = true;
  }
}

void TExportDialog::StartExport() {
  if (Running()) return;
  if (!FDocument.Loaded()) {
    StatusLabel->setText(tr("書き出すデータがありません"));
    return;
  }
  const QString path = PathEdit->text().trimmed();
  if (path.isEmpty()) {
    StatusLabel->setText(tr("書き出し先を指定してください"));
    return;
  }
  TExportRequest request;
  request.Kind = Kind();
  if (EntryBox->value() >= 0) request.Entry = EntryBox->value();
  if (request.Kind == TExportKind::Encode) {
    request.Render.Quality = QualityBox->value();
    request.ForEngine = EncodeForEngineBox->isChecked();
  }
  if (request.Kind == TExportKind::Render) {
    request.Render.Loops = LoopsBox->value();
    request.Render.Outro = OutroBox->isChecked();
    request.Render.Fade = FadeBox->value();
    request.Render.FadeDelay = DelayBox->value();
    request.Render.Quality = QualityBox->value();
  }
  request.Target = TagTargetChoices()[static_cast<size_t>(std::max(0, TargetBox->currentIndex()))].first;
  request.Engine = static_cast<TEngine>(EngineBox->currentData().toInt());
  request.Output = QFile::encodeName(path).toStdString();
  request.Song = FDocument.Song();
  request.Table = FDocument.Table();
  if (const QString refusal = TExportJob::Refusal(request); !refusal.isEmpty()) {
    StatusLabel->setText(tr("書き出せません：") + refusal);
    return;
  }
  // The opened file is never written over; other files only when the user agrees.
  QStringList targets{path};
  if (request.Kind == TExportKind::Split) {
    const TSplitFiles files = SplitFileNames(request.Output);
    targets.clear();
    for (const std::string& f : {files.Intro, files.Loop, files.Outro}) targets << QFile::decodeName(f.c_str());
  }
  if (request.Kind == TExportKind::Engine || request.ForEngine) {
    targets.clear();
    // An encode for an engine writes the engine's files in place of the encoded file.
    const std::string named = request.ForEngine ? EngineOutput(request.Engine, request.Output) : request.Output;
    for (const std::string& f : EngineFiles(request.Engine, named)) targets << QFile::decodeName(f.c_str());
  }
  QStringList existing;
  for (const QString& target : targets) {
    if (IsOpenedFile(target, FOpenedPath)) {
      StatusLabel->setText(tr("開いているファイルには書き出せません"));
      return;
    }
    if (QFileInfo::exists(target)) existing << target;
  }
  if (!existing.isEmpty() && !AskToReplace(existing)) {
    StatusLabel->setText(tr("書き出しませんでした：既存のファイルはそのままです"));
    return;
  }
  LastResult.reset();
  Progress->setValue(0);
  StatusLabel->setText(tr("書き出し中..."));
  FJob.Start(std::move(request));
  UpdateEnabled();
}

void TExportDialog::Finished(const TExportJob::TResult& Result) {
  LastResult = Result;
  UpdateEnabled();
  if (Result.Written) {
    Progress->setValue(100);
    // PathEdit is disabled while the job runs, so it still holds the path that was exported.
    QString text = tr("書き出しました：%1").arg(PathEdit->text().trimmed());
    if (!Result.Note.isEmpty()) text += tr("（%1）").arg(Result.Note);
    StatusLabel->setText(text);
  } else {
    Progress->setValue(0);
    // Nothing written and an empty Error together mean a cancelled export.
    StatusLabel->setText(Result.Error.isEmpty() ? tr("キャンセルしました：ファイルは作られていません")
                                                : tr("書き出せません：") + Result.Error);
  }
  // Calls the base class directly, as the wait that the override imposes is over.
  if (FCloseWhenDone) QDialog::reject();
}

// Qt also comes here for Escape and for the window's close button, so those cannot close the
// dialog under a running export.
void TExportDialog::reject() {
  if (Running()) {
    // Closing waits for the export to stop; it leaves no file behind.
    FJob.Cancel();
    FCloseWhenDone = true;
    return;
  }
  QDialog::reject();
}

// The lookup goes by the number stored with each item, so it survives a new display order. A
// changed index emits the signal that runs KindChanged.
void TExportDialog::SelectKind(TExportKind Kind) { KindBox->setCurrentIndex(KindBox->findData(static_cast<int>(Kind))); }

bool TExportDialog::AskToReplace(const QStringList& Existing) {
  if (AskReplace) return AskReplace(Existing);
  // No is the default button, so pressing Enter by reflex keeps the existing files.
  return QMessageBox::question(this, QStringLiteral("Zantrope"),
                               tr("次のファイルはすでにあります。置き換えますか？\n%1").arg(Existing.join(QLatin1Char('\n'))),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TExportDialog::Guard(const std::function<void()>& Handler) {
  ::Guarded(Handler, [this](const QString& Message) {
    // ShowError, when set, takes the message in place of the modal box, which would wait for a
    // click.
    if (ShowError)
      ShowError(Message);
    else
      QMessageBox::critical(this, QStringLiteral("Zantrope"), Message);
  });
}
