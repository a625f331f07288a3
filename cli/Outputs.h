// What the commands that write say of each file they wrote, and the writes of a song with its loop
// table (find --write, seam --write, import) into the format the output's name says.
#pragma once

#include "session/Operations.h"

#include <string>
#include <vector>

// "wrote OUT: WHAT" on standard output, one line per file written; nothing when Quiet.
void SayWrote(bool Quiet, const std::string& Output, const std::string& What);
// What an export of loops wrote: its tags ("LOOPSTART=44100 LOOPLENGTH=88200 …") or its `smpl`
// loops ("smpl loop 4800 to 72000"), after "441000 frames, " for decoded audio.
std::string LoopsWrittenText(const TLoopsWritten& Written);
// "entry 0 12.5 s to 47.25 s, entry 3 …": Entries of Table as stored.
std::string EntriesText(const TLoopTable& Table, const std::vector<int>& Entries);

// Whether Song can be written with its table to Output (TableOutputFor); false with the reason on
// stderr.
bool CheckTableOutput(const TSong& Song, const std::string& Output);
// Song with Table into Request.Output (WriteTable), then its line: for a Quorvane file the entries
// the command set (Entries), else what went into the song's metadata. False with the reason on
// stderr; nothing is written then.
bool WriteTableAndSay(const TSong& Song, const TLoopTable& Table, const TTableWrite& Request,
                      const std::vector<int>& Entries, bool Quiet);
