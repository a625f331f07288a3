// The player's side of the Quorvane format: its header read on load, header plus Ogg data saved.
#include "engine/OggDataLib.h"

#include <utility>

bool TOggData::ReadHeader(TMemoryStream* Stream) {
  if (!Stream) return false;
  const int64_t start = Stream->Position();
  // A stream positioned so that fewer than 200 bytes follow is taken as plain Ogg data.
  if (start < 0 || start > Stream->Size()) return false;
  const std::optional<TLoopTable> table = ReadQuorvaneTable(
      {std::as_const(*Stream).Memory() + start, static_cast<size_t>(Stream->Size() - start)});
  if (!table) return false;
  for (int i = 0; i < kLoopEntryCount; ++i) LoopData[i] = (*table)[i];
  Stream->SetPosition(start + kQuorvaneHeaderSize);
  return true;
}

std::span<const uint8_t> TOggData::OggBytes() const {
  if (!FSource) return {};
  // Read-only: the fill thread may be reading the same bytes.
  const TMemoryStream& loaded = FLoadedOgg ? *FLoadedOgg : *FSource;
  return {loaded.Memory(), static_cast<size_t>(loaded.Size())};
}

bool TOggData::SaveToFile(const std::string& FileName) {
  if (!FSource) return false;
  // The source bytes are read straight from memory: the decoder may be moving the stream's
  // position on the fill thread, but never changes its bytes.
  SaveQuorvane(FileName, LoopTable(), OggBytes());
  return true;
}
