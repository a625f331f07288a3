// zantrope-cli play end to end through SDL: what the disk driver records is what render writes.
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Run.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Environment variables for the child programs of one test.
class ScopedEnv {
public:
  ScopedEnv(std::initializer_list<std::pair<const char*, std::string>> Vars) {
    for (const auto& [name, value] : Vars) {
      FNames.push_back(name);
      setenv(name, value.c_str(), 1);
    }
  }
  ~ScopedEnv() {
    for (const char* name : FNames) unsetenv(name);
  }

private:
  std::vector<const char*> FNames;
};

std::vector<int16_t> Samples(const Bytes& Raw) {
  std::vector<int16_t> s(Raw.size() / 2);
  std::memcpy(s.data(), Raw.data(), s.size() * 2);
  return s;
}

TEST(CliPlay, WithoutASoundDeviceItSaysSo) {
  TempDir dir;
  WriteBytes(dir / "a.ogg", CachedOgg(Fixture(44100, 2, 1.0)));
  ScopedEnv env{{"SDL_AUDIODRIVER", "no-such-driver"}};
  const RunResult r = RunProgram("zantrope-cli", {"play", dir / "a.ogg", "--seconds", "1"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("no sound device"), std::string::npos) << r.Err;
}

// Other formats load for the player (and then meet the missing device); what no codec reads does not.
TEST(CliPlay, OtherFormatsLoadForThePlayer) {
  TempDir dir;
  ScopedEnv env{{"SDL_AUDIODRIVER", "no-such-driver"}};
  for (TCodec codec : {TCodec::Wav16, TCodec::Flac, TCodec::Opus, TCodec::Mp3}) {
    const std::string path = dir / CodecName(codec);
    WriteBytes(path, EncodeCodec(Codec(codec, 48000, 2, 4800)));
    const RunResult r = RunProgram("zantrope-cli", {"play", path, "--seconds", "1"});
    EXPECT_NE(r.Err.find("no sound device"), std::string::npos) << CodecName(codec) << ": " << r.Err;
  }
  WriteBytes(dir / "noise", Bytes(5000, 7));
  const RunResult r = RunProgram("zantrope-cli", {"play", dir / "noise", "--seconds", "1"});
  EXPECT_NE(r.Err.find("is not a WAV, FLAC, Ogg or MP3 file"), std::string::npos) << r.Err;
}

// Runs in real time (about two seconds): faster than that the device would overtake the refills.
TEST(CliPlay, RecordsTheLoopedMusicThatRenderWrites) {
  TempDir dir;
  WriteBytes(dir / "song.qv", MakeQuorvane(CachedOgg(Fixture(44100, 2, 3.0)), {{0.25f, 0.75f, 2}}));
  {
    ScopedEnv env{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", dir / "heard.raw"}};
    const RunResult r = RunProgram("zantrope-cli", {"play", dir / "song.qv", "--seconds", "1.5"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
  }
  const RunResult r = RunProgram("zantrope-cli", {"render", dir / "song.qv", dir / "r.wav", "--seconds", "1.5"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  SF_INFO info{};
  SNDFILE* f = sf_open((dir / "r.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  std::vector<int16_t> rendered(static_cast<size_t>(info.frames * 2));
  sf_readf_short(f, rendered.data(), info.frames);
  sf_close(f);

  // The device mixes silence from the moment it opens until the channel starts, then the half
  // second that the double buffering puts in front: align on the first sound.
  const std::vector<int16_t> heard = Samples(ReadBytes(dir / "heard.raw"));
  const auto firstHeard = std::find_if(heard.begin(), heard.end(), [](int16_t s) { return s != 0; });
  const auto firstRendered = std::find_if(rendered.begin(), rendered.end(), [](int16_t s) { return s != 0; });
  ASSERT_NE(firstHeard, heard.end());
  const auto lead = (firstHeard - heard.begin()) - (firstRendered - rendered.begin());
  EXPECT_GE(lead, 2 * 22050) << "at least the half second of double buffering";
  ASSERT_GE(heard.end() - (heard.begin() + lead), static_cast<long>(rendered.size()));
  EXPECT_TRUE(std::equal(rendered.begin(), rendered.end(), heard.begin() + lead));
}

}  // namespace
