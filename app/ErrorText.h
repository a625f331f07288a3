// The window's words for an error: whole sentences in the window's language.
#pragma once

#include <QString>

#include <exception>
#include <functional>

// For an EError, a sentence made from its kind, file and detail; for anything else its text
// (translated where the catalogue knows it).
QString ErrorText(const std::exception& Error);

// Runs Handler, the one exception boundary of every slot: exceptions must never unwind through
// Qt's frames. One that escapes is shown through Show in the window's words.
void Guarded(const std::function<void()>& Handler, const std::function<void(const QString&)>& Show);
