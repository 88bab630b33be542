// The Pennon Microblog client's built-in values and shared routines: the app's key and secret
// (from the registration), the redirect URI on the maker's web site, the client address it
// sends in place of the device's, the reading of one value out of a redirect URL, the one
// message box through which the client tells the user what went wrong, and URL generation.
//
// Also the two things every piece of the client shares: its log, which never carries an access
// token, an open id, an open key or the app secret, and its source of random numbers (the
// "seqid" of every call, the multipart boundary and the OAuth 1 nonce), which tests replace.
//
// Class methods only. showMessageBox is for the main thread; the rest may run on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "publish/ZNShare/SDK/TunoZone/PennonRequest.h"

namespace tidora {

class PenSdkBase {
 public:
  PenSdkBase() = delete;

  static constexpr std::string_view kClientIp = "CLIENTIP";
  static constexpr std::string_view kMessageBoxTitle = "提示";
  static constexpr std::string_view kMessageBoxButton = "确定";
  static constexpr int kMessageBoxTag = 101;

  // The app key of the bundle's registration; empty when the bundle has none.
  static std::string getAppKey();
  // The matching app secret; empty when the bundle has none.
  static std::string getAppSecret();
  // The redirect URI the app registered: the "makersite" role's URL + "/pennon" (a plain-HTTP
  // URL with a one-word path). Empty when the role is unknown.
  static std::string getRedirectUri();
  // "CLIENTIP", sent in place of the device's IP address.
  static std::string getClientIp() { return std::string(kClientIp); }

  // The value after the first occurrence of `needle` in `text` up to the next "&" (or the end),
  // percent-unescaped in UTF-8; nullopt when the needle does not occur or the value's escapes do
  // not decode. ("a=1&b=x%20y", "b=") gives "x y"; an empty value gives "".
  static std::optional<std::string> getStringFromUrl(std::string_view text,
                                                     std::string_view needle);

  // Shows an alert titled "提示" with `message` and the single button "确定", tag 101. The alert
  // answers nothing and stays on screen until dismissed. Main thread.
  static void showMessageBox(std::string_view message);

  // The URL of `baseURL` with `params`: exactly PennonRequest::serializeURL, which the same
  // vendor's other client uses ("&" or "?", escaped text pairs in order, files left out and for
  // "GET" logged). An empty method logs nothing.
  static std::string generateURL(std::string_view baseURL, const PennonParams& params,
                                 std::string_view httpMethod = {});

  // Writes `line` to the system log with access tokens, open ids, open keys, signatures and the
  // registered app secret masked (PennonRequest::maskSecrets).
  static void log(std::string_view line);

  // A uniform 32-bit random value from the client's source: the system's random device unless a
  // test installed another.
  static uint32_t random32();
  using RandomSource = std::function<uint32_t()>;
  // Installs `source` (an empty function puts the system's back) and answers the one it
  // replaces. Process-wide: a test puts back what it found.
  static RandomSource setRandomSource(RandomSource source);
};

}  // namespace tidora
