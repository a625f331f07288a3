// Choosing and installing the window's translation.
#include "app/Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

std::unique_ptr<QTranslator> InstallTranslation(const QLocale& Locale) {
  if (Locale.language() == QLocale::Japanese) return nullptr;
  auto translator = std::make_unique<QTranslator>();
  // Built into the program from app/translations/zantrope_en.ts.
  if (!translator->load(QStringLiteral(":/i18n/zantrope_en.qm"))) return nullptr;
  QCoreApplication::installTranslator(translator.get());
  return translator;
}

std::unique_ptr<QTranslator> InstallQtTranslation(const QLocale& Locale) {
  if (Locale.language() != QLocale::Japanese) return nullptr;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return nullptr;
  QCoreApplication::installTranslator(translator.get());
  return translator;
}
