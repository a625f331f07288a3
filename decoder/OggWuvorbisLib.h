// Binding to the decoder module: loads it at run time, resolves its entry points and supplies the
// stream callbacks over the engine's in-memory stream.
#pragma once

#include "decoder/WuvorbisApi.h"
#include "platform/Module.h"

#include <string>

// One loaded decoder module. Construction and destruction happen on the main thread; the
// operations are reentrant and may run on whichever thread owns the state record passed in.
class TVorbisFileDLL {
public:
  // Loads the module at Path and resolves every entry point; raises EError (Decoder) when the module
  // cannot be loaded or an entry point is missing (the module is then released again).
  TVorbisFileDLL(const std::string& Path, bool AutoCPU);
  ~TVorbisFileDLL();
  TVorbisFileDLL(const TVorbisFileDLL&) = delete;
  TVorbisFileDLL& operator=(const TVorbisFileDLL&) = delete;

  TModuleHandle Handle = nullptr;
  // The loaded module's full path as the loader reports it, never truncated; "vorbisfile.dll"
  // when it reports nothing.
  std::string ModuleFileName;

#define WU_DECLARE_SLOT(name, result, params) T##name name = nullptr;
  WU_ENTRY_POINTS(WU_DECLARE_SLOT)
#undef WU_DECLARE_SLOT

  // StreamRead, StreamSeek, StreamClose, StreamTell; handed to ov_open_callbacks by value.
  ov_callbacks Callbacks{};

  int SetCPUType(int CPU);
  int DetectCPU();
  vorbis_info* ov_info(OggVorbis_File* vf, int link);
  int ov_clear(OggVorbis_File* vf);
  // Appends Callbacks. On success the decoder state owns Datasource and frees it in ov_clear; on a
  // negative result the caller still owns it.
  int ov_open_callbacks(void* Datasource, OggVorbis_File* vf, const char* Initial, long IBytes);
  long ov_seekable(OggVorbis_File* vf);
  double ov_time_total(OggVorbis_File* vf, int link);
  ogg_int64_t ov_pcm_total(OggVorbis_File* vf, int link);
  int ov_time_seek(OggVorbis_File* vf, double Pos);
  double ov_time_tell(OggVorbis_File* vf);
  int ov_pcm_seek(OggVorbis_File* vf, ogg_int64_t Pos);
  ogg_int64_t ov_pcm_tell(OggVorbis_File* vf);
  ogg_int64_t ov_raw_tell(OggVorbis_File* vf);
  long ov_streams(OggVorbis_File* vf);
  vorbis_comment* ov_comment(OggVorbis_File* vf, int link);
  long ov_read(OggVorbis_File* vf, char* Buffer, int Length, int BigEndianP, int Word, int Sgned,
               int* BitStream);
  long ov_read_float(OggVorbis_File* vf, float*** Pcm, int Samples, int* BitStream);

private:
  template <class F> void GetProc(F& Slot, const char* Name);
};

// The single instance through which the engine reaches the decoder; null until loaded.
// Set and cleared on the main thread before and after any other thread uses the engine.
extern TVorbisFileDLL* VorbisFileDLL;

// Creates the instance from Path unless one exists already (then Path is ignored).
void LoadVorbisFileDLL(const std::string& Path);
// Destroys the instance, if any.
void FreeVorbisFileDLL();

// Stream callbacks; the datasource is always a TMemoryStream.
size_t StreamRead(void* Ptr, size_t Size, size_t NMemb, void* Datasource);
int StreamSeek(void* Datasource, ogg_int64_t Offset, int Whence);
int StreamClose(void* Datasource);
long StreamTell(void* Datasource);
