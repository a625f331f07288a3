// The window's language: its texts are Japanese; elsewhere the English translation is used.
#pragma once

#include <QLocale>
#include <QTranslator>

#include <memory>

// Installs the English translation into the application unless Locale's language is Japanese;
// returns it (keep it while windows exist; freeing it removes it), or null when none applies.
// Call after the application object exists and before the windows are made.
std::unique_ptr<QTranslator> InstallTranslation(const QLocale& Locale);
