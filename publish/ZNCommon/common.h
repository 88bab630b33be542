// The system, screen and language tests that every screen consults, with a few small helpers:
// the stored push token, JSON text to a value, a date parser and a language-pack lookup.
//
// The system version and device model come from the device profile (DeviceProfile.h), the
// language from LanguageCheck::currentLanguage(). The main screen's bounds and application frame
// are read once per process on first use and then kept, as screens laid out for one screen size
// expect; they are never refreshed (tests call resetScreenCacheForTesting()).
//
// Main thread: the screen readings consult the application's status bar. The other methods may
// be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {
class View;
}

namespace tidora {

class common {
 public:
  common() = delete;

  // The system version read as a number (its floatValue: "7.1.2" is 7.1).
  static bool isIos5Later();  // >= 5
  static bool isIos6Later();  // >= 6
  static bool isIos6();       // 6 <= version < 7
  static bool isIos7();       // 7 <= version < 8

  // True when the main screen's preferred mode measures 640 x 1136 pixels (a 4-inch screen).
  static bool isIphone5orTouch5();

  // False for the ten low-end models ("iPhone1,1" ... "iPod4,1"), true for every other model.
  static bool isHighDevice();

  // The value stored under the user default "General.DeviceToken", else `defaultValue`.
  static platform::Value deviceToken(const platform::Value& defaultValue);

  // The main screen's bounds, kept from the first call; width and height truncated to int.
  static platform::ui::Rect screenRect();
  static int screenWidth();
  static int screenHeight();
  // The main screen's application frame, kept from the first call; its numbers truncated to int.
  static platform::ui::Rect frameRect();
  static int frameLeft();
  static int frameTop();
  static int frameWidth();
  static int frameHeight();

  // The value the JSON text holds (of whatever type), or nullopt when the text is not JSON.
  static std::optional<platform::Value> jsonStringToDictionary(std::string_view text);

  // The local time "yyyy-mm-dd hh:mm:ss" (strptime's "%Y-%m-%d %H:%M:%S", daylight saving left to
  // the system) as a date; nullopt for nullopt and for a text that does not match the format.
  // Text after the seconds is ignored.
  static std::optional<platform::Date> dateFromString(const std::optional<std::string>& text);

  // The pack's value for the first of `languageIndexs` that is a prefix of `language` and has a
  // value in the pack; else the value under `language` itself, else under "default", else "".
  static platform::Value findCurrentStringWithLanguagePack(
      const platform::Value& pack, const std::vector<std::string>& languageIndexs,
      std::string_view language);
  // The same with LanguageCheck::currentLanguage().
  static platform::Value findCurrentStringWithLanguagePack(
      const platform::Value& pack, const std::vector<std::string>& languageIndexs);

  // Does nothing: text shadows were dropped from the design, callers remain.
  static void setWordShadowAndColor(platform::ui::View* view, double size,
                                    const platform::ui::Color& color);

  // Forgets the kept screen figures so that the next call reads the screen again (tests).
  static void resetScreenCacheForTesting();
};

}  // namespace tidora
