// The maker's own HTML ad page as the ad strip reads it: where the page is, the script that
// reads the ad's marker in the page (a meta element named "pellam-app-ad" whose attributes
// "adid" and "adurlscheme" give the ad's id and the promoted app's URL), what the script's
// answer means, and the address a click on the page opens, with the device's parameters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tidora {

class CommomURL;
class ZNApp;

// The marker of an own ad page.
struct OwnAdMeta {
  std::string adId;       // "adid"; empty when the element has none
  std::string urlScheme;  // "adurlscheme"; empty when the element has none
};

// A page whose markup is longer than this is no ad strip's page: the script answers nothing.
inline constexpr size_t kOwnAdPageSizeLimit = 64 * 1024;

// The script run in the finished page: the JSON text of an object with the marker's "adid" and
// "adurlscheme" (only those present), or nothing when the page has no marker or is larger than
// kOwnAdPageSizeLimit.
std::string_view ownAdMetaScript();

// The marker in the script's answer: a JSON object whose present members are strings. nullopt
// for an empty answer (no marker, a script error, no answer in time), broken JSON or another
// shape. Pure; any thread.
std::optional<OwnAdMeta> parseOwnAdMeta(std::string_view scriptResult);

// The page's address: get_StrAd_Url filled with the language, the locale, the time in whole
// seconds, the app's device id, the Wi-Fi MAC, the system version and the advertising id.
std::string ownAdPageURL(const CommomURL& urls, ZNApp& app);

// What a click on the page opens: the clicked address followed by "&m=<mac>&d=<udid>&dv=<system
// version>&idfa=<advertising id>", the values inserted as they are. Pure; any thread.
std::string ownAdClickURL(std::string_view clickedURL, std::string_view mac, std::string_view udid,
                          std::string_view systemVersion, std::string_view idfa);

}  // namespace tidora
