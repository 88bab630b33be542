// The sizes of ad slots: a value type that carries a width and height in points with flags that
// say how the size is to be read (a publisher's own size, the screen's full width, a skinny or
// landscape smart banner), the ten named sizes, and the functions that turn frames into sizes and
// sizes into frames, compare, validate and name them. The banner keeps its frame and its size
// in step with these; the slot reports full-width and smart sizes from the flags.
//
// Pure computation, except that CGSizeFromVZAAdSize reads the main screen and the device's
// interface idiom for a full-width size (main thread then). Widths and heights compare exactly.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Geometry.h"

namespace tidora {

// Flag bits of VZAAdSize::flags.
inline constexpr uint32_t kVZAAdSizeFlagCustom = 1;     // any width and height the publisher chose
inline constexpr uint32_t kVZAAdSizeFlagFullWidth = 2;  // the width comes from the screen
inline constexpr uint32_t kVZAAdSizeFlagSkinny = 4;     // on a pad, smart height 66 instead of 90
inline constexpr uint32_t kVZAAdSizeFlagLandscape = 8;  // screen height as width; phone height 32
inline constexpr uint32_t kVZAAdSizeFlagSmart = 16;     // the height, too, comes from the device

struct VZAAdSize {
  platform::ui::Size size;  // points; 0 by 0 for smart sizes
  uint32_t flags = 0;
};

inline constexpr VZAAdSize kVZAAdSizeInvalid{{-1, -1}, 0};
inline constexpr VZAAdSize kVZAAdSizeBanner{{320, 50}, 0};
inline constexpr VZAAdSize kVZAAdSizeMediumRectangle{{300, 250}, 0};
inline constexpr VZAAdSize kVZAAdSizeFullBanner{{468, 60}, 0};
inline constexpr VZAAdSize kVZAAdSizeLeaderboard{{728, 90}, 0};
inline constexpr VZAAdSize kVZAAdSizeSkyscraper{{120, 600}, 0};
inline constexpr VZAAdSize kVZAAdSizeSmartBannerPortrait{{0, 0}, 18};
inline constexpr VZAAdSize kVZAAdSizeSmartBannerLandscape{{0, 0}, 26};
inline constexpr VZAAdSize kVZAAdSizeSmartBannerSkinnyPortrait{{0, 0}, 22};
inline constexpr VZAAdSize kVZAAdSizeSmartBannerSkinnyLandscape{{0, 0}, 30};

// The interface idioms VZAAdSizeFullWidthSize knows; any other value gives the zero size.
inline constexpr int kVZAAdSizeIdiomPhone = 0;
inline constexpr int kVZAAdSizeIdiomPad = 1;

// The named size whose width and height match (invalid, then the five standard sizes, in that
// order), else a custom size (flag 1) of the given width and height.
VZAAdSize VZAAdSizeFromCGSize(platform::ui::Size size);
// The size in points the slot takes: a standard size's own, a full-width size's from the screen
// (smart: its full-width size; custom: the screen's width with its own height), a custom size's
// own; the zero size for anything else, the invalid size included.
platform::ui::Size CGSizeFromVZAAdSize(VZAAdSize adSize);
// The full-width size of `adSize` on a device of `idiom` whose screen is `screenSize`: the
// screen's width (its height in landscape), and the smart height of the idiom (phone 50, or 32
// in landscape; pad 90, or 66 when skinny). The zero size without flag 2 or for another idiom.
platform::ui::Size VZAAdSizeFullWidthSize(VZAAdSize adSize, int idiom, platform::ui::Size screenSize);

// Width, height and flags all equal.
bool VZAAdSizeEqualToSize(VZAAdSize a, VZAAdSize b);
// One of the five standard sizes, flags 0.
bool VZAAdSizeIsStandard(VZAAdSize adSize);
// Standard, or one of the four smart sizes exactly.
bool VZAAdSizeIsStandardOrSmart(VZAAdSize adSize);
// A custom size (whatever its figures), a standard or a smart one.
bool IsVZAAdSizeValid(VZAAdSize adSize);
bool VZAAdSizeIsFullWidth(VZAAdSize adSize);
bool VZAAdSizeIsSmartBanner(VZAAdSize adSize);
// The constant's name for a named size; else "Full width VZAAdSize with height: %f",
// "Custom VZAAdSize: {w, h}" or "VZAAdSize: {w, h}, flags-in-hex".
std::string NSStringFromVZAAdSize(VZAAdSize adSize);

}  // namespace tidora
