// Loading a song: the file's bytes, its Quorvane table, and its stream information.
#include "engine/Song.h"

#include "decoder/OggWuvorbisLib.h"
#include "engine/Quorvane.h"
#include "engine/SongInfo.h"
#include "platform/Errors.h"
#include "platform/MemoryStream.h"

#include <cstring>
#include <utility>

// Turns a file's bytes into a shared song: the optional header is split off, then a temporary
// decoder is opened on the rest just long enough to copy out the stream information. LoadSong only
// reads the file and passes its bytes on. The decoder's stream and the finished song both refer to
// the same byte buffer.
std::shared_ptr<const TSong> SongFromBytes(std::vector<uint8_t> File, const std::string& Path) {
  if (!VorbisFileDLL) throw EError(TErrorKind::Decoder, {}, "is not loaded");
  auto song = std::make_shared<TSong>();
  song->Path = Path;
  // Has to come before File is moved from below.
  song->StoredTable = ReadQuorvaneTable(File);
  song->DataOffset = song->StoredTable ? kQuorvaneHeaderSize : 0;
  song->File = std::make_shared<const std::vector<uint8_t>>(std::move(File));

  auto stream = std::make_unique<TMemoryStream>();
  stream->ShareReadOnly(song->File, song->DataOffset);
  alignas(16) unsigned char state[kVorbisFileStateSize] = {};
  auto* vf = reinterpret_cast<OggVorbis_File*>(state);
  if (VorbisFileDLL->ov_open_callbacks(stream.get(), vf, nullptr, 0) < 0)
    throw EError(TErrorKind::NotAudio, Path, "the decoder cannot read it");  // stream freed here
  stream.release();  // the decoder state owns it now
  song->Info = ReadSongInfo(vf, song->Ogg());
  // Info must be filled before this, since clearing releases the decoder's comments and format
  // along with the stream.
  VorbisFileDLL->ov_clear(vf);
  return song;
}

std::shared_ptr<const TSong> LoadSong(const std::string& Path) {
  TMemoryStream file;
  file.LoadFromFile(Path);
  const uint8_t* p = std::as_const(file).Memory();
  return SongFromBytes(std::vector<uint8_t>(p, p + file.Size()), Path);
}
