#include "cli/EngineReport.h"

#include "cli/Outputs.h"

#include <iostream>

namespace {

// What a face says of an engine's note.
std::string NoteText(TEngineNote Note, const TEngineWritten& Written) {
  switch (Note) {
    case TEngineNote::GodotPastFloat:
      return "Godot 3 cannot seek to frame " + std::to_string(Written.Span.Landing) +
             ": no 32-bit float loop_offset lands there (from frame " + std::to_string(GodotFloatLimit(Written.Rate)) +
             " at " + std::to_string(Written.Rate) +
             " Hz); Godot 4 lands on it. For Godot 3 write a WAV (export IN OUT.wav --target godot) "
             "or move the loop's start earlier";
  }
  return {};
}

}  // namespace

std::string EngineFileText(const TEngineWritten& Written, size_t I) {
  const std::string b = std::to_string(Written.Span.Landing), e = std::to_string(Written.Span.Jump);
  if (I + 1 == Written.Files.size()) return Written.Summary;
  if (Written.Files.size() == 4) return I == 0 ? "intro [0, " + b + ")" : I == 1 ? "loop [" + b + ", " + e + ")" : "outro";
  return "loop [" + b + ", " + e + ") at " + std::to_string(Written.Rate) + " Hz";
}

void SayEngineWritten(bool Quiet, const std::string& Output, const TEngineWritten& Written) {
  for (size_t i = 0; i < Written.Files.size(); ++i) SayWrote(Quiet, Written.Files[i], EngineFileText(Written, i));
  for (const TEngineNote note : Written.Notes)
    std::cerr << "zantrope-cli: " << Output << ": warning: " << NoteText(note, Written) << "\n";
}
