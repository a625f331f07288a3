// Lays an engine's capture against the file it played: zantrope-align-capture FILE CAPTURE
// [--raw RATE CHANNELS s16|f32] [--tolerance T] [--start FRAME]. Prints the capture frame of the
// file's frame 0 and, for each break, where the file was left and where it went on, one a line:
// "left E landed B at C" (B is -1 where the capture goes on with nothing of the file).
#include "tests/engines/Capture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zantrope-align-capture FILE CAPTURE [--raw RATE CHANNELS s16|f32] [--tolerance T] "
                         "[--start FRAME]\n");
    return 2;
  }
  try {
    float tolerance = 1e-4f;
    long long start = 0;
    int rawRate = 0, rawChannels = 0;
    bool rawFloat = false;
    for (int i = 3; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--raw" && i + 3 < argc) {
        rawRate = std::atoi(argv[++i]);
        rawChannels = std::atoi(argv[++i]);
        rawFloat = std::strcmp(argv[++i], "f32") == 0;
      } else if (a == "--tolerance" && i + 1 < argc) {
        tolerance = std::strtof(argv[++i], nullptr);
      } else if (a == "--start" && i + 1 < argc) {
        start = std::atoll(argv[++i]);
      } else {
        std::fprintf(stderr, "zantrope-align-capture: unknown argument %s\n", a.c_str());
        return 2;
      }
    }
    const TPcm file = DecodeFile(argv[1]);
    const TPcm capture = rawRate ? ReadRaw(argv[2], rawRate, rawChannels, rawFloat) : DecodeFile(argv[2]);
    const auto a = AlignCapture(capture, file, tolerance, 32, start);
    if (!a) {
      std::fprintf(stderr, "zantrope-align-capture: the capture never plays the file's frames from %lld on\n", start);
      return 1;
    }
    std::printf("lag %lld\n", static_cast<long long>(a->Lag));
    for (const TSeamSeen& s : a->Seams)
      std::printf("left %lld landed %lld at %lld\n", static_cast<long long>(s.LeftAt), static_cast<long long>(s.LandedOn),
                  static_cast<long long>(s.At));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zantrope-align-capture: %s\n", e.what());
    return 1;
  }
}
