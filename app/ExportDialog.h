// The export dialog: the loaded music rendered in loops with a fade or an outro, cut into
// intro/loop/outro files, written as a WAV with loop points, or as an Ogg with loop tags. The work
// runs off the window's thread with a progress bar and a cancel button.
#pragma once

#include "app/ExportJob.h"
#include "document/LoopDocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

#include <functional>
#include <optional>

class TExportDialog : public QDialog {
  Q_DECLARE_TR_FUNCTIONS(TExportDialog)

public:
  // Shows a message for what escaped a slot; a message box unless the owner or a test replaces it.
  std::function<void(const QString&)> ShowError;
  // Asks whether the files named (which exist) may be replaced; a question box unless a test
  // replaces it. Nothing is replaced without a yes.
  std::function<bool(const QStringList& Existing)> AskReplace;

  // OpenedPath names the output proposed
  // (beside the opened file). The document's selected entry is preselected; what is exported is
  // the document as it stands when the export starts.
  TExportDialog(QWidget* Parent, const TLoopDocument& Document, const QString& OpenedPath);
  ~TExportDialog() override;

  // Asks for the output file (the 参照 button): the chosen path, or nothing. Set by the window.
  std::function<std::optional<QString>(const QString& Proposed, const QStringList& Filters)> ChooseFile;

  QComboBox* KindBox;
  QSpinBox* EntryBox;  // -1: the entry export would choose
  QDoubleSpinBox* LoopsBox;
  QDoubleSpinBox* FadeBox;
  QDoubleSpinBox* DelayBox;
  QCheckBox* OutroBox;
  QDoubleSpinBox* QualityBox;
  QComboBox* TargetBox;
  QComboBox* EngineBox;  // Kind Engine, and Encode with EncodeForEngineBox: whose files
  QCheckBox* EncodeForEngineBox;  // Kind Encode: the engine's files from the encoded audio
  QLineEdit* PathEdit;
  QPushButton* BrowseButton;
  QProgressBar* Progress;
  QPushButton* StartButton;
  QPushButton* CloseButton;  // cancels a running export, else closes
  QLabel* StatusLabel;

  TExportKind Kind() const { return static_cast<TExportKind>(KindBox->currentData().toInt()); }
  void SelectKind(TExportKind Kind);
  bool Running() const { return FJob.Running(); }
  // The outcome of the last export that ended.
  std::optional<TExportJob::TResult> LastResult;

  // Starts the export the fields describe (the 書き出す button).
  void StartExport();

  void reject() override;

private:
  bool AskToReplace(const QStringList& Existing);
  // The exception boundary of the dialog's slots.
  void Guard(const std::function<void()>& Handler);
  void KindChanged();
  void UpdateEnabled();
  void Browse();
  void Finished(const TExportJob::TResult& Result);
  QString ProposedPath() const;

  const TLoopDocument& FDocument;
  QString FOpenedPath;
  bool FPathTyped = false;   // the user chose or typed a path: kind changes keep it
  bool FSettingPath = false;
  bool FCloseWhenDone = false;
  TExportJob FJob;
};
