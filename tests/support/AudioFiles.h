// Reading back the audio files the exports write (libsndfile: link PkgConfig::SNDFILE).
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

struct TAudioFile {
  SF_INFO Info{};             // frames 0 and no format when the file cannot be opened
  std::vector<int16_t> Pcm;   // interleaved
};

inline TAudioFile ReadAudio(const std::string& Path) {
  TAudioFile a;
  SNDFILE* f = sf_open(Path.c_str(), SFM_READ, &a.Info);
  if (!f) return a;
  a.Pcm.resize(static_cast<size_t>(a.Info.frames * a.Info.channels));
  a.Pcm.resize(static_cast<size_t>(sf_readf_short(f, a.Pcm.data(), a.Info.frames) * a.Info.channels));
  sf_close(f);
  return a;
}
