// Quorvane files: recognising the header, round trips, and saving that never damages a file.
#include "engine/OggDataLib.h"
#include "platform/Errors.h"
#include "tests/support/EngineAccess.h"
#include "tests/support/Fixtures.h"
#include "tests/support/OrdinaryUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Covers an endless, an empty and a counted entry. Each takes 12 bytes in the file, so 16 of them
// and the 8-byte magic make the 200-byte header.
const std::vector<RawLoop> kLoops = {{1.5f, 3.25f, -1}, {0.0f, 0.0f, 0}, {2.0f, 4.0f, 3}};

// Compares floats by their bits, because a NaN never equals itself and -0.0 equals 0.0. Slots
// beyond the given list have to be zero, so entries left over from an earlier table are noticed
// too.
void ExpectLoops(const TOggData& D, const std::vector<RawLoop>& L) {
  for (size_t i = 0; i < 16; ++i) {
    const RawLoop want = i < L.size() ? L[i] : RawLoop{0, 0, 0};
    EXPECT_EQ(std::bit_cast<uint32_t>(D.LoopData[i].BeginTime), std::bit_cast<uint32_t>(want.Begin)) << i;
    EXPECT_EQ(std::bit_cast<uint32_t>(D.LoopData[i].EndTime), std::bit_cast<uint32_t>(want.End)) << i;
    EXPECT_EQ(D.LoopData[i].LoopCount, want.Count) << i;
  }
}

std::vector<std::string> Names(const std::string& Folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Folder))
    names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before tests compare them with
  // a list.
  std::sort(names.begin(), names.end());
  return names;
}

// Every test gets its own fixture object, hence an empty folder and an engine with nothing loaded.
class Format : public testing::Test {
protected:
  const Bytes& Ogg() { return CachedOgg(Fixture(44100, 2, 5.0, {"TITLE=Loop"})); }
  // Loads from memory, so no file appears in Dir, and plain Ogg leaves the loop table alone. Tests
  // that save after this expect an all-zero table in the result.
  bool LoadOgg() {
    auto s = std::make_unique<TMemoryStream>();
    s->Write(Ogg().data(), static_cast<int64_t>(Ogg().size()));
    s->SetPosition(0);
    return Data.LoadFromStream(std::move(s));
  }
  TempDir Dir;
  TOggData Data{176400};
};

TEST_F(Format, QuorvaneHeaderIsRecognisedOnlyWhenWholeAndExact) {
  Bytes magicOnly = MakeQuorvane({}, kLoops);
  ASSERT_EQ(magicOnly.size(), 200u);
  Bytes short199(magicOnly.begin(), magicOnly.end() - 1);
  Bytes lowerCase = MakeQuorvane(Ogg(), kLoops);
  // Only the letter case changes; the table and the Ogg data behind it stay valid, so the magic
  // alone decides.
  std::memcpy(lowerCase.data(), "quorvane", 8);

  struct Case {
    const char* name;
    Bytes file;
    bool tableTaken;
    int64_t dataOffset;
  } cases[] = {
      {"200 bytes, magic only", magicOnly, true, 200},
      {"199 bytes with the magic", short199, false, 0},
      {"lower-case magic", lowerCase, false, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOggData d(176400);
    // A marker in a slot that kLoops leaves empty: it survives if the file's table is ignored and
    // becomes zero if it is taken.
    d.LoopData[5] = {7.0f, 8.0f, 9};
    WriteBytes(Dir / "f.qv", c.file);
    try {
      d.LoadFromFile(Dir / "f.qv");
    } catch (const EError&) {
      // The decoder decides about what follows the header; only the table matters here.
    }
    // Holds even when the load threw, since the header is judged before the decoder sees the rest.
    EXPECT_EQ(d.DataOffset(), c.dataOffset);
    if (c.tableTaken) {
      ExpectLoops(d, kLoops);
    } else {
      EXPECT_EQ(d.LoopData[5].LoopCount, 9);
      // kLoops would have put -1 here, so 0 shows that no part of the table was taken.
      EXPECT_EQ(d.LoopData[0].LoopCount, 0);
    }
  }

  // The magic-only file replaces the table, then the empty Ogg part is refused.
  WriteBytes(Dir / "magic.qv", magicOnly);
  EXPECT_THROW(Data.LoadFromFile(Dir / "magic.qv"), EError);
  ExpectLoops(Data, kLoops);
}

TEST_F(Format, LoadThenSaveWithoutEditsIsByteIdentical) {
  const Bytes qv = MakeQuorvane(Ogg(), kLoops);
  WriteBytes(Dir / "in.qv", qv);
  ASSERT_TRUE(Data.LoadFromFile(Dir / "in.qv"));
  EXPECT_EQ(Data.DataOffset(), 200);
  EXPECT_EQ(Data.Comments, std::vector<std::string>{"TITLE=Loop"});
  ExpectLoops(Data, kLoops);
  ASSERT_TRUE(Data.SaveToFile(Dir / "out.qv"));
  EXPECT_EQ(ReadBytes(Dir / "out.qv"), qv);
}

// The table belongs to the engine rather than to the open file. Loading an Ogg without a header
// keeps both the entries from a.qv and the later edit, and saving puts them in front of the new
// audio.
TEST_F(Format, PlainOggKeepsTheTableAndSavesItWithTheOggUnchanged) {
  WriteBytes(Dir / "a.qv", MakeQuorvane(CachedOgg(Fixture(44100, 1, 2.0)), kLoops));
  WriteBytes(Dir / "b.ogg", Ogg());
  ASSERT_TRUE(Data.LoadFromFile(Dir / "a.qv"));
  Data.LoopData[15] = {9.5f, 10.0f, 2};  // an edit made after opening
  ASSERT_TRUE(Data.LoadFromFile(Dir / "b.ogg"));
  EXPECT_EQ(Data.DataOffset(), 0);
  ASSERT_TRUE(Data.SaveToFile(Dir / "b.qv"));

  std::vector<RawLoop> expected = kLoops;
  // Slots 3 to 14 are written as zeros between the loaded entries and the edited one.
  expected.resize(16, RawLoop{0, 0, 0});
  expected[15] = {9.5f, 10.0f, 2};
  EXPECT_EQ(ReadBytes(Dir / "b.qv"), MakeQuorvane(Ogg(), expected));
}

// The target is also the source of the loaded audio, so replacing it must not lose the Ogg part.
// The reload by a second engine shows that the result is readable as well as equal in bytes.
TEST_F(Format, SavingOverTheLoadedFileWorks) {
  const std::string path = Dir / "song.qv";
  WriteBytes(path, MakeQuorvane(Ogg(), kLoops));
  ASSERT_TRUE(Data.LoadFromFile(path));
  Data.LoopData[0].LoopCount = 5;
  ASSERT_TRUE(Data.SaveToFile(path));

  std::vector<RawLoop> edited = kLoops;
  edited[0].Count = 5;
  EXPECT_EQ(ReadBytes(path), MakeQuorvane(Ogg(), edited));
  EXPECT_EQ(Dir.List(), std::vector<std::string>{"song.qv"}) << "no temporary file left";

  TOggData again(176400);
  ASSERT_TRUE(again.LoadFromFile(path));
  ExpectLoops(again, edited);
}

// Includes NaNs with payload bits, one of them signalling (0xFFA00001 has its top mantissa bit
// clear). Converting or computing with such a value may change its bits, so loading and saving
// have to copy the patterns as they are.
TEST_F(Format, OddValuesSurviveARoundTripBitForBit) {
  const std::vector<RawLoop> odd = {
      {std::bit_cast<float>(0x7FC12345u), -1.5f, INT32_MIN},
      {-0.0f, std::numeric_limits<float>::infinity(), INT32_MAX},
      {-std::numeric_limits<float>::infinity(), 1e30f, -2},
      {std::bit_cast<float>(0xFFA00001u), std::numeric_limits<float>::denorm_min(), -1},
  };
  WriteBytes(Dir / "odd.qv", MakeQuorvane(Ogg(), odd));
  ASSERT_TRUE(Data.LoadFromFile(Dir / "odd.qv"));
  ExpectLoops(Data, odd);
  ASSERT_TRUE(Data.SaveToFile(Dir / "odd2.qv"));
  EXPECT_EQ(ReadBytes(Dir / "odd2.qv"), ReadBytes(Dir / "odd.qv"));
}

TEST_F(Format, SaveBeforeAnyLoadCreatesNothing) {
  EXPECT_FALSE(Data.SaveToFile(Dir / "never.qv"));
  EXPECT_TRUE(Dir.List().empty());
}

TEST_F(Format, SaveKeepsThePermissionsOfTheFileItReplaces) {
  const std::string path = Dir / "song.qv";
  WriteBytes(path, MakeQuorvane(Ogg(), kLoops));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(Data.LoadFromFile(path));
  ASSERT_TRUE(Data.SaveToFile(path));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits, including set-id and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A write that fails part-way (here: the file size limit, as a full disk would) must leave the
// old file as it was and no temporary file behind.
TEST_F(Format, FailedWriteLeavesTheOldFileIntact) {
  const std::string path = Dir / "song.qv";
  // A different and shorter Ogg than the one being saved, so even a partial overwrite would show.
  const Bytes old = MakeQuorvane(CachedOgg(Fixture(44100, 1, 1.0)), {});
  WriteBytes(path, old);
  ASSERT_TRUE(LoadOgg());

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
  // save can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Lowers just the soft limit, which can be raised again without privileges. 1000 bytes admit the
  // 200-byte header, so the failure comes inside the Ogg part.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    Data.SaveToFile(path);
  } catch (const EError& e) {
    message = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  // The message has to name the file the user chose, not a temporary one.
  EXPECT_NE(message.find(path), std::string::npos) << message;
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(Dir.List(), std::vector<std::string>{"song.qv"});
}

// One target lies in a folder that does not exist, the other is itself a folder. Both have to
// raise an error instead of returning false, which is the answer when nothing is loaded.
TEST_F(Format, UnwritableTargetsRaiseAndCreateNothing) {
  ASSERT_TRUE(LoadOgg());
  ::mkdir((Dir / "folder.qv").c_str(), 0755);
  EXPECT_THROW(Data.SaveToFile(Dir / "missing/x.qv"), EError);
  EXPECT_THROW(Data.SaveToFile(Dir / "folder.qv"), EError);
  EXPECT_EQ(Dir.List(), std::vector<std::string>{"folder.qv"});
}

// The user's own right to write the file decides: a file they cannot write is refused and left
// alone, whatever its folder allows; a file they can write in a folder that takes no new file is
// rewritten in place. Run as an ordinary user, since root would pass every check.
TEST_F(Format, PermissionsDecideWhetherAndHowTheTargetIsWritten) {
  // No case uses mode 0 for a real file, so it can stand for a file that is absent.
  constexpr unsigned kNoFile = 0;
  struct Case {
    const char* name;
    unsigned folderMode;      // of the folder holding the file
    unsigned fileMode;        // of the file there before the save, or kNoFile
    unsigned linkFolderMode;  // when set, the save goes through a link in a folder of this mode
    rlim_t fileSizeLimit;     // when set, writes beyond it fail as on a full disk
    const char* what;         // the error's start; nullptr: the file is written
    const char* reason;
  } cases[] = {
      {"a read-only file", 0755, 0444, 0, 0, "Cannot create file", "Permission denied"},
      {"a new file in a read-only folder", 0555, kNoFile, 0, 0, "Cannot create file", "Permission denied"},
      {"a writable file in a read-only folder", 0555, 0640, 0, 0, nullptr, nullptr},
      {"the same on a full disk", 0555, 0640, 0, 1000, "Cannot write file", "File too large"},
      {"a link to a read-only file", 0755, 0444, 0755, 0, "Cannot create file", "Permission denied"},
      {"a link in a read-only folder to a writable file", 0755, 0640, 0555, 0, nullptr, nullptr},
  };
  ASSERT_TRUE(LoadOgg());
  const Bytes old = MakeQuorvane(CachedOgg(Fixture(44100, 1, 1.0)), {});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string files = dir / "files", file = files + "/song.qv";
    const std::string links = dir / "links", link = links + "/link.qv";
    ASSERT_EQ(::mkdir(files.c_str(), 0755), 0);
    if (c.fileMode != kNoFile) {
      WriteBytes(file, old);
      // Set by chmod after writing, so the umask has no influence on the mode under test.
      ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
    }
    if (c.linkFolderMode) {
      ASSERT_EQ(::mkdir(links.c_str(), 0755), 0);
      std::filesystem::create_symlink(file, link);
      ASSERT_EQ(::chmod(links.c_str(), c.linkFolderMode), 0);
    }
    // Tightened last, because a 0555 folder would refuse the files created above if the test does
    // not run as root.
    ASSERT_EQ(::chmod(files.c_str(), c.folderMode), 0);
    GiveToOrdinaryUser(dir.Path());
    // Keeps the inode number, by which a rewrite in place can be told from a replacement later on.
    struct stat before {};
    ::stat(file.c_str(), &before);

    const std::string saveAs = c.linkFolderMode ? link : file;
    // Success and error both come back as text, so one comparison checks the outcome along with
    // its exact message.
    const std::string result = RunAsOrdinaryUser([&] {
      rlimit saved{};
      ::getrlimit(RLIMIT_FSIZE, &saved);
      auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
      if (c.fileSizeLimit) {
        rlimit small = saved;
        small.rlim_cur = c.fileSizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &small);
      }
      std::string r;
      try {
        r = Data.SaveToFile(saveAs) ? "saved" : "returned false";
      } catch (const EError& e) {
        r = e.what();
      }
      ::setrlimit(RLIMIT_FSIZE, &saved);
      std::signal(SIGXFSZ, oldHandler);
      return r;
    });

    struct stat after {};
    const bool exists = ::stat(file.c_str(), &after) == 0;
    if (c.what) {
      // The message shows the path as it was passed in, so for a link it names the link and not
      // the file behind it.
      EXPECT_EQ(result, std::string(c.what) + " \"" + saveAs + "\": " + c.reason);
      if (c.fileMode != kNoFile) {
        EXPECT_EQ(ReadBytes(file), old);
        EXPECT_EQ(after.st_mode & 07777, c.fileMode);
      } else {
        EXPECT_FALSE(exists);
      }
    } else {
      EXPECT_EQ(result, "saved");
      EXPECT_EQ(ReadBytes(file), MakeQuorvane(Ogg(), {}));
      EXPECT_EQ(after.st_mode & 07777, c.fileMode);
      if (c.folderMode == 0555) {
        // Renaming a new file over the old one would give the name another inode; the same number
        // means the existing file was rewritten.
        EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
      }
    }
    std::vector<std::string> expected;
    if (c.fileMode != kNoFile) expected.push_back("song.qv");
    EXPECT_EQ(Names(files), expected) << "no temporary file left";
    if (c.linkFolderMode) {
      // The save has to follow the link and write its target. Replacing the link itself would
      // leave the real file with its old contents.
      EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays a link";
      EXPECT_EQ(Names(links), std::vector<std::string>{"link.qv"});
    }
  }
}

// The in-place path on a truly full disk: a small file system of its own, mounted in a private
// mount namespace. The room is claimed before the first byte changes, so the file stays whole.
TEST_F(Format, InPlaceOnAFullFileSystemLeavesTheFileIntact) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  ASSERT_TRUE(LoadOgg());
  const Bytes old = MakeQuorvane(CachedOgg(Fixture(44100, 1, 1.0)), {});
  const std::string small = Dir / "small", folder = small + "/files", file = folder + "/song.qv";
  ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);

  // Runs in a child because unshare changes the namespace of the calling process. Marking the tree
  // private keeps the mount from spreading to the rest of the system, and it goes away with the
  // child's namespace.
  const std::string result = RunInChild([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=128k") != 0)
      return std::string("cannot mount: ") + std::strerror(errno);
    ::mkdir(folder.c_str(), 0755);
    WriteBytes(file, old);
    // Created while the folder is still writable. It takes up the remaining room until a write
    // fails, so the new contents, longer than the old file, cannot fit. The folder is then set to
    // 0555, which rules out a temporary file and leaves only the in-place way.
    const int filler = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::vector<char> page(4096, 'x');
    while (::write(filler, page.data(), page.size()) > 0) {
    }
    ::close(filler);
    ::chmod(folder.c_str(), 0555);
    GiveToOrdinaryUser(Dir.Path());
    const std::string r = RunAsOrdinaryUser([&] {
      try {
        return std::string(Data.SaveToFile(file) ? "saved" : "returned false");
      } catch (const EError& e) {
        return std::string(e.what());
      }
    });
    // Read inside the child, the only place where the small file system is visible. Any damage is
    // added to the text and makes the final comparison fail.
    return r + (ReadBytes(file) == old ? "" : " (the file was damaged)");
  });
  // Some environments refuse namespaces or mounts even to root; that says nothing about saving, so
  // the test is skipped.
  if (result.starts_with("cannot mount: ")) GTEST_SKIP() << result;
  EXPECT_EQ(result, "Cannot write file \"" + file + "\": No space left on device");
}

}  // namespace
