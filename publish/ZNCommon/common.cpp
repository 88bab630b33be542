/*
 * Answers questions about the device and converts small pieces of data, nearly all without state
 * of its own. Version, model and pixel tests read the device profile or the screen afresh on each
 * call, while the bounds and application frame go through one shared ScreenCache and stay fixed
 * until it is reset. The int readings of screen and frame are cut from those two cached
 * rectangles, so they agree with each other.
 */
#include "publish/ZNCommon/common.h"

#include <array>
#include <ctime>

#include "platform/foundation/Json.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Screen.h"
#include "publish/ZNCommon/LanguageCheck.h"
#include "publish/ZNCommon/ScreenCache.h"

namespace tidora {

namespace {

// Comparing numbers rather than text matters from version 10 on: as text, "10.0" would sort before
// "5.0".
float systemVersion() {
  return platform::floatValue(platform::DeviceProfile::current().systemVersion);
}

// Built on the first call and shared by the bounds, the frame and the reset, so one reset clears
// both.
ScreenCache& screenCache() {
  static ScreenCache cache;
  return cache;
}

// Devices too slow for the heavier animations.
constexpr std::array<std::string_view, 10> kLowEndModels = {
    "iPhone1,1", "iPhone1,2", "iPhone2,1", "iPhone3,1", "iPhone3,2",
    "iPhone3,3", "iPod1,1",   "iPod2,1",   "iPod3,1",   "iPod4,1"};

}  // namespace

bool common::isIos5Later() {
  return systemVersion() >= 5;
}

bool common::isIos6Later() {
  return systemVersion() >= 6;
}

bool common::isIos6() {
  const float version = systemVersion();
  return version >= 6 && version < 7;
}

bool common::isIos7() {
  const float version = systemVersion();
  return version >= 7 && version < 8;
}

// Both sides must match exactly, width first: 1136 x 640 would not count.
bool common::isIphone5orTouch5() {
  const platform::ui::Size pixels = platform::ui::Screen::main().pixelSize();
  return pixels.width == 640 && pixels.height == 1136;
}

// Whole strings are compared, so a model missing from the list, a simulator's "x86_64" for
// instance, counts as a high device.
bool common::isHighDevice() {
  const std::string model = platform::DeviceProfile::current().model;
  for (std::string_view lowEnd : kLowEndModels) {
    if (model == lowEnd) return false;
  }
  return true;
}

platform::Value common::deviceToken(const platform::Value& defaultValue) {
  platform::Value token = platform::UserDefaults::standard().object("General.DeviceToken");
  // Only null gives way to the default; a stored value of another type is returned unconverted.
  return token.isNull() ? defaultValue : token;
}

platform::ui::Rect common::screenRect() {
  return screenCache().bounds();
}

int common::screenWidth() {
  return static_cast<int>(screenRect().size.width);
}

int common::screenHeight() {
  return static_cast<int>(screenRect().size.height);
}

platform::ui::Rect common::frameRect() {
  return screenCache().applicationFrame();
}

int common::frameLeft() {
  return static_cast<int>(frameRect().origin.x);
}

int common::frameTop() {
  return static_cast<int>(frameRect().origin.y);
}

int common::frameWidth() {
  return static_cast<int>(frameRect().size.width);
}

int common::frameHeight() {
  return static_cast<int>(frameRect().size.height);
}

// The result is not checked to be a dictionary: "[1,2]" yields an array, so callers must test the
// type before looking up keys.
std::optional<platform::Value> common::jsonStringToDictionary(std::string_view text) {
  return platform::parseJson(text);
}

std::optional<platform::Date> common::dateFromString(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // Zeroed first because strptime fills in only the fields named in the format.
  std::tm fields{};
  if (strptime(text->c_str(), "%Y-%m-%d %H:%M:%S", &fields) == nullptr) return std::nullopt;
  fields.tm_isdst = -1;  // whether summer time applies is the system's to say
  // mktime reads the fields as local time and carries over days past the month's end: 2024-02-31
  // becomes 2 March.
  const std::time_t seconds = std::mktime(&fields);
  return platform::Date{static_cast<double>(seconds)};
}

platform::Value common::findCurrentStringWithLanguagePack(
    const platform::Value& pack, const std::vector<std::string>& languageIndexs,
    std::string_view language) {
  // List order decides, not the longest match: with {"zh", "zh-Hans"} and "zh-Hans-CN", a value
  // under "zh" wins.
  for (const std::string& key : languageIndexs) {
    // substr stops at the end of `language`, so a longer key such as "ja" against "j" simply
    // compares unequal.
    if (language.substr(0, key.size()) != key) continue;
    // A matching key without a value does not end the search; later keys still get their turn.
    if (const platform::Value& value = pack[key]; !value.isNull()) return value;
  }
  if (const platform::Value& value = pack[language]; !value.isNull()) return value;
  if (const platform::Value& value = pack["default"]; !value.isNull()) return value;
  return platform::Value("");
}

platform::Value common::findCurrentStringWithLanguagePack(
    const platform::Value& pack, const std::vector<std::string>& languageIndexs) {
  return findCurrentStringWithLanguagePack(pack, languageIndexs, LanguageCheck::currentLanguage());
}

void common::setWordShadowAndColor(platform::ui::View*, double, const platform::ui::Color&) {}

void common::resetScreenCacheForTesting() {
  screenCache().reset();
}

}  // namespace tidora
