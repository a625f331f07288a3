// The comment block through libFLAC's metadata chain, read from and written to memory.
#include "interop/FlacTags.h"

#include "engine/Song.h"
#include "interop/LoopTags.h"
#include "platform/Errors.h"
#include "platform/LittleEndian.h"

#include <FLAC/metadata.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char* const kFlac = FormatName(TFormat::Flac);

[[noreturn]] void NotFlac() {
  throw Failure(TErrorKind::NotAudio, TErrorReason::None, "not a FLAC stream", {.Format = kFlac});
}
// At: the byte where the damage lies, when known.
[[noreturn]] void Damaged(const std::string& Why, int64_t At = -1) {
  throw Failure(TErrorKind::Damaged, TErrorReason::DamagedHeaders, "the FLAC metadata is damaged (" + Why + ")",
                {.Format = kFlac, .AtByte = At});
}
[[noreturn]] void Refused(TErrorReason Reason, const std::string& Message) { throw Refusal(Reason, {}, kFlac, Message); }

// A file in memory for libFLAC's callbacks: read, written over and grown.
struct TMemoryFile {
  Bytes Data;
  size_t Pos = 0;
};

size_t MemRead(void* Ptr, size_t Size, size_t Count, FLAC__IOHandle Handle) {
  auto& f = *static_cast<TMemoryFile*>(Handle);
  if (Size == 0) return 0;
  const size_t n = std::min(Count, (f.Data.size() - std::min(f.Pos, f.Data.size())) / Size);
  if (n) std::memcpy(Ptr, f.Data.data() + f.Pos, n * Size);
  f.Pos += n * Size;
  return n;
}

size_t MemWrite(const void* Ptr, size_t Size, size_t Count, FLAC__IOHandle Handle) {
  auto& f = *static_cast<TMemoryFile*>(Handle);
  const size_t n = Size * Count;
  if (f.Data.size() < f.Pos + n) f.Data.resize(f.Pos + n);
  if (n) std::memcpy(f.Data.data() + f.Pos, Ptr, n);
  f.Pos += n;
  return Count;
}

int MemSeek(FLAC__IOHandle Handle, FLAC__int64 Offset, int Whence) {
  auto& f = *static_cast<TMemoryFile*>(Handle);
  const FLAC__int64 base = Whence == SEEK_SET ? 0 : Whence == SEEK_CUR ? FLAC__int64(f.Pos) : FLAC__int64(f.Data.size());
  if (base + Offset < 0) return -1;
  f.Pos = size_t(base + Offset);
  return 0;
}

FLAC__int64 MemTell(FLAC__IOHandle Handle) { return FLAC__int64(static_cast<TMemoryFile*>(Handle)->Pos); }

int MemEof(FLAC__IOHandle Handle) {
  auto& f = *static_cast<TMemoryFile*>(Handle);
  return f.Pos >= f.Data.size();
}

constexpr FLAC__IOCallbacks kMemory{MemRead, MemWrite, MemSeek, MemTell, MemEof, nullptr};

struct TChainDelete {
  void operator()(FLAC__Metadata_Chain* C) const { FLAC__metadata_chain_delete(C); }
};
struct TIteratorDelete {
  void operator()(FLAC__Metadata_Iterator* I) const { FLAC__metadata_iterator_delete(I); }
};

[[noreturn]] void FailChain(FLAC__Metadata_Chain* Chain) {
  const FLAC__Metadata_ChainStatus status = FLAC__metadata_chain_status(Chain);
  if (status == FLAC__METADATA_CHAIN_STATUS_NOT_A_FLAC_FILE) NotFlac();
  // The blocks lie inside the data (FlacAudioOffset), so a failed allocation means counts inside a
  // block that claim more than the file holds: damage, not a lack of memory.
  Damaged(FLAC__Metadata_ChainStatusString[status]);
}

// The comments of a Vorbis comment block, as stored.
std::vector<std::string> CommentsOf(const FLAC__StreamMetadata& Block) {
  std::vector<std::string> out;
  const auto& vc = Block.data.vorbis_comment;
  for (FLAC__uint32 i = 0; i < vc.num_comments; ++i)
    out.emplace_back(reinterpret_cast<const char*>(vc.comments[i].entry), vc.comments[i].length);
  return out;
}

// A comment block whose lengths and count stay inside it; libFLAC would drop the comments of one
// that does not, and they would be lost on writing.
void CheckCommentBlock(const uint8_t* Block, size_t Size) {
  size_t at = 0;
  const auto take = [&](size_t N) {
    if (Size - at < N) Damaged("the comment block claims more than it holds");
    at += N;
  };
  take(4);
  take(GetLE32(Block));
  take(4);
  const uint32_t count = GetLE32(Block + at - 4);
  for (uint32_t i = 0; i < count; ++i) {
    take(4);
    take(GetLE32(Block + at - 4));
  }
}

}  // namespace

size_t FlacAudioOffset(std::span<const uint8_t> Flac) {
  size_t at = 0;
  // An ID3v2 tag in front is passed over as libFLAC does.
  if (Flac.size() >= 10 && std::memcmp(Flac.data(), "ID3", 3) == 0) {
    const uint8_t* s = Flac.data() + 6;
    at = 10 + ((size_t(s[0] & 0x7f) << 21) | (size_t(s[1] & 0x7f) << 14) | (size_t(s[2] & 0x7f) << 7) | size_t(s[3] & 0x7f));
  }
  if (Flac.size() < at + 4 || std::memcmp(Flac.data() + at, "fLaC", 4) != 0) NotFlac();
  at += 4;
  for (;;) {
    if (Flac.size() - at < 4) Damaged("it ends inside a block header", static_cast<int64_t>(at));
    const bool last = Flac[at] & 0x80;
    const size_t length = (size_t(Flac[at + 1]) << 16) | (size_t(Flac[at + 2]) << 8) | Flac[at + 3];
    at += 4;
    if (Flac.size() - at < length) Damaged("a block runs past the end of the file", static_cast<int64_t>(at - 4));
    if ((Flac[at - 4] & 0x7f) == FLAC__METADATA_TYPE_VORBIS_COMMENT) CheckCommentBlock(Flac.data() + at, length);
    at += length;
    if (last) return at;
  }
}

Bytes PutFlacLoopTags(std::span<const uint8_t> Flac, const std::vector<std::string>& Tags) {
  const size_t audio = FlacAudioOffset(Flac);
  std::unique_ptr<FLAC__Metadata_Chain, TChainDelete> chain(FLAC__metadata_chain_new());
  std::unique_ptr<FLAC__Metadata_Iterator, TIteratorDelete> it(FLAC__metadata_iterator_new());
  if (!chain || !it) throw std::bad_alloc();
  TMemoryFile in{Bytes(Flac.begin(), Flac.end())};
  if (!FLAC__metadata_chain_read_with_callbacks(chain.get(), &in, kMemory)) FailChain(chain.get());

  FLAC__metadata_iterator_init(it.get(), chain.get());
  FLAC__StreamMetadata* block = nullptr;
  do {
    if (FLAC__metadata_iterator_get_block_type(it.get()) == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
      block = FLAC__metadata_iterator_get_block(it.get());
      break;
    }
  } while (FLAC__metadata_iterator_next(it.get()));
  if (!block) {
    FLAC__metadata_iterator_init(it.get(), chain.get());  // at the stream info
    block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (!block) throw std::bad_alloc();
    if (!FLAC__metadata_iterator_insert_block_after(it.get(), block)) {
      FLAC__metadata_object_delete(block);
      FailChain(chain.get());
    }
  }
  const std::vector<std::string> comments = WithLoopTags(CommentsOf(*block), Tags);
  if (!FLAC__metadata_object_vorbiscomment_resize_comments(block, 0)) throw std::bad_alloc();
  for (const std::string& c : comments) {
    FLAC__StreamMetadata_VorbisComment_Entry entry{static_cast<FLAC__uint32>(c.size()),
                                                   reinterpret_cast<FLAC__byte*>(const_cast<char*>(c.data()))};
    // libFLAC takes only NAME=value comments with a printable name and a UTF-8 value; one it
    // cannot take would be lost, so the file is left alone.
    if (!FLAC__format_vorbiscomment_entry_is_legal(entry.entry, entry.length))
      Refused(TErrorReason::BadComment,
              "one of its comments is not NAME=value in UTF-8, which FLAC requires; nothing was written");
    if (!FLAC__metadata_object_vorbiscomment_append_comment(block, entry, /*copy=*/true)) throw std::bad_alloc();
  }

  Bytes out;
  if (FLAC__metadata_chain_check_if_tempfile_needed(chain.get(), /*use_padding=*/true)) {
    TMemoryFile whole;
    if (!FLAC__metadata_chain_write_with_callbacks_and_tempfile(chain.get(), true, &in, kMemory, &whole, kMemory))
      FailChain(chain.get());
    out = std::move(whole.Data);
  } else {
    if (!FLAC__metadata_chain_write_with_callbacks(chain.get(), true, &in, kMemory)) FailChain(chain.get());
    out = std::move(in.Data);
  }
  // The frames must come out as they went in, whatever the metadata became.
  const size_t written = FlacAudioOffset(out);
  if (out.size() - written != Flac.size() - audio ||
      !std::equal(Flac.begin() + long(audio), Flac.end(), out.begin() + long(written)))
    Refused(TErrorReason::AudioWouldChange, "the FLAC audio would change; nothing was written");
  return out;
}
