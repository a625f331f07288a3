// OpenAL Soft playing an Ogg Vorbis loop from its loop tags (AL_SOFT_loop_points), captured by its
// wave-file back-end: zantrope-openal-play FILE OUT.wav SECONDS [B E]. B and E override the tags
// (LOOPSTART with LOOPLENGTH or LOOPEND, in samples). The device runs at the file's rate in float
// samples, the source's channels go straight to the output's, so the capture holds the decoded
// samples themselves.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

int Fail(const std::string& Why) {
  std::fprintf(stderr, "zantrope-openal-play: %s\n", Why.c_str());
  return 1;
}

std::optional<long long> Tag(vorbis_comment* Comments, const char* Name) {
  const char* v = vorbis_comment_query(Comments, Name, 0);
  if (!v) return std::nullopt;
  char* end = nullptr;
  const long long n = std::strtoll(v, &end, 10);
  return end != v && *end == 0 ? std::optional<long long>(n) : std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) return Fail("usage: zantrope-openal-play FILE OUT.wav SECONDS [B E]");
  const std::string out = argv[2];
  if (out.find('\n') != std::string::npos) return Fail("an output name without line breaks");
  const double seconds = std::atof(argv[3]);
  OggVorbis_File vf;
  if (ov_fopen(argv[1], &vf) != 0) return Fail(std::string(argv[1]) + ": not Ogg Vorbis");
  const int rate = static_cast<int>(ov_info(&vf, -1)->rate), channels = ov_info(&vf, -1)->channels;
  std::optional<long long> b = Tag(ov_comment(&vf, -1), "LOOPSTART"), e;
  if (const auto length = Tag(ov_comment(&vf, -1), "LOOPLENGTH"); b && length)
    e = *b + *length;
  else
    e = Tag(ov_comment(&vf, -1), "LOOPEND");
  if (argc == 6) b = std::atoll(argv[4]), e = std::atoll(argv[5]);
  if (!b || !e) return Fail("no loop: give B E or LOOPSTART with LOOPLENGTH or LOOPEND");
  std::vector<float> pcm;
  for (;;) {
    float** planes = nullptr;
    int section = 0;
    const long n = ov_read_float(&vf, &planes, 4096, &section);
    if (n < 0) return Fail("decode failed");
    if (n == 0) break;
    for (long f = 0; f < n; ++f)
      for (int c = 0; c < channels; ++c) pcm.push_back(planes[c][f]);
  }
  ov_clear(&vf);
  if (channels > 2) return Fail("mono or stereo only");

  // The configuration goes to OpenAL Soft before its first call, which reads it.
  const std::string conf = out + ".alsoftrc";
  {
    std::ofstream c(conf);
    c << "[general]\ndrivers = wave\nfrequency = " << rate << "\nchannels = " << (channels == 1 ? "mono" : "stereo")
      << "\nsample-type = float32\noutput-limiter = false\ndither = false\nresampler = point\nhrtf = false\n"
      << "[wave]\nfile = " << out << "\n";
  }
  ::setenv("ALSOFT_CONF", conf.c_str(), 1);
  ::setenv("ALSOFT_DRIVERS", "wave", 1);
  ALCdevice* device = alcOpenDevice(nullptr);
  std::remove(conf.c_str());
  if (!device) return Fail("OpenAL Soft opens no wave device");
  const ALCint attributes[] = {ALC_FREQUENCY, rate, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (!context || !alcMakeContextCurrent(context)) return Fail("no OpenAL context");
  if (!alIsExtensionPresent("AL_SOFT_loop_points") || !alIsExtensionPresent("AL_EXT_FLOAT32"))
    return Fail("no AL_SOFT_loop_points or AL_EXT_FLOAT32");
  ALuint buffer = 0, source = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32, pcm.data(),
               static_cast<ALsizei>(pcm.size() * sizeof(float)), rate);
  const ALint points[] = {static_cast<ALint>(*b), static_cast<ALint>(*e)};
  alBufferiv(buffer, AL_LOOP_POINTS_SOFT, points);
  if (alGetError() != AL_NO_ERROR) return Fail("OpenAL refuses the loop points " + std::to_string(*b) + " " + std::to_string(*e));
  alGenSources(1, &source);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  alSourcei(source, AL_LOOPING, AL_TRUE);
  if (alIsExtensionPresent("AL_SOFT_direct_channels")) alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  alSourcePlay(source);
  // The wave back-end mixes in real time, and falls behind on a busy machine: play on until the
  // file holds the seconds asked for (or a minute more has passed).
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const auto wanted = static_cast<std::uintmax_t>(seconds * rate) * static_cast<std::uintmax_t>(channels) * sizeof(float) + 128;
  for (int waited = 0; waited < 3000; ++waited) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(out, error);
    if (!error && size >= wanted) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  alSourceStop(source);
  alDeleteSources(1, &source);
  alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
  return 0;
}
