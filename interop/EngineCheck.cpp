// Each engine's findings, from its arithmetic.
#include "interop/EngineCheck.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

std::string N(int64_t Value) { return std::to_string(Value); }
std::string Span(int64_t B, int64_t E) { return "[" + N(B) + ", " + N(E) + ")"; }

void GodotOgg(const TEngineCheck& F, std::vector<TLoopProblem>& Out) {
  const std::string fix = "export --target godot cuts the Ogg at the loop's end and writes loop_offset beside it";
  if (F.Loop && F.Loop->Jump != F.Frames)
    Out.push_back({"Godot", "Godot ignores loop tags and loops an Ogg only at its end (frame " + N(F.Frames) +
                                "), not at the loop's end " + N(F.Loop->Jump),
                   fix});
  if (!F.Beside) {
    Out.push_back({"Godot", "no " + F.BesideName + ": Godot imports the Ogg without a loop", fix});
    return;
  }
  const TGodotImport import = ReadGodotImport(*F.Beside);
  if (import.Loop != true) Out.push_back({"Godot", F.BesideName + " does not set loop=true: the Ogg plays once", fix});
  if (!F.Loop) return;
  const int64_t b = F.Loop->Landing;
  if (!GodotLoopOffset(b, F.Rate).Lands)
    Out.push_back({"Godot", "Godot 3's 32-bit float loop_offset names no time that lands on frame " + N(b) +
                                " (it reaches every frame only before frame " + N(GodotFloatLimit(F.Rate)) + " at " +
                                N(F.Rate) + " Hz)",
                   "use Godot 4, which seeks in doubles, or a WAV: export IN OUT.wav --target godot"});
  if (!import.LoopOffset) {
    Out.push_back({"Godot", F.BesideName + " gives no loop_offset: Godot loops back to frame 0, not " + N(b), fix});
    return;
  }
  const int64_t three = Godot3Landing(*import.LoopOffset, F.Rate), four = Godot4Landing(*import.LoopOffset, F.Rate);
  if (three != b || four != b)
    Out.push_back({"Godot", "loop_offset " + FullDouble(*import.LoopOffset) + " lands on frame " + N(three) +
                                " in Godot 3 and " + N(four) + " in Godot 4, not on the loop's start " + N(b),
                   fix});
}

void GodotWav(const TEngineCheck& F, std::vector<TLoopProblem>& Out) {
  if (F.SampleLoops.empty()) return;
  const TSampleLoop& loop = F.SampleLoops.front();
  const std::string plays = Span(loop.Start + 1, loop.End);
  std::optional<TGodotImport> import;
  if (F.Beside) import = ReadGodotImport(*F.Beside);
  // Written for Godot: the .import repeats the chunk's pair for Godot 4.
  if (import && import->LoopMode == 2 && import->LoopBegin == loop.Start && import->LoopEnd == loop.End - 1) return;
  if (import && import->LoopMode == 2 && import->LoopBegin && import->LoopEnd) {
    Out.push_back({"Godot", F.BesideName + " sets the loop Godot 4 plays as " +
                                Span(*import->LoopBegin + 1, *import->LoopEnd + 1) + ", Godot 3 takes the smpl chunk's: " +
                                plays,
                   "export --target godot writes both from one loop"});
    return;
  }
  Out.push_back({"Godot", "Godot plays this smpl loop " + Span(loop.Start, loop.End) + " as " + plays +
                              ": one frame short every pass (it plays loop_end inclusive and goes on at loop_begin + 1)",
                 "export --target godot writes the pair it plays as the loop, (B - 1, E - 1), and its .import"});
}

void Web(const TEngineCheck& F, std::vector<TLoopProblem>& Out) {
  const std::string fix = "export --target web writes loopStart and loopEnd beside the file";
  if (!F.Beside) {
    Out.push_back({"Web Audio", "Web Audio reads no loop tags: no " + F.BesideName + " gives loopStart and loopEnd", fix});
    return;
  }
  const nlohmann::json j = nlohmann::json::parse(*F.Beside, nullptr, false);
  if (!j.is_object() || !j.contains("loopStart") || !j.contains("loopEnd") || !j["loopStart"].is_number() ||
      !j["loopEnd"].is_number()) {
    Out.push_back({"Web Audio", F.BesideName + " gives no loopStart and loopEnd", fix});
    return;
  }
  if (!F.Loop) return;
  // At the file's rate the source's position is seconds × rate.
  const double start = j["loopStart"].get<double>() * F.Rate, end = j["loopEnd"].get<double>() * F.Rate;
  if (std::fabs(start - static_cast<double>(F.Loop->Landing)) > 1e-6 ||
      std::fabs(end - static_cast<double>(F.Loop->Jump)) > 1e-6)
    Out.push_back({"Web Audio", "loopStart and loopEnd in " + F.BesideName + " are frames " + FullDouble(start) + " to " +
                                    FullDouble(end) + ", not the loop " + Span(F.Loop->Landing, F.Loop->Jump),
                   fix});
}

}  // namespace

std::vector<TLoopProblem> CheckForEngine(TEngine Engine, const TEngineCheck& F) {
  std::vector<TLoopProblem> out;
  const TEngineInfo& info = EngineInfo(Engine);
  switch (Engine) {
    case TEngine::Godot:
      if (F.Format == TFormat::Vorbis) GodotOgg(F, out);
      else if (F.Format == TFormat::Wav) GodotWav(F, out);
      else
        out.push_back({"Godot", std::string("Godot loops no ") + FormatName(F.Format) + " file here",
                       "export IN OUT.wav --target godot writes a WAV with the loop points Godot plays"});
      return out;
    case TEngine::Web: Web(F, out); return out;
    default: break;
  }
  if (!F.Beside) {
    const bool split = info.Way == TEngineWay::Split;
    out.push_back({info.Title,
                   std::string(info.Title) + " reads no loop tags: no " + F.BesideName +
                       (split ? " with the code that plays the intro and loop files" : " gives it the loop"),
                   std::string("export --target ") + info.Name + (split ? " IN PREFIX writes the intro and loop files and that code" : " writes it")});
  }
  return out;
}
