// The decoder module's entry points: names in resolution order and their function types.
#pragma once

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

// X(name, result, parameters), in the order the binding resolves them.
#define WU_ENTRY_POINTS(X)                                                                        \
  X(wu_SetCPUType, int, (int))                                                                    \
  X(wu_DetectCPU, int, ())                                                                        \
  X(wu_ScaleOutput, int, (int))                                                                   \
  X(wu_ov_info, vorbis_info*, (OggVorbis_File*, int))                                             \
  X(wu_ov_clear, int, (OggVorbis_File*))                                                          \
  X(wu_ov_open_callbacks, int, (void*, OggVorbis_File*, const char*, long, ov_callbacks))         \
  X(wu_ov_test_callbacks, int, (void*, OggVorbis_File*, const char*, long, ov_callbacks))         \
  X(wu_ov_test_open, int, (OggVorbis_File*))                                                      \
  X(wu_ov_bitrate, long, (OggVorbis_File*, int))                                                  \
  X(wu_ov_bitrate_instant, long, (OggVorbis_File*))                                               \
  X(wu_ov_streams, long, (OggVorbis_File*))                                                       \
  X(wu_ov_serialnumber, long, (OggVorbis_File*, int))                                             \
  X(wu_ov_seekable, long, (OggVorbis_File*))                                                      \
  X(wu_ov_raw_total, ogg_int64_t, (OggVorbis_File*, int))                                         \
  X(wu_ov_time_total, double, (OggVorbis_File*, int))                                             \
  X(wu_ov_pcm_total, ogg_int64_t, (OggVorbis_File*, int))                                         \
  X(wu_ov_raw_seek, int, (OggVorbis_File*, ogg_int64_t))                                          \
  X(wu_ov_pcm_seek, int, (OggVorbis_File*, ogg_int64_t))                                          \
  X(wu_ov_pcm_seek_page, int, (OggVorbis_File*, ogg_int64_t))                                     \
  X(wu_ov_time_seek, int, (OggVorbis_File*, double))                                              \
  X(wu_ov_time_seek_page, int, (OggVorbis_File*, double))                                         \
  X(wu_ov_raw_seek_lap, int, (OggVorbis_File*, ogg_int64_t))                                      \
  X(wu_ov_pcm_seek_lap, int, (OggVorbis_File*, ogg_int64_t))                                      \
  X(wu_ov_pcm_seek_page_lap, int, (OggVorbis_File*, ogg_int64_t))                                 \
  X(wu_ov_time_seek_lap, int, (OggVorbis_File*, double))                                          \
  X(wu_ov_time_seek_page_lap, int, (OggVorbis_File*, double))                                     \
  X(wu_ov_raw_tell, ogg_int64_t, (OggVorbis_File*))                                               \
  X(wu_ov_pcm_tell, ogg_int64_t, (OggVorbis_File*))                                               \
  X(wu_ov_time_tell, double, (OggVorbis_File*))                                                   \
  X(wu_ov_comment, vorbis_comment*, (OggVorbis_File*, int))                                       \
  X(wu_ov_read_float, long, (OggVorbis_File*, float***, int, int*))                               \
  X(wu_ov_read, long, (OggVorbis_File*, char*, int, int, int, int, int*))                         \
  X(wu_ov_crosslap, int, (OggVorbis_File*, OggVorbis_File*))

// Turns a row into a function pointer type named T plus the entry point's name, for instance using
// Twu_ov_clear = int(*)(OggVorbis_File*). The parameter list keeps its own parentheses in the
// table, so it can follow (*) directly. The T prefix is a shared convention: TVorbisFileDLL
// declares its slots with these types, and the decoder module compares its exports with them by
// static_assert. Renaming the prefix here means changing both of those macros as well.
#define WU_DECLARE_TYPE(name, result, params) using T##name = result(*) params;
// One table drives the types, the slots, the run-time lookup and the module's type check, so a
// changed row reaches all four together. A new row also needs a matching export in the module, or
// its type check does not compile, and a module without that export is then rejected at load. The
// lookup casts a bare symbol address to the type made here and cannot notice a wrong signature, so
// a row must match the export exactly. Row order does not matter to the types, but it decides
// which missing entry point is named first.
WU_ENTRY_POINTS(WU_DECLARE_TYPE)
#undef WU_DECLARE_TYPE

// The engine reserves this many bytes for one decoder state record.
inline constexpr int kVorbisFileStateSize = 960;
