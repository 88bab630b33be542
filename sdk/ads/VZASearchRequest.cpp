/*
 * Turns a search ad's query and look into the additional parameters of an ordinary ad request.
 * request() reads the state through the virtual getters, so it works on the facade while
 * VZASearchRequestPrivate holds the fields. Colours pass through hexStringFromColor and the border
 * type through getBorderTypeString; either may yield none, which leaves the key out. The two
 * background setters keep a solid colour and a gradient from being set together.
 */
#include "sdk/ads/VZASearchRequest.h"

#include <fmt/format.h>

#include <utility>

#include "platform/foundation/Value.h"
#include "sdk/ads/VZARequest.h"

namespace tidora {
namespace {

using platform::ui::Color;

// How a colour's components read. The toolkit's plain colours are RGB; a grey whose three
// components are equal reads as one grey component, the same text either way. A pattern has
// no components at all.
enum class ColorModel { kMonochrome, kRGB, kOther };

ColorModel colorModelOf(const Color& color) {
  // Asked first, so that components are compared only for a colour that has them.
  if (color.isPattern()) return ColorModel::kOther;
  if (color.red() == color.green() && color.green() == color.blue()) {
    return ColorModel::kMonochrome;
  }
  return ColorModel::kRGB;
}

// A component of 0..1 as 0..255, cut rather than rounded, so that a 50 % grey reads 7f.
int byteOf(double component) {
  if (!(component > 0)) return 0;  // also NaN
  if (component >= 1) return 255;
  // 0.5 * 255 is 127.5, cut to 127, hex 7f. The two guards above keep the result within 0..255, so
  // it fits two hex digits.
  return static_cast<int>(component * 255);
}

}  // namespace

std::shared_ptr<VZASearchRequest> VZASearchRequest::create() {
  return std::make_shared<VZASearchRequestPrivate>();
}

// Alpha is not read: a clear colour whose components are 0 gives "#000000", the same as black.
std::optional<std::string> VZASearchRequest::hexStringFromColor(const Color& color) {
  double red = 0, green = 0, blue = 0;
  switch (colorModelOf(color)) {
    case ColorModel::kMonochrome:
      red = green = blue = color.red();
      break;
    case ColorModel::kRGB:
      red = color.red();
      green = color.green();
      blue = color.blue();
      break;
    case ColorModel::kOther:
      return std::nullopt;
  }
  return fmt::format("#{:02x}{:02x}{:02x}", byteOf(red), byteOf(green), byteOf(blue));
}

std::optional<std::string> VZASearchRequest::getBorderTypeString(int type) {
  switch (type) {
    case kBorderTypeNone:
      return "none";
    case kBorderTypeDashed:
      return "dashed";
    case kBorderTypeDotted:
      return "dotted";
    case kBorderTypeSolid:
      return "solid";
    default:
      return std::nullopt;
  }
}

std::shared_ptr<VZARequest> VZASearchRequest::request() const {
  platform::Value::Dictionary parameters;
  // Only nullopt leaves a key out. An empty string counts as set and is sent as an empty value.
  auto addText = [&parameters](const char* key, const std::optional<std::string>& text) {
    if (text) parameters[key] = *text;
  };
  auto addColor = [&addText](const char* key, const std::optional<Color>& color) {
    if (color) addText(key, hexStringFromColor(*color));
  };

  addText("q", query());
  addColor("bgcolor", backgroundColor());
  addColor("gradientfrom", gradientFrom());
  addColor("gradientto", gradientTo());
  addColor("hcolor", headerColor());
  addColor("dcolor", descriptionTextColor());
  addColor("acolor", anchorTextColor());
  addText("font", fontFamily());
  parameters["headersize"] = fmt::format("{}", headerTextSize());
  addColor("bcolor", borderColor());
  addText("btype", getBorderTypeString(borderType()));
  parameters["bthick"] = fmt::format("{}", borderThickness());
  addText("channel", customChannels());

  auto made = VZARequest::request();
  made->setAdditionalParameters(std::move(parameters));
  return made;
}

void VZASearchRequestPrivate::setBackgroundSolid(std::optional<Color> color) {
  backgroundColor_ = std::move(color);
  gradientFrom_.reset();
  gradientTo_.reset();
}

void VZASearchRequestPrivate::setBackgroundGradientFrom(std::optional<Color> from,
                                                        std::optional<Color> to) {
  // Must come before the resets, or a half-given gradient would wipe the background already set.
  if (!from || !to) return;
  backgroundColor_.reset();
  gradientFrom_ = std::move(from);
  gradientTo_ = std::move(to);
}

}  // namespace tidora
