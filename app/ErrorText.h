// The window's words for an error: whole sentences in the window's language.
#pragma once

#include <QString>

#include <exception>

// For an EError, a sentence made from its kind, file and detail; for anything else its text
// (translated where the catalogue knows it).
QString ErrorText(const std::exception& Error);
