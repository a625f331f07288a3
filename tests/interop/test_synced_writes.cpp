// Every writer puts its file on the disk before the rename that makes it the target: after a crash
// the name holds the whole new file or the old one, never an empty or partial file. fsync and
// rename are interposed in this program to see the order in which the writers call them.
#include "engine/Song.h"
#include "interop/LoopRender.h"
#include "interop/LoopedWav.h"
#include "interop/SplitLoop.h"
#include "platform/ReplaceFile.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct TSyncLog {
  std::mutex Lock;
  std::set<std::pair<dev_t, ino_t>> Synced;  // files fsync was called on
  std::vector<std::pair<std::string, bool>> Renames;  // each rename's source, and whether it was synced
};

TSyncLog& Log() {
  static TSyncLog log;
  return log;
}

}  // namespace

extern "C" int fsync(int Fd) {
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  struct stat st {};
  if (::fstat(Fd, &st) == 0) {
    const std::lock_guard<std::mutex> lock(Log().Lock);
    Log().Synced.insert({st.st_dev, st.st_ino});
  }
  return real(Fd);
}

extern "C" int rename(const char* From, const char* To) noexcept {
  static const auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
  struct stat st {};
  if (::stat(From, &st) == 0) {
    const std::lock_guard<std::mutex> lock(Log().Lock);
    Log().Renames.emplace_back(From, Log().Synced.count({st.st_dev, st.st_ino}) > 0);
  }
  return real(From, To);
}

namespace {

TEST(SyncedWrites, EveryFileIsSyncedBeforeItIsRenamed) {
  const std::shared_ptr<const TSong> song = SongFromBytes(CachedOgg(Fixture(44100, 2, 2.0)), "song.ogg");
  TLoopTable table{};
  table[0] = {0.5f, 1.5f, -1};
  TRenderOptions second;
  second.Seconds = 1;
  const TJobControl control;
  const unsigned char bytes[] = {1, 2, 3};
  const std::pair<const char*, std::function<void(const std::string& Dir)>> writers[] = {
      {"render .wav", [&](const std::string& Dir) { RenderToFile(*song, table, second, Dir + "/out.wav", control); }},
      {"render .flac", [&](const std::string& Dir) { RenderToFile(*song, table, second, Dir + "/out.flac", control); }},
      {"render .ogg", [&](const std::string& Dir) { RenderToFile(*song, table, second, Dir + "/out.ogg", control); }},
      {"split", [&](const std::string& Dir) { SplitLoop(*song, table, std::nullopt, Dir + "/song", control); }},
      {"export .wav", [&](const std::string& Dir) { ExportLoopedWav(*song, table, std::nullopt, Dir + "/out.wav", control); }},
      {"a whole file", [&](const std::string& Dir) { ReplaceFile(Dir + "/out.qv", {{bytes, sizeof bytes}}); }},
  };
  for (const auto& [name, write] : writers) {
    SCOPED_TRACE(name);
    TempDir dir;
    {
      const std::lock_guard<std::mutex> lock(Log().Lock);
      Log().Synced.clear();
      Log().Renames.clear();
    }
    write(dir.Path());
    const std::lock_guard<std::mutex> lock(Log().Lock);
    EXPECT_FALSE(Log().Renames.empty()) << "nothing renamed";
    for (const auto& [from, synced] : Log().Renames) EXPECT_TRUE(synced) << from << " renamed before it was synced";
  }
}

}  // namespace
