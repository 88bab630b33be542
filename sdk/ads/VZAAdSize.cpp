/*
 * Sorts sizes into named, custom and full-width ones and computes the points or the name for each.
 * Standard sizes are known by exact figures with flags 0, the named smart ones by 0 by 0 and an
 * exact flag set. Lookups in these constant tables come before tests of single flag bits, because
 * a smart size also carries the full-width bit.
 */
#include "sdk/ads/VZAAdSize.h"

#include <fmt/printf.h>

#include <array>
#include <utility>

#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

namespace tidora {
namespace {

using platform::ui::Size;

constexpr std::array<VZAAdSize, 5> kStandardSizes = {
    kVZAAdSizeBanner, kVZAAdSizeMediumRectangle, kVZAAdSizeFullBanner, kVZAAdSizeLeaderboard,
    kVZAAdSizeSkyscraper};

// Sums of flag bits: 18 is 16 + 2, 22 adds skinny (4), 26 adds landscape (8) and 30 adds both.
constexpr std::array<std::pair<uint32_t, const char*>, 4> kSmartNames = {{
    {22, "kVZAAdSizeSmartBannerSkinnyPortrait"},
    {30, "kVZAAdSizeSmartBannerSkinnyLandscape"},
    {18, "kVZAAdSizeSmartBannerPortrait"},
    {26, "kVZAAdSizeSmartBannerLandscape"},
}};

// Read by the index of the match in kStandardSizes, so both arrays must keep the same order.
constexpr std::array<const char*, 5> kStandardNames = {
    "kVZAAdSizeBanner", "kVZAAdSizeMediumRectangle", "kVZAAdSizeFullBanner",
    "kVZAAdSizeLeaderboard", "kVZAAdSizeSkyscraper"};

bool sameFigures(Size a, Size b) {
  return a.width == b.width && a.height == b.height;
}

bool isSmart(VZAAdSize adSize) {
  if (adSize.size.width != 0 || adSize.size.height != 0) return false;
  for (const auto& [flags, name] : kSmartNames) {
    if (adSize.flags == flags) return true;
  }
  return false;
}

// The size printed as the platform prints one: "{320, 50}".
std::string printedSize(Size size) {
  return fmt::sprintf("{%g, %g}", size.width, size.height);
}

}  // namespace

VZAAdSize VZAAdSizeFromCGSize(Size size) {
  // The slot's figures are single-precision, as the frames it came from were.
  const Size figures{static_cast<float>(size.width), static_cast<float>(size.height)};
  // Without this check -1 by -1 would become a custom size and count as valid.
  if (sameFigures(figures, kVZAAdSizeInvalid.size)) return kVZAAdSizeInvalid;
  for (const VZAAdSize& standard : kStandardSizes) {
    if (sameFigures(figures, standard.size)) return standard;
  }
  return VZAAdSize{figures, kVZAAdSizeFlagCustom};
}

Size CGSizeFromVZAAdSize(VZAAdSize adSize) {
  if (VZAAdSizeIsStandard(adSize)) return adSize.size;
  // Tested before the custom flag, since a size may carry both: flags 3 with height 75 on a screen
  // 320 wide gives 320 by 75.
  if (adSize.flags & kVZAAdSizeFlagFullWidth) {
    const int idiom =
        static_cast<int>(platform::ui::Device::currentDevice().userInterfaceIdiom());
    const Size fullWidth =
        VZAAdSizeFullWidthSize(adSize, idiom, platform::ui::Screen::main().bounds().size);
    if (adSize.flags & kVZAAdSizeFlagSmart) return fullWidth;
    if (adSize.flags & kVZAAdSizeFlagCustom) return Size{fullWidth.width, adSize.size.height};
    return Size{};
  }
  if (adSize.flags & kVZAAdSizeFlagCustom) return adSize.size;
  return Size{};
}

Size VZAAdSizeFullWidthSize(VZAAdSize adSize, int idiom, Size screenSize) {
  if (!(adSize.flags & kVZAAdSizeFlagFullWidth)) return Size{};
  if (idiom != kVZAAdSizeIdiomPhone && idiom != kVZAAdSizeIdiomPad) return Size{};
  const bool landscape = adSize.flags & kVZAAdSizeFlagLandscape;
  // Expects the screen's portrait figures: 320 by 480 gives 480 by 32 on a phone in landscape.
  const double width = landscape ? screenSize.height : screenSize.width;
  double height = 0;
  if (idiom == kVZAAdSizeIdiomPhone) {
    height = landscape ? 32 : 50;
  } else {
    height = (adSize.flags & kVZAAdSizeFlagSkinny) ? 66 : 90;
  }
  return Size{width, height};
}

bool VZAAdSizeEqualToSize(VZAAdSize a, VZAAdSize b) {
  return sameFigures(a.size, b.size) && a.flags == b.flags;
}

bool VZAAdSizeIsStandard(VZAAdSize adSize) {
  for (const VZAAdSize& standard : kStandardSizes) {
    if (VZAAdSizeEqualToSize(adSize, standard)) return true;
  }
  return false;
}

bool VZAAdSizeIsStandardOrSmart(VZAAdSize adSize) {
  return VZAAdSizeIsStandard(adSize) || isSmart(adSize);
}

bool IsVZAAdSizeValid(VZAAdSize adSize) {
  // The custom bit alone is enough, even with zero or negative figures.
  return (adSize.flags & kVZAAdSizeFlagCustom) || VZAAdSizeIsStandardOrSmart(adSize);
}

bool VZAAdSizeIsFullWidth(VZAAdSize adSize) {
  return adSize.flags & kVZAAdSizeFlagFullWidth;
}

bool VZAAdSizeIsSmartBanner(VZAAdSize adSize) {
  // Looks at the bit only, so flags 16 alone pass here but not in isSmart().
  return adSize.flags & kVZAAdSizeFlagSmart;
}

std::string NSStringFromVZAAdSize(VZAAdSize adSize) {
  for (size_t i = 0; i < kStandardSizes.size(); ++i) {
    if (VZAAdSizeEqualToSize(adSize, kStandardSizes[i])) return kStandardNames[i];
  }
  if (adSize.size.width == 0 && adSize.size.height == 0) {
    for (const auto& [flags, name] : kSmartNames) {
      if (adSize.flags == flags) return name;
    }
  }
  if (VZAAdSizeEqualToSize(adSize, kVZAAdSizeInvalid)) return "kVZAAdSizeInvalid";
  // Full width wins over custom here too; %f prints height 75 as 75.000000.
  if (adSize.flags & kVZAAdSizeFlagFullWidth) {
    return fmt::sprintf("Full width VZAAdSize with height: %f", adSize.size.height);
  }
  if (adSize.flags & kVZAAdSizeFlagCustom) return "Custom VZAAdSize: " + printedSize(adSize.size);
  // Flags are in hex: 0 by 0 with flags 16 gives "VZAAdSize: {0, 0}, 10".
  return fmt::sprintf("VZAAdSize: %s, %x", printedSize(adSize.size), adSize.flags);
}

}  // namespace tidora
