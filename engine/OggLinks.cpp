// Counting an Ogg stream's links with libogg's own page sync.
#include "engine/OggLinks.h"

#include "platform/Errors.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>

int64_t CountOggLinks(std::span<const uint8_t> Ogg) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  int64_t links = 0;
  bool inHeaders = false;  // the last page began a stream: a multiplexed link's streams begin together
  ogg_page page;
  for (size_t at = 0; at < Ogg.size();) {
    const size_t n = std::min<size_t>(Ogg.size() - at, 1 << 16);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(n));
    if (!buffer) break;
    std::memcpy(buffer, Ogg.data() + at, n);
    ogg_sync_wrote(&sync, static_cast<long>(n));
    at += n;
    for (long r; (r = ogg_sync_pageseek(&sync, &page)) != 0;) {
      if (r < 0) continue;  // bytes skipped
      const bool begins = ogg_page_bos(&page) != 0;
      if (begins && !inHeaders) ++links;
      inHeaders = begins;
    }
  }
  ogg_sync_clear(&sync);
  return links;
}

void CheckOggLinks(std::span<const uint8_t> Ogg, TFormat Format, const std::string& Path) {
  const int64_t links = CountOggLinks(Ogg);
  if (links <= kMostOggLinks) return;
  const std::string what = "a chained stream of " + std::to_string(links) + " links, more than the " +
                           std::to_string(kMostOggLinks) + " any piece of music needs";
  throw Failure(TErrorKind::TooLarge, TErrorReason::TooManyLinks, Path.empty() ? what : "\"" + Path + "\" is " + what,
                {.Format = FormatName(Format), .Value = links}, Path);
}
