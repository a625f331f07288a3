// An Ogg stream's pages as libogg's own sync finds them, for tests that check what a writer did
// to each page.
#pragma once

#include "tests/support/Fixtures.h"

#include <ogg/ogg.h>

#include <gtest/gtest.h>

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
