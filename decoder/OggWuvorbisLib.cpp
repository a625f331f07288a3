// Decoder module binding and the memory-stream callbacks.
#include "decoder/OggWuvorbisLib.h"

#include "platform/Errors.h"
#include "platform/MemoryStream.h"
#include "platform/Paths.h"

#include <algorithm>
#include <climits>
#include <cstdint>

// Loads the decoder module, fills one function pointer per entry point and forwards the engine's
// calls through those pointers. LoadVorbisFileDLL must have succeeded before anything uses this
// pointer, and FreeVorbisFileDLL makes it null again. Opening a stream hands the decoder the four
// Stream functions, which treat the datasource as a TMemoryStream. From then on the decoder pulls
// its data through them, and StreamClose ends the stream's life.
TVorbisFileDLL* VorbisFileDLL = nullptr;

namespace {

// Replaces only the first %s and does not scan Arg, so a path containing %s is kept as it is.
// Pattern must contain %s: otherwise find returns npos and replace throws std::out_of_range.
std::string Format(const char* Pattern, const std::string& Arg) {
  std::string s(Pattern);
  s.replace(s.find("%s"), 2, Arg);
  return s;
}

[[noreturn]] void RaiseNotFound(const std::string& FullPath) {
  // The module's own message, in the language it was written in.
  throw EError(TErrorKind::Decoder, FullPath, "is missing",
               Format((std::string(kDecoderModuleName) + "が存在しません。\r\n(%s)").c_str(), FullPath));
}

}  // namespace

TVorbisFileDLL::TVorbisFileDLL(const std::string& Path, bool AutoCPU) {
  try {
    const std::string fullPath = ExpandFileName(Path);
    const std::string saved = CurrentDir();
    // Without a known current folder there would be no way back, so this gives up before changing
    // it.
    if (saved.empty()) RaiseNotFound(fullPath);
    // Load from inside the module's own folder so that modules it depends on are found there.
    if (!SetCurrentDir(ExtractFileDir(fullPath))) RaiseNotFound(fullPath);
    Handle = LoadModule(fullPath);
    // The folder is restored before the handle is tested, so a failed load does not leave the
    // process in the module's folder.
    const bool restored = SetCurrentDir(saved);
    if (!Handle || !restored) RaiseNotFound(fullPath);

    ModuleFileName = ModulePath(Handle);
    if (ModuleFileName.empty()) ModuleFileName = "vorbisfile.dll";

// Expands each row to a call such as GetProc(wu_ov_info, "wu_ov_info"). Entry points without a
// wrapper here, such as wu_ScaleOutput, are required too.
#define WU_RESOLVE(name, result, params) GetProc(name, #name);
    WU_ENTRY_POINTS(WU_RESOLVE)
#undef WU_RESOLVE

    Callbacks = ov_callbacks{StreamRead, StreamSeek, StreamClose, StreamTell};
    // Must follow the resolving step, since both calls go through the slots.
    if (AutoCPU) SetCPUType(DetectCPU());
  } catch (...) {
    // A constructor that throws gets no destructor call, so the module has to be released here.
    FreeModule(Handle);
    Handle = nullptr;
    throw;
  }
}

TVorbisFileDLL::~TVorbisFileDLL() {
  FreeModule(Handle);
  Handle = nullptr;
}

template <class F> void TVorbisFileDLL::GetProc(F& Slot, const char* Name) {
  Slot = reinterpret_cast<F>(ModuleSymbol(Handle, Name));
  if (!Slot) throw EError(TErrorKind::Decoder, {}, std::string("lacks ") + Name, Format("関数(%s)の所得に失敗しました", Name));
}

int TVorbisFileDLL::SetCPUType(int CPU) { return wu_SetCPUType(CPU); }
int TVorbisFileDLL::DetectCPU() { return wu_DetectCPU(); }
vorbis_info* TVorbisFileDLL::ov_info(OggVorbis_File* vf, int link) { return wu_ov_info(vf, link); }
int TVorbisFileDLL::ov_clear(OggVorbis_File* vf) { return wu_ov_clear(vf); }
int TVorbisFileDLL::ov_open_callbacks(void* Datasource, OggVorbis_File* vf, const char* Initial,
                                      long IBytes) {
  return wu_ov_open_callbacks(Datasource, vf, Initial, IBytes, Callbacks);
}
long TVorbisFileDLL::ov_seekable(OggVorbis_File* vf) { return wu_ov_seekable(vf); }
double TVorbisFileDLL::ov_time_total(OggVorbis_File* vf, int link) {
  return wu_ov_time_total(vf, link);
}
ogg_int64_t TVorbisFileDLL::ov_pcm_total(OggVorbis_File* vf, int link) {
  return wu_ov_pcm_total(vf, link);
}
int TVorbisFileDLL::ov_time_seek(OggVorbis_File* vf, double Pos) { return wu_ov_time_seek(vf, Pos); }
double TVorbisFileDLL::ov_time_tell(OggVorbis_File* vf) { return wu_ov_time_tell(vf); }
int TVorbisFileDLL::ov_pcm_seek(OggVorbis_File* vf, ogg_int64_t Pos) { return wu_ov_pcm_seek(vf, Pos); }
ogg_int64_t TVorbisFileDLL::ov_pcm_tell(OggVorbis_File* vf) { return wu_ov_pcm_tell(vf); }
ogg_int64_t TVorbisFileDLL::ov_raw_tell(OggVorbis_File* vf) { return wu_ov_raw_tell(vf); }
long TVorbisFileDLL::ov_streams(OggVorbis_File* vf) { return wu_ov_streams(vf); }
vorbis_comment* TVorbisFileDLL::ov_comment(OggVorbis_File* vf, int link) {
  return wu_ov_comment(vf, link);
}
long TVorbisFileDLL::ov_read(OggVorbis_File* vf, char* Buffer, int Length, int BigEndianP,
                             int Word, int Sgned, int* BitStream) {
  return wu_ov_read(vf, Buffer, Length, BigEndianP, Word, Sgned, BitStream);
}
long TVorbisFileDLL::ov_read_float(OggVorbis_File* vf, float*** Pcm, int Samples, int* BitStream) {
  return wu_ov_read_float(vf, Pcm, Samples, BitStream);
}

void LoadVorbisFileDLL(const std::string& Path) {
  // If the constructor throws, the pointer stays null and a later call can try again.
  if (!VorbisFileDLL) VorbisFileDLL = new TVorbisFileDLL(Path, true);
}

void FreeVorbisFileDLL() {
  delete VorbisFileDLL;
  VorbisFileDLL = nullptr;
}

size_t StreamRead(void* Ptr, size_t Size, size_t NMemb, void* Datasource) {
  // Also keeps the next line from dividing by zero.
  if (Size == 0 || NMemb == 0) return 0;
  // Tests by division because the product itself could overflow: with Size 4, an NMemb above
  // INT64_MAX / 4 reads nothing.
  if (NMemb > static_cast<size_t>(INT64_MAX) / Size) return 0;
  return static_cast<size_t>(
      static_cast<TMemoryStream*>(Datasource)->Read(Ptr, static_cast<int64_t>(Size * NMemb)));
}

int StreamSeek(void* Datasource, ogg_int64_t Offset, int Whence) {
  // The result has to fit an int. A position of 3000000000 would turn negative in a plain cast,
  // and is returned as INT_MAX instead.
  const int64_t pos = static_cast<TMemoryStream*>(Datasource)->Seek(Offset, Whence);
  // The decoder takes -1 as "not seekable"; any other value only has to be a position.
  return static_cast<int>(std::clamp<int64_t>(pos, 0, INT_MAX));
}

int StreamClose(void* Datasource) {
  // The stream must therefore have been created with new, and must not be used once the decoder
  // has closed it.
  delete static_cast<TMemoryStream*>(Datasource);
  return 0;
}

long StreamTell(void* Datasource) {
  return static_cast<long>(static_cast<TMemoryStream*>(Datasource)->Position());
}
