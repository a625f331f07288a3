// An ID3v2 tag in front of audio, read in place: how long it is, and the part of it that holds
// text, for the tag parser to read without copying pictures, other frames or padding.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Bytes the ID3v2 tag at the start of Bytes takes (its header, body and footer, as its header
// says), 0 when there is none.
size_t Id3v2Length(std::span<const uint8_t> Bytes);

// The tag at the start of Bytes with only its user text frames (TXXX; TXX in version 2.2), under a
// header of the same version: what a parser needs for comments, however large the tag is. The
// tag as it stands where its frames cannot be walked in place (an unsynchronised tag, an extended
// header); nothing when Bytes start with no tag.
std::vector<uint8_t> Id3v2TextFrames(std::span<const uint8_t> Bytes);
