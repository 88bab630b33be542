// Hears that the server answered a banner with another of its valid sizes, before the banner
// takes it. Optional; main thread.
#pragma once

#include "sdk/ads/VZAAdSize.h"

namespace tidora {

class VZABannerView;

class VZAAdSizeDelegate {
 public:
  virtual ~VZAAdSizeDelegate() = default;
  // `banner` is about to change to `size`.
  virtual void adView(VZABannerView& banner, VZAAdSize size) {}
};

}  // namespace tidora
