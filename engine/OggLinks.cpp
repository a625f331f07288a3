// Counting an Ogg stream's links with libogg's own page sync.
#include "engine/OggLinks.h"

#include "engine/OggPages.h"
#include "platform/Errors.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>

int64_t CountOggLinks(std::span<const uint8_t> Ogg) {
  int64_t links = 0;
  bool inHeaders = false;  // the last page began a stream: a multiplexed link's streams begin together
  ForEachPage(Ogg, [&](ogg_page& page, int64_t) {
    const bool begins = ogg_page_bos(&page) != 0;
    if (begins && !inHeaders) ++links;
    inHeaders = begins;
  });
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
