// Loops for game engines: the numbers each engine is given for a loop [B, E) at a rate, landing on
// those frames by that engine's own arithmetic (Godot's 32-bit float seek among them); the Ogg cut
// at E whose straight decode is the input's first E frames; and what each engine's check finds.
#include "interop/EngineCheck.h"
#include "interop/EngineTargets.h"
#include "interop/OggCut.h"
#include "interop/VorbisComments.h"
#include "platform/Errors.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ogg/ogg.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The byte where Text first occurs at or after From (the data's size when nowhere).
size_t Search(const Bytes& Data, const std::string& Text, size_t From) {
  const auto at = std::search(Data.begin() + static_cast<std::ptrdiff_t>(std::min(From, Data.size())), Data.end(),
                              Text.begin(), Text.end());
  return static_cast<size_t>(at - Data.begin());
}

// The checksum of the page at At made right.
void SetChecksum(Bytes& Ogg, size_t At) {
  ogg_page page{};
  page.header = Ogg.data() + At;
  page.header_len = 27 + Ogg[At + 26];
  page.body = page.header + page.header_len;
  for (int i = 0; i < Ogg[At + 26]; ++i) page.body_len += Ogg[At + 27 + static_cast<size_t>(i)];
  ogg_page_checksum_set(&page);
}

double Parsed(const std::string& Text) {
  double v = 0;
  const auto [p, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), v);
  EXPECT_TRUE(ec == std::errc() && p == Text.data() + Text.size()) << Text;
  return v;
}

// The number after Key in Text, up to the next character that is no part of a number.
double NumberAfter(const std::string& Text, const std::string& Key) {
  const size_t at = Text.find(Key);
  EXPECT_NE(at, std::string::npos) << Key << " in " << Text;
  if (at == std::string::npos) return NAN;
  const size_t from = at + Key.size();
  const size_t to = Text.find_first_not_of("0123456789.e+-", from);
  return Parsed(Text.substr(from, to - from));
}

int64_t Truncated(double Seconds, int Rate) { return static_cast<int64_t>(Seconds * Rate); }
int64_t Rounded(double Seconds, int Rate) { return static_cast<int64_t>(std::nearbyint(Seconds * Rate)); }

struct TLoopCase {
  int64_t B, E;
  int Rate;
};
// Loops from the first frame, ordinary ones, and ones past where Godot 3's float seek at the
// frame's middle misses (5644810 at 44.1 kHz, 128 s) and past any float (2^23 frames).
const TLoopCase kLoops[] = {{0, 1000, 44100},       {1, 44100, 44100},          {44100, 200000, 44100},
                            {123457, 7654321, 48000}, {5644810, 5700000, 44100}, {6144005, 6200000, 48000},
                            {8388607, 8400000, 44100}, {8388608, 8400000, 44100}, {3000, 90000, 22050}};

TEST(EngineTargets, EveryNameIsATargetAndTagNamesStayTheirs) {
  for (const TEngineInfo& e : Engines()) {
    const std::optional<TExportTarget> t = ExportTargetByName(e.Name);
    ASSERT_TRUE(t) << e.Name;
    EXPECT_EQ(t->Engine, e.Engine);
    EXPECT_EQ(EngineInfo(e.Engine).Name, std::string(e.Name));
  }
  const std::optional<TExportTarget> zmusic = ExportTargetByName("zmusic");
  ASSERT_TRUE(zmusic);
  EXPECT_EQ(zmusic->Tags, TTagTarget::ZMusic);
  EXPECT_FALSE(zmusic->Engine);
  EXPECT_FALSE(ExportTargetByName("Godot"));
  EXPECT_FALSE(ExportTargetByName(""));
  EXPECT_EQ(BesidePath(TEngine::Godot, "a/m.ogg"), "a/m.ogg.import");
  EXPECT_EQ(BesidePath(TEngine::Unity, "a/m"), "a/m-unity.txt");
}

// Godot's mixer plays loop_end inclusive and goes on at loop_begin + 1.
TEST(EngineTargets, GodotWavPairPlaysTheLoopAndRefusesFrameZero) {
  for (const TLoopCase& c : kLoops) {
    const TOrWhyNot<TWavLoop> loop = GodotWavLoop(c.B, c.E);
    if (c.B == 0) {
      EXPECT_FALSE(loop);
      EXPECT_FALSE(loop.Why().empty());
      continue;
    }
    ASSERT_TRUE(loop) << c.B;
    // Stored in the chunk: Start and End − 1; Godot plays [stored start + 1, stored end + 1).
    EXPECT_EQ(loop->Start + 1, c.B);
    EXPECT_EQ(loop->End - 1 + 1, c.E);
    const TGodotImport import = ReadGodotImport(GodotWavImport(c.B, c.E));
    EXPECT_EQ(import.LoopMode, 2);
    EXPECT_EQ(import.LoopBegin, c.B - 1);
    EXPECT_EQ(import.LoopEnd, c.E - 1);
  }
}

TEST(EngineTargets, GodotLoopOffsetLandsInBothGodotsUpToTheFloatLimit) {
  for (const TLoopCase& c : kLoops) {
    SCOPED_TRACE(std::to_string(c.B) + " at " + std::to_string(c.Rate));
    const TGodotOffset offset = GodotLoopOffset(c.B, c.Rate);
    const TGodotImport import = ReadGodotImport(GodotOggImport(c.B, c.E, c.Rate));
    ASSERT_TRUE(import.LoopOffset);
    EXPECT_EQ(import.Loop, true);
    EXPECT_EQ(*import.LoopOffset, Parsed(offset.Text));
    EXPECT_GE(offset.Text.size(), 10u);
    // Godot 4 seeks in doubles: always the frame.
    EXPECT_EQ(Godot4Landing(*import.LoopOffset, c.Rate), c.B);
    EXPECT_EQ(Godot3Landing(*import.LoopOffset, c.Rate) == c.B, offset.Lands);
    EXPECT_EQ(offset.Lands, c.B < GodotFloatLimit(c.Rate));
  }
  // B / rate itself lands a frame early for some frames; the middle for all up to 128 s at 44.1 kHz.
  int early = 0;
  for (int64_t b = 0; b < 44100; ++b) early += Godot3Landing(static_cast<double>(b) / 44100, 44100) != b;
  EXPECT_GT(early, 44100 / 20);
  EXPECT_EQ(GodotLoopOffset(44100, 44100).Text, "1.0000113378684807");
  EXPECT_NE(GodotLoopOffset(5644810, 44100).Text, FullDouble(5644810.5 / 44100)) << "a float nearer the frame's start";
}

TEST(EngineTargets, GodotFloatLimitIsTheFirstFrameNoFloatNames) {
  const struct {
    int Rate;
    int64_t Limit;
  } cases[] = {{44100, 8388608}, {48000, 8388608}, {32000, 8192001}};
  for (const auto& c : cases) {
    EXPECT_EQ(GodotFloatLimit(c.Rate), c.Limit) << c.Rate;
    EXPECT_TRUE(GodotLoopOffset(c.Limit - 1, c.Rate).Lands);
    EXPECT_FALSE(GodotLoopOffset(c.Limit, c.Rate).Lands);
  }
}

// What each engine is given, read back from the text written beside the file, lands on the frames
// by that engine's arithmetic.
TEST(EngineTargets, SecondsAndSamplesLandOnTheFramesInEachEnginesArithmetic) {
  for (const TLoopCase& c : kLoops) {
    SCOPED_TRACE(std::to_string(c.B) + ":" + std::to_string(c.E) + " at " + std::to_string(c.Rate));
    // Web Audio: seconds × rate at the file's rate.
    const nlohmann::json web = nlohmann::json::parse(EngineText(TEngine::Web, "m.ogg", c.B, c.E, c.Rate));
    // The frame itself, or a hair short of it (a loop end past its frame would play one more).
    for (const auto& [key, frame] : {std::pair{"loopStart", c.B}, std::pair{"loopEnd", c.E}}) {
      const double position = web[key].get<double>() * c.Rate;
      EXPECT_LE(position, static_cast<double>(frame)) << key;
      EXPECT_GT(position, static_cast<double>(frame) - 1e-6) << key;
    }
    EXPECT_EQ(web["loopStartFrame"], c.B);
    EXPECT_EQ(web["sampleRate"], c.Rate);
    // Ren'Py truncates each pass's start, and the length it plays.
    const std::string renpy = EngineText(TEngine::RenPy, "m.ogg", c.B, c.E, c.Rate);
    const double l = NumberAfter(renpy, "<loop "), e = NumberAfter(renpy, " to ");
    EXPECT_EQ(Truncated(l, c.Rate), c.B);
    EXPECT_EQ(Truncated(e, c.Rate), c.E);
    EXPECT_EQ(Truncated(e - l, c.Rate), c.E - c.B);
    EXPECT_NE(renpy.find("play music \"<loop "), std::string::npos);
    EXPECT_NE(renpy.find(">m.ogg\""), std::string::npos);
    // GameMaker: whether it truncates or rounds.
    const std::string gm = EngineText(TEngine::GameMaker, "m.ogg", c.B, c.E, c.Rate);
    const double s = NumberAfter(gm, "audio_sound_loop_start(snd_m, "), t = NumberAfter(gm, "audio_sound_loop_end(snd_m, ");
    for (auto frame : {Truncated, Rounded}) {
      EXPECT_EQ(frame(s, c.Rate), c.B);
      EXPECT_EQ(frame(t, c.Rate), c.E);
      EXPECT_EQ(frame(t - s, c.Rate), c.E - c.B);
    }
    // Samples: FMOD's end inclusive, OpenAL's exclusive.
    EXPECT_NE(EngineText(TEngine::Fmod, "m.ogg", c.B, c.E, c.Rate)
                  .find("setLoopPoints(" + std::to_string(c.B) + ", FMOD_TIMEUNIT_PCM, " + std::to_string(c.E - 1)),
              std::string::npos);
    EXPECT_NE(EngineText(TEngine::OpenAl, "m.ogg", c.B, c.E, c.Rate)
                  .find("{" + std::to_string(c.B) + ", " + std::to_string(c.E) + "}"),
              std::string::npos);
    EXPECT_NE(EngineText(TEngine::Wwise, "m.ogg", c.B, c.E, c.Rate).find("loop end: " + std::to_string(c.E - 1)),
              std::string::npos);
  }
}

TEST(EngineTargets, StitchCodeNamesTheSplitFilesQuoted) {
  // A quote or a line break in a name cannot end the string the code opens.
  const std::pair<const char*, const char*> names[] = {{"a\"b", "a\\\"b"}, {"a\nb", "a\\nb"}, {"a\x01" "b", "a?b"}};
  for (const auto& [name, quoted] : names)
    for (const TEngine engine : {TEngine::Unity, TEngine::Love, TEngine::Defold, TEngine::Bevy, TEngine::MonoGame}) {
      const std::string text =
          StitchText(engine, std::string("d/") + name + "-intro.wav", std::string("d/") + name + "-loop.wav", 10, 20, 44100);
      EXPECT_NE(text.find("[10, 20)"), std::string::npos) << text;
      if (engine != TEngine::Unity) {
        EXPECT_NE(text.find(std::string(quoted) + "-loop.wav"), std::string::npos) << text;
      }
      EXPECT_EQ(text.find(std::string(name) + "-loop"), std::string::npos) << text;
      EXPECT_EQ(text.find("d/"), std::string::npos) << "the name beside it, not the path";
    }
  const std::string renpy = EngineText(TEngine::RenPy, "a\nb.ogg", 10, 20, 44100);
  EXPECT_NE(renpy.find("a\\nb.ogg"), std::string::npos) << renpy;
}

// ---- the Ogg cut ----

// Ends on the first audio page, inside the stream, and on its last page, whose granule the
// encoder set short of what its packets carry; in a stream whose granules count from 0, and in one
// cut from a longer stream, whose granules count from past 0 (its frames are still counted from 0).
TEST(OggCut, AStraightDecodeOfTheCutIsTheInputsFirstFrames) {
  for (const auto& [seconds, from] : {std::pair{3.0, int64_t{0}}, {2.0, int64_t{0}}, {2.0, int64_t{788520384}}}) {
    SCOPED_TRACE("granules from " + std::to_string(from));
    const Bytes ogg = WithGranulesFrom(CachedOgg(Fixture(44100, 2, seconds)), from);
    const std::vector<int16_t> all = DecodeStraight(ogg);
    const int64_t frames = static_cast<int64_t>(all.size() / 2);
    for (const int64_t end : {int64_t{1}, int64_t{700}, int64_t{44100}, int64_t{70000}, frames - 1, frames}) {
      SCOPED_TRACE(std::to_string(end) + " of " + std::to_string(frames));
      const Bytes cut = CutOggAt(ogg, end);
      const std::vector<int16_t> decoded = DecodeStraight(cut);
      ASSERT_EQ(decoded.size(), static_cast<size_t>(end * 2));
      EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), all.begin()));
      // The headers and every page before the cut stay byte for byte.
      EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(cut.size() / 2), ogg.begin()));
      EXPECT_EQ(ReadCommentHeader(cut).Comments, ReadCommentHeader(ogg).Comments);
    }
  }
}

// A first audio page marked as continuing a packet the header page had ended: the decoder drops
// its first packet, and the cut keeps as many packets as the decoder counts.
TEST(OggCut, APageThatClaimsToContinueAnEndedPacketIsCutAsItDecodes) {
  Bytes ogg = CachedOgg(Fixture(44100, 2, 1.0));
  size_t page = 0;
  for (int n = 0; n < 2; ++n) page = Search(ogg, "OggS", page + 1);  // the third page: audio
  ASSERT_NE(page, ogg.size());
  ogg[page + 5] |= 0x01;
  SetChecksum(ogg, page);
  const std::vector<int16_t> all = DecodeStraight(ogg);
  for (const int64_t end : {int64_t{1}, int64_t{3000}, int64_t{30000}}) {
    const std::vector<int16_t> decoded = DecodeStraight(CutOggAt(ogg, end));
    ASSERT_EQ(decoded.size(), static_cast<size_t>(end * 2)) << end;
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), all.begin())) << end;
  }
}

// Old encoders put the first audio packets on the last header page: a cut there keeps the headers.
TEST(OggCut, AnEndOnTheLastHeaderPageKeepsTheHeaders) {
  const Bytes ogg = WithAudioOnHeaderPage(CachedOgg(Fixture(44100, 2, 1.0)), 3);
  const std::vector<int16_t> all = DecodeStraight(ogg);
  for (const int64_t end : {int64_t{1}, int64_t{500}, int64_t{30000}}) {
    const std::vector<int16_t> decoded = DecodeStraight(CutOggAt(ogg, end));
    ASSERT_EQ(decoded.size(), static_cast<size_t>(end * 2)) << end;
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), all.begin())) << end;
  }
}

TEST(OggCut, AnEndOutsideTheStreamIsRefusedWithItsLength) {
  const Bytes& ogg = CachedOgg(Fixture(44100, 2, 1.0));
  for (const int64_t end : {int64_t{0}, int64_t{44101}}) {
    try {
      CutOggAt(ogg, end);
      ADD_FAILURE() << end;
    } catch (const EError& e) {
      EXPECT_EQ(e.Reason, TErrorReason::LoopOutsideStream);
      EXPECT_EQ(e.Value, 44100);
    }
  }
  EXPECT_THROW(CutOggAt(Bytes(ogg.begin(), ogg.begin() + 200), 10), EError);
}

// ---- what each engine's check finds ----

TEST(EngineCheck, FindingsFromWhatTheEnginePlays) {
  const int rate = 44100;
  const int64_t frames = 100000;
  const auto ogg = [&](std::optional<TLoopSpan> Loop, std::optional<std::string> Beside) {
    TEngineCheck c;
    c.Format = TFormat::Vorbis;
    c.Rate = rate;
    c.Frames = frames;
    c.Loop = Loop;
    c.BesideName = "m.ogg.import";
    c.Beside = std::move(Beside);
    return c;
  };
  const auto wav = [&](TSampleLoop Loop, std::optional<std::string> Beside) {
    TEngineCheck c = ogg(TLoopSpan{Loop.Start, Loop.End}, std::move(Beside));
    c.Format = TFormat::Wav;
    c.SampleLoops = {Loop};
    return c;
  };
  // A loop_offset of B / rate where that lands a frame early.
  int64_t early = 1;
  while (Godot3Landing(static_cast<double>(early) / rate, rate) == early) ++early;
  const std::string plain = "[params]\nloop=true\nloop_offset=" + FullDouble(static_cast<double>(early) / rate) + "\n";
  struct TCase {
    const char* What;
    TEngine Engine;
    TEngineCheck File;
    std::string Finds;  // empty: nothing
  } cases[] = {
      {"an Ogg for Godot as written", TEngine::Godot, ogg(TLoopSpan{5000, frames}, GodotOggImport(5000, frames, rate)), ""},
      {"an Ogg whose loop is not its end", TEngine::Godot, ogg(TLoopSpan{5000, 90000}, GodotOggImport(5000, 90000, rate)),
       "loops an Ogg only at its end (frame 100000), not at the loop's end 90000"},
      {"an Ogg without its .import", TEngine::Godot, ogg(TLoopSpan{5000, frames}, std::nullopt),
       "no m.ogg.import: Godot imports the Ogg without a loop"},
      {"loop_offset of B / rate", TEngine::Godot, ogg(TLoopSpan{early, frames}, plain),
       "lands on frame " + std::to_string(early - 1) + " in Godot 3"},
      {"loop off", TEngine::Godot, ogg(TLoopSpan{5000, frames}, "loop=false\nloop_offset=1\n"), "does not set loop=true"},
      {"a start past float precision", TEngine::Godot,
       [&] {
         TEngineCheck c = ogg(TLoopSpan{8388608, 9000000}, GodotOggImport(8388608, 9000000, rate));
         c.Frames = 9000000;
         return c;
       }(),
       "names no time that lands on frame 8388608 (it reaches every frame only before frame 8388608 at 44100 Hz)"},
      {"a smpl loop as other programs read it", TEngine::Godot, wav({5000, 90000, 0}, std::nullopt),
       "Godot plays this smpl loop [5000, 90000) as [5001, 90000): one frame short every pass"},
      {"a smpl pair written for Godot", TEngine::Godot, wav({4999, 90000, 0}, GodotWavImport(5000, 90000)), ""},
      {"a FLAC", TEngine::Godot, [&] { TEngineCheck c = ogg(TLoopSpan{1, 2}, std::nullopt); c.Format = TFormat::Flac; return c; }(),
       "Godot loops no FLAC file here"},
      {"the web snippet as written", TEngine::Web, ogg(TLoopSpan{5000, 90000}, EngineText(TEngine::Web, "m.ogg", 5000, 90000, rate)), ""},
      {"no web snippet", TEngine::Web, ogg(TLoopSpan{5000, 90000}, std::nullopt), "Web Audio reads no loop tags"},
      {"another loop's snippet", TEngine::Web, ogg(TLoopSpan{5000, 90000}, EngineText(TEngine::Web, "m.ogg", 5001, 90000, rate)),
       "are frames 5001 to 90000, not the loop [5000, 90000)"},
      {"a snippet that is no JSON", TEngine::Web, ogg(TLoopSpan{5000, 90000}, "{"), "gives no loopStart and loopEnd"},
      {"no Ren'Py line", TEngine::RenPy, ogg(TLoopSpan{5000, 90000}, std::nullopt), "Ren'Py reads no loop tags"},
      {"a Ren'Py line", TEngine::RenPy, ogg(TLoopSpan{5000, 90000}, "play music"), ""},
      {"no split for Unity", TEngine::Unity, ogg(TLoopSpan{5000, 90000}, std::nullopt), "export --target unity IN PREFIX"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::vector<TLoopProblem> found = CheckForEngine(c.Engine, c.File);
    if (c.Finds.empty()) {
      for (const TLoopProblem& p : found) ADD_FAILURE() << p.What;
      continue;
    }
    bool said = false;
    for (const TLoopProblem& p : found) said = said || (p.What + "; " + p.Fix).find(c.Finds) != std::string::npos;
    EXPECT_TRUE(said) << (found.empty() ? std::string("nothing") : found[0].What);
  }
}

}  // namespace
