// The window's words for an error: whole sentences in the window's language.
#pragma once

#include "analysis/SeamFix.h"
#include "interop/EntryChoice.h"
#include "interop/LoopTags.h"

#include <QString>

#include <exception>
#include <functional>

// For an EError, a sentence made from its kind, file and detail; for anything else its text
// (translated where the catalogue knows it).
QString ErrorText(const std::exception& Error);

// Why Entry cannot jump in a stream of Frames frames, as a phrase; empty when it can.
QString EntryFaultText(TEntryFault Fault, const TLoopEntry& Entry, int64_t Frames);
// Why Choice found no entry to export from Table, as a sentence.
QString EntryChoiceText(const TEntryChoice& Choice, const TLoopTable& Table, int64_t Frames);

// Why loop tags make no loop, or one of them was passed over, as a sentence.
QString TagIssueText(const TTagIssue& Issue);

// Why Snap or Match has no suggestion, as a phrase.
QString SeamFixText(const TSeamFixWhyNot& Why);

// Runs Handler, the one exception boundary of every slot: exceptions must never unwind through
// Qt's frames. One that escapes is shown through Show in the window's words.
void Guarded(const std::function<void()>& Handler, const std::function<void(const QString&)>& Show);
