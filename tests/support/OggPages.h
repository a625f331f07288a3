// An Ogg stream's pages as libogg's own sync finds them, for tests that check what a writer did
// to each page.
#pragma once

#include "tests/support/Fixtures.h"

#include <ogg/ogg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

struct TOggPage {
  Bytes Header;
  Bytes Body;
  int64_t Granule() const { return static_cast<int64_t>(LeAt(6, 8)); }
  uint32_t Serial() const { return static_cast<uint32_t>(LeAt(14, 4)); }
  uint32_t Sequence() const { return static_cast<uint32_t>(LeAt(18, 4)); }

private:
  uint64_t LeAt(size_t At, int Size) const {
    uint64_t v = 0;
    for (int i = Size - 1; i >= 0; --i) v = v << 8 | Header[At + i];
    return v;
  }
};

// Every page of Ogg through libogg, which checks each checksum; fails the running test on a hole
// or on bytes left over.
inline std::vector<TOggPage> OggPagesOf(const Bytes& Ogg) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, long(Ogg.size()));
  std::memcpy(buffer, Ogg.data(), Ogg.size());
  ogg_sync_wrote(&sync, long(Ogg.size()));
  std::vector<TOggPage> pages;
  size_t bytes = 0;
  ogg_page page;
  int r;
  while ((r = ogg_sync_pageout(&sync, &page)) != 0) {
    EXPECT_EQ(r, 1) << "a hole after " << pages.size() << " pages";
    if (r != 1) break;
    pages.push_back({Bytes(page.header, page.header + page.header_len), Bytes(page.body, page.body + page.body_len)});
    bytes += size_t(page.header_len + page.body_len);
  }
  ogg_sync_clear(&sync);
  EXPECT_EQ(bytes, Ogg.size());
  return pages;
}

// Ogg's first two pages made one (the checksum made right, the later pages numbered on): the
// identification header shares its page with what follows, as the first encoders paged it. The
// two pages' lacing values must fit one page.
inline Bytes WithFirstPagesJoined(const Bytes& Ogg) {
  std::vector<TOggPage> pages = OggPagesOf(Ogg);
  TOggPage& first = pages[0];
  const TOggPage& second = pages[1];
  first.Header[26] = static_cast<uint8_t>(first.Header[26] + second.Header[26]);
  first.Header.insert(first.Header.end(), second.Header.begin() + 27, second.Header.end());
  first.Body.insert(first.Body.end(), second.Body.begin(), second.Body.end());
  std::copy(second.Header.begin() + 6, second.Header.begin() + 14, first.Header.begin() + 6);  // its granule
  first.Header[5] = static_cast<uint8_t>(first.Header[5] | (second.Header[5] & 0x04));  // and its end of stream
  pages.erase(pages.begin() + 1);
  Bytes out;
  for (size_t i = 0; i < pages.size(); ++i) {
    TOggPage& p = pages[i];
    for (int b = 0; b < 4; ++b) p.Header[18 + b] = static_cast<uint8_t>(i >> (8 * b));
    ogg_page view{p.Header.data(), static_cast<long>(p.Header.size()), p.Body.data(), static_cast<long>(p.Body.size())};
    ogg_page_checksum_set(&view);
    out.insert(out.end(), p.Header.begin(), p.Header.end());
    out.insert(out.end(), p.Body.begin(), p.Body.end());
  }
  return out;
}
