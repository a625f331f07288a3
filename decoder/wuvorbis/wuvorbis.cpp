// The decoder module: exports the wu_ entry points as thin wrappers over libvorbisfile.
//
// Arguments and results are libvorbisfile's own. The three entry points with no libvorbisfile
// counterpart are harmless: libvorbis picks its code paths when it is built, so there is no CPU
// type to choose and the output is always full-scale 16-bit PCM.
//   wu_DetectCPU    returns 0, "generic", the one type there is.
//   wu_SetCPUType   records the type and returns the one recorded before; decoding is unchanged.
//   wu_ScaleOutput  accepts and ignores its argument; returns 0.
#include "decoder/WuvorbisApi.h"

#include <atomic>
#include <type_traits>

static_assert(sizeof(OggVorbis_File) <= kVorbisFileStateSize,
              "the decoder state must fit the engine's reserved block");
static_assert(alignof(OggVorbis_File) <= 16, "the engine's block is 16-byte aligned");

#define WU_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<int> cpuType{0};
}

WU_EXPORT int wu_SetCPUType(int cpu) { return cpuType.exchange(cpu); }
WU_EXPORT int wu_DetectCPU() { return 0; }
WU_EXPORT int wu_ScaleOutput(int) { return 0; }

WU_EXPORT vorbis_info* wu_ov_info(OggVorbis_File* vf, int link) { return ov_info(vf, link); }
WU_EXPORT int wu_ov_clear(OggVorbis_File* vf) { return ov_clear(vf); }
WU_EXPORT int wu_ov_open_callbacks(void* datasource, OggVorbis_File* vf, const char* initial,
                                   long ibytes, ov_callbacks callbacks) {
  return ov_open_callbacks(datasource, vf, initial, ibytes, callbacks);
}
WU_EXPORT int wu_ov_test_callbacks(void* datasource, OggVorbis_File* vf, const char* initial,
                                   long ibytes, ov_callbacks callbacks) {
  return ov_test_callbacks(datasource, vf, initial, ibytes, callbacks);
}
WU_EXPORT int wu_ov_test_open(OggVorbis_File* vf) { return ov_test_open(vf); }
WU_EXPORT long wu_ov_bitrate(OggVorbis_File* vf, int i) { return ov_bitrate(vf, i); }
WU_EXPORT long wu_ov_bitrate_instant(OggVorbis_File* vf) { return ov_bitrate_instant(vf); }
WU_EXPORT long wu_ov_streams(OggVorbis_File* vf) { return ov_streams(vf); }
WU_EXPORT long wu_ov_serialnumber(OggVorbis_File* vf, int i) { return ov_serialnumber(vf, i); }
WU_EXPORT long wu_ov_seekable(OggVorbis_File* vf) { return ov_seekable(vf); }
WU_EXPORT ogg_int64_t wu_ov_raw_total(OggVorbis_File* vf, int i) { return ov_raw_total(vf, i); }
WU_EXPORT double wu_ov_time_total(OggVorbis_File* vf, int i) { return ov_time_total(vf, i); }
WU_EXPORT ogg_int64_t wu_ov_pcm_total(OggVorbis_File* vf, int i) { return ov_pcm_total(vf, i); }
WU_EXPORT int wu_ov_raw_seek(OggVorbis_File* vf, ogg_int64_t pos) { return ov_raw_seek(vf, pos); }
WU_EXPORT int wu_ov_pcm_seek(OggVorbis_File* vf, ogg_int64_t pos) { return ov_pcm_seek(vf, pos); }
WU_EXPORT int wu_ov_pcm_seek_page(OggVorbis_File* vf, ogg_int64_t pos) {
  return ov_pcm_seek_page(vf, pos);
}
WU_EXPORT int wu_ov_time_seek(OggVorbis_File* vf, double pos) { return ov_time_seek(vf, pos); }
WU_EXPORT int wu_ov_time_seek_page(OggVorbis_File* vf, double pos) {
  return ov_time_seek_page(vf, pos);
}
WU_EXPORT int wu_ov_raw_seek_lap(OggVorbis_File* vf, ogg_int64_t pos) {
  return ov_raw_seek_lap(vf, pos);
}
WU_EXPORT int wu_ov_pcm_seek_lap(OggVorbis_File* vf, ogg_int64_t pos) {
  return ov_pcm_seek_lap(vf, pos);
}
WU_EXPORT int wu_ov_pcm_seek_page_lap(OggVorbis_File* vf, ogg_int64_t pos) {
  return ov_pcm_seek_page_lap(vf, pos);
}
WU_EXPORT int wu_ov_time_seek_lap(OggVorbis_File* vf, double pos) {
  return ov_time_seek_lap(vf, pos);
}
WU_EXPORT int wu_ov_time_seek_page_lap(OggVorbis_File* vf, double pos) {
  return ov_time_seek_page_lap(vf, pos);
}
WU_EXPORT ogg_int64_t wu_ov_raw_tell(OggVorbis_File* vf) { return ov_raw_tell(vf); }
WU_EXPORT ogg_int64_t wu_ov_pcm_tell(OggVorbis_File* vf) { return ov_pcm_tell(vf); }
WU_EXPORT double wu_ov_time_tell(OggVorbis_File* vf) { return ov_time_tell(vf); }
WU_EXPORT vorbis_comment* wu_ov_comment(OggVorbis_File* vf, int link) {
  return ov_comment(vf, link);
}
WU_EXPORT long wu_ov_read_float(OggVorbis_File* vf, float*** pcm, int samples, int* bitstream) {
  return ov_read_float(vf, pcm, samples, bitstream);
}
WU_EXPORT long wu_ov_read(OggVorbis_File* vf, char* buffer, int length, int bigendianp, int word,
                          int sgned, int* bitstream) {
  return ov_read(vf, buffer, length, bigendianp, word, sgned, bitstream);
}
WU_EXPORT int wu_ov_crosslap(OggVorbis_File* vf1, OggVorbis_File* vf2) {
  return ov_crosslap(vf1, vf2);
}

// Each export must have exactly the type the binding expects.
#define WU_CHECK_TYPE(name, result, params) \
  static_assert(std::is_same_v<decltype(&name), T##name>, #name " has the wrong type");
WU_ENTRY_POINTS(WU_CHECK_TYPE)
#undef WU_CHECK_TYPE
