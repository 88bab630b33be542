// The "X-Zoza-" headers of an ad response, read as the fetcher reads them before it steers the
// slot: the lists hold only URLs, numbers are finite, a size is positive and reads back from its
// own text, and a mediation answer the waterfall cannot read is always a mediation answer.
#include <fmt/format.h>

#include <cmath>

#include "fuzz/FuzzSupport.h"
#include "fuzz/HeaderLines.h"
#include "platform/net/HttpHeaders.h"
#include "sdk/ads/VZAAdFetcher.h"

using tidora::VZAAdFetcher;
using tidora::fuzz::check;

namespace {

// A size as the server writes it.
void checkSizeReadsBack(const platform::ui::Size& size) {
  check(std::isfinite(size.width) && std::isfinite(size.height));
  const auto again = VZAAdFetcher::adSizeFromHeader(fmt::format("{}x{}", size.width, size.height));
  check(again.width == size.width && again.height == size.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tidora::fuzz::textOf(data, size);

  // The whole input as one size text.
  const auto sized = VZAAdFetcher::adSizeFromHeader(text);
  if (sized.width != 0 || sized.height != 0) checkSizeReadsBack(sized);

  // The input as header lines, each "Name: value".
  const platform::HttpHeaders headers = tidora::fuzz::headersOfLines(text);
  const tidora::VZAAdSteering steering = VZAAdFetcher::steeringFromHeaders(headers);
  for (const auto* list :
       {&steering.trackingURLs, &steering.manualTrackingURLs, &steering.clickTrackingURLs}) {
    // Each URL is a piece of the header's text.
    check(list->size() <= size);
    for (const auto& url : *list) check(!url.absoluteString().empty());
  }
  check(steering.orientation >= 0 && steering.orientation <= 3);
  if (steering.interstitialTimeout) check(std::isfinite(*steering.interstitialTimeout));
  if (steering.refreshRate)
    check(std::isfinite(*steering.refreshRate) && *steering.refreshRate >= 0);
  check(!steering.unreadableMediation || steering.mediating);
  if (steering.adSize) {
    check(steering.adSize->width > 0 && steering.adSize->height > 0);
    checkSizeReadsBack(*steering.adSize);
  }
  return 0;
}
