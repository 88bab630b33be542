/*
 * Supplies the text pieces around an ad page: the address to load, the script to run in the loaded
 * page, the reading of that script's answer, and the address for a click. The script returns JSON
 * text or null, and parseOwnAdMeta accepts only the shape the script produces. Apart from the
 * script, which is built once and kept, nothing is stored between calls.
 */
#include "src/common/OwnAdPage.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"
#include "src/common/CommomURL.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

// The service's address formats use the original's "%@" for text.
std::string printfFormat(std::string format) {
  // "%@" and "%s" have the same length, so the text is edited in place and the search goes on two
  // characters later. An "@" without a "%" before it stays as it is.
  for (size_t at = format.find("%@"); at != std::string::npos; at = format.find("%@", at + 2)) {
    format[at + 1] = 's';
  }
  return format;
}

}  // namespace

std::string_view ownAdMetaScript() {
  // Doubled braces come out of fmt as single ones; the lone {} takes the size limit. The static
  // string keeps the returned view valid after the call.
  static const std::string script = fmt::format(R"JS((function () {{
  if (document.documentElement.outerHTML.length > {}) return null;
  var metas = document.getElementsByTagName('meta');
  for (var i = 0; i < metas.length; i++) {{
    if (metas[i].getAttribute('name') !== 'pellam-app-ad') continue;
    var marker = {{}};
    if (metas[i].hasAttribute('adid')) marker.adid = metas[i].getAttribute('adid');
    if (metas[i].hasAttribute('adurlscheme')) marker.adurlscheme = metas[i].getAttribute('adurlscheme');
    return JSON.stringify(marker);
  }}
  return null;
}})())JS",
                                                kOwnAdPageSizeLimit);
  return script;
}

std::optional<OwnAdMeta> parseOwnAdMeta(std::string_view scriptResult) {
  if (scriptResult.empty()) return std::nullopt;
  const std::optional<platform::Value> parsed = platform::parseJson(scriptResult);
  if (!parsed || !parsed->isDictionary()) return std::nullopt;
  const platform::Value& adId = (*parsed)["adid"];
  const platform::Value& scheme = (*parsed)["adurlscheme"];
  // An absent member reads as null and passes, ending up as an empty string below. A number such
  // as 17 is refused, not turned into text.
  if (!adId.isNull() && !adId.isString()) return std::nullopt;
  if (!scheme.isNull() && !scheme.isString()) return std::nullopt;
  return OwnAdMeta{adId.asString().value_or(""), scheme.asString().value_or("")};
}

std::string ownAdPageURL(const CommomURL& urls, ZNApp& app) {
  // Values are matched to the format by position, so this order must follow the placeholders of
  // get_StrAd_Url. The device id comes before the MAC here, the reverse of ownAdClickURL.
  return fmt::sprintf(printfFormat(urls.get_StrAd_Url()), ZNApp::currentLanguage(),
                      ZNApp::currentLocale(), static_cast<unsigned long>(ZNApp::timeTick()),
                      app.udid(), app.pureWifiMacAddress(), ZNApp::systemVersion(),
                      ZNApp::advertisingIdentifier());
}

std::string ownAdClickURL(std::string_view clickedURL, std::string_view mac, std::string_view udid,
                          std::string_view systemVersion, std::string_view idfa) {
  // The parameters start with "&", so the clicked address is expected to have a query already.
  return fmt::format("{}&m={}&d={}&dv={}&idfa={}", clickedURL, mac, udid, systemVersion, idfa);
}

}  // namespace tidora
