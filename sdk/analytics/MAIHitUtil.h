// The device facts that hits and requests carry, and elapsed time in milliseconds. Class
// operations only.
//
// Here the facts come from the device profile (model, system name and version), the user's
// preferred languages as the app reads them (the "AppleLanguages" default, else the bundle's
// language), the environment's locale for the country, and the main screen for the resolution.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"

namespace tidora {

class MAIHitUtil {
 public:
  MAIHitUtil() = delete;

  static std::string systemLanguage();
  // The first language in lower case ("zh-Hans" gives "zh-hans"); "en" for an empty list.
  static std::string systemLanguageFromLanguages(const std::vector<std::string>& languages);
  static std::optional<std::string> systemCountry();
  // The country of a POSIX locale name ("en_US.UTF-8" gives "us"); nullopt when it names none.
  static std::optional<std::string> systemCountryFromLocale(std::string_view locale);
  // "<width>x<height>" of the main screen in points.
  static std::string systemScreenResolution();
  static std::string systemScreenColorDepth() { return "24-bit"; }
  static std::string userAgentString();
  // "%@/%@ (%@; U; CPU %@ %@ like Mac OS X; %@-%@)" with the seven texts in order; the service
  // parses this form.
  static std::string userAgentStringWithProduct(std::string_view product, std::string_view version,
                                                std::string_view deviceModel,
                                                std::string_view systemName,
                                                std::string_view systemVersion,
                                                std::string_view language,
                                                std::string_view country);
  // Seconds from `from` to `to` times 1000, truncated toward zero; negative when `to` is
  // earlier.
  static int64_t millisecondsElapsed(platform::Date from, platform::Date to);
};

}  // namespace tidora
