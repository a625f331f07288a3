// Loading a song: the file's bytes, its Quorvane table, and its stream information.
#include "engine/Song.h"

#include "decoder/OggWuvorbisLib.h"
#include "engine/AudioSource.h"
#include "engine/OggLinks.h"
#include "engine/Quorvane.h"
#include "engine/SongInfo.h"
#include "platform/Errors.h"
#include "platform/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A song in a format other than Ogg Vorbis: what its source says of it.
void DescribeFromSource(TSong& Song) {
  // The source as the file states it: the song's own length is still to be found.
  const std::unique_ptr<TAudioSource> source = OpenAudioSource(Song.Format, Song.File, Song.DataOffset, Song.Path);
  TSongInfo& info = Song.Info;
  source->Describe(info);
  info.Rate = source->Rate();
  info.Channels = source->Channels();
  // A header's length is only a claim: a file cut short holds less, a forged header may name less
  // than there is (a FLAC's source finds where its frames end instead). Checking the last frame
  // costs one seek; only a file that fails it is searched for where it stops.
  info.Frames = DecodableFrames(Song, source->Frames());
  if (info.Frames == 0 && source->Frames() > 0) throw InFormat(Song.Format, DamagedAt(0, Song.Path, "none of its audio decodes"));
  if (const int64_t claim = source->ClaimedFrames(); claim >= 0 && claim != info.Frames) {
    info.ClaimDiffers = true;
    info.ClaimedFrames = claim;
  }
  info.TotalTime = static_cast<float>(static_cast<double>(info.Frames) / info.Rate);
}

}  // namespace

std::shared_ptr<const TSong> SongFromBytes(std::vector<uint8_t> File, const std::string& Path) {
  auto song = std::make_shared<TSong>();
  song->Path = Path;
  song->StoredTable = ReadQuorvaneTable(File);
  song->DataOffset = song->StoredTable ? kQuorvaneHeaderSize : 0;
  // A Quorvane file holds Ogg Vorbis whatever follows its header.
  if (!song->StoredTable) song->Format = SniffSongFormat(File);
  song->File = std::make_shared<const std::vector<uint8_t>>(std::move(File));
  if (song->Format != TFormat::Vorbis) {
    DescribeFromSource(*song);
    return song;
  }
  if (!VorbisFileDLL) throw EError(TErrorKind::Decoder, {}, "is not loaded");

  // Before the decoder unpacks every link's headers.
  CheckOggLinks(song->Ogg(), TFormat::Vorbis, Path);
  auto stream = std::make_unique<TMemoryStream>();
  stream->ShareReadOnly(song->File, song->DataOffset);
  alignas(16) unsigned char state[kVorbisFileStateSize] = {};
  auto* vf = reinterpret_cast<OggVorbis_File*>(state);
  // Refused, the stream is freed on the way out.
  if (VorbisFileDLL->ov_open_callbacks(stream.get(), vf, nullptr, 0) < 0) {
    // Bytes that are no format read here were only tried as Ogg Vorbis last.
    if (!song->StoredTable && !StartsAsKnownFormat(*song->File)) throw NoKnownFormat(*song->File, Path);
    throw InFormat(TFormat::Vorbis, EError(TErrorKind::NotAudio, Path, "the decoder cannot read it"));
  }
  stream.release();  // the decoder state owns it now
  long rate = 0;  // the highest of any link's
  for (long link = 0; link < VorbisFileDLL->ov_streams(vf); ++link)
    if (const vorbis_info* info = VorbisFileDLL->ov_info(vf, static_cast<int>(link))) rate = std::max(rate, info->rate);
  song->Info = ReadStatedInfo(vf);
  VorbisFileDLL->ov_clear(vf);
  // A rate field beyond 32 bits would be read as another rate everywhere after.
  if (rate > INT32_MAX) throw UnusableRate(TFormat::Vorbis, rate, Path);
  // One decoder at a time: the length is checked once this one is closed.
  CheckSongLength(song->Info, song->Ogg());
  return song;
}

std::shared_ptr<const TSong> LoadSong(const std::string& Path) {
  return SongFromBytes(ReadFileBytes(Path), Path);
}
