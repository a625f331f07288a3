// Error reporting and debug log: CheckResult, DebugLog, the flags and the log file.
#include "VexaTestSupport.h"

#include "platform/Errors.h"

#include <set>

namespace {

using VexaLog = VexaTest;

// Prefix of the first line of a log. The number is padded with zeros to five digits.
const std::string kLine1 = "debug#00001 ... ";

// Writes the global flags directly, as SetDebugOption does, so the log can be tested without
// creating a component.
void SetFlags(TVexaDebugOption Option) {
  VexaHaltOnError = Option.Contains(dsoHaltOnError);
  VexaDebugMessage = Option.Contains(dsoDebugMessage);
  VexaExceptOnError = Option.Contains(dsoExceptOnError);
}

TEST(VexaDebugOptionSet, MembersAreBitsOfOneByte) {
  EXPECT_EQ(TVexaDebugOption{}.Bits(), 0);
  EXPECT_EQ(TVexaDebugOption{dsoHaltOnError}.Bits(), 1);
  EXPECT_EQ(TVexaDebugOption{dsoDebugMessage}.Bits(), 2);
  EXPECT_EQ(TVexaDebugOption{dsoExceptOnError}.Bits(), 4);
  // The extra parentheses keep the preprocessor from splitting the macro's arguments at the commas
  // inside the braces.
  EXPECT_EQ((TVexaDebugOption{dsoHaltOnError, dsoDebugMessage, dsoExceptOnError}.Bits()), 7);
  // 5 is 1 + 4, halt and except without the debug message bit.
  EXPECT_TRUE(TVexaDebugOption::FromBits(5).Contains(dsoExceptOnError));
  EXPECT_FALSE(TVexaDebugOption::FromBits(5).Contains(dsoDebugMessage));
}

TEST_F(VexaLog, SetDebugOptionCopiesTheSetIntoTheThreeFlags) {
  TVexa V(nullptr);
  // The constructor's default.
  EXPECT_EQ(V.GetDebugOption(), TVexaDebugOption{dsoHaltOnError});
  EXPECT_TRUE(VexaHaltOnError);
  EXPECT_FALSE(VexaDebugMessage);
  EXPECT_FALSE(VexaExceptOnError);
  V.SetDebugOption({dsoDebugMessage, dsoExceptOnError});
  EXPECT_FALSE(VexaHaltOnError);
  EXPECT_TRUE(VexaDebugMessage);
  EXPECT_TRUE(VexaExceptOnError);
  // The component that set them last wins.
  TVexa Other(nullptr);
  // Creating a second component is enough to change the flags, because its constructor applies its
  // own default. V still holds its old set, but that set is no longer in force.
  EXPECT_TRUE(VexaHaltOnError);
  EXPECT_FALSE(VexaDebugMessage);
  V.SetDebugOption({});
  EXPECT_FALSE(VexaHaltOnError || VexaDebugMessage || VexaExceptOnError);
}

TEST_F(VexaLog, ResultZeroDoesNothing) {
  // With both flags on, a zero result handled as a failure would show up as a log line or an
  // exception.
  SetFlags({dsoDebugMessage, dsoExceptOnError});
  EXPECT_EQ(CheckResult(0, "x"), 0);
  EXPECT_FALSE(FileExists(LogPath));
  EXPECT_EQ(DebugLogCount, 0);
}

TEST_F(VexaLog, ResultZeroDoesNotHalt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        VexaHaltOnError = true;
        CheckResult(0, "x");
        std::exit(7);
      },
      testing::ExitedWithCode(7), "");
}

TEST_F(VexaLog, ResultOneGivesTheTextFollowedByTheCode) {
  SetFlags({dsoDebugMessage});
  // Any result other than 0 counts as a failure, positive ones too, so a reference count left by a
  // release can be passed straight in. The value is returned unchanged.
  EXPECT_EQ(CheckResult(1, "DirectSoundの解放に失敗しました"), 1);
  EXPECT_EQ(ReadFile(LogPath), kLine1 + "DirectSoundの解放に失敗しました(Error Code(1))\r\n");
}

TEST_F(VexaLog, NegativeCodesShowAsEightUpperCaseHexDigits) {
  SetFlags({dsoExceptOnError});
  auto MessageOf = [](DSRESULT R) {
    try {
      CheckResult(R, "m");
    } catch (const EVexa& E) {
      return std::string(E.what());
    }
    return std::string("no exception");
  };
  EXPECT_EQ(MessageOf(DSERR_GENERIC), "m(Error Code(80004005))");
  EXPECT_EQ(MessageOf(-1), "m(Error Code(FFFFFFFF))");
  // The digits are not padded: 0xABC gives three. Negative codes show eight because their top bit
  // is set, so -1 reads FFFFFFFF.
  EXPECT_EQ(MessageOf(0xABC), "m(Error Code(ABC))");
  EXPECT_EQ(MessageOf(DSERR_NODRIVER), "m(Error Code(88780078))");
}

TEST_F(VexaLog, LinesAreNumberedFromOneAndAppended) {
  SetFlags({dsoDebugMessage});
  DebugLog("eins");
  DebugLog("zwei");
  // CheckResult reports through the same counter as DebugLog, so the numbering runs on to 3.
  CheckResult(3, "drei");
  EXPECT_EQ(ReadFile(LogPath),
            "debug#00001 ... eins\r\ndebug#00002 ... zwei\r\ndebug#00003 ... drei(Error Code(3))\r\n");
  EXPECT_EQ(DebugLogCount, 3);
}

TEST_F(VexaLog, LineOneHundredThousandShowsSixDigits) {
  SetFlags({dsoDebugMessage});
  DebugLog("first");
  // The count is moved only after a first line has been written. The next line becomes number
  // 99999 + 1, and five digits prove to be a minimum width, not a limit.
  DebugLogCount = 99999;
  DebugLog("x");
  EXPECT_EQ(ReadFile(LogPath), "debug#00001 ... first\r\ndebug#100000 ... x\r\n");
}

TEST_F(VexaLog, TheFirstLineOfARunEmptiesTheFile) {
  // The count is still 0 here, and that is what makes the next line replace the file instead of
  // appending to it.
  WriteFile(LogPath, "old content of an earlier run\r\n");
  SetFlags({dsoDebugMessage});
  DebugLog("neu");
  EXPECT_EQ(ReadFile(LogPath), kLine1 + "neu\r\n");
}

TEST_F(VexaLog, WithoutDebugMessageNothingIsWrittenAndTheCountStays) {
  WriteFile(LogPath, "old\r\n");
  SetFlags({});
  DebugLog("a");
  CheckResult(1, "b");
  EXPECT_EQ(DebugLogCount, 0);
  // Suppressed lines neither touch the file nor use up a number. The first line really written is
  // therefore number 1 and still empties the old content.
  EXPECT_EQ(ReadFile(LogPath), "old\r\n");
  SetFlags({dsoDebugMessage});
  DebugLog("c");
  EXPECT_EQ(ReadFile(LogPath), kLine1 + "c\r\n");
}

TEST_F(VexaLog, OnlyExceptOnErrorRaisesWithoutAFile) {
  SetFlags({dsoExceptOnError});
  try {
    CheckResult(1, "DirectSoundの解放に失敗しました");
    FAIL() << "no EVexa";
  } catch (const EVexa& E) {
    EXPECT_STREQ(E.what(), "DirectSoundの解放に失敗しました(Error Code(1))");
  }
  // Every DebugLog call raises, informational lines too.
  EXPECT_THROW(DebugLog("バッファ更新イベント送信"), EVexa);
  EXPECT_FALSE(FileExists(LogPath));
  // Raising does not count as logging: the number advances only when a line is written.
  EXPECT_EQ(DebugLogCount, 0);
}

TEST_F(VexaLog, LogLineComesBeforeTheException) {
  SetFlags({dsoDebugMessage, dsoExceptOnError});
  // The order matters to whoever reads the log: were the exception raised first, the failure that
  // caused it would be missing from the file.
  EXPECT_THROW(CheckResult(2, "x"), EVexa);
  EXPECT_EQ(ReadFile(LogPath), kLine1 + "x(Error Code(2))\r\n");
}

TEST_F(VexaLog, AnEmptySetPassesFailuresSilently) {
  SetFlags({});
  // With no flags set the returned code is the only trace of the failure, so callers that care
  // have to test it.
  EXPECT_EQ(CheckResult(DSERR_GENERIC, "x"), DSERR_GENERIC);
  EXPECT_NO_THROW(DebugLog("y"));
  EXPECT_FALSE(FileExists(LogPath));
}

TEST_F(VexaLog, HaltEndsTheProcessWithExitCodeZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetFlags({dsoHaltOnError});
        CheckResult(1, "x");
        std::exit(9);
      },
      testing::ExitedWithCode(0), "");
  // Halting does not imply logging; without dsoDebugMessage the child ends without creating a
  // file.
  EXPECT_FALSE(FileExists(LogPath));
}

TEST_F(VexaLog, HaltWritesTheLineFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetFlags({dsoHaltOnError, dsoDebugMessage});
        CheckResult(DSERR_INVALIDPARAM, "一次バッファの解放に失敗しました");
        std::exit(9);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(LogPath), kLine1 + "一次バッファの解放に失敗しました(Error Code(80070057))\r\n");
}

TEST_F(VexaLog, ExceptAndHaltTogetherRaiseAndNeverHalt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Three outcomes are told apart by exit code: 5 for the exception, 0 for a halt, 6 if
  // CheckResult simply returned.
  EXPECT_EXIT(
      {
        SetFlags({dsoHaltOnError, dsoExceptOnError});
        try {
          CheckResult(1, "x");
        } catch (const EVexa&) {
          std::exit(5);
        }
        std::exit(6);
      },
      testing::ExitedWithCode(5), "");
}

TEST_F(VexaLog, AFileThatCannotBeOpenedRaisesAndLeavesTheCount) {
  SetDebugLogPath(testing::TempDir() + "no-such-folder-for-vexa/x/Vexa_DebugLog.txt");
  SetFlags({dsoDebugMessage});
  // The failure to open is an EError raised although dsoExceptOnError is off, so callers can meet
  // an exception from logging alone.
  EXPECT_THROW(DebugLog("x"), EError);
  // Because the count stays 0, the next successful line counts as the first of the run and empties
  // the file.
  EXPECT_EQ(DebugLogCount, 0);
  // The next line tries a fresh file again.
  SetDebugLogPath(LogPath);
  WriteFile(LogPath, "old\r\n");
  DebugLog("y");
  EXPECT_EQ(ReadFile(LogPath), kLine1 + "y\r\n");
}

TEST_F(VexaLog, TheDefaultPathIsBesideTheExecutable) {
  SetDebugLogPath("");
  EXPECT_EQ(DebugLogPath(), ExeDir() + "Vexa_DebugLog.txt");
  // The path is shared by the whole process, so the test's own file is put back.
  SetDebugLogPath(LogPath);
  EXPECT_EQ(DebugLogPath(), LogPath);
}

TEST_F(VexaLog, ConcurrentLinesNeverInterleave) {
  SetFlags({dsoDebugMessage});
  constexpr int kThreads = 4;
  constexpr int kLines = 150;
  std::vector<std::thread> Threads;
  for (int T = 0; T < kThreads; ++T)
    Threads.emplace_back([T] {
      // Each thread writes 150 lines, 600 in total, which stays within the five-digit numbers that
      // the parsing below relies on.
      for (int I = 0; I < kLines; ++I) DebugLog("thread " + std::to_string(T) + " line " + std::to_string(I));
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(DebugLogCount, kThreads * kLines);
  std::istringstream In(ReadFile(LogPath));
  std::string Line;
  std::set<int> Numbers;
  int Count = 0;
  while (std::getline(In, Line)) {
    ++Count;
    // getline splits at the line feed and leaves the carriage return, so a line torn by another
    // thread would not end in one.
    ASSERT_EQ(Line.back(), '\r');
    ASSERT_EQ(Line.rfind("debug#", 0), 0u) << Line;
    // The number starts after the six characters of "debug#" and is five digits long.
    Numbers.insert(std::stoi(Line.substr(6, 5)));
    EXPECT_NE(Line.find(" ... thread "), std::string::npos) << Line;
  }
  EXPECT_EQ(Count, kThreads * kLines);
  // 600 different numbers with 1 as the lowest and 600 as the highest leave no room for a gap or a
  // repeat.
  EXPECT_EQ(Numbers.size(), static_cast<size_t>(kThreads * kLines));
  EXPECT_EQ(*Numbers.begin(), 1);
  EXPECT_EQ(*Numbers.rbegin(), kThreads * kLines);
}

}  // namespace
