// Peak memory of the commands and of the window's open path on inputs whose bytes could drive it:
// chained Ogg Vorbis of many links, an MP3 behind a huge ID3v2 tag. Each run is a process of its
// own (zantrope-cli, or this program opening one file as the window does), measured by wait4.
// Prints the peak resident size of each against the input's size.
#include "decoder/OggWuvorbisLib.h"
#include "engine/OggDataLib.h"
#include "engine/OggLinks.h"
#include "engine/Song.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "tests/support/CodecFixtures.h"
#include "tests/support/Fixtures.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The peak resident size in MB of Program (in this program's folder) run with Args, its output
// discarded; negative when it could not be run.
double PeakMegabytes(const std::string& Program, const std::vector<std::string>& Args, int& Status) {
  const std::string path = ExeDir() + Program;
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);  // or the child's first write repeats what is buffered
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The window's open path in this process: the decoder module, then TOggData::LoadFromFile, or
// for another format the song loaded and played through its source.
int OpenAsTheWindowDoes(const char* Path) {
  try {
    LoadVorbisFileDLL(ExeDir() + kDecoderModuleName);
    TOggData data(kRingSize);
    try {
      return data.LoadFromFile(Path) ? 0 : 1;
    } catch (const EError& e) {
      if (e.Kind != TErrorKind::NotAudio) throw;
    }
    data.LoadSong(*LoadSong(Path));
    return 0;
  } catch (const std::exception&) {
    return 1;
  }
}

// An ID3v2.3 tag of one private frame of Size bytes, Padding bytes of padding after it.
Bytes Id3Tag(size_t Size, size_t Padding) {
  const size_t body = 10 + Size + Padding;
  Bytes tag = {'I', 'D', '3', 3, 0, 0};
  for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(static_cast<uint8_t>((body >> shift) & 0x7F));
  tag.insert(tag.end(), {'P', 'R', 'I', 'V'});
  for (int shift = 24; shift >= 0; shift -= 8) tag.push_back(static_cast<uint8_t>((Size >> shift) & 0xFF));
  tag.insert(tag.end(), {0, 0});
  tag.insert(tag.end(), Size, 'x');
  tag.insert(tag.end(), Padding, 0);
  return tag;
}

void Report(const std::string& Input, double InputMB, const char* Command, double MB, int Status) {
  std::printf("%-28s %8.1f MB  %-8s %8.1f MB peak  %5.2fx input  (exit %d)\n", Input.c_str(), InputMB, Command, MB,
              InputMB > 0 ? MB / InputMB : 0.0, Status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--open") == 0) return OpenAsTheWindowDoes(argv[2]);
  TempDir dir;
  const Bytes link = EncodeOgg(Fixture(44100, 2, 0.05));
  std::vector<std::pair<std::string, std::string>> inputs;  // name, path
  for (const int64_t links : {int64_t{1}, kMostOggLinks, int64_t{1000}, int64_t{8000}, int64_t{24000}}) {
    const std::string name = "chain-" + std::to_string(links) + "-links.ogg";
    WriteBytes(dir / name, ChainLinks(link, links));
    inputs.emplace_back(name, dir / name);
  }
  {
    // The Vorbis comment header's counterpart of a huge tag: one comment of 64 MB.
    const std::string name = "ogg-comment-64MB.ogg";
    WriteBytes(dir / name, EncodeOgg(Fixture(44100, 2, 2.0, {"METADATA_BLOCK_PICTURE=" + std::string(64u << 20, 'A')})));
    inputs.emplace_back(name, dir / name);
  }
  {
    const Bytes mp3 = EncodeCodec(Codec(TCodec::Mp3, 44100, 2, 44100 * 2));
    const std::pair<const char*, Bytes> tags[] = {{"mp3-id3-250MB-frame.mp3", Id3Tag(250u << 20, 0)},
                                                  {"mp3-id3-250MB-padding.mp3", Id3Tag(16, 250u << 20)}};
    for (const auto& [name, tag] : tags) {
      Bytes file = tag;
      file.insert(file.end(), mp3.begin(), mp3.end());
      WriteBytes(dir / name, file);
      inputs.emplace_back(name, dir / name);
    }
  }
  std::printf("peak resident memory of each run (the program alone, before any input, is a few MB)\n");
  for (const auto& [name, path] : inputs) {
    const double inputMB = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    const bool ogg = name.ends_with(".ogg");
    const std::pair<const char*, std::vector<std::string>> runs[] = {
        {"info", {"info", path}},
        {"check", {"check", path}},
        {"render", {"render", path, dir / "out.wav"}},
        {"find", {"find", path}},
        {"export", {"export", "--loop", "1000:2000", path, dir / (ogg ? "out.ogg" : "out.wav")}},
    };
    for (const auto& [command, args] : runs) {
      int status = 0;
      const double mb = PeakMegabytes("zantrope-cli", args, status);
      Report(name, inputMB, command, mb, status);
    }
    int status = 0;
    const double mb = PeakMegabytes("bench_memory", {"--open", path}, status);
    Report(name, inputMB, "open", mb, status);
    std::filesystem::remove(dir / "out.wav");
    std::filesystem::remove(dir / "out.ogg");
  }
  return 0;
}
