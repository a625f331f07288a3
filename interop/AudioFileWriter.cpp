// Audio files through libsndfile, written to the writer contract's temporary file and moved when complete.
#include "interop/AudioFileWriter.h"

#include "engine/FrameReader.h"
#include "platform/Errors.h"
#include "platform/JobControl.h"
#include "platform/OutputFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <unistd.h>

namespace {

SNDFILE* Sf(void* File) { return static_cast<SNDFILE*>(File); }

const char* const kWav = FormatName(TFormat::Wav);

// Room for the headers (and a `smpl` chunk) below the 32-bit sizes of a RIFF file.
constexpr int64_t kWavDataLimit = 0xFFFFFFFFll - 4096;

}  // namespace

namespace {

// The most frames a file of Spec holds.
int64_t MaxFrames(const TAudioFileSpec& Spec) {
  return Spec.Format == TFormat::Wav ? kWavDataLimit / (2 * std::max(Spec.Channels, 1)) : INT64_MAX;
}

[[noreturn]] void CannotWrite(const std::string& Path, const std::string& Why, TErrorReason Reason = TErrorReason::None,
                              TErrorValues Values = {}) {
  EError error =
      Failure(TErrorKind::Unwritable, Reason, "Cannot write file \"" + Path + "\": " + Why, std::move(Values), Path);
  error.Detail = Why;
  throw error;
}

[[noreturn]] void TooLongForWav(const std::string& Path) {
  CannotWrite(Path, "too long for a WAV file (4 GiB at most); write .flac", TErrorReason::PastFormatLimit,
              {.Format = kWav, .Value = int64_t{1} << 32});
}

// libsndfile's words for a failed write, or the system's where it has none (its Ogg encoder
// reports a full disk as an unknown error).
std::string WriteFailure(SNDFILE* File, int Code, int Errno) {
  // The system's reason is preferred only for codes that say little themselves. The other codes
  // keep libsndfile's own text, and code 0 falls back to the file's last error string.
  if (Errno != 0 && (Code == SF_ERR_SYSTEM || Code > SF_ERR_MALFORMED_FILE || Code < 0)) return std::strerror(Errno);
  return Code ? sf_error_number(Code) : sf_strerror(File);
}

}  // namespace

namespace {

// A length known up front that the format cannot hold is refused before any file is made.
void CheckRoom(const std::string& Path, const TAudioFileSpec& Spec) {
  if (Spec.Frames > MaxFrames(Spec)) TooLongForWav(Path);
}

}  // namespace

TAudioFileWriter::TAudioFileWriter(const std::string& Path, const TAudioFileSpec& Spec,
                                   const std::vector<std::string>& Inputs)
    : FOwnSet((CheckRoom(Path, Spec), std::make_unique<TOutputSet>(std::vector<std::string>{Path}, Inputs))),
      FPath(Path), FSpec(Spec) {
  Open(FOwnSet->Create(0));
}

TAudioFileWriter::TAudioFileWriter(TOutputSet& Set, size_t Index, const TAudioFileSpec& Spec)
    : FPath(Set.Target(Index)), FSpec(Spec) {
  CheckRoom(FPath, Spec);
  Open(Set.Create(Index));
}

void TAudioFileWriter::Open(int Fd) {
  const TAudioFileSpec& Spec = FSpec;
  SF_INFO info{};
  info.samplerate = Spec.Rate;
  info.channels = Spec.Channels;
  switch (Spec.Format) {
    case TFormat::Wav: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16; break;
    case TFormat::Flac: info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16; break;
    case TFormat::Vorbis: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
    default: info.format = 0; break;  // not a format decoded audio is written in: refused below
  }
  if (Spec.Loops.size() > 16 || !sf_format_check(&info)) ::close(Fd);
  if (Spec.Loops.size() > 16)
    throw Failure(TErrorKind::BadValue, TErrorReason::TooManyLoops, "a WAV file holds at most 16 loops",
                  {.Format = kWav, .Value = 16}, FPath);
  if (!sf_format_check(&info)) {
    EError error(TErrorKind::Unplayable, FPath, "",
                 "Cannot create file \"" + FPath + "\": " + std::to_string(Spec.Rate) + " Hz with " +
                     std::to_string(Spec.Channels) + " channels does not fit that format");
    error.Reason = TErrorReason::FormatCannotHold;
    throw error;
  }
  // libsndfile closes the descriptor with the file.
  FFile = sf_open_fd(Fd, SFM_WRITE, &info, SF_TRUE);
  if (!FFile) {
    ::close(Fd);
    throw EError(TErrorKind::Unwritable, FPath, sf_strerror(nullptr),
                 "Cannot create file \"" + FPath + "\": " + sf_strerror(nullptr));
  }
  FMaxFrames = MaxFrames(Spec);
  if (Spec.Format == TFormat::Vorbis) {
    double q = std::clamp(Spec.Quality, 0.0, 1.0);
    sf_command(Sf(FFile), SFC_SET_VBR_ENCODING_QUALITY, &q, sizeof q);
  }
  if (!Spec.Loops.empty()) {
    // libsndfile's instrument holds loop ends one past the last frame and writes End − 1 into
    // the chunk, with each loop's count: the layout engines and samplers read.
    SF_INSTRUMENT inst{};
    inst.gain = 1;
    inst.basenote = 60;
    inst.key_lo = inst.velocity_lo = 0;
    inst.key_hi = inst.velocity_hi = 127;
    inst.loop_count = static_cast<int>(Spec.Loops.size());
    for (size_t i = 0; i < Spec.Loops.size(); ++i) {
      const TWavLoop& loop = Spec.Loops[i];
      if (loop.Start < 0 || loop.End <= loop.Start || loop.End > UINT32_MAX)
        throw Failure(TErrorKind::BadValue, TErrorReason::LoopDoesNotFit,
                      "loop " + std::to_string(i) + " does not fit a WAV file",
                      {.Format = kWav, .Value = static_cast<int64_t>(i)}, FPath);
      inst.loops[i].mode = SF_LOOP_FORWARD;
      inst.loops[i].start = static_cast<uint32_t>(loop.Start);
      inst.loops[i].end = static_cast<uint32_t>(loop.End);
      inst.loops[i].count = loop.Count;
    }
    if (sf_command(Sf(FFile), SFC_SET_INSTRUMENT, &inst, sizeof inst) != SF_TRUE)
      throw Failure(TErrorKind::BadValue, TErrorReason::LoopPointsRefused, "libsndfile refused the loop points",
                    {.Format = kWav}, FPath);
  }
}

// The file is closed in the body, before the members and with them an owned set are destroyed.
// FFile is null after Finish has closed it, so it isn't closed twice.
TAudioFileWriter::~TAudioFileWriter() {
  // The set removes the temporary file.
  if (FFile) sf_close(Sf(FFile));
}

void TAudioFileWriter::Append(const int16_t* Frames, int64_t Count) {
  if (Count <= 0) return;
  if (Count > FMaxFrames - FWritten) TooLongForWav(FPath);
  errno = 0;
  if (sf_writef_short(Sf(FFile), Frames, Count) != Count)
    CannotWrite(FPath, WriteFailure(Sf(FFile), sf_error(Sf(FFile)), errno));
  FWritten += Count;
}

void TAudioFileWriter::AppendFloat(const float* Frames, int64_t Count) {
  const size_t n = static_cast<size_t>(Count * FSpec.Channels);
  // The buffer is a member so that its storage is reused from block to block.
  FConverted.resize(n);
  for (size_t i = 0; i < n; ++i) {
    // 0.5 becomes 16384 and -1.0 becomes -32768, but 1.0 gives 32768, one more than 16 bits hold,
    // and is clipped to 32767.
    const long v = std::lrint(Frames[i] * 32768.f);
    FConverted[i] = static_cast<int16_t>(std::clamp<long>(v, -32768, 32767));
  }
  Append(FConverted.data(), Count);
}

void TAudioFileWriter::Finish() {
  if (!FFile) return;
  // An empty FLAC or Ogg file is no valid file at all, and an empty render is no result.
  if (FWritten == 0 && !FSpec.MayBeEmpty)
    throw Failure(TErrorKind::Refused, TErrorReason::NothingToWrite,
                  FPath + ": nothing to write: no audio frame came out of the stream", {}, FPath);
  errno = 0;
  const int rc = sf_close(Sf(FFile));
  const int err = errno;
  FFile = nullptr;
  if (rc != 0) CannotWrite(FPath, WriteFailure(nullptr, rc, err));
}

void TAudioFileWriter::Commit() {
  Finish();
  if (FOwnSet) FOwnSet->Commit();
}

TJobFinished CopyDecoded(TFrameReader& Reader, int64_t From, int64_t To, TAudioFileWriter& Out,
                         const TJobControl& Control, int64_t Done, int64_t Total) {
  constexpr int64_t kBlock = 16384;
  std::vector<float> block(static_cast<size_t>(kBlock * Reader.Channels()));
  Reader.Seek(From);
  for (int64_t at = From; at < To;) {
    if (Control.Cancelled()) return std::nullopt;
    const int64_t want = std::min(kBlock, To - at);
    const int64_t got = Reader.Read(block.data(), want);
    if (got != want)
      throw Failure(TErrorKind::Damaged, TErrorReason::StreamEndsEarly,
                    "the stream ended at frame " + std::to_string(at + got) + ", before frame " + std::to_string(To) +
                        " its header promised",
                    {.Value = To, .AtFrame = at + got});
    Out.AppendFloat(block.data(), got);
    at += got;
    Control.Report(Total > 0 ? static_cast<double>(Done + at - From) / static_cast<double>(Total) : 1.0);
  }
  return TJobDone{};
}
