// Walking the whole pages of Ogg data with libogg's own page sync.
#pragma once

#include <ogg/ogg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

// Calls Visit(page, offset of its end) for every whole page of Ogg, in order; bytes that are no
// page are skipped.
template <class F> void ForEachPage(std::span<const uint8_t> Ogg, F Visit) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  size_t at = 0;
  int64_t consumed = 0;
  ogg_page page;
  while (at < Ogg.size()) {
    const size_t n = std::min<size_t>(Ogg.size() - at, 1 << 16);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(n));
    if (!buffer) break;
    std::memcpy(buffer, Ogg.data() + at, n);
    ogg_sync_wrote(&sync, static_cast<long>(n));
    at += n;
    // A positive answer is a whole page of that many bytes, a negative one bytes skipped.
    for (long r; (r = ogg_sync_pageseek(&sync, &page)) != 0;) {
      consumed += r < 0 ? -r : r;
      if (r > 0) Visit(page, consumed);
    }
  }
  ogg_sync_clear(&sync);
}
