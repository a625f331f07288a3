// The window's language: its texts are Japanese; elsewhere the English translation is used.
#pragma once

#include <QLocale>
#include <QTranslator>

#include <memory>

// Installs the English translation into the application unless Locale's language is Japanese;
// returns it (keep it while windows exist; freeing it removes it), or null when none applies.
// Call after the application object exists and before the windows are made.
std::unique_ptr<QTranslator> InstallTranslation(const QLocale& Locale);

// Installs Qt's own translation (its file dialogs, message box buttons) for the window's language:
// Japanese when Locale's language is Japanese, from the system's Qt translations; returns it as
// above, or null when none applies or it is not installed (Qt's dialogs then stay English).
std::unique_ptr<QTranslator> InstallQtTranslation(const QLocale& Locale);
