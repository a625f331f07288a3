// zantrope-cli's output contract: a batch loses no result (two inputs written to one file, or an
// output that is an input, refused before anything is written), the output's name says what it is
// (find --write, seam --write, import), export --loop, and one "wrote" line per file written.
#include "engine/LoopFrames.h"
#include "tests/analysis/Music.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <charconv>
#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// Every file under Dir, with its bytes.
std::map<std::string, Bytes> Snapshot(const std::string& Dir) {
  std::map<std::string, Bytes> files;
  for (const auto& e : fs::recursive_directory_iterator(Dir))
    if (e.is_regular_file()) files[e.path().string()] = ReadBytes(e.path().string());
  return files;
}

bool StartsWith(const Bytes& File, const std::string& Magic) {
  return File.size() >= Magic.size() && std::equal(Magic.begin(), Magic.end(), File.begin());
}

const Bytes& Looped() {
  static const Bytes qv = MakeQuorvane(CachedOgg(Fixture(44100, 2, 1.0)), {{0.1f, 0.9f, -1}});
  return qv;
}

const Bytes& Tagged() { return CachedOgg(Fixture(44100, 2, 1.0, {"LOOPSTART=4410", "LOOPLENGTH=30000"})); }

Bytes TaggedFlac() {
  CodecFixture flac = Codec(TCodec::Flac, 44100, 2, 44100);
  flac.Comments = {"LOOPSTART=100", "LOOPLENGTH=20000"};
  return EncodeCodec(flac);
}

Bytes LoopedWav() {
  CodecFixture wav = Codec(TCodec::Wav16, 44100, 2, 44100);
  wav.Loops = {{100, 20100, 0}};
  return EncodeCodec(wav);
}

// The shortest decimal that reads back as the same float, as "wrote" lines show stored times.
std::string Time(float Seconds) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, Seconds);
  return std::string(buffer, r.ptr);
}

// Every batch command with two inputs of one name from two folders, and outputs that would be
// inputs: refused before anything is written, naming both inputs and the file (exit 2).
TEST(CliBatch, AResultThatWouldBeLostIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  for (const char* folder : {"a", "b", "out", "masters"}) fs::create_directory(dir / folder);
  WriteBytes(dir / "a/song.qv", Looped());
  WriteBytes(dir / "b/song.qv", Looped());
  WriteBytes(dir / "a/tagged.ogg", Tagged());
  WriteBytes(dir / "b/tagged.ogg", Tagged());
  WriteBytes(dir / "a/x.flac", TaggedFlac());
  WriteBytes(dir / "b/x.ogg", TaggedFlac());  // FLAC under an Ogg name: export names its output x.flac
  WriteBytes(dir / "a/song-loop.wav", LoopedWav());
  WriteBytes(dir / "masters/m.wav", LoopedWav());
  WriteBytes(dir / "masters/m.flac", TaggedFlac());
  struct Case {
    const char* What;
    std::vector<std::string> Args;
    std::vector<std::string> Named;  // the inputs and the file the refusal names
  };
  const std::string out = dir / "out";
  const Case cases[] = {
      {"render", {"render", dir / "a/song.qv", dir / "b/song.qv", "--out-dir", out, "--seconds", "1"},
       {dir / "a/song.qv", dir / "b/song.qv", dir / "out/song.wav"}},
      {"split", {"split", dir / "a/song.qv", dir / "b/song.qv", "--out-dir", out},
       {dir / "a/song.qv", dir / "b/song.qv", dir / "out/song-intro.wav"}},
      {"export", {"export", dir / "a/song.qv", dir / "b/song.qv", "--out-dir", out},
       {dir / "a/song.qv", dir / "b/song.qv", dir / "out/song.ogg"}},
      {"export, named by the bytes", {"export", dir / "a/x.flac", dir / "b/x.ogg", "--out-dir", out},
       {dir / "a/x.flac", dir / "b/x.ogg", dir / "out/x.flac"}},
      {"export --format", {"export", dir / "a/song.qv", dir / "b/song.qv", "--out-dir", out, "--format", "wav"},
       {dir / "a/song.qv", dir / "b/song.qv", dir / "out/song.wav"}},
      {"import", {"import", dir / "a/tagged.ogg", dir / "b/tagged.ogg", "--out-dir", out},
       {dir / "a/tagged.ogg", dir / "b/tagged.ogg", dir / "out/tagged.qv"}},
      {"encode", {"encode", dir / "a/song.qv", dir / "b/song.qv", "--out-dir", out},
       {dir / "a/song.qv", dir / "b/song.qv", dir / "out/song.ogg"}},
      {"encode, a folder", {"encode", dir / "masters", "--out-dir", out},
       {dir / "masters/m.flac", dir / "masters/m.wav", dir / "out/m.ogg"}},
      {"export over its own input", {"export", dir / "a/song.qv", dir / "a/x.flac", "--out-dir", dir / "a"},
       {dir / "a/x.flac", "which is the input " + dir / "a/x.flac"}},
      {"split over another input", {"split", dir / "a/song-loop.wav", dir / "a/song.qv", "--out-dir", dir / "a/"},
       {dir / "a/song.qv", "which is the input " + dir / "a/song-loop.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const auto before = Snapshot(dir.Path());
    const RunResult r = RunProgram("zantrope-cli", c.Args);
    EXPECT_EQ(r.ExitCode, 2) << r.Out << r.Err;
    for (const std::string& name : c.Named) EXPECT_TRUE(Has(r.Err, name)) << name << "\n" << r.Err;
    EXPECT_TRUE(Has(r.Err, "nothing written")) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_TRUE(Snapshot(dir.Path()) == before) << "nothing written, nothing changed";
  }
  // Names that would be one under one extension, but are two as each input's bytes name them.
  WriteBytes(dir / "b/x.wav", LoopedWav());
  const RunResult apart = RunProgram("zantrope-cli", {"export", dir / "a/x.flac", dir / "b/x.wav", "--out-dir", out});
  EXPECT_EQ(apart.ExitCode, 0) << apart.Err;
  EXPECT_TRUE(fs::exists(dir / "out/x.flac") && fs::exists(dir / "out/x.wav"));
}

// What a command that writes a song with its loop table writes is what the output's name says: a
// Quorvane file, or the song's own format with the loop in its metadata; any other name is refused
// before anything is written, with what can be written.
TEST(CliOutputs, TheOutputsNameSaysWhatItIs) {
  TempDir dir;
  const MusicSpec music;
  WriteBytes(dir / "music.ogg", MusicOgg(music));
  CodecFixture flacMusic = Codec(TCodec::Flac, music.Rate, music.Channels, music.Frames());
  flacMusic.Sample = [music](int64_t Frame, int Channel) { return MusicSample(music, Frame, Channel); };
  WriteBytes(dir / "music.flac", EncodeCodec(flacMusic));
  WriteBytes(dir / "tagged.ogg", Tagged());
  WriteBytes(dir / "tagged.flac", TaggedFlac());
  WriteBytes(dir / "looped.qv", Looped());
  WriteBytes(dir / "looped.wav", LoopedWav());
  CodecFixture mp3 = Codec(TCodec::Mp3, 44100, 2, 44100);
  mp3.Comments = {"LOOPSTART=4410", "LOOPLENGTH=20000"};
  WriteBytes(dir / "looped.mp3", EncodeCodec(mp3));
  const std::string vorbisNames = "write .qv (a Quorvane file), or .ogg or .oga (Ogg Vorbis with the loop in its tags)";
  const std::string flacNames = "write .flac or .fla (FLAC with the loop in its tags)";
  struct Case {
    std::vector<std::string> Args;
    std::string Output;
    int Exit;
    std::string Magic;  // of the file written; "" when refused
    std::string Says;   // on stdout when written, on stderr when refused
  };
  const auto seam = [&](const std::string& In, const std::string& Out) {
    return std::vector<std::string>{"seam", dir / In, "--snap", "zero", "--write", dir / Out};
  };
  const Case cases[] = {
      {{"find", dir / "music.ogg", "--top", "1", "--write", dir / "x.ogg"}, "x.ogg", 0, "OggS", ": LOOPSTART="},
      {{"find", dir / "music.ogg", "--write", dir / "x.wav"}, "x.wav", 2, "", "Ogg Vorbis: " + vorbisNames},
      {{"find", dir / "music.flac", "--top", "1", "--write", dir / "x.flac"}, "x.flac", 0, "fLaC", ": LOOPSTART="},
      {{"find", dir / "music.flac", "--write", dir / "x.ogg"}, "x.ogg", 2, "", "FLAC: " + flacNames},
      {{"find", dir / "music.flac", "--write", dir / "x.qv"}, "x.qv", 2, "", "FLAC: " + flacNames},
      {{"import", dir / "tagged.ogg", dir / "z.ogg"}, "z.ogg", 0, "OggS", ": LOOPSTART=4410 LOOPLENGTH=30000 LOOPEND=34410"},
      {{"import", dir / "tagged.ogg", dir / "z.qv"}, "z.qv", 0, "QUORVANE", ": entry 0 "},
      {{"import", dir / "tagged.ogg", dir / "z.flac"}, "z.flac", 1, "", "Ogg Vorbis: " + vorbisNames},
      {{"import", dir / "tagged.flac", dir / "z.flac"}, "z.flac", 0, "fLaC", ": LOOPSTART=100 LOOPLENGTH=20000 LOOPEND=20100"},
      {{"import", dir / "tagged.flac", dir / "z.qv"}, "z.qv", 1, "", "FLAC: " + flacNames},
      {seam("looped.qv", "y.ogg"), "y.ogg", 0, "OggS", ": LOOPSTART="},
      {seam("looped.qv", "y"), "y", 1, "", "Ogg Vorbis: " + vorbisNames},
      {seam("looped.wav", "y.wav"), "y.wav", 0, "RIFF", ": smpl loop "},
      {seam("looped.wav", "y.ogg"), "y.ogg", 1, "", "WAV: write .wav or .wave (WAV with the loop in its smpl chunk)"},
      {seam("looped.mp3", "y.mp3"), "y.mp3", 1, "", "MP3, read only: nothing with its loop can be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0] + " " + c.Args[1] + " -> " + c.Output);
    const std::string out = dir / c.Output;
    fs::remove(out);
    const auto before = Snapshot(dir.Path());
    const RunResult r = RunProgram("zantrope-cli", c.Args);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    if (c.Magic.empty()) {
      EXPECT_TRUE(Has(r.Err, out + ": cannot hold ")) << r.Err;
      EXPECT_TRUE(Has(r.Err, c.Says)) << c.Says << "\n" << r.Err;
      EXPECT_FALSE(Has(r.Out, "wrote")) << r.Out;
      EXPECT_TRUE(Snapshot(dir.Path()) == before) << "nothing written";
      continue;
    }
    if (!fs::exists(out)) {
      ADD_FAILURE() << "nothing written";
      continue;
    }
    EXPECT_TRUE(StartsWith(ReadBytes(out), c.Magic)) << "the format the name says";
    const size_t wrote = r.Out.find("wrote " + out + c.Says);
    if (wrote == std::string::npos) {
      ADD_FAILURE() << "no line \"wrote " << out << c.Says << "\"\n" << r.Out;
      continue;
    }
    EXPECT_EQ(r.Out.find('\n', wrote), r.Out.size() - 1) << "the last line";
    // The loop is read back from the metadata the name says, as the line says it.
    if (c.Magic == "OggS" || c.Magic == "fLaC") {
      const std::string line = r.Out.substr(wrote);
      const size_t start = line.find("LOOPSTART=") + 10, length = line.find("LOOPLENGTH=") + 11;
      const RunResult tags = RunProgram("zantrope-cli", {"tags", out});
      EXPECT_EQ(tags.ExitCode, 0) << tags.Err;
      EXPECT_TRUE(Has(tags.Out, "start " + line.substr(start, line.find(' ', start) - start) + " (")) << line << tags.Out;
      EXPECT_TRUE(Has(tags.Out, "length " + line.substr(length, line.find(' ', length) - length) + " samples"))
          << line << tags.Out;
    } else if (c.Magic == "RIFF") {
      SF_INFO info{};
      SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
      ASSERT_NE(f, nullptr);
      SF_INSTRUMENT inst{};
      EXPECT_EQ(sf_command(f, SFC_GET_INSTRUMENT, &inst, sizeof inst), SF_TRUE);
      sf_close(f);
      EXPECT_EQ(inst.loop_count, 1);
      EXPECT_TRUE(ReadAudio(out).Pcm == ReadAudio(dir / "looped.wav").Pcm) << "the audio untouched";
    }
  }
}

// export --loop B:E writes that span for a file with no loop entry, in frames or seconds, into the
// file's own format or a decoded WAV; a span outside the stream is refused with nothing written.
TEST(CliExportLoop, TheSpanGivenIsTheLoopWritten) {
  TempDir dir;
  WriteBytes(dir / "plain.ogg", CachedOgg(Fixture(44100, 2, 1.0)));
  WriteBytes(dir / "plain.wav", EncodeCodec(Codec(TCodec::Wav16, 44100, 2, 44100)));
  struct Case {
    std::vector<std::string> Args;
    std::string Line;  // the "wrote" line
  };
  const Case cases[] = {
      {{"export", dir / "plain.ogg", dir / "a.ogg", "--loop", "4410:30000"},
       "wrote " + dir / "a.ogg" + ": LOOPSTART=4410 LOOPLENGTH=25590 LOOPEND=30000\n"},
      {{"export", dir / "plain.ogg", dir / "b.ogg", "--loop", "0.1:0.5", "--target", "zmusic"},
       "wrote " + dir / "b.ogg" + ": LOOP_START=4410 LOOP_END=22050\n"},
      {{"export", dir / "plain.wav", dir / "c.wav", "--loop", "100:20100"}, "wrote " + dir / "c.wav" + ": smpl loop 100 to 20100\n"},
      {{"export", dir / "plain.ogg", dir / "d.wav", "--loop", "4410:30000"},
       "wrote " + dir / "d.wav" + ": 44100 frames, smpl loop 4410 to 30000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    const RunResult r = RunProgram("zantrope-cli", c.Args);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, c.Line);
  }
  const RunResult check = RunProgram("zantrope-cli", {"check", dir / "a.ogg"});
  EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;

  struct Refused {
    std::vector<std::string> Args;
    int Exit;  // -1: any but 0
    std::string Says;
  };
  const Refused refused[] = {
      {{"--loop", "0:44101"}, 1, "not a loop inside the stream (frames 0 to 44100)"},
      {{"--loop", "300:200"}, 1, "not a loop inside the stream"},
      {{"--loop", "1:x"}, 1, "\"x\" is no frame number"},
      {{"--loop", "1:2", "--entry", "0"}, -1, "excludes"},  // a usage error
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.Says);
    std::vector<std::string> args = {"export", dir / "plain.ogg", dir / "e.ogg"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const auto before = Snapshot(dir.Path());
    const RunResult r = RunProgram("zantrope-cli", args);
    if (c.Exit < 0)
      EXPECT_NE(r.ExitCode, 0) << r.Err;
    else
      EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    EXPECT_TRUE(Has(r.Err, c.Says)) << r.Err;
    EXPECT_TRUE(Snapshot(dir.Path()) == before);
  }
}

// Each writer says, one line per file on stdout, what it wrote; --quiet says nothing, and every
// other line a command prints stays as it was.
TEST(CliWrote, EachWriterSaysWhatItWroteUnlessQuiet) {
  TempDir dir;
  WriteBytes(dir / "song.qv", Looped());
  WriteBytes(dir / "tagged.ogg", Tagged());
  const int64_t b = LoopLandingFrame(0.1f, 44100), e = LoopJumpFrame(0.9f, 44100);
  const std::string loop = "LOOPSTART=" + std::to_string(b) + " LOOPLENGTH=" + std::to_string(e - b) +
                           " LOOPEND=" + std::to_string(e);
  struct Case {
    std::vector<std::string> Args;
    std::string Out;  // all of stdout
  };
  const Case cases[] = {
      {{"render", dir / "song.qv", dir / "r.wav", "--seconds", "1"}, "wrote " + dir / "r.wav" + ": 44100 frames\n"},
      {{"render", dir / "song.qv", "--out-dir", dir / "renders", "--format", "flac", "--seconds", "0.5"},
       "wrote " + dir / "renders/song.flac" + ": 22050 frames\n"},
      {{"split", dir / "song.qv", dir / "cut"},
       "wrote " + dir / "cut-intro.wav" + ": " + std::to_string(b) + " frames\n" + "wrote " + dir / "cut-loop.wav" + ": " +
           std::to_string(e - b) + " frames\n" + "wrote " + dir / "cut-outro.wav" + ": " + std::to_string(44100 - e) +
           " frames\n"},
      {{"export", dir / "song.qv", dir / "x.ogg"}, "wrote " + dir / "x.ogg" + ": " + loop + "\n"},
      {{"export", dir / "song.qv", dir / "x.wav"},
       "wrote " + dir / "x.wav" + ": 44100 frames, smpl loop " + std::to_string(b) + " to " + std::to_string(e) + "\n"},
      {{"import", dir / "tagged.ogg", dir / "i.qv", "--entry", "3"},
       "wrote " + dir / "i.qv" + ": entry 3 " + Time(LoopBeginTimeFor(4410, 44100)) + " s to " +
           Time(LoopEndTimeFor(34410, 44100)) + " s\n"},
  };
  fs::create_directory(dir / "renders");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Out);
    const RunResult r = RunProgram("zantrope-cli", c.Args);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, c.Out);
    std::vector<std::string> quiet = c.Args;
    quiet.push_back("--quiet");
    const RunResult q = RunProgram("zantrope-cli", quiet);
    EXPECT_EQ(q.ExitCode, 0) << q.Err;
    EXPECT_EQ(q.Out, "");
  }

  // Those that print more keep it, the line after it; --quiet leaves the rest.
  const RunResult seam = RunProgram("zantrope-cli", {"seam", dir / "song.qv", "--snap", "zero", "--write", dir / "s.qv"});
  ASSERT_EQ(seam.ExitCode, 0) << seam.Err;
  const RunResult plain = RunProgram("zantrope-cli", {"seam", dir / "song.qv", "--snap", "zero"});
  EXPECT_EQ(seam.Out.substr(0, plain.Out.size()), plain.Out);
  EXPECT_TRUE(seam.Out.substr(plain.Out.size()).starts_with("wrote " + dir / "s.qv" + ": entry 0 ")) << seam.Out;
  const RunResult seamQuiet =
      RunProgram("zantrope-cli", {"seam", dir / "song.qv", "--snap", "zero", "--write", dir / "s.qv", "--quiet"});
  EXPECT_EQ(seamQuiet.Out, plain.Out);
  const RunResult encode = RunProgram("zantrope-cli", {"encode", dir / "song.qv", dir / "enc.ogg", "--quiet"});
  ASSERT_EQ(encode.ExitCode, 0) << encode.Err;
  EXPECT_EQ(encode.Out, "");
}

}  // namespace
