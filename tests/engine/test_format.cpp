// Quorvane files: recognising the header, round trips, and saving that never damages a file.
#include "engine/OggDataLib.h"
#include "platform/Errors.h"
#include "tests/support/EngineAccess.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <bit>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const std::vector<RawLoop> kLoops = {{1.5f, 3.25f, -1}, {0.0f, 0.0f, 0}, {2.0f, 4.0f, 3}};

void ExpectLoops(const TOggData& D, const std::vector<RawLoop>& L) {
  for (size_t i = 0; i < 16; ++i) {
    const RawLoop want = i < L.size() ? L[i] : RawLoop{0, 0, 0};
    EXPECT_EQ(std::bit_cast<uint32_t>(D.LoopData[i].BeginTime), std::bit_cast<uint32_t>(want.Begin)) << i;
    EXPECT_EQ(std::bit_cast<uint32_t>(D.LoopData[i].EndTime), std::bit_cast<uint32_t>(want.End)) << i;
    EXPECT_EQ(D.LoopData[i].LoopCount, want.Count) << i;
  }
}

class Format : public testing::Test {
protected:
  const Bytes& Ogg() { return CachedOgg(Fixture(44100, 2, 5.0, {"TITLE=Loop"})); }
  TempDir Dir;
  TOggData Data{176400};
};

TEST_F(Format, QuorvaneHeaderIsRecognisedOnlyWhenWholeAndExact) {
  Bytes magicOnly = MakeQuorvane({}, kLoops);
  ASSERT_EQ(magicOnly.size(), 200u);
  Bytes short199(magicOnly.begin(), magicOnly.end() - 1);
  Bytes lowerCase = MakeQuorvane(Ogg(), kLoops);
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
    d.LoopData[5] = {7.0f, 8.0f, 9};
    WriteBytes(Dir / "f.qv", c.file);
    try {
      d.LoadFromFile(Dir / "f.qv");
    } catch (const ERangeError&) {
      // The decoder decides about what follows the header; only the table matters here.
    }
    EXPECT_EQ(d.DataOffset(), c.dataOffset);
    if (c.tableTaken) {
      ExpectLoops(d, kLoops);
    } else {
      EXPECT_EQ(d.LoopData[5].LoopCount, 9);
      EXPECT_EQ(d.LoopData[0].LoopCount, 0);
    }
  }

  // The magic-only file replaces the table, then the empty Ogg part is refused.
  WriteBytes(Dir / "magic.qv", magicOnly);
  EXPECT_THROW(Data.LoadFromFile(Dir / "magic.qv"), ERangeError);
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

TEST_F(Format, PlainOggKeepsTheTableAndSavesItWithTheOggUnchanged) {
  WriteBytes(Dir / "a.qv", MakeQuorvane(CachedOgg(Fixture(44100, 1, 2.0)), kLoops));
  WriteBytes(Dir / "b.ogg", Ogg());
  ASSERT_TRUE(Data.LoadFromFile(Dir / "a.qv"));
  Data.LoopData[15] = {9.5f, 10.0f, 2};  // an edit made after opening
  ASSERT_TRUE(Data.LoadFromFile(Dir / "b.ogg"));
  EXPECT_EQ(Data.DataOffset(), 0);
  ASSERT_TRUE(Data.SaveToFile(Dir / "b.qv"));

  std::vector<RawLoop> expected = kLoops;
  expected.resize(16, RawLoop{0, 0, 0});
  expected[15] = {9.5f, 10.0f, 2};
  EXPECT_EQ(ReadBytes(Dir / "b.qv"), MakeQuorvane(Ogg(), expected));
}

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
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A write that fails part-way (here: the file size limit, as a full disk would) must leave the
// old file as it was and no temporary file behind.
TEST_F(Format, FailedWriteLeavesTheOldFileIntact) {
  const std::string path = Dir / "song.qv";
  const Bytes old = MakeQuorvane(CachedOgg(Fixture(44100, 1, 1.0)), {});
  WriteBytes(path, old);
  ASSERT_TRUE(Data.LoadFromStream([&] {
    auto s = std::make_unique<TMemoryStream>();
    s->Write(Ogg().data(), static_cast<int64_t>(Ogg().size()));
    s->SetPosition(0);
    return s;
  }()));

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    Data.SaveToFile(path);
  } catch (const EFileError& e) {
    message = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_NE(message.find(path), std::string::npos) << message;
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(Dir.List(), std::vector<std::string>{"song.qv"});
}

TEST_F(Format, UnwritableTargetsRaiseAndCreateNothing) {
  ASSERT_TRUE(Data.LoadFromStream([&] {
    auto s = std::make_unique<TMemoryStream>();
    s->Write(Ogg().data(), static_cast<int64_t>(Ogg().size()));
    s->SetPosition(0);
    return s;
  }()));
  ::mkdir((Dir / "folder.qv").c_str(), 0755);
  EXPECT_THROW(Data.SaveToFile(Dir / "missing/x.qv"), EFileError);
  EXPECT_THROW(Data.SaveToFile(Dir / "folder.qv"), EFileError);
  EXPECT_EQ(Dir.List(), std::vector<std::string>{"folder.qv"});
}

}  // namespace
