// Ad sizes as adapters may hold them: boxed (VZAAdSizeBox), where a box may hold something that
// is no ad size. A box without a size compares unequal, is not valid, has the zero size and an
// empty name.
//
// Pure; CGSizeFromVZAAdSize reads the screen for full-width sizes (main thread then).
#pragma once

#include <string>

#include "platform/ui/Geometry.h"
#include "sdk/ads/VZAAdSize.h"
#include "sdk/ads/VZABannerView.h"

namespace tidora {

class VZAMAdSizeUtilities {
 public:
  VZAMAdSizeUtilities() = delete;

  // Copies the box's size into `out` and answers true; false, `out` unchanged, without a size.
  static bool decodeNSValue(const VZAAdSizeBox& box, VZAAdSize& out);
  // Both boxes hold equal sizes.
  static bool VZAAdSizeEqualToSize(const VZAAdSizeBox& a, const VZAAdSizeBox& b);
  static platform::ui::Size CGSizeFromVZAAdSize(const VZAAdSizeBox& box);
  static bool isVZAAdSizeValid(const VZAAdSizeBox& box);
  static std::string stringFromVZAAdSize(const VZAAdSizeBox& box);
};

}  // namespace tidora
