// The one table of formats: each format's name, the extensions it goes by, and what Zantrope does
// with it. Every face and command asks here; the bytes of a file, not its name, tell what a song
// is (engine/Song.h's SniffSongFormat), while a name tells what is to be written.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

// A Quorvane file holds Ogg Vorbis: a song read from one is Vorbis, with a stored table.
enum class TFormat { Vorbis, Wav, Flac, Opus, Mp3, Quorvane };

// What can be written in a format.
enum class TWrite {
  OwnLoops,   // the loops into a file of this format's own metadata, audio untouched (export, Save)
  Decoded,    // decoded audio, as a render or a cut writes it (16-bit)
  Encoded,    // a re-encode with the loop (encode)
};

struct TFormatInfo {
  TFormat Format;
  const char* Name;  // "Ogg Vorbis": the same in every face and language
  const char* Key;   // "ogg": JSON and option values
  std::span<const char* const> Extensions;  // lower case, no dot; the first is the one proposed
  bool OwnLoops;     // its metadata takes the loops (TWrite::OwnLoops)
  bool Decoded;      // decoded audio can be written in it
  bool Encoded;      // encode writes it
};

// Every format, in the order messages list them.
std::span<const TFormatInfo> AllFormats();
const TFormatInfo& FormatInfo(TFormat Format);
inline const char* FormatName(TFormat Format) { return FormatInfo(Format).Name; }
bool Writes(TFormat Format, TWrite What);

// Path's extension, lower case, without the dot; empty when it has none.
std::string ExtensionOf(const std::string& Path);
// Whether Path's extension is one Format goes by.
bool NamedBy(TFormat Format, const std::string& Path);
// Whether Path's extension is any format's (what a folder scan takes as audio).
bool IsAudioName(const std::string& Path);
// The first format (in AllFormats' order) that writes What and goes by Path's extension.
std::optional<TFormat> FormatToWrite(const std::string& Path, TWrite What);
// The format whose key is Key ("ogg", "flac", …) and that writes What.
std::optional<TFormat> FormatByKey(const std::string& Key, TWrite What);
// The keys of the formats that write What, in AllFormats' order: a command's --format choices.
std::vector<std::string> FormatKeys(TWrite What);
// ".wav" for "wav": the proposed extension of the format with Key.
std::string ExtensionForKey(const std::string& Key);
// The proposed extensions of the formats that write What, for messages: ".wav, .flac or .ogg".
std::string ExtensionList(TWrite What);
