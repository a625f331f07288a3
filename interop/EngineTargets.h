// What each game engine needs to play a loop of frames [B, E) exactly, in its own arithmetic: the
// one table of engine targets, the numbers each takes, and the few lines written beside the file.
#pragma once

#include "formats/Formats.h"
#include "interop/AudioFileWriter.h"
#include "interop/LoopTags.h"
#include "platform/WhyNot.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class TEngine { Godot, Web, RenPy, GameMaker, Unity, Love, Defold, Bevy, MonoGame, Fmod, Wwise, OpenAl };

// How a target is written.
enum class TEngineWay {
  Godot,    // an Ogg cut at E or a WAV with the pair Godot plays, and its .import beside it
  Snippet,  // the file with its loop tags, and the line or snippet the engine takes beside it
  Split,    // intro and loop files, and the code that stitches them beside them
  Numbers   // the file with its loop tags, and the loop in the engine's own convention beside it
};

struct TEngineInfo {
  TEngine Engine;
  const char* Name;     // as --target names it
  const char* Title;    // as the engine calls itself
  TEngineWay Way;
  const char* Beside;   // what the file written beside is named: OUT + this (PREFIX + this for a split)
  bool Exact;           // by the engine's arithmetic, the loop lands on the frames
};
std::span<const TEngineInfo> Engines();
const TEngineInfo& EngineInfo(TEngine Engine);
std::optional<TEngine> EngineByName(const std::string& Name);

// A --target: whose loop tags, or which engine's way.
struct TExportTarget {
  TTagTarget Tags = TTagTarget::Generic;
  std::optional<TEngine> Engine;
};
// A loop-tag target's name or an engine's; nothing for another name.
std::optional<TExportTarget> ExportTargetByName(const std::string& Name);
// Every name --target takes, for help and messages.
std::string ExportTargetNames();
// The file written beside Output (a split's prefix) for Engine.
std::string BesidePath(TEngine Engine, const std::string& Output);

// ---- Godot ----

// Godot's sample mixer plays loop_end inclusive and goes on at loop_begin + 1, in Godot 3 and 4
// alike: [B, E) needs the smpl pair (B − 1, E − 1), as a TWavLoop {B − 1, E}. A loop from frame 0
// has no such pair (loop_begin would be −1, which neither the chunk nor the importer holds).
TOrWhyNot<TWavLoop> GodotWavLoop(int64_t Begin, int64_t End);
// The frame Godot 3 seeks to for loop_offset Seconds: uint32_t(float(rate) × float(seconds)).
int64_t Godot3Landing(double Seconds, int Rate);
// Godot 4: int64_t(double(rate) × seconds).
int64_t Godot4Landing(double Seconds, int Rate);

struct TGodotOffset {
  double Seconds = 0;  // the value written
  std::string Text;    // as written in the .import, 17 significant digits
  bool Lands = false;  // Godot 3 and 4 both seek to the frame
};
// loop_offset for frame Begin at Rate: (B + 0.5)/rate where Godot 3's float lands there, else the
// 32-bit float inside the frame that does. Past 2^23 frames at 44.1 or 48 kHz (190.2 s, 174.8 s)
// some frames have no such float: Lands is false and the value is the frame's own (B + 0.5)/rate,
// which Godot 4 still seeks to exactly.
TGodotOffset GodotLoopOffset(int64_t Begin, int Rate);
// The first frame at Rate that no loop_offset names in Godot 3.
int64_t GodotFloatLimit(int Rate);

// The .import Godot reads beside an Ogg (loop, loop_offset) or a WAV (Godot 4's edit/loop_* keys
// for the pair; Godot 3 takes the pair from the smpl chunk). Begin and End are the loop meant.
std::string GodotOggImport(int64_t Begin, int64_t End, int Rate);
std::string GodotWavImport(int64_t Begin, int64_t End);

// What a .import beside a file holds, for the check: nothing for keys it lacks.
struct TGodotImport {
  std::optional<bool> Loop;
  std::optional<double> LoopOffset;
  std::optional<int64_t> LoopMode, LoopBegin, LoopEnd;
};
TGodotImport ReadGodotImport(const std::string& Text);

// ---- numbers and snippets beside the file ----

// Seconds that land on Frame for an engine that turns seconds × rate into a frame: Fraction of a
// frame past it, so that truncation (and, below 0.5, rounding) lands there.
double SecondsAt(int64_t Frame, int Rate, double Fraction);
// Seconds that are Frame exactly when multiplied by Rate in doubles, as Web Audio turns its loop
// times into positions (Frame / Rate or a double beside it); where no double is, the nearest one
// whose product falls short of the frame by a hair.
double ExactSeconds(int64_t Frame, int Rate);
// A double with 17 significant digits, in the C locale.
std::string FullDouble(double Value);

// The text written beside File (its name as the engine's code refers to it) for the loop
// [Begin, End) of a stream of Frames frames at Rate: the web snippet, Ren'Py's or GameMaker's
// line, FMOD's, Wwise's or OpenAL's numbers.
std::string EngineText(TEngine Engine, const std::string& File, int64_t Begin, int64_t End, int Rate);
// For a split: the code that plays Intro once and then Loop without a gap.
std::string StitchText(TEngine Engine, const std::string& Intro, const std::string& Loop, int64_t Begin, int64_t End,
                       int Rate);
// The one line a face prints for the target (the numbers, or where the text went); Format is the
// audio's (Godot's numbers differ for a WAV).
std::string EngineSummary(TEngine Engine, TFormat Format, const std::string& File, int64_t Begin, int64_t End, int Rate);
