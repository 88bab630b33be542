/*
 * Gathers device and locale facts as text for hits and composes the user agent from them. The
 * functions keep no state, so each call reads the preferences, environment or screen afresh.
 * Language and country come in pairs: one half reads the system, the other is a pure function of
 * its arguments that can be tested with fixed input. userAgentString joins both results with the
 * device profile.
 */
#include "sdk/analytics/MAIHitUtil.h"

#include <fmt/printf.h>

#include <cstdlib>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Screen.h"
#include "sdk/analytics/MAILog.h"

namespace tidora {

std::string MAIHitUtil::systemLanguage() {
  std::vector<std::string> languages;
  const platform::Value preferred = platform::UserDefaults::standard().object("AppleLanguages");
  if (const auto* list = preferred.arrayPtr()) {
    // Entries that are not text are skipped, and the bundle's language stands in when none remain,
    // so the list passed on has at least one entry.
    for (const platform::Value& language : *list) {
      if (auto text = language.asString()) languages.push_back(*text);
    }
  }
  if (languages.empty()) languages.push_back(platform::Bundle::language());
  return systemLanguageFromLanguages(languages);
}

std::string MAIHitUtil::systemLanguageFromLanguages(const std::vector<std::string>& languages) {
  return languages.empty() ? "en" : platform::toLower(languages.front());
}

std::optional<std::string> MAIHitUtil::systemCountry() {
  // The first variable that is set and not empty decides, even when it names no country: LC_ALL=C
  // gives nullopt although LANG is en_US.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return systemCountryFromLocale(value);
  }
  return std::nullopt;
}

std::optional<std::string> MAIHitUtil::systemCountryFromLocale(std::string_view locale) {
  // The encoding and modifier go first, so "de_DE@euro" becomes "de_DE" and then "de". Without an
  // underscore, or with nothing after it, there is no country.
  locale = locale.substr(0, locale.find_first_of(".@"));
  const size_t underscore = locale.find('_');
  if (underscore == std::string_view::npos || underscore + 1 >= locale.size()) {
    return std::nullopt;
  }
  return platform::toLower(locale.substr(underscore + 1));
}

std::string MAIHitUtil::systemScreenResolution() {
  const platform::ui::Rect bounds = platform::ui::Screen::main().bounds();
  return fmt::sprintf("%dx%d", static_cast<int>(bounds.size.width),
                      static_cast<int>(bounds.size.height));
}

std::string MAIHitUtil::userAgentString() {
  const platform::DeviceProfile device = platform::DeviceProfile::current();
  return userAgentStringWithProduct(kMAISdkName, kMAISdkVersion, device.modelName,
                                    device.systemName, device.systemVersion, systemLanguage(),
                                    systemCountry().value_or("(null)"));
}

std::string MAIHitUtil::userAgentStringWithProduct(
    std::string_view product, std::string_view version, std::string_view deviceModel,
    std::string_view systemName, std::string_view systemVersion, std::string_view language,
    std::string_view country) {
  return fmt::format("{}/{} ({}; U; CPU {} {} like Mac OS X; {}-{})", product, version, deviceModel,
                     systemName, systemVersion, language, country);
}

int64_t MAIHitUtil::millisecondsElapsed(platform::Date from, platform::Date to) {
  const double ms = to.timeIntervalSince(from) * 1000;
  // Converting a double outside the int64_t range is undefined, so such spans give 0. The negated
  // test also catches NaN, for which both comparisons are false.
  if (!(ms > -9.2e18 && ms < 9.2e18)) return 0;
  return static_cast<int64_t>(ms);
}

}  // namespace tidora
