// The URL, query and HTTP-header routines of the ads library's transport and tracking code, and
// the user agent it sends (learnt from its web views' own requests). Query values are escaped
// with encodeURL; the destination carried in an "&adurl=" pair always stays last when pairs are
// appended, since the ad server reads everything after it as that destination.
//
// Main thread, except that the date and expiry routines are pure and callable from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpHeaders.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/Url.h"

namespace tidora {

class VZANetworkUtilities {
 public:
  VZANetworkUtilities() = delete;

  // The most any of the library's fetches reads of an answer's body: ad pages, overlays, the
  // rich-media scripts and pings are a few hundred kilobytes at most.
  static constexpr uint64_t kMaxAnswerBytes = uint64_t{8} << 20;

  // The user agent the library's own requests send; "" until a web view has shown one.
  static std::string userAgentString();
  // Replaces the user agent with `userAgent` when it is not empty and differs.
  static void setUserAgentString(std::string_view userAgent);

  // appendQueryParameters with the one pair key = value (no value: the empty string).
  static std::optional<platform::Url> appendQueryKey(std::string_view key,
                                                     std::optional<std::string> value,
                                                     const platform::Url& url);
  // `url` with "key=escaped value" pairs appended in the dictionary's order ("?" first when the
  // URL has no query or an empty one, "&" otherwise), before any "&adurl=" tail. A key is
  // written as it is; a value is its description escaped with encodeURL, and a value whose text
  // is empty adds the bare key. nullopt when the result is not a URL (a key holding a blank).
  static std::optional<platform::Url> appendQueryParameters(
      const platform::Value::Dictionary& parameters, const platform::Url& url);
  // The pairs of a query text, split at runs of "&" and ";": each piece must hold exactly one
  // "=", both sides percent-decoded as UTF-8 (a piece that does not decode is skipped), keys
  // lower-cased when asked; a later key replaces an earlier one. Empty for no text.
  static std::map<std::string, std::string> dictionaryFromQueryString(
      std::optional<std::string_view> query, bool lowercaseKeys);
  // `text` in UTF-8 with every byte but letters, digits and "-._~" written as %XX.
  static std::string encodeURL(std::string_view text);
  // The value, as written (not decoded), of the first query pair of `url` named `key`; pairs
  // without "=" do not count. nullopt when there is none.
  static std::optional<std::string> parameterValueForKey(std::string_view key,
                                                         const platform::Url& url);
  // parameterValueForKey read as a server reads it (formDecode: "+" a blank, "%XX" its byte).
  // The ad server keys what it reads of a click this way. Pure; any thread.
  static std::optional<std::string> decodedParameterValueForKey(std::string_view key,
                                                                const platform::Url& url);
  // The text before the last "#", or all of it.
  static std::string urlStringWithoutHashFragment(std::string_view text);
  // The header fields of a response that arrived; nullopt for a transfer that got none.
  static std::optional<platform::HttpHeaders> headersFromResponse(
      const platform::HttpResponse& response);

  // The moment an HTTP date names, in any of its three forms ("Sun, 06 Nov 1994 08:49:37 GMT",
  // "Sun Nov  6 08:49:37 1994", "Sunday, 06-Nov-94 08:49:37 GMT"); nullopt for other text.
  static std::optional<platform::Date> dateFromHttpDateString(std::string_view text);
  // Until when a response may be kept, from its headers: none for "Pragma: no-cache" or
  // "Cache-Control: no-store"; the reference time (its "Date", or now when that is missing or
  // unreadable) plus "max-age" seconds, none for a max-age below 1 or beyond what a number of
  // seconds can hold; else now plus how far "Expires" lies after the reference time, none when
  // it does not. Reads the platform clock.
  static std::optional<platform::Date> expirationDateFromHeaders(
      const platform::HttpHeaders& headers);
  // The URLs of a header listing them separated by single blanks; pieces that are no URL are
  // skipped. nullopt when no piece is one.
  static std::optional<std::vector<platform::Url>> createArrayOfURLsfromHeader(
      std::string_view header);
  // The third and fourth "/"-separated pieces of a path joined by "/" ("b/c" for "/a/b/c/d");
  // nullopt for a path of fewer than four pieces.
  static std::optional<std::string> getImpressionTicketFromUrlPath(std::string_view path);

  // Whether the URL asks the ad server for mediation ("mediate?" in its text).
  static bool isMediationURL(const platform::Url& url);
  // Whether the URL is the ad server's core script: "/vz-base-v17.js" of the "ads" host role.
  static bool isSDKJavaScriptURL(const platform::Url& url);
  // Whether the URL's host is the ZOD ad server's: the host of the "zdx" host role.
  static bool isZDXURL(const platform::Url& url);
};

}  // namespace tidora
