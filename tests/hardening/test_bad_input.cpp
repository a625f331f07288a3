// Bad input, one table row each, through the engine and zantrope-cli: a clear error or the quiet
// result, and no crash, no hang, no file damaged or left behind.
#include "engine/FrameReader.h"
#include "engine/OggDataLib.h"
#include "platform/Errors.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/EngineAccess.h"
#include "tests/support/Fixtures.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <sndfile.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>


namespace fs = std::filesystem;

namespace {

constexpr int32_t kRing = 176400;
constexpr int32_t kHalf = kRing / 2;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Root reads and writes through any permission bits, so those rows expect success there.
const bool kRoot = ::geteuid() == 0;

// ---- child program ----

// zantrope-cli under a CPU-time limit, so that a busy loop ends the call (SIGXCPU) rather than
// the test run. FileSizeLimit > 0 makes writes beyond that size fail, as a full disk would.
RunResult RunCli(const std::vector<std::string>& Args, unsigned long FileSizeLimit = 0) {
  return RunProgram("zantrope-cli", Args, {.CpuSeconds = 60, .FileSize = FileSizeLimit});
}

// ---- what a folder holds ----

struct Entry {
  unsigned Mode;
  Bytes Data;  // regular files that can be read
  bool operator==(const Entry&) const = default;
};
using FolderState = std::map<std::string, Entry>;

FolderState Snapshot(const std::string& Dir) {
  FolderState s;
  const auto options = fs::directory_options::skip_permission_denied;
  for (const auto& e : fs::recursive_directory_iterator(Dir, options)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    Entry entry{static_cast<unsigned>(st.st_mode), {}};
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(e.path(), std::ios::binary);
      if (in) entry.Data.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Lexically: fs::relative would resolve a link to the name of the file it points to.
    s[e.path().lexically_relative(Dir).string()] = std::move(entry);
  }
  return s;
}

// Names that were added, removed or changed; empty when both are the same.
std::string Changes(const FolderState& Before, const FolderState& After) {
  std::string out;
  for (const auto& [name, e] : Before) {
    const auto it = After.find(name);
    if (it == After.end()) out += " removed:" + name;
    else if (!(it->second == e))
      out += " changed:" + name;
  }
  for (const auto& [name, e] : After)
    if (!Before.count(name)) out += " added:" + name;
  return out;
}

bool Has(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}

// ---- fixtures ----

const Bytes& Song() { return CachedOgg(Fixture(44100, 2, 2.0)); }
const Bytes& ShortSong() { return CachedOgg(Fixture(44100, 2, 1.0)); }
const Bytes& LongSong() { return CachedOgg(Fixture(44100, 2, 5.0)); }
const Bytes& FirstLink() { return CachedOgg(Fixture(44100, 2, 1.25)); }

Bytes Cut(size_t N) { return Bytes(LongSong().begin(), LongSong().begin() + static_cast<long>(N)); }

// 20 frames: shorter than the 0.001 s the engine restarts from.
const Bytes& Tiny() {
  OggFixture s = Fixture(44100, 2, 0);
  s.Frames = 20;
  return CachedOgg(s);
}

// A 1.25 s 44100 Hz link followed by a 1 s 48000 Hz link of another serial number.
Bytes Chained() {
  OggFixture second = Fixture(48000, 2, 1.0);
  second.Serial = 0x32345678;
  Bytes out = FirstLink();
  out.insert(out.end(), CachedOgg(second).begin(), CachedOgg(second).end());
  return out;
}

// One well-formed Ogg page whose only packet is an identification header of another codec.
Bytes NonVorbisOgg() {
  unsigned char head[19] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2,
                            0x38, 1, 0x80, 0xBB, 0, 0, 0, 0, 0};
  ogg_stream_state os;
  ogg_stream_init(&os, 0x4F505553);
  ogg_packet p{};
  p.packet = head;
  p.bytes = sizeof head;
  p.b_o_s = 1;
  ogg_stream_packetin(&os, &p);
  Bytes out;
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  }
  ogg_stream_clear(&os);
  return out;
}

// Entries whose jump can never land: ends that are not a time playback reaches, counts that never
// jump, and ends inside the stream whose begin the decoder refuses to seek to (play goes on).
const std::vector<RawLoop> kBadLoops = {
    {kNaN, 0.25f, INT32_MAX},  {kInf, 0.3f, -1},          {-kInf, 0.35f, INT32_MAX},
    {1e30f, 0.4f, -1},         {-1e30f, 0.45f, INT32_MAX}, {-1.5f, 0.5f, -1},
    {0.1f, kNaN, -1},          {0.1f, kInf, INT32_MAX},   {0.1f, -kInf, -1},
    {0.1f, 1e30f, INT32_MAX},  {0.1f, -1e30f, -1},        {0.1f, -1.5f, INT32_MAX},
    {0.1f, 0.6f, INT32_MIN},   {kNaN, kNaN, INT32_MIN},   {-kInf, kInf, INT32_MAX},
    {0.1f, 0.7f, -2},
};

std::string EntryArg(int Index, const RawLoop& L) {
  auto text = [](float F) {
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, F).ptr);
  };
  return std::to_string(Index) + ":" + text(L.Begin) + ":" + text(L.End) + ":" +
         std::to_string(L.Count);
}

// ---- engine helpers ----

void LoadBytes(TOggData& D, const Bytes& Data) {
  auto s = std::make_unique<TMemoryStream>();
  s->Write(Data.data(), static_cast<int64_t>(Data.size()));
  s->SetPosition(0);
  D.LoadFromStream(std::move(s));
}

bool RingIsSilent(TOggData& D) {
  const TMemoryStream& ring = TOggDataTestAccess::Ring(D);
  return std::all_of(ring.Memory(), ring.Memory() + ring.Size(), [](uint8_t b) { return b == 0; });
}

struct Trace {
  std::vector<int32_t> Results;
  Bytes Pcm;       // every half as filled
  Bytes Rendered;  // what render writes for two seconds: the halves before the first empty fill
};

// Plays as render does (two seconds, repeat on), seeks about, then plays on without repeat until
// the engine pauses. Bounded, so a stream that never ends cannot hang the test.
Trace PlayScript(TOggData& D) {
  Trace t;
  auto fill = [&] {
    const int32_t r = D.FillNextHalf();
    t.Results.push_back(r);
    t.Pcm.insert(t.Pcm.end(), D.GetCurrentHalf(), D.GetCurrentHalf() + kHalf);
    return r;
  };
  D.Play(true);
  for (int i = 0; i < 4 && fill() > 0; ++i)
    t.Rendered.insert(t.Rendered.end(), D.GetCurrentHalf(), D.GetCurrentHalf() + kHalf);
  D.Seek(0.5f);
  fill();
  D.Seek(-1.0f);
  fill();
  D.Seek(1e30f);
  fill();
  D.Play(false);
  for (int i = 0; i < 40 && fill() > 0; ++i) {
  }
  return t;
}

// Bytes obtained from a fresh load played once through without repeat.
int64_t PlayedOnce(const Bytes& Data) {
  TOggData d(kRing);
  LoadBytes(d, Data);
  d.Play(false);
  int64_t total = 0;
  for (int i = 0; i < 200; ++i) {
    const int32_t r = d.FillNextHalf();
    if (r <= 0) break;
    total += r;
  }
  return total;
}

Bytes ReadWavPcm(const std::string& Path, SF_INFO& Info) {
  SNDFILE* f = sf_open(Path.c_str(), SFM_READ, &Info);
  if (!f) return {};
  Bytes pcm(static_cast<size_t>(Info.frames * Info.channels * 2));
  sf_readf_short(f, reinterpret_cast<short*>(pcm.data()), Info.frames);
  sf_close(f);
  return pcm;
}

// ---- the input table ----

enum class Load { Loads, NoSuchFile, FileError, Refused };
enum class Play { AsReference, Converted, Unplayable };

struct InputRow {
  std::string Name{};
  std::string File = "in.ogg";
  // Puts the input at Path: a file, a folder, a link, or nothing at all.
  std::function<void(const std::string& Path)> Make{};
  Load Outcome = Load::Refused;
  std::string Message{};  // FileError: in the exception and on stderr; Refused: on stderr, if not Vorbis's
  std::string PlayerMessage{};  // Refused: what the player raises, if not Vorbis's
  Play Plays = Play::AsReference;
  // AsReference: the plain Ogg it must sound like (default: its own bytes).
  std::function<Bytes()> Reference{};
  std::vector<RawLoop> Entries{};      // set after loading; render gets them as --entry
  std::vector<std::string> InfoShows{};  // lines info prints
  int64_t HeardFrames = 0;  // Converted: frames at 44100 Hz heard when played once through
  std::string Warns{};      // Loads: the warning info and render print; none when empty
};

std::function<void(const std::string&)> Writes(std::function<Bytes()> Data) {
  return [Data](const std::string& Path) { WriteBytes(Path, Data()); };
}

std::vector<InputRow> InputRows() {
  std::vector<InputRow> rows = {
      // Bytes of no format read here are named so, not as a stream the Ogg Vorbis decoder refused.
      {.Name = "Empty", .Make = Writes([] { return Bytes{}; }), .Message = "is an empty file",
       .PlayerMessage = "is an empty file"},
      {.Name = "AFewBytes",
       .Make = Writes([] { return Bytes{'O', 'g', 'g'}; }),
       .Message = "is not a WAV, FLAC, Ogg or MP3 file",
       .PlayerMessage = "is not a WAV, FLAC, Ogg or MP3 file"},
      {.Name = "Mp3AfterZeroBytes",
       .File = "in.mp3",
       .Make = Writes([] {
         Bytes b(64, 0);
         const Bytes mp3 = EncodeCodec(Codec(TCodec::Mp3, 44100, 2, 44100));
         b.insert(b.end(), mp3.begin(), mp3.end());
         return b;
       }),
       .Message = "is not a WAV, FLAC, Ogg or MP3 file",
       .PlayerMessage = "is not a WAV, FLAC, Ogg or MP3 file"},
      // A rate field of all ones used to open as 2147483647 Hz and fail later inside the analysis.
      {.Name = "RateOfAllOnes",
       .Make = Writes([] { return WithRate(CachedOgg(Fixture(22050, 1, 1.0)), 0xFFFFFFFFu); }),
       .Message = "cannot be played: its sample rate of 4294967295 Hz is none that plays",
       .PlayerMessage = "cannot be played: its sample rate of 4294967295 Hz is none that plays"},
      {.Name = "CutAt10", .Make = Writes([] { return Cut(10); })},
      {.Name = "CutAfterTheFirstPage", .Make = Writes([] { return Cut(58); })},
      {.Name = "CutAt1000", .Make = Writes([] { return Cut(1000); })},
      {.Name = "CutInHalf",
       .Make = Writes([] { return Cut(LongSong().size() / 2); }),
       .Outcome = Load::Loads,
       .Warns = "warning: the stream ends early: it stops after byte "},
      {.Name = "CutOneByteShort",
       .Make = Writes([] { return Cut(LongSong().size() - 1); }),
       .Outcome = Load::Loads,
       .Warns = "warning: the stream ends early: it stops after byte "},
      {.Name = "GarbageAfterAQuorvaneHeader",
       .File = "in.qv",
       .Make = Writes([] {
         Bytes garbage(3000);
         for (size_t i = 0; i < garbage.size(); ++i)
           garbage[i] = static_cast<uint8_t>(i * 131 + 17);
         return MakeQuorvane(garbage, {{1.0f, 2.0f, -1}});
       })},
      {.Name = "MagicOnly200Bytes",
       .File = "in.qv",
       .Make = Writes([] { return MakeQuorvane({}, {{1, 2, 3}}); })},
      {.Name = "Magic199Bytes",
       .File = "in.qv",
       .Make = Writes([] {
         Bytes b = MakeQuorvane({}, {{1, 2, 3}});
         b.pop_back();
         return b;
       })},
      {.Name = "NonVorbisOgg", .Make = Writes(NonVorbisOgg), .Message = "cannot be read as Ogg Opus"},
      {.Name = "ChainedWithTwoRates",
       .Make = Writes(Chained),
       .Outcome = Load::Loads,
       .Plays = Play::Converted,
       .HeardFrames = 44100 * 5 / 4 + 44100},
      {.Name = "Rate48000",
       .Make = Writes([] { return CachedOgg(Fixture(48000, 2, 1.0)); }),
       .Outcome = Load::Loads,
       .Plays = Play::Converted,
       .InfoShows = {"rate:     48000 Hz"},
       .HeardFrames = 44100},
      {.Name = "Rate22050",
       .Make = Writes([] { return CachedOgg(Fixture(22050, 1, 1.0)); }),
       .Outcome = Load::Loads,
       .Plays = Play::Converted,
       .InfoShows = {"rate:     22050 Hz"},
       .HeardFrames = 44100},
      {.Name = "SixChannels",
       .Make = Writes([] { return CachedOgg(Fixture(44100, 6, 1.0)); }),
       .Outcome = Load::Loads,
       .Plays = Play::Converted,
       .InfoShows = {"channels: 6"},
       .HeardFrames = 44100},
      {.Name = "UnconvertibleRate",
       .Make = Writes([] { return WithRate(CachedOgg(Fixture(22050, 1, 1.0)), 500); }),
       .Outcome = Load::Loads,
       .Plays = Play::Unplayable,
       .InfoShows = {"rate:     500 Hz"}},
      {.Name = "ShorterThanTheRestartTime", .Make = Writes(Tiny), .Outcome = Load::Loads},
      {.Name = "ShortQuorvane",
       .File = "in.qv",
       .Make = Writes([] { return MakeQuorvane(ShortSong(), {}); }),
       .Outcome = Load::Loads,
       .Reference = ShortSong},
      {.Name = "BadLoopEntriesInTheHeader",
       .File = "in.qv",
       .Make = Writes([] { return MakeQuorvane(Song(), kBadLoops); }),
       .Outcome = Load::Loads,
       .Reference = Song,
       .InfoShows = {"#0  begin nan s  end 0.2500 s  count 2147483647",
                     "#1  begin inf s  end 0.3000 s  count -1 (endless)",
                     "#12 begin 0.1000 s  end 0.6000 s  count -2147483648"}},
      {.Name = "BadLoopEntriesGiven",
       .Make = Writes(Song),
       .Outcome = Load::Loads,
       .Reference = Song,
       .Entries = kBadLoops},
      {.Name = "DeletedBeforeLoading",
       .Make =
           [](const std::string& Path) {
             WriteBytes(Path, Song());
             fs::remove(Path);
           },
       .Outcome = Load::NoSuchFile},
      {.Name = "ReplacedByAFolder",
       .Make =
           [](const std::string& Path) {
             WriteBytes(Path, Song());
             fs::remove(Path);
             fs::create_directory(Path);
             WriteBytes(Path + "/inside.ogg", Song());
           },
       .Outcome = Load::FileError,
       .Message = "Cannot read file"},
      {.Name = "DanglingLink",
       .Make =
           [](const std::string& Path) {
             const std::string target = Path + ".target";
             WriteBytes(target, Song());
             fs::create_symlink(target, Path);
             fs::remove(target);
           },
       .Outcome = Load::NoSuchFile},
      {.Name = "NoPermission",
       .Make =
           [](const std::string& Path) {
             WriteBytes(Path, Song());
             ::chmod(Path.c_str(), 0);
           },
       .Outcome = kRoot ? Load::Loads : Load::FileError,
       .Message = "Cannot open file"},
      {.Name = "AFolder",
       .File = "folder.ogg",
       .Make = [](const std::string& Path) { fs::create_directory(Path); },
       .Outcome = Load::FileError,
       .Message = "Cannot read file"},
      // Refused before a byte is read: opening a FIFO used to wait for a writer forever, and a
      // device used to be read until memory ran out.
      {.Name = "AFifo",
       .Make = [](const std::string& Path) { ::mkfifo(Path.c_str(), 0644); },
       .Outcome = Load::FileError,
       .Message = "Cannot read file"},
      {.Name = "ALinkToDevZero",
       .Make = [](const std::string& Path) { fs::create_symlink("/dev/zero", Path); },
       .Outcome = Load::FileError,
       .Message = "Cannot read file"},
  };
  return rows;
}

class BadInput : public testing::TestWithParam<InputRow> {
protected:
  TempDir Dir;      // holds the input, and render's output
  TempDir SaveDir;  // the engine's saves
};

void PrintTo(const InputRow& R, std::ostream* Out) { *Out << R.Name; }

// What the command line says of In: each line names the file once.
std::string CliMessageOf(const InputRow& R, const std::string& In) {
  switch (R.Outcome) {
    case Load::NoSuchFile: return "zantrope-cli: " + In + ": no such file";
    // Refused by another codec than Vorbis's: its own sentence, given as Message.
    case Load::Refused:
      return "zantrope-cli: \"" + In + "\" " + (R.Message.empty() ? "is not an Ogg Vorbis stream" : R.Message);
    default: return "zantrope-cli: " + R.Message + " \"" + In + "\"";
  }
}

void SetEntries(TOggData& D, const std::vector<RawLoop>& Entries) {
  for (size_t i = 0; i < Entries.size(); ++i)
    D.SetLoopEntry(static_cast<int>(i), {Entries[i].Begin, Entries[i].End, Entries[i].Count});
}

void ExpectPlays(const InputRow& R, TOggData& D, const Bytes& Ogg) {
  switch (R.Plays) {
    case Play::AsReference: {
      const Bytes reference = R.Reference ? R.Reference() : Ogg;
      TOggData want(kRing);
      LoadBytes(want, reference);
      const Trace got = PlayScript(D), expected = PlayScript(want);
      EXPECT_EQ(got.Results, expected.Results);
      EXPECT_TRUE(got.Pcm == expected.Pcm) << "the audio differs from the reference's";
      // Played once through, the reference gives exactly what the decoder holds.
      EXPECT_EQ(PlayedOnce(reference), static_cast<int64_t>(DecodeStraight(reference).size()) * 2);
      break;
    }
    case Play::Converted: {
      const Trace got = PlayScript(D);
      for (const int32_t r : got.Results) EXPECT_GE(r, 0);
      EXPECT_NEAR(static_cast<double>(PlayedOnce(Ogg) / 4), static_cast<double>(R.HeardFrames), 2);
      break;
    }
    case Play::Unplayable:
      D.Play(true);
      EXPECT_LT(D.FillNextHalf(), 0);
      EXPECT_TRUE(RingIsSilent(D));
      EXPECT_NEAR(D.GetPosition(), 0.001, std::max(0.0005, 1.0 / D.Rate));
      EXPECT_EQ(D.FillNextHalf(), 0) << "paused";
      D.Seek(0.5f);
      EXPECT_NEAR(D.GetPosition(), 0.5, 0.001);
      break;
  }
}

TEST_P(BadInput, Engine) {
  const InputRow& R = GetParam();
  const std::string in = Dir / R.File;
  R.Make(in);
  const FolderState before = Snapshot(Dir.Path());

  // A stream is loaded already, as in the editor, so that a failed load shows what it keeps.
  TOggData d(kRing);
  LoadBytes(d, Song());
  const float previous = d.TotalTime;
  bool loaded = false;
  std::string error;
  try {
    loaded = d.LoadFromFile(in);
  } catch (const EError& e) {
    error = std::string("EError: ") + e.what();
  }

  switch (R.Outcome) {
    case Load::Loads: {
      ASSERT_TRUE(loaded) << error;
      SetEntries(d, R.Entries);
      const Bytes input = ReadBytes(in);
      const Bytes ogg(input.begin() + d.DataOffset(), input.end());
      ExpectPlays(R, d, ogg);
      // Whatever it holds, the table is saved as it stands, followed by the Ogg bytes unchanged.
      std::vector<RawLoop> table;
      for (const auto& e : d.LoopData) table.push_back({e.BeginTime, e.EndTime, e.LoopCount});
      ASSERT_TRUE(d.SaveToFile(SaveDir / "saved.qv"));
      EXPECT_TRUE(ReadBytes(SaveDir / "saved.qv") == MakeQuorvane(ogg, table));
      break;
    }
    case Load::NoSuchFile:
    case Load::FileError:
      if (R.Outcome == Load::NoSuchFile) {
        EXPECT_FALSE(loaded);
        EXPECT_EQ(error, "");
      } else {
        EXPECT_EQ(error.find("EError: " + R.Message + " \"" + in + "\""), 0u) << error;
      }
      // The stream loaded before stays loaded and plays.
      EXPECT_EQ(d.TotalTime, previous);
      EXPECT_TRUE(d.IsSeekable());
      d.Play(true);
      EXPECT_EQ(d.FillNextHalf(), kHalf);
      break;
    case Load::Refused:
      EXPECT_EQ(error, "EError: \"" + in + "\" " +
                           (R.PlayerMessage.empty() ? "is not an Ogg Vorbis stream: the decoder cannot read it" : R.PlayerMessage));
      // Closed: nothing to play, seek or save.
      EXPECT_EQ(d.TotalTime, 0);
      EXPECT_EQ(d.Rate, 0);
      EXPECT_FALSE(d.IsSeekable());
      d.Seek(0.5f);
      EXPECT_EQ(d.GetPosition(), 0);
      d.Play(true);
      EXPECT_EQ(d.FillNextHalf(), 0);
      EXPECT_FALSE(d.SaveToFile(SaveDir / "saved.qv"));
      EXPECT_TRUE(SaveDir.List().empty());
      break;
  }
  EXPECT_EQ(Changes(before, Snapshot(Dir.Path())), "");
}

TEST_P(BadInput, Cli) {
  const InputRow& R = GetParam();
  const std::string in = Dir / R.File;
  R.Make(in);
  const FolderState before = Snapshot(Dir.Path());

  const RunResult info = RunCli({"info", in});
  if (R.Outcome == Load::Loads) {
    EXPECT_EQ(info.ExitCode, 0) << info.Err;
    if (R.Warns.empty()) {
      EXPECT_EQ(info.Err, "");
    } else {
      EXPECT_TRUE(Has(info.Err, R.Warns)) << info.Err;
    }
    for (const auto& line : R.InfoShows)
      EXPECT_TRUE(Has(info.Out, line)) << line << "\n" << info.Out;
  } else {
    EXPECT_EQ(info.ExitCode, 1);
    EXPECT_TRUE(Has(info.Err, CliMessageOf(R, in))) << info.Err;
    EXPECT_EQ(info.Out, "");
  }
  EXPECT_EQ(Changes(before, Snapshot(Dir.Path())), "");

  // The seam tools: a score, or a clear refusal that writes nothing.
  const std::string fixed = Dir / "fixed.qv";
  const RunResult seam = RunCli({"seam", in, "--snap", "match", "--write", fixed});
  EXPECT_TRUE(seam.ExitCode == 0 || seam.ExitCode == 1) << seam.ExitCode << seam.Err;
  if (seam.ExitCode != 0) {
    EXPECT_TRUE(Has(seam.Err, in)) << seam.Err;
    EXPECT_FALSE(std::filesystem::exists(fixed));
  }
  std::filesystem::remove(fixed);
  EXPECT_EQ(Changes(before, Snapshot(Dir.Path())), "");

  const std::string out = Dir / "out.wav";
  std::vector<std::string> args = {"render", in, out, "--seconds", "2"};
  for (size_t i = 0; i < R.Entries.size(); ++i) {
    args.push_back("--entry");
    args.push_back(EntryArg(static_cast<int>(i), R.Entries[i]));
  }
  const RunResult render = RunCli(args);
  if (R.Outcome != Load::Loads) {
    EXPECT_EQ(render.ExitCode, 1);
    EXPECT_TRUE(Has(render.Err, CliMessageOf(R, in))) << render.Err;
  } else if (R.Plays == Play::Unplayable) {
    EXPECT_EQ(render.ExitCode, 1);
    EXPECT_TRUE(Has(render.Err, "cannot play " + in + ": a stream of 500 Hz with 1 channel cannot be converted"))
        << render.Err;
  } else {
    ASSERT_EQ(render.ExitCode, 0) << render.Err;
    if (R.Warns.empty()) {
      EXPECT_EQ(render.Err, "");
    } else {
      EXPECT_TRUE(Has(render.Err, R.Warns)) << render.Err;
    }
    // What render writes is what the engine plays from the reference.
    TOggData d(kRing);
    if (R.Reference) {
      LoadBytes(d, R.Reference());
    } else {
      LoadBytes(d, ReadBytes(in));
      SetEntries(d, R.Entries);
    }
    const Trace played = PlayScript(d);
    SF_INFO wav{};
    const Bytes pcm = ReadWavPcm(out, wav);
    EXPECT_EQ(wav.samplerate, 44100);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.frames, static_cast<sf_count_t>(played.Rendered.size() / 4));
    EXPECT_TRUE(pcm == played.Rendered);
    fs::remove(out);
  }
  EXPECT_EQ(Changes(before, Snapshot(Dir.Path())), "") << "nothing damaged, nothing left behind";
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInput, testing::ValuesIn(InputRows()),
                         [](const testing::TestParamInfo<InputRow>& I) { return I.param.Name; });

// ---- the target table: saving and rendering into places that cannot take the file ----

// The engine's save and every writer of zantrope-cli run as an ordinary user owning the folder, so
// that permissions count even when the tests run as root; all meet the same outcome.
struct TargetRow {
  std::string Name;
  // Prepares Dir and returns the target path for a file called File.
  std::function<std::string(const std::string& Dir, const std::string& File)> Make;
  bool Saved;                   // the write succeeds
  std::string SaveMessage{};    // otherwise its error starts so, then the target in quotes
  std::string SaveReason{};     // and ends with the system's reason, where one is given
  unsigned long FileSizeLimit = 0;
  bool SetFits = true;          // a set of new files beside the target can be written too
};

void PrintTo(const TargetRow& R, std::ostream* Out) { *Out << R.Name; }

// An existing target file of 3000 bytes with the given mode, in a folder of the given mode.
std::function<std::string(const std::string&, const std::string&)> ExistingFile(unsigned FileMode,
                                                                                unsigned FolderMode) {
  return [=](const std::string& Dir, const std::string& File) {
    const std::string folder = Dir + "/folder";
    fs::create_directory(folder);
    WriteBytes(folder + "/" + File, Bytes(3000, 3));
    ::chmod((folder + "/" + File).c_str(), FileMode);
    ::chmod(folder.c_str(), FolderMode);
    return folder + "/" + File;
  };
}

std::vector<TargetRow> TargetRows() {
  return {
      {.Name = "InAMissingFolder",
       .Make = [](const std::string& Dir, const std::string& File) {
         return Dir + "/missing/" + File;
       },
       .Saved = false,
       .SaveMessage = "Cannot create file"},
      {.Name = "BelowAPlainFile",
       .Make =
           [](const std::string& Dir, const std::string& File) {
             WriteBytes(Dir + "/plain", Bytes(10, 1));
             return Dir + "/plain/" + File;
           },
       .Saved = false,
       .SaveMessage = "Cannot create file"},
      {.Name = "AnExistingFolder",
       .Make =
           [](const std::string& Dir, const std::string& File) {
             fs::create_directory(Dir + "/" + File);
             WriteBytes(Dir + "/" + File + "/keep", Bytes(10, 2));
             return Dir + "/" + File;
           },
       .Saved = false,
       .SaveMessage = "Cannot write file"},
      {.Name = "InAReadOnlyFolder",
       .Make =
           [](const std::string& Dir, const std::string& File) {
             fs::create_directory(Dir + "/read-only");
             ::chmod((Dir + "/read-only").c_str(), 0555);
             return Dir + "/read-only/" + File;
           },
       .Saved = false,
       .SaveMessage = "Cannot create file",
       .SaveReason = "Permission denied"},
      // The file can be written where it is, though the folder takes no new one.
      {.Name = "OverAWritableFileInAReadOnlyFolder", .Make = ExistingFile(0640, 0555), .Saved = true, .SetFits = false},
      // The link stays a link; the file it names is replaced, keeping its mode.
      {.Name = "ALinkToAFileElsewhere",
       .Make =
           [](const std::string& Dir, const std::string& File) {
             fs::create_directory(Dir + "/elsewhere");
             WriteBytes(Dir + "/elsewhere/" + File, Bytes(3000, 3));
             ::chmod((Dir + "/elsewhere/" + File).c_str(), 0600);
             fs::create_symlink("elsewhere/" + File, Dir + "/" + File);
             return Dir + "/" + File;
           },
       .Saved = true},
      {.Name = "ALinkToAReadOnlyFile",
       .Make =
           [](const std::string& Dir, const std::string& File) {
             WriteBytes(Dir + "/real-" + File, Bytes(3000, 3));
             ::chmod((Dir + "/real-" + File).c_str(), 0444);
             fs::create_symlink("real-" + File, Dir + "/" + File);
             return Dir + "/" + File;
           },
       .Saved = false,
       .SaveMessage = "Cannot create file",
       .SaveReason = "Permission denied"},
      // Not even in place: the room is checked before the file is touched.
      {.Name = "OverAWritableFileInAReadOnlyFolderOnAFullDisk",
       .Make = ExistingFile(0640, 0555),
       .Saved = false,
       .SaveMessage = "Cannot write file",
       .SaveReason = "File too large",
       .FileSizeLimit = 1000,
       .SetFits = false},
      {.Name = "OverAReadOnlyFile",
       .Make = ExistingFile(0444, 0755),
       .Saved = false,
       .SaveMessage = "Cannot create file",
       .SaveReason = "Permission denied"},
      {.Name = "OnAFullDisk",
       .Make =
           [](const std::string& Dir, const std::string& File) {
             WriteBytes(Dir + "/" + File, Bytes(3000, 3));
             return Dir + "/" + File;
           },
       .Saved = false,
       .SaveMessage = "Cannot write file",
       .FileSizeLimit = 1000},
  };
}

// While alive, files this process writes cannot grow beyond Limit bytes (0: no change).
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t Limit) : FActive(Limit > 0) {
    if (!FActive) return;
    ::getrlimit(RLIMIT_FSIZE, &FSaved);
    FHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = FSaved;
    small.rlim_cur = Limit;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    if (!FActive) return;
    ::setrlimit(RLIMIT_FSIZE, &FSaved);
    std::signal(SIGXFSZ, FHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  bool FActive;
  rlimit FSaved{};
  void (*FHandler)(int) = SIG_DFL;
};

class BadTarget : public testing::TestWithParam<TargetRow> {
protected:
  TempDir Dir;
};

TEST_P(BadTarget, Save) {
  const TargetRow& R = GetParam();
  const std::string target = R.Make(Dir.Path(), "song.qv");
  GiveToOrdinaryUser(Dir.Path());
  const FolderState before = Snapshot(Dir.Path());
  TOggData d(kRing);
  LoadBytes(d, Song());
  d.SetLoopEntry(1, {0.25f, 0.75f, 2});
  const std::string result = RunAsOrdinaryUser([&] {
    FileSizeLimit limit(R.FileSizeLimit);
    try {
      return std::string(d.SaveToFile(target) ? "saved" : "returned false");
    } catch (const EError& e) {
      return std::string(e.what());
    }
  });
  FolderState expected = before;
  if (R.Saved) {
    EXPECT_EQ(result, "saved");
    const Bytes written = MakeQuorvane(Song(), {{0, 0, 0}, {0.25f, 0.75f, 2}});
    EXPECT_TRUE(ReadBytes(target) == written);
    // The only change: the target's content, under the mode it had.
    expected[fs::weakly_canonical(target).lexically_relative(fs::canonical(Dir.Path())).string()].Data = written;
  } else {
    EXPECT_EQ(result.find(R.SaveMessage + " \"" + target + "\""), 0u) << result;
    EXPECT_TRUE(result.ends_with(R.SaveReason)) << result;
  }
  EXPECT_EQ(Changes(expected, Snapshot(Dir.Path())), "") << "old target intact, no temporary file";
}

// ---- every writer of zantrope-cli, held to one contract ----

const char* const kQuorvaneMagicText = "QUORVANE";

// Every Ogg page of Data passes libogg's checks (capture pattern, lengths, CRC) and nothing is
// left over: what an interleaved or cut write breaks.
bool OggPagesIntact(const Bytes& Data, size_t From = 0) {
  if (Data.size() <= From) return false;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(Data.size() - From));
  std::memcpy(buffer, Data.data() + From, Data.size() - From);
  ogg_sync_wrote(&sync, static_cast<long>(Data.size() - From));
  ogg_page page;
  int pages = 0;
  bool intact = true;
  for (int r; (r = ogg_sync_pageout(&sync, &page)) != 0;) {
    if (r < 0) intact = false;
    else ++pages;
  }
  // Bytes that form no complete page are a cut file.
  intact = intact && sync.fill == sync.returned;
  ogg_sync_clear(&sync);
  return intact && pages > 0;
}

// What a complete output holds, for comparing a run with a reference run: frames and channels of
// an audio file libsndfile reads, or the size of a Quorvane file whose Ogg pages are intact.
std::string Fingerprint(const std::string& Path) {
  const Bytes data = ReadBytes(Path);
  if (data.size() >= 200 && std::equal(kQuorvaneMagicText, kQuorvaneMagicText + 8, data.begin()))
    return "quorvane " + std::to_string(data.size()) + (OggPagesIntact(data, 200) ? " intact" : " damaged");
  SF_INFO info{};
  SNDFILE* f = sf_open(Path.c_str(), SFM_READ, &info);
  if (!f) return "unreadable (" + std::to_string(data.size()) + " bytes)";
  sf_close(f);
  const bool ogg = data.size() >= 4 && std::equal(data.begin(), data.begin() + 4, "OggS");
  return "audio " + std::to_string(info.frames) + " frames " + std::to_string(info.channels) + " channels" +
         (ogg && !OggPagesIntact(data) ? " damaged pages" : "");
}

const Bytes& LoopedSong() {
  static const Bytes qv = MakeQuorvane(Song(), {{0.25f, 1.5f, -1}});
  return qv;
}
const Bytes& TaggedSong() {
  return CachedOgg(Fixture(44100, 2, 2.0, {"LOOPSTART=11025", "LOOPLENGTH=44100"}));
}

// The inputs a writer reads: the Quorvane file, the tagged Ogg (import), and files of the other
// formats whose own metadata holds the loop (export into the input's format).
enum class TInput { Looped, Tagged, Flac, Opus, Wav };

std::pair<std::string, Bytes> InputFile(TInput Kind) {
  const std::vector<std::string> tags = {"LOOPSTART=11025", "LOOPLENGTH=44100"};
  CodecFixture spec = Codec(TCodec::Flac, 44100, 2, 88200);
  switch (Kind) {
  case TInput::Looped: return {"song.qv", LoopedSong()};
  case TInput::Tagged: return {"song.ogg", TaggedSong()};
  case TInput::Flac: spec.Comments = tags; return {"song.flac", EncodeCodec(spec)};
  case TInput::Opus:
    spec = Codec(TCodec::Opus, 48000, 2, 96000);
    spec.Comments = tags;
    return {"song.opus", EncodeCodec(spec)};
  case TInput::Wav:
    spec = Codec(TCodec::Wav16, 44100, 2, 88200);
    spec.Loops = {{11025, 55125, 0}};
    return {"song.wav", EncodeCodec(spec)};
  }
  return {};
}

struct WriterRow {
  std::string Name;
  std::string File;  // the target's name; split's first file
  TInput Input;
  std::function<std::vector<std::string>(const std::string& In, const std::string& Target)> Args;
};

std::vector<WriterRow> WriterRows() {
  const auto simple = [](std::string Command, std::vector<std::string> More = {}) {
    return [=](const std::string& In, const std::string& Target) {
      std::vector<std::string> args = {Command, In, Target};
      args.insert(args.end(), More.begin(), More.end());
      return args;
    };
  };
  return {
      {"ExportOgg", "out.ogg", TInput::Looped, simple("export")},
      {"ExportWav", "out.wav", TInput::Looped, simple("export")},
      {"ExportFlacTags", "out.flac", TInput::Flac, simple("export", {"--target", "all"})},
      {"ExportOpusTags", "out.opus", TInput::Opus, simple("export", {"--target", "all"})},
      {"ExportWavLoops", "out.wav", TInput::Wav, simple("export")},
      {"RenderWav", "out.wav", TInput::Looped, simple("render", {"--seconds", "1"})},
      {"RenderFlac", "out.flac", TInput::Looped, simple("render", {"--seconds", "1"})},
      {"RenderOgg", "out.ogg", TInput::Looped, simple("render", {"--seconds", "1"})},
      {"Split", "out-intro.wav", TInput::Looped,
       [](const std::string& In, const std::string& Target) {
         return std::vector<std::string>{"split", In, Target.substr(0, Target.size() - std::strlen("-intro.wav"))};
       }},
      {"Import", "out.qv", TInput::Tagged, simple("import")},
      {"SeamWrite", "out.qv", TInput::Looped,
       [](const std::string& In, const std::string& Target) {
         return std::vector<std::string>{"seam", In, "--snap", "match", "--write", Target};
       }},
      {"FindWrite", "out.qv", TInput::Looped,
       [](const std::string& In, const std::string& Target) {
         return std::vector<std::string>{"find", In, "--write", Target};
       }},
  };
}

// zantrope-cli as the ordinary user (as root, from a child that has dropped to "nobody").
RunResult RunCliAsOrdinaryUser(const std::vector<std::string>& Args, unsigned long FileSizeLimit = 0) {
  const std::string out = RunAsOrdinaryUser([&] {
    const RunResult r = RunCli(Args, FileSizeLimit);
    return std::to_string(r.ExitCode) + "\n" + r.Err;
  });
  RunResult r;
  const size_t newline = out.find('\n');
  std::from_chars(out.data(), out.data() + std::min(newline, out.size()), r.ExitCode);
  r.Err = newline == std::string::npos ? out : out.substr(newline + 1);
  return r;
}

// Each writer against each target: the same outcome as the engine's save, the same message, and
// the folder either as it was or with the target's content (under its old mode) replaced.
TEST_P(BadTarget, EveryWriter) {
  const TargetRow& R = GetParam();
  for (const WriterRow& W : WriterRows()) {
    SCOPED_TRACE(W.Name);
    TempDir inputs, dir;
    const auto [name, bytes] = InputFile(W.Input);
    const std::string in = inputs / name;
    WriteBytes(in, bytes);
    const std::string target = R.Make(dir.Path(), W.File);
    GiveToOrdinaryUser(inputs.Path());
    GiveToOrdinaryUser(dir.Path());
    const FolderState before = Snapshot(dir.Path());
    const RunResult r = RunCliAsOrdinaryUser(W.Args(in, target), R.FileSizeLimit);

    // A set needs room for its other files too: where the folder takes none, nothing is written.
    const bool isSet = W.Name == "Split";
    const std::string prefix = isSet ? target.substr(0, target.size() - std::strlen("-intro.wav")) : "";
    const std::vector<std::string> outputs =
        isSet ? std::vector<std::string>{target, prefix + "-loop.wav", prefix + "-outro.wav"} : std::vector{target};
    const bool setBlocked = isSet && !R.SetFits;
    FolderState expected = before;
    if (R.Saved && !setBlocked) {
      EXPECT_EQ(r.ExitCode, 0) << r.Err;
      const FolderState after = Snapshot(dir.Path());
      for (const auto& output : outputs) {
        const std::string got = Fingerprint(output);
        EXPECT_TRUE(got.find("unreadable") == std::string::npos && got.find("damaged") == std::string::npos) << got;
        // Through a link, the file it names; a replaced file keeps its mode.
        const std::string name = fs::weakly_canonical(output).lexically_relative(fs::canonical(dir.Path())).string();
        const auto was = before.find(name);
        const auto now = after.find(name);
        ASSERT_NE(now, after.end()) << name;
        expected[name] = {was == before.end() ? now->second.Mode : was->second.Mode, ReadBytes(output)};
      }
    } else {
      const std::string named = setBlocked ? prefix + "-loop.wav" : target;
      EXPECT_EQ(r.ExitCode, 1) << r.Err;  // as every writer
      EXPECT_TRUE(Has(r.Err, (setBlocked ? std::string("Cannot create file") : R.SaveMessage) + " \"" + named + "\""))
          << r.Err;
      EXPECT_TRUE(Has(r.Err, setBlocked ? std::string("Permission denied") : R.SaveReason)) << r.Err;
    }
    EXPECT_EQ(Changes(expected, Snapshot(dir.Path())), "") << "old target intact, no temporary file";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, BadTarget, testing::ValuesIn(TargetRows()),
                         [](const testing::TestParamInfo<TargetRow>& I) { return I.param.Name; });

}  // namespace

// ---- damaged streams that broke the engine once ----

// Files that fuzzing found; some open and then break the decoder while playing or seeking, which
// used to crash on the next seek (a division by zero inside the decoding library).
TEST(FoundByFuzzing, DamagedStreamsPlayStopAndSeekWithoutHarm) {
  const fs::path folder = fs::path(ZANTROPE_FUZZ_REGRESSIONS) / "fuzz_load";
  int files = 0, opened = 0, broke = 0;
  for (const auto& f : fs::directory_iterator(folder)) {
    SCOPED_TRACE(f.path().filename().string());
    ++files;
    // render: audio or a message, never a signal, and no partial file.
    TempDir out;
    const std::string wav = out / "out.wav";
    const RunResult cli = RunCli({"render", f.path(), wav, "--seconds", "3", "--entry", "0:0.1:0.3:-1"});
    EXPECT_TRUE(cli.ExitCode == 0 || cli.ExitCode == 1) << cli.ExitCode << " " << cli.Err;
    if (cli.ExitCode != 0) {
      EXPECT_EQ(cli.Err.rfind("zantrope-cli: ", 0), 0u) << cli.Err;
      EXPECT_TRUE(out.List().empty());
    }

    TOggData d(kRing);
    try {
      if (!d.LoadFromFile(f.path())) ADD_FAILURE() << "not found";
    } catch (const EError&) {
      continue;  // refused: the load contract is the load fuzzer's business
    }
    ++opened;
    // A damaged first granule must not make the start a negative time.
    EXPECT_GE(d.GetPosition(), 0.0f);
    d.SetLoopEntry(0, {0.1f, 0.3f, -1});
    d.Play(true);
    bool failed = false;
    for (int i = 0; i < 8; ++i) {
      const int32_t r = d.FillNextHalf();
      ASSERT_LE(r, kHalf);
      if (r < 0) {
        failed = true;
        EXPECT_TRUE(RingIsSilent(d));
        d.Play(true);
      }
    }
    for (int i = 0; i < 2; ++i) {
      d.Stop();
      d.Seek(0.5f);
      d.Seek(d.TotalTime);
      d.Play(true);
      EXPECT_LE(d.FillNextHalf(), kHalf);
      const float position = d.GetPosition();
      EXPECT_TRUE(position >= 0 && position <= std::max(d.TotalTime, 0.001f)) << position;
    }
    broke += failed;
  }
  EXPECT_GT(files, 0);
  // The two that broke the decoder are among them.
  EXPECT_GE(broke, 2) << opened << " of " << files << " opened";
}

// Files the audio sources' fuzzer found: whatever they decode, a reader delivers no frame past
// the length the file states (an MP3 whose header names fewer samples than it decodes).
TEST(FoundByFuzzing, SourcesNeverReadPastTheirLength) {
  const fs::path folder = fs::path(ZANTROPE_FUZZ_REGRESSIONS) / "fuzz_sources";
  int files = 0;
  for (const auto& f : fs::directory_iterator(folder)) {
    SCOPED_TRACE(f.path().filename().string());
    ++files;
    try {
      const auto song = LoadSong(f.path());
      TFrameReader reader(*song);
      std::vector<float> block(static_cast<size_t>(777 * reader.Channels()));
      int64_t read = 0;
      for (int64_t n; (n = reader.Read(block.data(), 777)) > 0;) read += n;
      EXPECT_LE(read, reader.Frames());
      EXPECT_EQ(reader.Position(), read);
    } catch (const EError& e) {
      EXPECT_NE(e.Kind, TErrorKind::Decoder) << e.what();
    }
  }
  EXPECT_GT(files, 0);
}

// ---- signals, two writers at once, forged lengths, empty outputs, imports that cannot play ----

namespace {

// zantrope-cli started in the background, its output discarded.
pid_t StartCli(const std::vector<std::string>& Args) { return StartProgram("zantrope-cli", Args); }

int WaitFor(pid_t Pid) {
  int status = 0;
  while (::waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::vector<std::string> HiddenNames(const TempDir& Dir) {
  std::vector<std::string> hidden;
  for (const auto& name : Dir.List())
    if (name[0] == '.') hidden.push_back(name);
  return hidden;
}

}  // namespace

// Ctrl+C at moments spread over each writer's whole run, from before its handler is in place to
// after its rename: the old files or the complete new ones, never a temporary file, and an exit
// code that says which (130 or the signal itself: left as it was; 0: written).
TEST(Interrupted, EveryWriterLeavesTheOldFilesOrTheCompleteNewOnes) {
  constexpr int kMoments = 10;
  const Bytes old(3000, 3);
  for (const WriterRow& W : WriterRows()) {
    SCOPED_TRACE(W.Name);
    TempDir inputs;
    const auto [name, bytes] = InputFile(W.Input);
    const std::string in = inputs / name;
    WriteBytes(in, bytes);
    const bool isSet = W.Name == "Split";
    const auto outputsIn = [&](const TempDir& Dir) {
      const std::string target = Dir / W.File;
      if (!isSet) return std::vector<std::string>{target};
      const std::string prefix = target.substr(0, target.size() - std::strlen("-intro.wav"));
      return std::vector<std::string>{target, prefix + "-loop.wav", prefix + "-outro.wav"};
    };

    TempDir reference;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(WaitFor(StartCli(W.Args(in, reference / W.File))), 0);
    const auto duration = std::chrono::steady_clock::now() - start;
    std::vector<std::string> expected;
    for (const auto& output : outputsIn(reference)) expected.push_back(Fingerprint(output));

    for (int i = 0; i < kMoments; ++i) {
      SCOPED_TRACE("moment " + std::to_string(i));
      TempDir dir;
      const std::vector<std::string> outputs = outputsIn(dir);
      for (const auto& output : outputs) WriteBytes(output, old);
      const pid_t pid = StartCli(W.Args(in, dir / W.File));
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(duration * 6 / 5 * i / kMoments);
      ::kill(pid, SIGINT);
      const int status = WaitFor(pid);

      EXPECT_EQ(HiddenNames(dir), std::vector<std::string>{}) << "a temporary file is left";
      bool allOld = true, allNew = true;
      for (size_t k = 0; k < outputs.size(); ++k) {
        allOld = allOld && ReadBytes(outputs[k]) == old;
        allNew = allNew && Fingerprint(outputs[k]) == expected[k];
      }
      EXPECT_TRUE(allOld || allNew) << "a half-written or mixed result";
      const bool leftAsItWas = (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) ||
                               (WIFEXITED(status) && WEXITSTATUS(status) == 130);
      const bool written = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      EXPECT_TRUE(leftAsItWas ? allOld : written && allNew) << "status " << status;
    }
  }
}

// Two writers to one target at the same moment, also on the in-place path of a read-only folder:
// each result is one of the two complete files, never a mix.
TEST(TwoWriters, OneTargetHoldsOneCompleteResultEveryTime) {
  constexpr int kRounds = 12;
  TempDir inputs;
  WriteBytes(inputs / "a.qv", LoopedSong());
  WriteBytes(inputs / "b.qv", MakeQuorvane(LongSong(), {{0.5f, 4.0f, -1}}));
  GiveToOrdinaryUser(inputs.Path());
  for (const std::string file : {"out.ogg", "out.wav"}) {
    SCOPED_TRACE(file);
    const char* command = file == "out.ogg" ? "export" : "render";
    const auto args = [&](const std::string& In, const std::string& Out) {
      std::vector<std::string> a = {command, In, Out};
      if (file == "out.wav") a.insert(a.end(), {"--seconds", In.ends_with("a.qv") ? "1" : "3"});
      return a;
    };
    TempDir reference;
    ASSERT_EQ(RunCli(args(inputs / "a.qv", reference / "a")).ExitCode, 0);
    ASSERT_EQ(RunCli(args(inputs / "b.qv", reference / "b")).ExitCode, 0);
    const Bytes a = ReadBytes(reference / "a"), b = ReadBytes(reference / "b");
    for (const bool readOnlyFolder : {false, true}) {
      SCOPED_TRACE(readOnlyFolder ? "in place" : "renamed");
      TempDir dir;
      const std::string folder = dir / "folder", target = folder + "/" + file;
      fs::create_directory(folder);
      WriteBytes(target, Bytes(3000, 3));
      if (readOnlyFolder) ::chmod(folder.c_str(), 0555);
      GiveToOrdinaryUser(dir.Path());
      for (int round = 0; round < kRounds; ++round) {
        const std::string codes = RunAsOrdinaryUser([&] {
          const pid_t first = StartCli(args(inputs / "a.qv", target));
          const pid_t second = StartCli(args(inputs / "b.qv", target));
          const int s1 = WaitFor(first), s2 = WaitFor(second);
          return std::to_string(s1) + " " + std::to_string(s2);
        });
        EXPECT_EQ(codes, "0 0");
        const Bytes got = ReadBytes(target);
        EXPECT_TRUE(got == a || got == b) << "round " << round << ": " << Fingerprint(target);
      }
      EXPECT_EQ(Snapshot(folder).size(), 1u) << "nothing beside the target";
    }
  }
}


// A 2 s file whose last granule claims hours: it opens with a warning and its real length, and
// renders and finds over what it holds.
TEST(ForgedLength, TheLengthIsWhatDecodes) {
  for (const int64_t claim : {int64_t{5} * 3600 * 44100, int64_t{1} << 62}) {
    SCOPED_TRACE(claim);
    TempDir dir;
    WriteBytes(dir / "forged.ogg", WithLastGranule(Song(), claim));
    TOggData d(kRing);
    LoadBytes(d, ReadBytes(dir / "forged.ogg"));
    // Without the last granule to trim it, the last packet decodes whole: up to a block more.
    EXPECT_GE(d.TotalBytes / 4, 2 * 44100);
    EXPECT_LE(d.TotalBytes / 4, 2 * 44100 + 4096);
    EXPECT_NEAR(d.TotalTime, 2.0, 0.1);

    const RunResult info = RunCli({"info", dir / "forged.ogg"});
    EXPECT_EQ(info.ExitCode, 0) << info.Err;
    EXPECT_TRUE(Has(info.Out, "length:   2.0")) << info.Out;
    EXPECT_TRUE(Has(info.Err, "but holds 2.0 seconds; the length is what decodes")) << info.Err;

    const RunResult render = RunCli({"render", dir / "forged.ogg", dir / "out.wav"});
    EXPECT_EQ(render.ExitCode, 0) << render.Err;
    SF_INFO wav{};
    ReadWavPcm(dir / "out.wav", wav);
    EXPECT_GE(wav.frames, 2 * 44100);
    EXPECT_LE(wav.frames, 3 * 44100) << "not hours of silence";

    const RunResult find = RunCli({"find", dir / "forged.ogg"});
    EXPECT_TRUE(find.ExitCode == 0 || find.ExitCode == 1) << find.Err;
    EXPECT_FALSE(Has(find.Err, "std::")) << find.Err;
  }
}

namespace {

double SecondsShown(const std::string& Info) {
  const size_t at = Info.find("length:   ");
  return at == std::string::npos ? -1 : std::stod(Info.substr(at + 10));
}

}  // namespace

// A stream that decodes on past a last granule that goes back plays its loops as the whole stream
// does: each jump back to B lands there, though the decoder's own seeks end at the granule.
TEST(LengthClaims, LoopsPlayPastALastGranuleThatGoesBack) {
  TempDir dir;
  const Bytes ogg = CachedOgg(Fixture(44100, 2, 4.0));
  WriteBytes(dir / "whole.ogg", ogg);
  WriteBytes(dir / "forged.ogg", WithLastGranule(ogg, 100));
  for (const char* name : {"whole", "forged"}) {
    const RunResult r = RunCli({"render", dir / (std::string(name) + ".ogg"), dir / (std::string(name) + ".wav"),
                                "--entry", "0:1.5:3.25:-1", "--loops", "2", "--outro"});
    ASSERT_EQ(r.ExitCode, 0) << name << ": " << r.Err;
  }
  // Frame for frame the same loops; the decoder drops the last page's audio, whose granule went
  // back, so the forged stream's outro may end up to a packet early.
  const std::vector<int16_t> whole = ReadAudio(dir / "whole.wav").Pcm, forged = ReadAudio(dir / "forged.wav").Pcm;
  ASSERT_LE(forged.size(), whole.size());
  EXPECT_GE(forged.size() + 2 * 4096, whole.size());
  EXPECT_TRUE(std::equal(forged.begin(), forged.end(), whole.begin())) << "each jump lands on B";
}

// A stream cut from a longer one counts its granules from past 0. Its decoder seeks it from its
// start but tells positions in those raw granules once a page is read: loops in it used to jump
// by the raw count, and the finder's readers failed ("the stream ends before frame …").
TEST(LengthClaims, AStreamWhoseGranulesCountFromPastZeroPlaysAsFromZero) {
  TempDir dir;
  const Bytes ogg = CachedOgg(Fixture(44100, 2, 4.0));
  WriteBytes(dir / "whole.ogg", ogg);
  WriteBytes(dir / "cut.ogg", WithGranulesFrom(ogg, 788520384));
  for (const char* name : {"whole", "cut"}) {
    const std::string in = dir / (std::string(name) + ".ogg");
    const RunResult render = RunCli({"render", in, dir / (std::string(name) + ".wav"), "--entry", "0:1.5:3.25:-1",
                                     "--loops", "2", "--outro"});
    ASSERT_EQ(render.ExitCode, 0) << name << ": " << render.Err;
    const RunResult find = RunCli({"find", in, "--top", "1"});
    EXPECT_TRUE(Has(find.Out, "(the whole file)")) << name << ": " << find.Out << find.Err;
  }
  EXPECT_TRUE(ReadAudio(dir / "whole.wav").Pcm == ReadAudio(dir / "cut.wav").Pcm) << "each jump lands on B";
  TFrameReader whole(ogg), cut(WithGranulesFrom(ogg, 788520384));
  ASSERT_EQ(cut.Frames(), whole.Frames());
  for (const int64_t from : {int64_t{0}, int64_t{100000}, whole.Frames() - 5000})
    EXPECT_TRUE(cut.ReadRange(from, 4096) == whole.ReadRange(from, 4096)) << from;
}

// A header's length is a claim either way: one that says more or less than the audio holds opens
// with the same warning in every format, and the length used (shown, rendered) is what decodes.
// Short claims used to be believed: a 4 s file taken as 100 frames rendered 0.5 s.
TEST(LengthClaims, EveryFormatWarnsOfAClaimTheAudioDoesNotBearOut) {
  const Bytes ogg = CachedOgg(Fixture(44100, 2, 4.0));
  const Bytes flac = EncodeCodec(Codec(TCodec::Flac, 44100, 2, 4 * 44100));
  const Bytes mp3 = EncodeCodec(Codec(TCodec::Mp3, 44100, 2, 4 * 44100));
  // Bytes that are no frame after the last one: where the frames end is further back than the
  // first look at the end reaches.
  Bytes padded = flac;
  padded.resize(flac.size() + 300 * 1024, 0);
  struct Case {
    const char* Name;
    const char* File;
    Bytes Data;
    bool Warns;
    double Min, Max;  // the seconds that decode
    const char* Says = "";
  };
  const std::vector<Case> cases = {
      {"whole Ogg", "in.ogg", ogg, false, 4.0, 4.0},
      {"Ogg whose last granule goes back", "in.ogg", WithLastGranule(ogg, 100), true, 3.9, 4.01},
      {"Ogg whose last granule is -1", "in.ogg", WithLastGranule(ogg, -1), true, 3.9, 4.1},
      // Its decoder tells the end in the granules as they stand: the length used to read 5 hours.
      {"Ogg whose granules count from 788520384 on", "in.ogg", WithGranulesFrom(ogg, 788520384), false, 4.0, 4.0},
      {"whole FLAC", "in.flac", flac, false, 4.0, 4.0},
      {"FLAC claiming more samples", "in.flac", WithFlacTotal(flac, 10 * 44100), true, 4.0, 4.0,
       "claims 10.0 seconds of audio but holds 4.0;"},
      {"FLAC claiming fewer samples", "in.flac", WithFlacTotal(flac, 100), true, 4.0, 4.0,
       "claims 100 samples of audio but holds 4.0 seconds;"},
      {"FLAC claiming fewer samples, zeros after its frames", "in.flac", WithFlacTotal(padded, 100), true, 4.0, 4.0},
      {"FLAC claiming a few samples more", "in.flac", WithFlacTotal(flac, 4 * 44100 + 1000), true, 4.0, 4.0,
       "claims 177400 samples of audio (4.0 seconds) but holds 176400;"},
      {"FLAC cut short", "in.flac", Bytes(flac.begin(), flac.begin() + static_cast<long>(flac.size() * 3 / 5)), true,
       2.0, 2.8, "claims 4.0 seconds of audio but holds 2."},
      {"FLAC naming no length", "in.flac", WithFlacTotal(flac, 0), false, 4.0, 4.0},
      {"whole MP3", "in.mp3", mp3, false, 4.0, 4.0},
      {"MP3 cut short under its Info header", "in.mp3", Bytes(mp3.begin(), mp3.begin() + static_cast<long>(mp3.size() / 2)),
       true, 1.5, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    WriteBytes(dir / c.File, c.Data);
    const RunResult info = RunCli({"info", dir / c.File});
    EXPECT_EQ(info.ExitCode, 0) << info.Err;
    EXPECT_EQ(Has(info.Err, "warning: the file claims "), c.Warns) << info.Err;
    if (c.Warns) {
      EXPECT_TRUE(Has(info.Err, "; the length is what decodes")) << info.Err;
      EXPECT_TRUE(Has(info.Err, c.Says)) << info.Err;
    }
    EXPECT_FALSE(Has(info.Err, "hours")) << info.Err;
    const double seconds = SecondsShown(info.Out);
    EXPECT_GE(seconds, c.Min - 0.001) << info.Out;
    EXPECT_LE(seconds, c.Max + 0.001) << info.Out;

    // play warns as well; no sound device is needed for that.
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    const std::string kept = driver ? driver : "";
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const RunResult play = RunCli({"play", dir / c.File, "--seconds", "0.1"});
    if (driver) ::setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
    else ::unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(Has(play.Err, "warning: the file claims "), c.Warns) << play.Err;

    // A render of the song's own length: its whole half seconds, every one of them.
    const RunResult render = RunCli({"render", dir / c.File, dir / "out.wav"});
    ASSERT_EQ(render.ExitCode, 0) << render.Err;
    SF_INFO wav{};
    ReadWavPcm(dir / "out.wav", wav);
    EXPECT_EQ(wav.frames, static_cast<sf_count_t>(std::ceil(seconds * 2 - 1e-6) * 22050)) << seconds;
  }
}

// A FLAC whose STREAMINFO claims 100 samples of its 4 s: every frame past the claim is reached by
// a seek as in the whole file, the finder searches it all, and a loop that jumps from beyond the
// claim plays as the whole file's does.
TEST(LengthClaims, AFlacClaimingFewerSamplesSeeksFindsAndLoopsPastItsClaim) {
  const Bytes flac = EncodeCodec(Codec(TCodec::Flac, 44100, 2, 4 * 44100));
  const Bytes forged = WithFlacTotal(flac, 100);
  TFrameReader whole(*SongFromBytes(flac, "whole.flac")), reader(*SongFromBytes(forged, "forged.flac"));
  ASSERT_EQ(reader.Frames(), whole.Frames());
  for (const int64_t from : {int64_t{150000}, int64_t{100}, int64_t{99}, int64_t{4 * 44100 - 10}, int64_t{70001}})
    EXPECT_TRUE(reader.ReadRange(from, 3000) == whole.ReadRange(from, 3000)) << from;

  TempDir dir;
  WriteBytes(dir / "whole.flac", flac);
  WriteBytes(dir / "forged.flac", forged);
  const RunResult find = RunCli({"find", "--json", dir / "forged.flac"});
  EXPECT_LT(find.ExitCode, 2) << find.Err;
  EXPECT_FALSE(Has(find.Err, "cannot seek")) << find.Err;
  for (const char* name : {"whole", "forged"}) {
    const RunResult r = RunCli({"render", dir / (std::string(name) + ".flac"), dir / (std::string(name) + ".wav"),
                                "--entry", "0:1.0:3.5:-1", "--loops", "2", "--outro"});
    ASSERT_EQ(r.ExitCode, 0) << name << ": " << r.Err;
  }
  const std::vector<int16_t> want = ReadAudio(dir / "whole.wav").Pcm;
  ASSERT_EQ(want.size(), static_cast<size_t>(6.5 * 44100 * 2)) << "to 3.5 s, from 1.0 s again, then on to the end";
  EXPECT_TRUE(ReadAudio(dir / "forged.wav").Pcm == want) << "each jump from 3.5 s lands on 1.0 s";
}

// A stream cut off before its end opens with a warning that says where it stops and how much of
// it plays; a whole stream warns of nothing. The byte counts from the start of the file.
TEST(CutStream, OpensWithAWarningOfWhatPlays) {
  const Bytes& whole = LongSong();
  // The last page begins at the last capture pattern: cutting there leaves whole pages only.
  const std::string text(whole.begin(), whole.end());
  const size_t lastPage = text.rfind("OggS");
  ASSERT_NE(lastPage, std::string::npos);
  struct Case {
    const char* Name;
    Bytes File;
    int64_t EndsAt;  // 0: no warning
  };
  const Bytes half(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  const Bytes pages(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(lastPage));
  const std::vector<Case> cases = {
      {"whole", whole, 0},
      {"cut inside a page", half, -1},
      {"cut between pages", pages, static_cast<int64_t>(lastPage)},
      {"cut inside a page of a .qv", MakeQuorvane(half, {{0.1f, 0.2f, -1}}), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const std::string file = dir / (std::string(c.Name).find(".qv") != std::string::npos ? "cut.qv" : "cut.ogg");
    WriteBytes(file, c.File);
    const RunResult info = RunCli({"info", file});
    EXPECT_EQ(info.ExitCode, 0) << info.Err;
    if (!c.EndsAt) {
      EXPECT_FALSE(Has(info.Err, "warning")) << info.Err;
      continue;
    }
    const size_t at = info.Err.find("the stream ends early: it stops after byte ");
    ASSERT_NE(at, std::string::npos) << info.Err;
    const int64_t byte = std::stoll(info.Err.substr(at + 43));
    if (c.EndsAt > 0) {
      EXPECT_EQ(byte, c.EndsAt);
    }
    if (c.EndsAt < 0) {
      EXPECT_LT(byte, static_cast<int64_t>(c.File.size())) << "a cut page is not whole";
    }
    EXPECT_GT(byte, static_cast<int64_t>(c.File.size()) - 8192);
    // What plays is what the length says, and less than the whole song.
    const size_t length = info.Out.find("length:   ");
    ASSERT_NE(length, std::string::npos) << info.Out;
    const double seconds = std::stod(info.Out.substr(length + 10));
    EXPECT_LT(seconds, 5.0);
    EXPECT_GT(seconds, 0.0);
    char says[64];
    std::snprintf(says, sizeof says, "only its first %.1f seconds play", seconds);
    EXPECT_TRUE(Has(info.Err, says)) << info.Err << info.Out;
  }
}

namespace {

// The pages of Ogg before its first audio page: a stream with headers and nothing to play.
Bytes HeadersOnly(const Bytes& Ogg) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(Ogg.size()));
  std::memcpy(buffer, Ogg.data(), Ogg.size());
  ogg_sync_wrote(&sync, static_cast<long>(Ogg.size()));
  Bytes out;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1 && ogg_page_granulepos(&page) == 0) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  }
  ogg_sync_clear(&sync);
  return out;
}

}  // namespace

// A render with nothing to render is refused by name; an empty FLAC or Ogg file is no file at all.
TEST(EmptyOutput, IsRefusedAndNothingIsWritten) {
  TempDir dir;
  WriteBytes(dir / "empty.ogg", HeadersOnly(Song()));
  for (const std::string out : {"out.wav", "out.flac", "out.ogg"}) {
    SCOPED_TRACE(out);
    const RunResult r = RunCli({"render", dir / "empty.ogg", dir / out, "--seconds", "2"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(Has(r.Err, "nothing to write")) << r.Err;
    EXPECT_EQ(dir.List(), std::vector<std::string>{"empty.ogg"});
  }
}

// Damage in another format than Ogg Vorbis is placed where its source found it: a render used to
// say "at byte 0" wherever it was.
TEST(DamagedAudio, ARenderNamesTheFormatAndTheFrameWhereItBreaks) {
  Bytes flac = EncodeCodec(Codec(TCodec::Flac, 44100, 2, 4 * 44100));
  for (size_t i = flac.size() / 2; i < flac.size() / 2 + 3000; ++i) flac[i] = static_cast<uint8_t>(i * 37);
  struct Case {
    const char* File;
    Bytes Data;
    const char* Says;
  };
  const std::vector<Case> cases = {
      {"in.flac", flac, "its FLAC audio is damaged at frame "},
      {"in.opus", WithClockAhead(EncodeCodec(Codec(TCodec::Opus, 48000, 2, 4 * 48000)), 48000 * 600),
       "its Ogg Opus audio is damaged at frame "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    TempDir dir;
    WriteBytes(dir / c.File, c.Data);
    const RunResult r = RunCli({"render", dir / c.File, dir / "out.wav", "--seconds", "8"});
    EXPECT_EQ(r.ExitCode, 1);
    const size_t at = r.Err.find(c.Says);
    ASSERT_NE(at, std::string::npos) << r.Err;
    const int64_t frame = std::stoll(r.Err.substr(at + std::strlen(c.Says)));
    EXPECT_GT(frame, 0) << r.Err;
    EXPECT_LT(frame, 4 * 48000) << r.Err;
    EXPECT_FALSE(Has(r.Err, "at byte")) << r.Err;
    EXPECT_EQ(dir.List(), std::vector<std::string>{c.File});
  }
}

// A WAV render longer than the format's 4 GiB is refused before a byte is written; it used to write
// 4 GiB first. The file size limit turns a write into a failure that says so ("File too large").
TEST(ImpossibleOutput, AWavRenderPastFourGiBIsRefusedUpFront) {
  TempDir dir;
  WriteBytes(dir / "song.qv", LoopedSong());
  const std::vector<std::vector<std::string>> renders = {
      {"render", dir / "song.qv", dir / "out.wav", "--seconds", "86400"},
      {"render", dir / "song.qv", dir / "out.wav", "--loops", "60000"},
  };
  for (const auto& args : renders) {
    SCOPED_TRACE(args[3] + " " + args[4]);
    const RunResult r = RunCli(args, 1 << 20);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(Has(r.Err, "Cannot write file \"" + dir / "out.wav" + "\": too long for a WAV file (4 GiB at most)")) << r.Err;
    EXPECT_EQ(dir.List(), std::vector<std::string>{"song.qv"});
  }
  // The same length fits FLAC.
  const RunResult flac = RunCli({"render", dir / "song.qv", dir / "out.flac", "--seconds", "1"});
  EXPECT_EQ(flac.ExitCode, 0) << flac.Err;
}

// import (and export, render) never write over their own input, however it is spelt, and import
// refuses tags whose loop can never play, saying why.
TEST(Import, RefusesItsInputAndLoopsThatCannotPlay) {
  struct Case {
    std::string Name;
    std::vector<std::string> Comments;
    std::function<std::vector<std::string>(const TempDir&)> Args;
    std::string Says;
    // 256.1 s of mono silence (cheap to encode) instead of the 2 s song: past 256 s at 44100 Hz a
    // single-precision second steps by more than a frame, so some frames have no time of their own.
    bool Long = false;
  };
  const auto importInto = [](std::string Out) {
    return [Out](const TempDir& D) { return std::vector<std::string>{"import", D / "song.ogg", D / Out}; };
  };
  const std::vector<Case> cases = {
      {"ItselfThroughDotDot", {"LOOPSTART=100", "LOOPLENGTH=1000"}, importInto("sub/../song.ogg"), "is the input itself"},
      {"ItselfThroughALink", {"LOOPSTART=100", "LOOPLENGTH=1000"}, importInto("link.qv"), "is the input itself"},
      {"ExportToItselfThroughALink", {}, [](const TempDir& D) {
         return std::vector<std::string>{"export", D / "link.qv", D / "song.ogg"};
       }, "is the input itself"},
      {"RenderToItselfThroughDotDot", {}, [](const TempDir& D) {
         return std::vector<std::string>{"render", D / "song.ogg", D / "sub/../link.qv"};
       }, "is the input itself"},
      {"EndPastTheStream", {"LOOPSTART=100", "LOOPLENGTH=1000000"}, importInto("out.qv"),
       "past the stream's end (sample 88200)"},
      {"StartPlusLengthOverflows", {"LOOPSTART=9223372036854775807", "LOOPLENGTH=9223372036854775807"},
       importInto("out.qv"), "passes any length a stream can have"},
      // No time makes frame 11289603 the jump: the nearest is one frame early, onto the begin.
      {"BeginRoundsOntoItsEnd", {"LOOPSTART=11289602", "LOOPLENGTH=1"}, importInto("out.qv"),
       "(samples 11289602 to 11289603) cannot play from a loop table: it begins at or after its end once "
       "its samples become seconds; nothing written", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    WriteBytes(dir / "song.ogg", c.Long ? EncodeOggSignal(Fixture(44100, 1, 256.1, c.Comments), [](int64_t, int) { return 0.0f; })
                                        : CachedOgg(Fixture(44100, 2, 2.0, c.Comments)));
    fs::create_directory(dir / "sub");
    fs::create_symlink("song.ogg", dir / "link.qv");
    const FolderState before = Snapshot(dir.Path());
    const RunResult r = RunCli(c.Args(dir));
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(Has(r.Err, c.Says)) << r.Err;
    EXPECT_EQ(Changes(before, Snapshot(dir.Path())), "");
  }
}

// A stream whose format converts but whose audio breaks is damaged, and says where; it used to be
// reported as a rate nothing converts.
TEST(FoundByFuzzing, DamagedAudioIsNamedAsDamage) {
  TempDir out;
  const std::string in = fs::path(ZANTROPE_FUZZ_REGRESSIONS) / "fuzz_load" / "decoder-error-then-seek-sigfpe.ogg";
  const RunResult r = RunCli({"render", in, out / "out.wav", "--seconds", "3"});
  EXPECT_EQ(r.ExitCode, 1);
  // The page the decoder took last, the only audio page of this file.
  EXPECT_TRUE(Has(r.Err, "cannot play " + in + ": its audio is damaged at byte 3356, 0 s into the render")) << r.Err;
  EXPECT_FALSE(Has(r.Err, "cannot be converted")) << r.Err;
  EXPECT_TRUE(out.List().empty());
}

// Damage is named by the file's byte: the start of the page that holds it, counted from the start
// of the file (after a Quorvane header too), for a straight decode as for a render.
TEST(FoundByFuzzing, DamagedAudioIsNamedByItsByte) {
  const Bytes ogg = ReadBytes(fs::path(ZANTROPE_FUZZ_REGRESSIONS) / "fuzz_load" / "decoder-error-then-seek-sigfpe.ogg");
  for (const bool quorvane : {false, true}) {
    SCOPED_TRACE(quorvane);
    const auto song = SongFromBytes(quorvane ? MakeQuorvane(ogg, {}) : ogg, "damaged");
    TFrameReader reader(*song);
    std::vector<float> frames(static_cast<size_t>(4096 * reader.Channels()));
    try {
      reader.Read(frames.data(), 4096);
      ADD_FAILURE() << "damaged audio decodes";
    } catch (const EError& e) {
      EXPECT_EQ(e.Kind, TErrorKind::Damaged);
      EXPECT_EQ(e.AtByte, 3356 + (quorvane ? 200 : 0));
      EXPECT_TRUE(Has(e.what(), "damaged at byte " + std::to_string(e.AtByte))) << e.what();
    }
  }
}

// A seek the decoder cannot make names the frame asked for, so that the window can say it in its
// own words.
TEST(FoundByFuzzing, AFailedSeekNamesItsFrame) {
  const Bytes ogg = ReadBytes(fs::path(ZANTROPE_FUZZ_REGRESSIONS) / "fuzz_load" / "decoder-error-then-seek-sigfpe.ogg");
  const auto song = SongFromBytes(ogg, "damaged");
  TFrameReader reader(*song);
  const int64_t frame = reader.Frames() / 2;
  try {
    reader.ReadRange(frame, 16);
    ADD_FAILURE() << "the seek into damaged audio succeeds";
  } catch (const EError& e) {
    EXPECT_EQ(e.Kind, TErrorKind::Damaged);
    EXPECT_EQ(e.AtFrame, frame);
    EXPECT_TRUE(Has(e.what(), "the decoder cannot seek to frame " + std::to_string(frame))) << "the command line's words stay";
  }
}

// A file larger than any song is refused from its size, before anything is read into memory.
TEST(TooLarge, IsRefusedBeforeReading) {
  TempDir dir;
  const std::string huge = dir / "huge.ogg";
  WriteBytes(huge, Song());
  fs::resize_file(huge, TMemoryStream::kMaxFileBytes + 1);  // sparse: no disk used
  TOggData d(kRing);
  try {
    d.LoadFromFile(huge);
    ADD_FAILURE() << "loaded";
  } catch (const EError& e) {
    EXPECT_EQ(e.Kind, TErrorKind::TooLarge);
    EXPECT_TRUE(Has(e.what(), "Cannot read file \"" + huge + "\": 1073741825 bytes, more than")) << e.what();
  }
  const RunResult info = RunCli({"info", huge});
  EXPECT_EQ(info.ExitCode, 1);
  EXPECT_TRUE(Has(info.Err, "1073741825 bytes, more than the 1073741824 any song needs")) << info.Err;
}
