// The player's lifecycle: create, destroy, play and pause, load (the decoder over the Ogg data,
// the stream's information, the fill path), close.
#include "engine/OggDataLib.h"

#include "decoder/OggWuvorbisLib.h"
#include "engine/AudioSource.h"
#include "engine/OggLinks.h"
#include "engine/SongInfo.h"
#include "platform/Errors.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

namespace {

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TOggData::TOggData(int32_t RingSize) : FTickSource(SteadyMilliseconds) {
  FRing.SetSize(RingSize);
  Close();
  FFFT = std::make_unique<TFFT>(256);
  for (int band = 0; band < kBandCount; ++band) SetBandGain(band, 1.0f);
  SetVolume(1.0f);
  SetGain1(1.0f);
  SetGain2(1.0f);
}

TOggData::~TOggData() {
  Close();
  std::lock_guard<std::mutex> wait(FFillLock);
}

void TOggData::Play(bool Repeat) {
  FRepeat = Repeat;
  FPlaying = true;
}

void TOggData::Pause() {
  FPlaying = false;
  FRepeat = false;
}

void TOggData::Close() {
  FOpened = false;
  std::lock_guard<std::mutex> lock(FFillLock);
  Pause();
  FBusy = false;
  FLink = -1;
  FLinkRate = 0;
  FLinkChannels = 0;
  FDecoderFault = 0;
  FDecoderFaultByte = 0;
  FDecoderFaultFrame = -1;
  FFillPath = TFillPath::Unplayable;
  FConverter.reset();
  FDraining = false;
  Comments.clear();
  Vendor.clear();
  Channels = 0;
  Rate = 0;
  TotalTime = 0;
  TotalBytes = 0;
  FAudio.reset();
  if (FSource) {
    // Clearing the decoder state frees the source stream through the close callback.
    VorbisFileDLL->ov_clear(VorbisFile());
    FSource = nullptr;
  }
  FLoadedOgg.reset();
  FRepaging = {};
  std::memset(FVorbisFile, 0, sizeof FVorbisFile);
}

bool TOggData::LoadFromFile(const std::string& FileName) {
  std::error_code ec;
  if (!std::filesystem::exists(FileName, ec)) return false;
  auto stream = std::make_unique<TMemoryStream>();
  stream->LoadFromFile(FileName);
  stream->SetPosition(0);
  try {
    return LoadFromStream(std::move(stream));
  } catch (const EError& e) {
    if (!e.Path.empty()) throw;
    const bool noFormat = e.Reason == TErrorReason::NoKnownFormat || e.Reason == TErrorReason::EmptyFile;
    EError named(e.Kind, FileName, e.Detail,
                 noFormat ? "\"" + FileName + "\" is " + (e.Reason == TErrorReason::EmptyFile ? "an empty file" : e.Detail)
                          : std::string());
    named.Reason = e.Reason;
    named.Format = e.Format;
    named.Value = e.Value;
    named.AtByte = e.AtByte;
    named.AtFrame = e.AtFrame;
    throw named;
  }
}

bool TOggData::LoadFromStream(std::unique_ptr<TMemoryStream> Stream) {
  if (!Stream) return false;
  Close();
  ReadHeader(Stream.get());
  FDataOffset = Stream->Position();
  // The decoder locates pages by seeking from the stream's first byte; with a header in front of
  // the Ogg data its seeks fail on short streams. So it gets the Ogg data alone: the header has
  // been read into LoopData, and a save writes a new one from there.
  Stream->DiscardFront(FDataOffset);
  OpenDecoder(std::move(Stream), {});
  return true;
}

void TOggData::LoadSong(const TSong& Song) {
  Close();
  if (Song.Format != TFormat::Vorbis) {
    OpenAudio(Song);
    return;
  }
  if (Song.StoredTable) TakeLoopTable(*Song.StoredTable);
  FDataOffset = Song.DataOffset;
  auto stream = std::make_unique<TMemoryStream>();
  stream->ShareReadOnly(Song.File, Song.DataOffset);
  OpenDecoder(std::move(stream), Song.Path);
}

void TOggData::OpenDecoder(std::unique_ptr<TMemoryStream> Stream, const std::string& Path) {
  // Audio that shares the last header page is decoded from a page of its own: over the data as it
  // is, the decoder would pass it over and seek wrongly near the start. The data as loaded stays
  // what OggBytes gives and a save writes.
  const TMemoryStream& loaded = *Stream;
  const std::span<const uint8_t> ogg(loaded.Memory(), static_cast<size_t>(std::max<int64_t>(loaded.Size(), 0)));
  // Before the decoder unpacks every link's headers, to keep for as long as the song is loaded.
  CheckOggLinks(ogg, TFormat::Vorbis, Path);
  if (std::optional<TFreshAudioPage> fresh = DecodableVorbis(ogg)) {
    FRepaging = fresh->Map;
    FLoadedOgg = std::move(Stream);
    Stream = std::make_unique<TMemoryStream>();
    Stream->ShareReadOnly(std::make_shared<const std::vector<uint8_t>>(std::move(fresh->Ogg)), 0);
  }
  // The fill never looks at the decoder state while FOpened is clear, so no lock is needed here.
  if (VorbisFileDLL->ov_open_callbacks(Stream.get(), VorbisFile(), nullptr, 0) < 0) {
    std::memset(FVorbisFile, 0, sizeof FVorbisFile);
    FLoadedOgg.reset();
    // Stream is freed on the way out. Bytes of no format read anywhere are named so.
    const std::span<const uint8_t> bytes(std::as_const(*Stream).Memory(), static_cast<size_t>(Stream->Size()));
    if (FDataOffset == 0 && !StartsAsKnownFormat(bytes)) throw NoKnownFormat(bytes, Path);
    throw EError(TErrorKind::NotAudio, Path, "the decoder cannot read it");
  }
  FSource = Stream.release();  // the decoder state owns it now
  // A rate field beyond 32 bits would be read as another rate everywhere after.
  for (long link = 0; link < VorbisFileDLL->ov_streams(VorbisFile()); ++link)
    if (const vorbis_info* info = VorbisFileDLL->ov_info(VorbisFile(), static_cast<int>(link)); info && info->rate > INT32_MAX) {
      const long rate = info->rate;
      Close();
      throw UnusableRate(TFormat::Vorbis, rate, Path);
    }
  ReadStreamInfo();  // of the link the decoder opened in, as a song describes it
  // Opened over a chain, the decoder is left in its last link and its first read skips the first
  // link; a seek to the start puts it there.
  if (VorbisFileDLL->ov_streams(VorbisFile()) > 1 && VorbisFileDLL->ov_pcm_seek(VorbisFile(), 0) < 0) {
    Close();
    throw EError(TErrorKind::NotAudio, Path, "the decoder cannot read it");
  }
  ChooseFillPath();
  FOpened = true;
}

void TOggData::ReadStreamInfo() {
  TSongInfo info = ReadSongInfo(VorbisFile(), OggBytes());
  Vendor = std::move(info.Vendor);
  Comments = std::move(info.Comments);
  Channels = info.Channels;
  Rate = info.Rate;
  TotalTime = info.TotalTime;
  TotalBytes = info.Frames >= INT64_MAX / 4 ? INT64_MAX : info.Frames * 4;
}

void TOggData::ChooseFillPath() {
  constexpr size_t kMaxRates = 16;  // more formats than this in one chain is no music
  const long links = VorbisFileDLL->ov_streams(VorbisFile());
  bool playable = links >= 1, stereo = true, native = true;
  std::vector<TStreamConverter::TFormat> formats;
  std::vector<int64_t> rates;
  for (long link = 0; playable && link < links; ++link) {
    const vorbis_info* info = VorbisFileDLL->ov_info(VorbisFile(), static_cast<int>(link));
    if (!info || info->channels < 1 || info->channels > 255) {
      playable = false;
      break;
    }
    stereo = stereo && info->rate == 44100 && info->channels == 2;
    native = native && info->rate == 44100 && info->channels <= 2;
    if (std::find(rates.begin(), rates.end(), info->rate) == rates.end()) rates.push_back(info->rate);
    const bool known = std::any_of(formats.begin(), formats.end(), [&](const auto& f) {
      return f.Rate == info->rate && (f.Channels == 1) == (info->channels == 1);
    });
    if (!known) formats.push_back({info->rate, info->channels});
    playable = rates.size() <= kMaxRates;
  }
  if (!playable) {
    FFillPath = TFillPath::Unplayable;
  } else if (stereo) {
    FFillPath = TFillPath::Direct;
  } else if (native) {
    FFillPath = TFillPath::Widened;
  } else {
    // Buffers for the ring's half, the block the window and the command line fill.
    FConverter = std::make_unique<TStreamConverter>();
    FFillPath = FConverter->Prepare(formats, FRing.Size() / 8) ? TFillPath::Converted : TFillPath::Unplayable;
  }
}
