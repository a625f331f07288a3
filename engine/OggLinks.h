// How many links a chained Ogg stream has, and the most that are opened: the decoder keeps every
// link's headers and codebooks in memory for as long as it is open.
#pragma once

#include "formats/Formats.h"

#include <cstdint>
#include <span>
#include <string>

// Far more links than any piece of music is made of; each costs the decoder tens of kilobytes
// (its setup unpacked), and the finder opens a decoder per worker.
inline constexpr int64_t kMostOggLinks = 256;

// The links of Ogg: runs of pages that begin with beginning-of-stream pages, as the decoder
// finds them (pages with a wrong checksum, and bytes that are no page, count for nothing).
int64_t CountOggLinks(std::span<const uint8_t> Ogg);

// Raises EError (TooLarge, reason TooManyLinks, Value the count, Format and Path given) when Ogg
// has more than kMostOggLinks links; before a decoder is opened over it.
void CheckOggLinks(std::span<const uint8_t> Ogg, TFormat Format, const std::string& Path);
