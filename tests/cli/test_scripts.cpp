// zantrope-cli as scripts use it: the same exit codes from every command (0 done, 1 a file failed,
// 2 a usage error), every input in --json's array whether it failed or not, and text output that
// shows a file's control bytes escaped instead of sending them to the terminal.
#include "tests/support/Fixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

// A Quorvane file with an endless entry 0, which every command takes.
Bytes Looped() { return MakeQuorvane(CachedOgg(Fixture(44100, 2, 2.0)), {{0.5f, 1.5f, -1}}); }

std::string Joined(const std::vector<std::string>& Args) {
  std::string s;
  for (const auto& a : Args) s += (s.empty() ? "" : " ") + a;
  return s;
}

// Each kind of usage error, through several commands: exit code 2, the reason on stderr, nothing
// on stdout and nothing written, whether the parser refuses it or the command does.
TEST(CliScripts, EveryUsageErrorExitsTwo) {
  TempDir dir;
  const std::string in = dir / "in.qv", out = dir / "out";
  WriteBytes(in, Looped());
  struct Case {
    const char* Kind;
    std::vector<std::string> Args;
    const char* Says;     // on stderr
    bool Lists = false;   // prints what it found before it refuses
  };
  const Case cases[] = {
      {"no subcommand", {}, "A subcommand is required"},
      {"an unknown subcommand", {"frob", in}, "frob: no such subcommand; give one of info render"},
      {"an unknown option before the subcommand", {"--frob"}, "--frob: no such option before the subcommand"},
      {"an unknown option before the subcommand", {"--frob", "info", in}, "not expected: --frob"},

      {"a missing argument", {"info"}, "FILE is required"},
      {"a missing argument", {"find"}, "FILE is required"},
      {"a missing argument", {"check", "--json"}, "FILE is required"},
      {"a missing argument", {"render"}, "FILES is required"},
      {"a missing argument", {"play"}, "FILE is required"},

      {"an unknown option", {"info", "--frob", in}, "not expected: --frob"},
      {"an unknown option", {"seam", in, "--frob"}, "not expected: --frob"},
      {"an unknown option", {"export", in, out + ".ogg", "--frob"}, "not expected: --frob"},

      {"a value out of range", {"find", in, "--top", "0"}, "--top: Value 0 not in range 1 to 100"},
      {"a value out of range", {"seam", in, "--entry", "16"}, "--entry: Value 16 not in range 0 to 15"},
      {"a value out of range", {"render", in, out + ".wav", "--quality", "2"}, "--quality: Value 2 not in range"},
      {"a value out of range", {"encode", in, out + ".ogg", "--quality", "-1"}, "--quality: Value -1 not in range"},

      {"a value that is none of the choices", {"seam", in, "--snap", "near"}, "--snap: near not in {zero,match}"},
      {"a value that is none of the choices", {"render", in, "--out-dir", dir.Path(), "--format", "mp4"}, "--format: mp4"},
      {"a value that is none of the choices", {"check", in, "--target", "unreal"}, "--target unreal: not one of"},
      {"a value that is none of the choices", {"export", in, out + ".ogg", "--target", "unreal"}, "--target unreal: not one of"},
      {"a value that is none of the choices", {"encode", in, out + ".ogg", "--target", "unreal"}, "--target unreal: not one of"},

      {"a value that is no number", {"find", in, "--top", "many"}, "--top"},
      {"a value that is no number", {"seam", in, "--range", "wide"}, "--range"},
      {"a value that is no number", {"render", in, out + ".wav", "--seconds", "nan"}, "--seconds: not a number"},
      {"a value that is no number", {"play", in, "--seconds", "nan"}, "--seconds: not a number"},
      {"a value that is no number", {"encode", in, out + ".ogg", "--loop", "a:b"}, "\"a\" is no frame number"},
      {"a value that is no number", {"find", in, "--near", "3"}, "expected BEGIN:END"},

      {"an option without the one it needs", {"seam", in, "--write", out + ".qv"}, "--write requires --snap"},
      {"an option without the one it needs", {"find", in, "--pick", "2"}, "--pick requires --write"},
      {"an option without the one it needs", {"render", in, out + ".wav", "--fade", "3"}, "--fade requires --loops"},

      {"options that exclude each other", {"render", in, out + ".wav", "--loops", "2", "--seconds", "3"}, "excludes"},
      {"options that exclude each other", {"export", in, "--in-place", "--out-dir", dir.Path()}, "excludes"},
      {"options that exclude each other", {"encode", in, out + ".ogg", "--entry", "0", "--loop", "1:2"}, "excludes"},

      {"inputs and outputs that do not pair", {"render", in}, "render: give IN OUT.wav"},
      {"inputs and outputs that do not pair", {"split", in}, "split: give IN OUT"},
      {"inputs and outputs that do not pair", {"import", in, out + ".qv", out + "2.qv"}, "import: give IN OUT.qv"},
      {"inputs and outputs that do not pair", {"encode", in}, "encode: give IN OUT"},

      {"options that do not fit the piece", {"find", in, "--near", "9:4"}, "begin < end"},
      {"options that do not fit the piece", {"find", in, "--min-length", "9", "--max-length", "3"}, "shortest loop length"},
      {"options that do not fit the piece", {"find", in, "--write", out + ".qv", "--pick", "99"}, "nothing written", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Kind) + ": " + Joined(c.Args));
    const RunResult r = RunProgram("zantrope-cli", c.Args);
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    EXPECT_TRUE(c.Lists || r.Out.empty()) << r.Out;
    EXPECT_EQ(dir.List(), std::vector<std::string>{"in.qv"});
  }
}

TEST(CliScripts, HelpAndVersionExitZero) {
  const std::vector<std::string> cases[] = {{"--help"}, {"--version"}, {"info", "--help"}, {"find", "--help"},
                                            {"encode", "--help"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(Joined(args));
    const RunResult r = RunProgram("zantrope-cli", args);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out, "");
    EXPECT_EQ(r.Err, "");
  }
}

// A file that cannot be read, or a target that cannot be written, is exit code 1 for every command.
TEST(CliScripts, AFileThatFailsExitsOne) {
  TempDir dir;
  const std::string in = dir / "in.qv", missing = dir / "missing.qv", nowhere = dir / "no-such-folder/out";
  WriteBytes(in, Looped());
  struct Case {
    std::vector<std::string> Args;
    const char* Says;
  };
  const Case cases[] = {
      {{"info", missing}, "no such file"},
      {{"tags", missing}, "no such file"},
      {{"check", missing}, "no such file"},
      {{"seam", missing}, "no such file"},
      {{"find", missing}, "no such file"},
      {{"play", missing}, "no such file"},
      {{"render", missing, dir / "out.wav"}, "no such file"},
      {{"split", missing, dir / "out"}, "no such file"},
      {{"export", missing, dir / "out.ogg"}, "no such file"},
      {{"import", missing, dir / "out.qv"}, "no such file"},
      {{"encode", missing, dir / "out.ogg"}, "no such file"},

      {{"render", in, nowhere + ".wav", "--seconds", "1"}, "Cannot create file"},
      {{"split", in, nowhere}, "Cannot create file"},
      {{"export", in, nowhere + ".ogg"}, "Cannot create file"},
      {{"encode", in, nowhere + ".ogg"}, "Cannot create file"},
      {{"seam", in, "--snap", "match", "--write", nowhere + ".qv"}, "Cannot create file"},
      {{"find", in, "--write", nowhere + ".qv"}, "Cannot create file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.Args));
    const RunResult r = RunProgram("zantrope-cli", c.Args);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    EXPECT_EQ(dir.List(), std::vector<std::string>{"in.qv"});
  }
}

// With --json every input has its place in the array, in order; one that failed is {"input",
// "error", "kind"}, its error on stderr as well, and the exit code is what it was.
TEST(CliScripts, JsonReportsEveryInput) {
  TempDir dir, outs;
  const std::string good = dir / "good.qv", missing = dir / "missing.ogg", junk = dir / "junk.ogg";
  WriteBytes(good, Looped());
  WriteBytes(junk, Bytes(5000, 9));
  struct Case {
    std::vector<std::string> Args;  // the inputs follow
    const char* PathKey;            // where a good input's object names it
    int Exit;
  };
  const Case cases[] = {
      {{"info", "--json"}, "file", 1},
      {{"tags", "--json"}, "file", 1},
      {{"check", "--json"}, "file", 1},
      {{"encode", "--json", "--out-dir", outs.Path()}, "input", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.Args));
    std::vector<std::string> args = c.Args;
    args.insert(args.end(), {missing, good, junk});
    const RunResult r = RunProgram("zantrope-cli", args);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    const nlohmann::json all = nlohmann::json::parse(r.Out);
    ASSERT_EQ(all.size(), 3u) << all.dump(2);
    EXPECT_EQ(all[0]["input"], missing);
    EXPECT_EQ(all[0]["kind"], "no_file");
    EXPECT_EQ(all[0]["error"], missing + ": no such file");
    EXPECT_EQ(all[1][c.PathKey], good);
    EXPECT_FALSE(all[1].contains("error"));
    EXPECT_EQ(all[2]["input"], junk);
    EXPECT_EQ(all[2]["kind"], "not_audio");
    EXPECT_NE(all[2]["error"].get<std::string>().find("is not a WAV, FLAC, Ogg or MP3 file"), std::string::npos);
    for (const size_t i : {0u, 2u})
      EXPECT_NE(r.Err.find("zantrope-cli: " + all[i]["error"].get<std::string>() + "\n"), std::string::npos) << r.Err;
  }
}

// What a file says reaches a terminal escaped: a comment cannot retitle it, move the cursor or
// colour it. Ordinary UTF-8 stays as it is; JSON keeps the text with JSON's own escapes.
TEST(CliScripts, ControlBytesInAFileAreShownEscaped) {
  const std::string title = "TITLE=\x1b]0;owned\x07 a\tb\nc\rd\x7f" "e \xc3\xa9t\xc3\xa9 \xc2\x9b" "2J \xff\\x";
  const std::string shown = "TITLE=\\x1b]0;owned\\x07 a\\tb\\nc\\rd\\x7fe \xc3\xa9t\xc3\xa9 \\u009b2J \\xff\\x";
  const std::string start = "LOOPSTART=\x1b[31m", startShown = "LOOPSTART=\\x1b[31m";
  TempDir dir;
  const std::string ogg = dir / "comments.ogg", qv = dir / "comments.qv";
  const Bytes& bytes = CachedOgg(Fixture(44100, 2, 2.0, {title, start}));
  WriteBytes(ogg, bytes);
  WriteBytes(qv, MakeQuorvane(bytes, {{0.5f, 1.5f, -1}}));
  struct Case {
    std::vector<std::string> Args;
    std::vector<std::string> Shows;  // in the text
  };
  const Case cases[] = {
      {{"info", ogg}, {"comments: " + shown + "\n", "            " + startShown + "\n"}},
      {{"tags", ogg}, {"problem:  " + startShown + ": not a sample count"}},
      {{"check", ogg}, {"all: " + startShown + ": not a sample count"}},
      {{"seam", qv}, {"entry 0 (count -1)"}},
      {{"find", qv}, {"comments.qv (44100 Hz, 2 channels)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.Args));
    const RunResult r = RunProgram("zantrope-cli", c.Args);
    EXPECT_LT(r.ExitCode, 2) << r.Err;
    for (const std::string& s : c.Shows) EXPECT_NE(r.Out.find(s), std::string::npos) << s << "\n" << r.Out;
    for (const std::string& output : {r.Out, r.Err})
      for (const char byte : output) {
        const auto b = static_cast<unsigned char>(byte);
        EXPECT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7f && b != 0xff && b != 0x9b)) << "byte " << int(b) << "\n" << output;
      }
  }
  // JSON: the comments as they are, escaped by JSON (a byte that is no UTF-8 replaced).
  const RunResult json = RunProgram("zantrope-cli", {"info", "--json", ogg});
  ASSERT_EQ(json.ExitCode, 0) << json.Err;
  EXPECT_EQ(json.Out.find('\x1b'), std::string::npos);
  EXPECT_NE(json.Out.find("\\u001b]0;owned\\u0007"), std::string::npos) << json.Out;
  const nlohmann::json comments = nlohmann::json::parse(json.Out)[0]["comments"];
  std::string replaced = title;
  replaced.replace(replaced.find('\xff'), 1, "\xef\xbf\xbd");
  EXPECT_EQ(comments, nlohmann::json::array({replaced, start}));
}

}  // namespace
