// Each engine's loop arithmetic, and the text written beside a file for it.
#include "interop/EngineTargets.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace {

// Exact: by the engine's arithmetic from its source or its documented convention. Not exact: the
// engine plays the loop from a time it rounds its own way, or starts the loop file on a callback.
constexpr TEngineInfo kEngines[] = {
    {TEngine::Godot, "godot", "Godot", TEngineWay::Godot, ".import", true},
    {TEngine::Web, "web", "Web Audio", TEngineWay::Snippet, ".loop.json", true},
    {TEngine::RenPy, "renpy", "Ren'Py", TEngineWay::Snippet, ".renpy.txt", true},
    {TEngine::GameMaker, "gamemaker", "GameMaker", TEngineWay::Snippet, ".gamemaker.txt", true},
    {TEngine::Unity, "unity", "Unity", TEngineWay::Split, "-unity.txt", true},
    {TEngine::Love, "love", "LÖVE", TEngineWay::Split, "-love.txt", true},
    {TEngine::Defold, "defold", "Defold", TEngineWay::Split, "-defold.txt", false},
    {TEngine::Bevy, "bevy", "Bevy", TEngineWay::Split, "-bevy.txt", true},
    {TEngine::MonoGame, "monogame", "MonoGame", TEngineWay::Split, "-monogame.txt", true},
    {TEngine::Fmod, "fmod", "FMOD", TEngineWay::Numbers, ".fmod.txt", true},
    {TEngine::Wwise, "wwise", "Wwise", TEngineWay::Numbers, ".wwise.txt", false},
    {TEngine::OpenAl, "openal", "OpenAL Soft", TEngineWay::Numbers, ".openal.txt", true},
};

std::string Frames(int64_t N) { return std::to_string(N); }

// A name as a double-quoted string of C-like languages (Lua, C#, GML, Rust, Python): a name with
// a quote or a line break in it stays one string, never code. Control bytes that no escape of all
// of them names become '?'.
std::string Quoted(const std::string& Text) {
  std::string out = "\"";
  for (const char c : Text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) out += '?';
    else out += c;
  }
  return out + "\"";
}

// An identifier made of a file's stem: letters, digits and '_'.
std::string Identifier(const std::string& File) {
  std::string id;
  for (const char c : std::filesystem::path(File).stem().string())
    id += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '_';
  return id.empty() ? std::string("music") : id;
}

std::string FileName(const std::string& Path) { return std::filesystem::path(Path).filename().string(); }

}  // namespace

std::span<const TEngineInfo> Engines() { return kEngines; }

const TEngineInfo& EngineInfo(TEngine Engine) {
  for (const TEngineInfo& e : kEngines)
    if (e.Engine == Engine) return e;
  return kEngines[0];
}

std::optional<TEngine> EngineByName(const std::string& Name) {
  for (const TEngineInfo& e : kEngines)
    if (Name == e.Name) return e.Engine;
  return std::nullopt;
}

std::optional<TExportTarget> ExportTargetByName(const std::string& Name) {
  if (const std::optional<TTagTarget> tags = TagTargetByName(Name)) return TExportTarget{*tags, std::nullopt};
  if (const std::optional<TEngine> engine = EngineByName(Name)) return TExportTarget{TTagTarget::Generic, *engine};
  return std::nullopt;
}

std::string ExportTargetNames() {
  std::string names = kTagTargetNames;
  for (const TEngineInfo& e : kEngines) names += std::string(", ") + e.Name;
  return names;
}

std::string BesidePath(TEngine Engine, const std::string& Output) { return Output + EngineInfo(Engine).Beside; }

// ---- Godot ----

TOrWhyNot<TWavLoop> GodotWavLoop(int64_t Begin, int64_t End) {
  if (Begin < 1) return TWhyNot{"Godot goes on at loop_begin + 1, so no WAV loop point of its makes a loop back to frame 0"};
  return TWavLoop{Begin - 1, End, 0};
}

int64_t Godot3Landing(double Seconds, int Rate) {
  const float product = static_cast<float>(Rate) * static_cast<float>(Seconds);
  // uint32_t of a float out of its range is undefined in C++: bounded first, as Godot's own
  // values never leave it.
  if (!(product >= 0.0f)) return 0;
  if (product >= 4294967296.0f) return 4294967295;
  return static_cast<int64_t>(static_cast<uint32_t>(product));
}

int64_t Godot4Landing(double Seconds, int Rate) {
  const double product = static_cast<double>(Rate) * Seconds;
  if (!(product >= -9.0e18 && product <= 9.0e18)) return product > 0 ? INT64_MAX : INT64_MIN;
  return static_cast<int64_t>(product);
}

namespace {

// Both Godots seek to Begin from Seconds, as read back from its text.
bool LandsInBoth(double Seconds, int64_t Begin, int Rate) {
  return Godot3Landing(Seconds, Rate) == Begin && Godot4Landing(Seconds, Rate) == Begin;
}

// A float inside frame Begin's window that both Godots land on; nothing when there is none.
std::optional<float> GodotFloatFor(int64_t Begin, int Rate) {
  const double middle = (static_cast<double>(Begin) + 0.5) / Rate;
  if (LandsInBoth(static_cast<float>(middle), Begin, Rate)) return static_cast<float>(middle);
  // The window [B, B + 1) / rate is at most a few floats wide where the middle's float misses.
  float t = static_cast<float>(static_cast<double>(Begin) / Rate);
  t = std::nextafter(t, 0.0f);
  for (int i = 0; i < 8; ++i, t = std::nextafter(t, INFINITY))
    if (LandsInBoth(t, Begin, Rate)) return t;
  return std::nullopt;
}

}  // namespace

TGodotOffset GodotLoopOffset(int64_t Begin, int Rate) {
  TGodotOffset offset;
  const double middle = (static_cast<double>(Begin) + 0.5) / Rate;
  offset.Seconds = middle;
  if (!LandsInBoth(middle, Begin, Rate))
    if (const std::optional<float> t = GodotFloatFor(Begin, Rate)) offset.Seconds = *t;
  offset.Text = FullDouble(offset.Seconds);
  // What is written is what is read back: the text, not the value it was printed from.
  double read = 0;
  std::from_chars(offset.Text.data(), offset.Text.data() + offset.Text.size(), read);
  offset.Lands = LandsInBoth(read, Begin, Rate);
  return offset;
}

int64_t GodotFloatLimit(int Rate) {
  // Some ten million frames of float arithmetic at the common rates.
  for (int64_t b = 0; b < (int64_t{1} << 33); ++b)
    if (!GodotFloatFor(b, Rate)) return b;
  return int64_t{1} << 33;
}

std::string GodotOggImport(int64_t Begin, int64_t End, int Rate) {
  const TGodotOffset offset = GodotLoopOffset(Begin, Rate);
  std::ostringstream s;
  s << "; The loop [" << Begin << ", " << End << ") at " << Rate << " Hz: Godot loops an Ogg at its end (frame " << End
    << "),\n; back to loop_offset seconds, which Godot 3 (32-bit float, truncated) and Godot 4 seek as frame "
    << Begin << ".\n[params]\n\nloop=true\nloop_offset=" << offset.Text << "\n";
  return s.str();
}

std::string GodotWavImport(int64_t Begin, int64_t End) {
  std::ostringstream s;
  s << "; The loop [" << Begin << ", " << End << "): Godot plays loop_end inclusive and goes on at loop_begin + 1,\n"
    << "; so the pair (B - 1, E - 1) plays it. Godot 3 takes the same pair from the smpl chunk.\n[params]\n\n"
    << "edit/loop_mode=2\nedit/loop_begin=" << Begin - 1 << "\nedit/loop_end=" << End - 1 << "\n";
  return s.str();
}

TGodotImport ReadGodotImport(const std::string& Text) {
  TGodotImport import;
  std::istringstream in(Text);
  std::string line;
  const auto number = [](const std::string& Value) -> std::optional<double> {
    double v = 0;
    const auto [p, ec] = std::from_chars(Value.data(), Value.data() + Value.size(), v);
    if (ec != std::errc() || p != Value.data() + Value.size() || !std::isfinite(v)) return std::nullopt;
    return v;
  };
  const auto whole = [&](const std::string& Value) -> std::optional<int64_t> {
    const std::optional<double> v = number(Value);
    if (!v || *v != std::floor(*v) || std::fabs(*v) > 9.0e15) return std::nullopt;
    return static_cast<int64_t>(*v);
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == ';' || line[0] == '[' || eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "loop") import.Loop = value == "true";
    if (key == "loop_offset") import.LoopOffset = number(value);
    if (key == "edit/loop_mode") import.LoopMode = whole(value);
    if (key == "edit/loop_begin") import.LoopBegin = whole(value);
    if (key == "edit/loop_end") import.LoopEnd = whole(value);
  }
  return import;
}

// ---- numbers and snippets ----

double SecondsAt(int64_t Frame, int Rate, double Fraction) { return (static_cast<double>(Frame) + Fraction) / Rate; }

double ExactSeconds(int64_t Frame, int Rate) {
  const double frame = static_cast<double>(Frame), seconds = frame / Rate;
  // Where no double times the rate is the frame itself, the nearest below it: a loop end then
  // wraps at the frame, not one later, and a start reads the frame (interpolated from a hair before).
  double below = -INFINITY;
  for (const double toward : {INFINITY, -INFINITY}) {
    double t = seconds;
    for (int i = 0; i < 8; ++i, t = std::nextafter(t, toward)) {
      const double product = t * Rate;
      if (product == frame) return t;
      if (product < frame && t > below) below = t;
    }
  }
  return below;
}

std::string FullDouble(double Value) {
  char text[40];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, Value, std::chars_format::general, 17);
  return ec == std::errc() ? std::string(text, end) : std::string("0");
}

namespace {

// Ren'Py truncates seconds × its mixer rate, for the start of each pass and for the length
// E − L: a quarter frame past L and three quarters past E keep both a quarter frame inside.
constexpr double kRenPyStart = 0.25, kRenPyEnd = 0.75;
// GameMaker's runtime is closed: a quarter past B and three eighths past E land whether it
// truncates or rounds each time, or the length between them.
constexpr double kGameMakerStart = 0.25, kGameMakerEnd = 0.375;

std::string WebText(const std::string& File, int64_t Begin, int64_t End, int Rate) {
  const std::string start = FullDouble(ExactSeconds(Begin, Rate)), end = FullDouble(ExactSeconds(End, Rate));
  std::ostringstream s;
  s << "{\n  \"file\": " << nlohmann::json(FileName(File)).dump() << ",\n  \"sampleRate\": " << Rate
    << ",\n  \"loopStartFrame\": " << Begin << ",\n  \"loopEndFrame\": " << End << ",\n  \"loopStart\": " << start
    << ",\n  \"loopEnd\": " << end << ",\n  \"play\": "
    << nlohmann::json("const context = new AudioContext({sampleRate: " + std::to_string(Rate) +
                      "}); const source = context.createBufferSource(); source.buffer = await "
                      "context.decodeAudioData(bytes); source.loop = true; source.loopStart = " + start +
                      "; source.loopEnd = " + end + "; source.connect(context.destination); source.start(0);")
           .dump()
    << ",\n  \"intro\": \"start(0) plays the intro [0, loopStart) once, then loops [loopStart, loopEnd) for ever\""
    << ",\n  \"note\": "
    << nlohmann::json("sample-exact only when the context runs at the file's rate (" + std::to_string(Rate) +
                      " Hz); at another rate the loop lands between frames")
           .dump()
    << "\n}\n";
  return s.str();
}

std::string RenPyText(const std::string& File, int64_t Begin, int64_t End, int Rate) {
  std::ostringstream s;
  s << "# The loop [" << Begin << ", " << End << ") at " << Rate << " Hz. Ren'Py truncates seconds x its mixer rate;\n"
    << "# exact when the mixer runs at the file's rate:\n# define config.sound_sample_rate = " << Rate << "\n"
    << "play music " << Quoted("<loop " + FullDouble(SecondsAt(Begin, Rate, kRenPyStart)) + " to " +
                                FullDouble(SecondsAt(End, Rate, kRenPyEnd)) + ">" + FileName(File))
    << "\n";
  return s.str();
}

std::string GameMakerText(const std::string& File, int64_t Begin, int64_t End, int Rate) {
  const std::string sound = "snd_" + Identifier(File);
  std::ostringstream s;
  s << "// The loop [" << Begin << ", " << End << ") of " << FileName(File) << " at " << Rate
    << " Hz, in seconds that land on its frames\n"
    << "audio_sound_loop_start(" << sound << ", " << FullDouble(SecondsAt(Begin, Rate, kGameMakerStart)) << ");\n"
    << "audio_sound_loop_end(" << sound << ", " << FullDouble(SecondsAt(End, Rate, kGameMakerEnd)) << ");\n"
    << "audio_play_sound(" << sound << ", 0, true);\n";
  return s.str();
}

std::string NumbersText(TEngine Engine, const std::string& File, int64_t Begin, int64_t End, int Rate) {
  std::ostringstream s;
  s << "// The loop [" << Begin << ", " << End << ") of " << FileName(File) << " at " << Rate << " Hz\n";
  switch (Engine) {
    case TEngine::Fmod:
      s << "// FMOD's loop end is inclusive: the last sample played\nsound->setMode(FMOD_LOOP_NORMAL);\n"
        << "sound->setLoopPoints(" << Begin << ", FMOD_TIMEUNIT_PCM, " << End - 1 << ", FMOD_TIMEUNIT_PCM);\n";
      break;
    case TEngine::Wwise:
      s << "// Wwise Source Editor: loop start and loop end in samples, the end inclusive as in a smpl chunk\n"
        << "loop start: " << Begin << "\nloop end: " << End - 1 << "\n";
      break;
    case TEngine::OpenAl:
      s << "// AL_SOFT_loop_points: {start, end), in samples, set before the buffer is attached\n"
        << "const ALint points[2] = {" << Begin << ", " << End << "};\nalBufferiv(buffer, AL_LOOP_POINTS_SOFT, points);\n"
        << "alSourcei(source, AL_LOOPING, AL_TRUE);\n";
      break;
    default: break;
  }
  return s.str();
}

}  // namespace

std::string EngineText(TEngine Engine, const std::string& File, int64_t Begin, int64_t End, int Rate) {
  switch (Engine) {
    case TEngine::Web: return WebText(File, Begin, End, Rate);
    case TEngine::RenPy: return RenPyText(File, Begin, End, Rate);
    case TEngine::GameMaker: return GameMakerText(File, Begin, End, Rate);
    case TEngine::Fmod:
    case TEngine::Wwise:
    case TEngine::OpenAl: return NumbersText(Engine, File, Begin, End, Rate);
    default: return {};
  }
}

std::string StitchText(TEngine Engine, const std::string& Intro, const std::string& Loop, int64_t Begin, int64_t End,
                       int Rate) {
  const std::string intro = Quoted(FileName(Intro)), loop = Quoted(FileName(Loop));
  std::ostringstream s;
  const std::string comment = Engine == TEngine::Love ? "--" : "//";
  s << comment << " The intro [0, " << Begin << ") then the loop [" << Begin << ", " << End << ") at " << Rate
    << " Hz, from two files\n";
  switch (Engine) {
    case TEngine::Unity:
      s << "// Both clips: Load Type Decompress On Load. The loop is scheduled on the DSP clock at the\n"
        << "// intro's last sample, so no frame comes between them.\n"
        << "public AudioSource introSource, loopSource;  // clips " << intro << " and " << loop << "\n"
        << "void Start() {\n"
        << "  loopSource.loop = true;\n"
        << "  double at = AudioSettings.dspTime + 0.2;\n"
        << "  introSource.PlayScheduled(at);\n"
        << "  loopSource.PlayScheduled(at + (double)introSource.clip.samples / introSource.clip.frequency);\n"
        << "}\n";
      break;
    case TEngine::Love:
      s << "-- One QueueableSource fed the intro, then the loop whenever a buffer is free: no gap.\n"
        << "local intro = love.sound.newSoundData(" << intro << ")\n"
        << "local loop = love.sound.newSoundData(" << loop << ")\n"
        << "local source = love.audio.newQueueableSource(intro:getSampleRate(), intro:getBitDepth(),\n"
        << "                                             intro:getChannelCount(), 3)\n"
        << "source:queue(intro)\nsource:play()\n"
        << "function love.update(dt)\n"
        << "  while source:getFreeBufferCount() > 0 do source:queue(loop) end\n"
        << "  source:play()\n"
        << "end\n";
      break;
    case TEngine::Defold:
      s << "// The loop file loops on its own exactly (looping = 1 in its sound component); the intro's\n"
        << "// end reaches the script as a message, so the loop starts up to one update late.\n"
        << "sound.play(\"#intro\", {}, function(self, message_id) -- " << intro << "\n"
        << "  if message_id == hash(\"sound_done\") then sound.play(\"#loop\") end -- " << loop << "\n"
        << "end)\n";
      break;
    case TEngine::Bevy:
      s << "// Bevy's audio plays through rodio: one Sink, the intro appended, then the loop repeated.\n"
        << "use rodio::{Decoder, OutputStream, Sink, Source};\nuse std::{fs::File, io::BufReader};\n"
        << "let (_stream, handle) = OutputStream::try_default()?;  // keep _stream alive\n"
        << "let sink = Sink::try_new(&handle)?;\n"
        << "sink.append(Decoder::new(BufReader::new(File::open(" << intro << ")?))?);\n"
        << "sink.append(Decoder::new(BufReader::new(File::open(" << loop << ")?))?.buffered().repeat_infinite());\n";
      break;
    case TEngine::MonoGame:
      s << "// One DynamicSoundEffectInstance fed the intro's PCM, then the loop's whenever it asks.\n"
        << "static byte[] Pcm(string path) {  // the data chunk of a 16-bit WAV\n"
        << "  var r = new BinaryReader(File.OpenRead(path)); r.ReadBytes(12);\n"
        << "  while (true) { var id = new string(r.ReadChars(4)); int size = r.ReadInt32();\n"
        << "    if (id == \"data\") return r.ReadBytes(size); r.ReadBytes(size + (size & 1)); }\n"
        << "}\n"
        << "var intro = Pcm(" << intro << "); var loop = Pcm(" << loop << ");\n"
        << "var voice = new DynamicSoundEffectInstance(" << Rate << ", AudioChannels.Stereo);  // or Mono\n"
        << "voice.BufferNeeded += (s, e) => voice.SubmitBuffer(loop);\n"
        << "voice.SubmitBuffer(intro); voice.SubmitBuffer(loop); voice.Play();\n";
      break;
    default: break;
  }
  return s.str();
}

std::string EngineSummary(TEngine Engine, TFormat Format, const std::string& File, int64_t Begin, int64_t End, int Rate) {
  const std::string title = EngineInfo(Engine).Title;
  switch (Engine) {
    case TEngine::Godot:
      if (Format == TFormat::Wav)
        return title + ": smpl and edit/loop_begin " + Frames(Begin - 1) + ", edit/loop_end " + Frames(End - 1) +
               " (plays [" + Frames(Begin) + ", " + Frames(End) + "))";
      return title + ": loop_offset=" + GodotLoopOffset(Begin, Rate).Text + " (frame " + Frames(Begin) +
             "), the file ends at " + Frames(End);
    case TEngine::Web:
      return title + ": loopStart=" + FullDouble(ExactSeconds(Begin, Rate)) +
             " loopEnd=" + FullDouble(ExactSeconds(End, Rate)) + " (at " + std::to_string(Rate) + " Hz)";
    case TEngine::RenPy:
      return title + ": play music \"<loop " + FullDouble(SecondsAt(Begin, Rate, kRenPyStart)) + " to " +
             FullDouble(SecondsAt(End, Rate, kRenPyEnd)) + ">" + FileName(File) + "\"";
    case TEngine::GameMaker:
      return title + ": audio_sound_loop_start " + FullDouble(SecondsAt(Begin, Rate, kGameMakerStart)) +
             ", audio_sound_loop_end " + FullDouble(SecondsAt(End, Rate, kGameMakerEnd));
    case TEngine::Fmod: return title + ": setLoopPoints(" + Frames(Begin) + ", " + Frames(End - 1) + ") PCM, end inclusive";
    case TEngine::Wwise: return title + ": loop start " + Frames(Begin) + ", loop end " + Frames(End - 1) + " (inclusive)";
    case TEngine::OpenAl: return title + ": AL_LOOP_POINTS_SOFT {" + Frames(Begin) + ", " + Frames(End) + "}";
    case TEngine::Unity: return title + ": the intro and loop files, started by PlayScheduled on the DSP clock";
    case TEngine::Love: return title + ": the intro and loop files, queued on one QueueableSource";
    case TEngine::Defold: return title + ": the intro and loop files, the loop started when the intro is done";
    case TEngine::Bevy: return title + ": the intro and loop files, appended to one rodio Sink";
    case TEngine::MonoGame: return title + ": the intro and loop files, submitted to one DynamicSoundEffectInstance";
    default: return title;
  }
}
