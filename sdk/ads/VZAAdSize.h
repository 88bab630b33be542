// The ad sizes the banner offers. The app shows only the standard phone banner.
#pragma once

#include "platform/ui/Geometry.h"

namespace tidora {

// An ad size as the SDK names it; CGSizeFromVZAAdSize gives its size in points.
struct VZAAdSize {
  platform::ui::Size size;
};

// The standard banner: 320 x 50 points.
inline constexpr VZAAdSize kVZAAdSizeBanner{platform::ui::Size{320, 50}};

inline constexpr platform::ui::Size CGSizeFromVZAAdSize(VZAAdSize adSize) {
  return adSize.size;
}

}  // namespace tidora
