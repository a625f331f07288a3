// A growable in-memory byte stream with a 64-bit position, the engine's file and ring storage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TMemoryStream {
public:
  enum Origin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

  TMemoryStream() = default;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  // Copies at most Count bytes from the position and advances it; 0 at or past the end.
  int64_t Read(void* Buffer, int64_t Count);
  // Writes Count bytes at the position, growing the stream as needed.
  int64_t Write(const void* Buffer, int64_t Count);
  // Sets the position from an origin and returns it. Positions past the data are allowed (reads
  // there return 0); a position before the start becomes 0.
  int64_t Seek(int64_t Offset, int Origin);

  int64_t Size() const { return FView ? FViewSize : static_cast<int64_t>(FData.size()); }
  // Resizes; new bytes are zero. The position is kept.
  void SetSize(int64_t NewSize);
  int64_t Position() const { return FPosition; }
  void SetPosition(int64_t Pos) { FPosition = Pos < 0 ? 0 : Pos; }

  // Writable memory: a shared view (ShareReadOnly) is copied into the stream's own first.
  uint8_t* Memory() {
    Own();
    return FData.data();
  }
  const uint8_t* Memory() const { return FView ? FView : FData.data(); }

  // Reads Bytes from Offset on without copying them: they are shared, and never change while
  // any holder keeps them. A write, resize or discard copies them into the stream's own first.
  // The position goes to 0.
  void ShareReadOnly(std::shared_ptr<const std::vector<uint8_t>> Bytes, int64_t Offset);

  // The same over Size bytes at Data that the caller keeps, unchanged, for the stream's whole life
  // (a decoder opened over bytes that another owner holds, for no longer than it holds them).
  void ViewReadOnly(const uint8_t* Data, int64_t Size);

  // Drops the first Count bytes; the position moves back with the data.
  void DiscardFront(int64_t Count);

  // Replaces the contents with the whole file; the position goes to 0. Regular files only, of at
  // most kMaxFileBytes: a folder, FIFO or device is refused before a byte is read, and so is a
  // larger file. Raises EError.
  void LoadFromFile(const std::string& FileName);
  // Far above any song (an hour of the highest-quality Vorbis is under 300 MB).
  static constexpr int64_t kMaxFileBytes = int64_t{1} << 30;

private:
  void Own();

  std::vector<uint8_t> FData;
  std::shared_ptr<const std::vector<uint8_t>> FShared;  // what FView points into
  const uint8_t* FView = nullptr;
  int64_t FViewSize = 0;
  int64_t FPosition = 0;
};

// The whole file's bytes, with the checks and limit of TMemoryStream::LoadFromFile. Raises EError.
std::vector<uint8_t> ReadFileBytes(const std::string& FileName);

