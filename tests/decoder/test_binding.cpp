// Decoder binding: loading and releasing the module, resolving entry points, the stream callbacks.
#include "decoder/OggWuvorbisLib.h"
#include "platform/Errors.h"
#include "platform/MemoryStream.h"
#include "platform/Paths.h"
#include "tests/support/Fixtures.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// With RTLD_NOLOAD, dlopen returns a handle only for a module that is already resident and loads
// nothing itself. A successful probe still adds a reference, so it is given back at once;
// otherwise the check would keep the module in memory and later checks would report it as loaded.
bool ModuleIsLoaded(const std::string& Path) {
  void* h = dlopen(Path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// Turns the outcome of a load into text, so a test can compare the whole message. A load that
// unexpectedly succeeds gives "no error", which matches none of the expected messages.
std::string LoadError(const std::string& Path) {
  try {
    LoadVorbisFileDLL(Path);
  } catch (const EError& e) {
    return e.what();
  }
  return "no error";
}

// The loader publishes its module through the global VorbisFileDLL, which outlives a test.
// TearDown therefore frees it even when an ASSERT has ended the test early, and compares the
// current directory with the one noted in SetUp.
class Binding : public testing::Test {
protected:
  void SetUp() override { Cwd = CurrentDir(); }
  void TearDown() override {
    FreeVorbisFileDLL();
    EXPECT_EQ(CurrentDir(), Cwd) << "the current directory must be restored";
    // Put back even after the check above has failed, so one failure does not carry over into the
    // next test.
    SetCurrentDir(Cwd);
  }
  std::string Cwd;
};

TEST_F(Binding, MissingModuleNamesItsFullPathOnASecondLine) {
  TempDir dir;
  EXPECT_EQ(LoadError(dir / "wuvorbis.so"),
            "wuvorbis.soが存在しません。\r\n(" + dir.Path() + "/wuvorbis.so)");
  // A failed load must publish nothing: a pointer left here would make the next load count as
  // already done.
  EXPECT_EQ(VorbisFileDLL, nullptr);

  // A relative path is reported made absolute against the current directory.
  ASSERT_TRUE(SetCurrentDir(dir.Path()));
  // No folder "sub" was created, so the expected message needs "sub/.." to be folded away as text
  // rather than looked up on disk.
  EXPECT_EQ(LoadError("sub/../wuvorbis.so"),
            "wuvorbis.soが存在しません。\r\n(" + dir.Path() + "/wuvorbis.so)");
  EXPECT_EQ(CurrentDir(), dir.Path());
  // Back to the starting directory, since TearDown would otherwise report this test's own change.
  SetCurrentDir(Cwd);

  // A folder that does not exist fails at the directory change, with the same message.
  EXPECT_EQ(LoadError(dir / "nowhere/wuvorbis.so"),
            "wuvorbis.soが存在しません。\r\n(" + dir.Path() + "/nowhere/wuvorbis.so)");
  EXPECT_EQ(VorbisFileDLL, nullptr);
}

TEST_F(Binding, MissingEntryPointReportsTheFirstInTableOrderAndReleasesTheModule) {
  // The second module lacks more than one entry point, which shows that binding stops at the first
  // gap in table order.
  struct Case {
    const char* module;
    const char* firstMissing;
  } cases[] = {
      {"wuvorbis-missing-scaleoutput.so", "wu_ScaleOutput"},
      {"wuvorbis-missing-several.so", "wu_ov_raw_tell"},
  };
  for (const auto& c : cases) {
    const std::string path = BinDir() + c.module;
    EXPECT_EQ(LoadError(path), std::string("関数(") + c.firstMissing + ")の所得に失敗しました");
    EXPECT_EQ(VorbisFileDLL, nullptr);
    // A null pointer alone does not show that the handle was closed, so the dynamic loader is
    // asked as well.
    EXPECT_FALSE(ModuleIsLoaded(path)) << c.module;
  }
}

TEST_F(Binding, LoadsOnceBindsEverythingAndFreesCleanly) {
  FreeVorbisFileDLL();  // nothing loaded: does nothing
  EXPECT_EQ(VorbisFileDLL, nullptr);

  LoadVorbisFileDLL(DecoderModulePath());
  // Kept for comparison after the second load further down.
  TVorbisFileDLL* first = VorbisFileDLL;
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->Handle, nullptr);
  EXPECT_EQ(first->ModuleFileName, DecoderModulePath());
// The table macro expands this once per entry point, so an entry added to the table is checked
// without a change here. The result and parameter types are not needed, and #name puts the slot's
// name into the failure text.
#define EXPECT_SLOT(name, result, params) EXPECT_NE(first->name, nullptr) << #name;
  WU_ENTRY_POINTS(EXPECT_SLOT)
#undef EXPECT_SLOT
  EXPECT_EQ(first->Callbacks.read_func, &StreamRead);
  EXPECT_EQ(first->Callbacks.seek_func, &StreamSeek);
  EXPECT_EQ(first->Callbacks.close_func, &StreamClose);
  EXPECT_EQ(first->Callbacks.tell_func, &StreamTell);
  EXPECT_EQ(first->SetCPUType(first->DetectCPU()), first->DetectCPU())
      << "construction already passed the detected type";

  // A second load ignores its path, even one that would fail.
  LoadVorbisFileDLL("/nonexistent/wuvorbis.so");
  EXPECT_EQ(VorbisFileDLL, first);

  // One release undoes both loads: loading is not counted.
  FreeVorbisFileDLL();
  EXPECT_EQ(VorbisFileDLL, nullptr);
  EXPECT_FALSE(ModuleIsLoaded(DecoderModulePath()));
}

TEST(StreamCallbacks, ReadSeekTellOverAMemoryStream) {
  TMemoryStream s;
  const char data[] = "0123456789";
  s.Write(data, 10);
  // Starting at 4 rather than 0 lets the empty requests below reveal a read that moves or rewinds
  // the stream.
  s.Seek(4, 0);
  char buf[16] = {};

  // Either factor may be zero. Code that divided by the element size would fault on this call.
  EXPECT_EQ(StreamRead(buf, 0, 5, &s), 0u);
  EXPECT_EQ(StreamRead(buf, 5, 0, &s), 0u);
  EXPECT_EQ(StreamTell(&s), 4) << "an empty request leaves the position";

  // Reads on from 4 to 7. The next request wants 10 bytes but finds 3, and the one after it starts
  // at the end, 10.
  EXPECT_EQ(StreamRead(buf, 1, 3, &s), 3u);
  EXPECT_EQ(std::string(buf, 3), "456");
  EXPECT_EQ(StreamRead(buf, 1, 10, &s), 3u) << "a read across the end stops at the end";
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(StreamRead(buf, 1, 10, &s), 0u) << "a read at the end gives nothing";

  // The rows share one stream and build on each other: to the end at 10, to 2, from 2 on by 3 to
  // 5, then one back from the end to 9.
  struct SeekCase {
    int64_t offset;
    int whence;
    int expected;
  } seeks[] = {{0, SEEK_END, 10}, {2, SEEK_SET, 2}, {3, SEEK_CUR, 5}, {-1, SEEK_END, 9}};
  for (const auto& c : seeks) {
    // The callback returns the new position, unlike fseek, which returns 0 on success.
    EXPECT_EQ(StreamSeek(&s, c.offset, c.whence), c.expected);
    EXPECT_EQ(StreamTell(&s), c.expected);
  }
  EXPECT_NE(StreamSeek(&s, -1, SEEK_SET), -1) << "-1 would tell the decoder it cannot seek";

  // Elements larger than a byte: size times count bytes are read.
  s.Seek(0, SEEK_SET);
  // The result counts bytes, 2 * 3 = 6, where fread would report 3 elements.
  EXPECT_EQ(StreamRead(buf, 2, 3, &s), 6u);
  EXPECT_EQ(std::string(buf, 6), "012345");
}

TEST(StreamCallbacks, OpenFailureLeavesTheStreamWithTheCallerAndClearFreesIt) {
  LoadVorbisFileDLL(DecoderModulePath());
  // The decoder state is handled through a pointer, so plain storage of the given size serves,
  // aligned to 16 bytes and zeroed.
  alignas(16) unsigned char vf[kVorbisFileStateSize] = {};
  auto* state = reinterpret_cast<OggVorbis_File*>(vf);

  auto* garbage = new TMemoryStream;
  garbage->Write("not an ogg stream at all", 24);
  garbage->Seek(0, SEEK_SET);
  EXPECT_LT(VorbisFileDLL->ov_open_callbacks(garbage, state, nullptr, 0), 0);
  // Ownership passes to the decoder only when the open succeeds. Had the failed open closed the
  // stream, this read would touch freed memory and the delete below would free it twice.
  EXPECT_EQ(garbage->Size(), 24) << "still ours after a failed open";
  delete garbage;

  const Bytes& ogg = CachedOgg(Fixture(44100, 2, 1.0));
  auto* good = new TMemoryStream;
  good->Write(ogg.data(), static_cast<int64_t>(ogg.size()));
  // Writing leaves the position at the end, so the stream is rewound for the decoder to find the
  // first page.
  good->Seek(0, SEEK_SET);
  ASSERT_GE(VorbisFileDLL->ov_open_callbacks(good, state, nullptr, 0), 0);
  // The link number -1 asks for the whole stream. One second at 44100 Hz is 44100 frames, counted
  // per channel pair and not per single sample.
  EXPECT_EQ(VorbisFileDLL->ov_pcm_total(state, -1), 44100);
  // ov_clear frees the stream through StreamClose; the leak checker of the sanitizer build
  // reports it if that does not happen, and a double free if it happens twice.
  VorbisFileDLL->ov_clear(state);
  // The module goes after ov_clear, whose code lives in it.
  FreeVorbisFileDLL();
}

}  // namespace
