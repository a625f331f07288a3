// Reading captures and files back, and laying one against the other.
#include "tests/engines/Capture.h"

#include <opusfile.h>
#include <sndfile.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace {

std::vector<uint8_t> Slurp(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error(Path + ": cannot read");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TPcm DecodeVorbis(const std::string& Path) {
  OggVorbis_File vf;
  if (ov_fopen(Path.c_str(), &vf) != 0) throw std::runtime_error(Path + ": not Ogg Vorbis");
  const std::unique_ptr<OggVorbis_File, int (*)(OggVorbis_File*)> close(&vf, ov_clear);
  TPcm pcm{static_cast<int>(ov_info(&vf, -1)->rate), ov_info(&vf, -1)->channels, {}};
  for (;;) {
    float** planes = nullptr;
    int section = 0;
    const long n = ov_read_float(&vf, &planes, 4096, &section);
    if (n < 0) throw std::runtime_error(Path + ": decode failed");
    if (n == 0) break;
    for (long f = 0; f < n; ++f)
      for (int c = 0; c < pcm.Channels; ++c) pcm.Samples.push_back(planes[c][f]);
  }
  return pcm;
}

TPcm DecodeOpus(const std::string& Path) {
  int error = 0;
  OggOpusFile* of = op_open_file(Path.c_str(), &error);
  if (!of) throw std::runtime_error(Path + ": not Ogg Opus");
  const std::unique_ptr<OggOpusFile, void (*)(OggOpusFile*)> close(of, op_free);
  TPcm pcm{48000, op_channel_count(of, -1), {}};
  std::vector<float> block(static_cast<size_t>(5760 * pcm.Channels));
  for (int n; (n = op_read_float(of, block.data(), static_cast<int>(block.size()), nullptr)) != 0;) {
    if (n < 0) throw std::runtime_error(Path + ": decode failed");
    pcm.Samples.insert(pcm.Samples.end(), block.begin(), block.begin() + n * pcm.Channels);
  }
  return pcm;
}

TPcm DecodeWithSndfile(const std::string& Path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(Path.c_str(), SFM_READ, &info);
  if (!f) throw std::runtime_error(Path + ": " + sf_strerror(nullptr));
  TPcm pcm{info.samplerate, info.channels, std::vector<float>(static_cast<size_t>(info.frames * info.channels))};
  pcm.Samples.resize(static_cast<size_t>(sf_readf_float(f, pcm.Samples.data(), info.frames) * info.channels));
  sf_close(f);
  return pcm;
}

constexpr int64_t kSettle = 1024;

bool Same(const TPcm& A, int64_t At, const TPcm& B, int64_t Bt, float Tolerance) {
  const float* a = A.Samples.data() + At * A.Channels;
  const float* b = B.Samples.data() + Bt * B.Channels;
  for (int c = 0; c < A.Channels; ++c)
    if (!(std::fabs(a[c] - b[c]) <= Tolerance)) return false;
  return true;
}

bool SameRun(const TPcm& A, int64_t At, const TPcm& B, int64_t Bt, int64_t Window, float Tolerance) {
  if (At + Window > A.Frames() || Bt + Window > B.Frames()) return false;
  for (int64_t i = 0; i < Window; ++i)
    if (!Same(A, At + i, B, Bt + i, Tolerance)) return false;
  return true;
}

}  // namespace

TPcm DecodeFile(const std::string& Path) {
  char head[36] = {};
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error(Path + ": cannot read");
  if (in.read(head, sizeof head) && std::memcmp(head, "OggS", 4) == 0)
    return std::memcmp(head + 28, "OpusHead", 8) == 0 ? DecodeOpus(Path) : DecodeVorbis(Path);
  return DecodeWithSndfile(Path);
}

TPcm ReadRaw(const std::string& Path, int Rate, int Channels, bool Float) {
  const std::vector<uint8_t> bytes = Slurp(Path);
  TPcm pcm{Rate, Channels, {}};
  const size_t width = Float ? 4 : 2, frames = bytes.size() / (width * static_cast<size_t>(Channels));
  pcm.Samples.resize(frames * static_cast<size_t>(Channels));
  for (size_t i = 0; i < pcm.Samples.size(); ++i) {
    if (Float) {
      std::memcpy(&pcm.Samples[i], bytes.data() + 4 * i, 4);
    } else {
      int16_t s = 0;
      std::memcpy(&s, bytes.data() + 2 * i, 2);
      pcm.Samples[i] = static_cast<float>(s) / 32768.0f;
    }
  }
  return pcm;
}

std::optional<TAlignment> AlignCapture(const TPcm& Capture, const TPcm& File, float Tolerance, int64_t Window,
                                       int64_t StartFrame) {
  if (Capture.Channels != File.Channels || Window < 1) return std::nullopt;
  TAlignment a;
  int64_t c = 0;
  if (StartFrame < 0) {
    // Somewhere in the file: from where the capture sounds, past any fade in.
    while (c < Capture.Frames() && !(std::fabs(Capture.Samples[size_t(c * Capture.Channels)]) > 1e-3f)) ++c;
    c += kSettle;
    StartFrame = 0;
    while (!SameRun(Capture, c, File, StartFrame, Window, Tolerance))
      if (++StartFrame + Window > File.Frames()) return std::nullopt;
  } else {
    while (!SameRun(Capture, c, File, StartFrame, Window, Tolerance))
      if (++c + Window > Capture.Frames()) return std::nullopt;
  }
  a.Lag = c - StartFrame;
  for (int64_t r = StartFrame;;) {
    while (c < Capture.Frames() && r < File.Frames() && Same(Capture, c, File, r, Tolerance)) ++c, ++r;
    if (c >= Capture.Frames()) return a;
    TSeamSeen seam{r, -1, c};
    for (int64_t to = 0; to + Window <= File.Frames(); ++to)
      if (SameRun(Capture, c, File, to, Window, Tolerance)) {
        seam.LandedOn = to;
        break;
      }
    a.Seams.push_back(seam);
    if (seam.LandedOn < 0) return a;
    r = seam.LandedOn;
  }
}

std::string Describe(const TAlignment& A) {
  std::string s = "lag " + std::to_string(A.Lag);
  for (const TSeamSeen& seam : A.Seams)
    s += "; left at " + std::to_string(seam.LeftAt) + ", landed on " + std::to_string(seam.LandedOn) +
         " at capture frame " + std::to_string(seam.At);
  return s;
}
