#include "formats/Formats.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

namespace {

constexpr const char* kVorbis[] = {"ogg", "oga"};
constexpr const char* kWav[] = {"wav", "wave"};
constexpr const char* kFlac[] = {"flac", "fla"};
// An Opus stream in an .ogg file is as common as in an .opus one.
constexpr const char* kOpus[] = {"opus", "ogg", "oga"};
constexpr const char* kMp3[] = {"mp3"};
constexpr const char* kQuorvane[] = {"qv"};

// The order messages list formats in: lossless first, then the encoded ones.
const TFormatInfo kFormats[] = {
    {TFormat::Wav, "WAV", "wav", kWav, true, true, false},
    {TFormat::Flac, "FLAC", "flac", kFlac, true, true, false},
    {TFormat::Vorbis, "Ogg Vorbis", "ogg", kVorbis, true, true, true},
    {TFormat::Opus, "Ogg Opus", "opus", kOpus, true, false, true},
    {TFormat::Mp3, "MP3", "mp3", kMp3, false, false, false},
    {TFormat::Quorvane, "Quorvane", "qv", kQuorvane, false, false, true},
};

}  // namespace

std::span<const TFormatInfo> AllFormats() { return kFormats; }

const TFormatInfo& FormatInfo(TFormat Format) {
  for (const TFormatInfo& f : kFormats)
    if (f.Format == Format) return f;
  return kFormats[0];  // unreachable: every enumerator has a row
}

bool Writes(TFormat Format, TWrite What) {
  const TFormatInfo& f = FormatInfo(Format);
  switch (What) {
    case TWrite::OwnLoops: return f.OwnLoops;
    case TWrite::Decoded: return f.Decoded;
    case TWrite::Encoded: return f.Encoded;
  }
  return false;
}

std::string ExtensionOf(const std::string& Path) {
  std::string ext = std::filesystem::path(Path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

bool NamedBy(TFormat Format, const std::string& Path) {
  const std::string ext = ExtensionOf(Path);
  const auto exts = FormatInfo(Format).Extensions;
  return !ext.empty() && std::find(exts.begin(), exts.end(), ext) != exts.end();
}

bool IsAudioName(const std::string& Path) {
  return std::any_of(std::begin(kFormats), std::end(kFormats), [&](const TFormatInfo& f) { return NamedBy(f.Format, Path); });
}

std::optional<TFormat> FormatToWrite(const std::string& Path, TWrite What) {
  for (const TFormatInfo& f : kFormats)
    if (Writes(f.Format, What) && NamedBy(f.Format, Path)) return f.Format;
  return std::nullopt;
}

std::optional<TFormat> FormatByKey(const std::string& Key, TWrite What) {
  for (const TFormatInfo& f : kFormats)
    if (Writes(f.Format, What) && Key == f.Key) return f.Format;
  return std::nullopt;
}

std::vector<std::string> FormatKeys(TWrite What) {
  std::vector<std::string> keys;
  for (const TFormatInfo& f : kFormats)
    if (Writes(f.Format, What)) keys.push_back(f.Key);
  return keys;
}

std::string ExtensionForKey(const std::string& Key) {
  for (const TFormatInfo& f : kFormats)
    if (Key == f.Key) return std::string(".") + f.Extensions.front();
  return {};
}

std::string ExtensionList(TWrite What) {
  std::vector<std::string> names;
  for (const TFormatInfo& f : kFormats)
    if (Writes(f.Format, What)) names.push_back(std::string(".") + f.Extensions.front());
  std::string text;
  for (size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return text;
}
