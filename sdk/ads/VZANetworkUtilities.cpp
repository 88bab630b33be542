/*
 * Builds and takes apart URLs, query texts and HTTP headers, leaving URL parsing, percent coding,
 * date patterns and host lookup to the platform layer. Inputs are not changed: an extended URL is
 * put together as text and parsed again, which is where an unusable result is caught. A small
 * splitter serves the query, header-list and path readers, while the integer and date helpers
 * serve the expiry calculation, which turns response headers into a point in time. The only state
 * kept between calls is the user agent text, held without a lock, hence the main-thread rule.
 */
#include "sdk/ads/VZANetworkUtilities.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/ValueDescription.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HostRoles.h"

namespace tidora {
namespace {

// The function-local static is built on first use, so a call made during static initialization
// still finds a constructed string.
std::string& userAgent() {
  static std::string agent;
  return agent;
}

// The pieces of `text` between occurrences of `separator`, empty ones included.
std::vector<std::string_view> split(std::string_view text, char separator) {
  // A text with n separators gives n + 1 pieces, so the result is never empty and callers may read
  // piece 0 unchecked. The pieces are views into `text` and must not outlive it.
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return pieces;
    // After a trailing separator start equals text.size(), which find and substr both accept, so
    // "c=" gives "c" and one empty piece.
    start = at + 1;
  }
}

// What a scanner reads at the start of a text: an optional sign and at least one digit, after
// blanks. `fits` is false when the digits are more than 64 bits hold.
struct ScannedInteger {
  int64_t value = 0;
  bool fits = true;
};

// No digits gives nullopt, too many give `fits` false, and expirationDateFromHeaders depends on
// the difference: it goes on to "Expires" after the first and gives up after the second. Text
// behind the digits is ignored, so "600, public" reads as 600.
std::optional<ScannedInteger> scanInteger(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at == text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) {
    return std::nullopt;
  }
  uint64_t magnitude = 0;
  // The negative range reaches one further than the positive one: 9223372036854775808 is accepted
  // only after a "-".
  const uint64_t limit = uint64_t{std::numeric_limits<int64_t>::max()} + (negative ? 1 : 0);
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    const auto digit = static_cast<uint64_t>(text[at] - '0');
    // Tested before multiplying, so magnitude * 10 + digit cannot pass limit or wrap around.
    if (magnitude > (limit - digit) / 10) return ScannedInteger{0, false};
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return ScannedInteger{static_cast<int64_t>(magnitude)};
  // The lowest value is returned directly because its magnitude does not fit int64_t and could not
  // be negated below.
  if (magnitude == limit) return ScannedInteger{std::numeric_limits<int64_t>::min()};
  return ScannedInteger{-static_cast<int64_t>(magnitude)};
}

// The text with each run of blanks made one blank: dates of the second form pad a one-digit day.
std::string singleBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// The oldest form's "dd-MMM-yy" with its year written out: the two digits name the year within
// 80 years before and 20 after the current one, as date readers have long taken them, so that a
// "-94" of an old "Expires" is 1994 and the response counts as expired, not as kept for decades.
std::optional<std::string> withFullYear(std::string_view text) {
  const size_t comma = text.find(", ");
  // Guarantees all nine characters of "dd-MMM-yy" after the comma, which the fixed offsets below
  // index without further checks. In "Sunday, 06-Nov-94" the comma is at 6, the hyphens at 10 and
  // 14, and the year starts at 15.
  if (comma == std::string_view::npos || text.size() < comma + 2 + 9) return std::nullopt;
  const size_t yearAt = comma + 2 + 7;  // after "dd-MMM-"
  if (text[comma + 4] != '-' || text[comma + 8] != '-') return std::nullopt;
  // The blank demanded after two digits keeps out a year already written in four, where "1994"
  // would otherwise be taken as "19" with "94" left over.
  if (!std::isdigit(static_cast<unsigned char>(text[yearAt])) ||
      !std::isdigit(static_cast<unsigned char>(text[yearAt + 1])) ||
      (yearAt + 2 < text.size() && text[yearAt + 2] != ' ')) {
    return std::nullopt;
  }
  const int twoDigits = (text[yearAt] - '0') * 10 + (text[yearAt + 1] - '0');
  const int currentYear =
      platform::dateComponents(platform::Clock::now(), platform::CalendarZone::Utc).year;
  // In 2025 "94" first becomes 2094, which is past 2045 and drops to 1994, while "26" stays 2026.
  // The upward step matters late in a century: in 2090 "05" starts as 2005 and becomes 2105.
  int year = currentYear - currentYear % 100 + twoDigits;
  if (year > currentYear + 20) year -= 100;
  if (year <= currentYear - 80) year += 100;
  std::string out(text.substr(0, yearAt));
  out += std::to_string(year);
  out += text.substr(yearAt + 2);
  return out;
}

}  // namespace

std::string VZANetworkUtilities::userAgentString() {
  return userAgent();
}

void VZANetworkUtilities::setUserAgentString(std::string_view agent) {
  // An empty text is ignored, so an agent once set can be replaced but not cleared.
  if (agent.empty() || agent == userAgent()) return;
  userAgent() = std::string(agent);
}

std::optional<platform::Url> VZANetworkUtilities::appendQueryKey(std::string_view key,
                                                                 std::optional<std::string> value,
                                                                 const platform::Url& url) {
  return appendQueryParameters({{std::string(key), platform::Value(value.value_or(""))}}, url);
}

std::optional<platform::Url> VZANetworkUtilities::appendQueryParameters(
    const platform::Value::Dictionary& parameters, const platform::Url& url) {
  const std::string& whole = url.absoluteString();
  std::string head = whole;
  std::string tail;
  // The tail keeps its own leading "&", so it joins the new pairs without another separator.
  if (const size_t cut = whole.find("&adurl="); cut != std::string::npos) {
    head = whole.substr(0, cut);
    tail = whole.substr(cut);
  }
  const char* separator = url.query() && !url.query()->empty() ? "&" : "?";
  for (const auto& [key, value] : parameters) {
    head += separator;
    head += key;
    separator = "&";
    const std::string escaped = encodeURL(platform::description(value));
    if (!escaped.empty()) head += "=" + escaped;
  }
  // Keys went in unescaped, so this parse is what turns a key with a blank into nullopt.
  return platform::Url::parse(head + tail);
}

std::map<std::string, std::string> VZANetworkUtilities::dictionaryFromQueryString(
    std::optional<std::string_view> query, bool lowercaseKeys) {
  std::map<std::string, std::string> pairs;
  if (!query) return pairs;
  std::string_view rest = *query;
  while (!rest.empty()) {
    const size_t start = rest.find_first_not_of("&;");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const size_t end = rest.find_first_of("&;");
    const std::string_view piece = rest.substr(0, end);
    // The separator stays at the front of rest, and the next round's find_first_not_of strips it
    // with any others in the run.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);

    const std::vector<std::string_view> parts = split(piece, '=');
    // "a==1" splits into three parts and "c" into one, so both are skipped, while "c=" has two and
    // gives an empty value.
    if (parts.size() != 2) continue;
    std::optional<std::string> key = platform::percentDecode(parts[0]);
    std::optional<std::string> value = platform::percentDecode(parts[1]);
    if (!key || !value) continue;
    if (lowercaseKeys) *key = platform::toLower(*key);
    pairs[*key] = std::move(*value);
  }
  return pairs;
}

std::string VZANetworkUtilities::encodeURL(std::string_view text) {
  return platform::percentEncode(text);
}

std::optional<std::string> VZANetworkUtilities::parameterValueForKey(std::string_view key,
                                                                     const platform::Url& url) {
  if (!url.query()) return std::nullopt;
  for (std::string_view pair : split(*url.query(), '&')) {
    const size_t equals = pair.find('=');
    // Ensures parts[1] exists below. For "c=d=e" that is "d", as the text from the second "=" on
    // is dropped.
    if (equals == std::string_view::npos) continue;
    const std::vector<std::string_view> parts = split(pair, '=');
    if (parts[0] == key) return std::string(parts[1]);
  }
  return std::nullopt;
}

std::optional<std::string> VZANetworkUtilities::decodedParameterValueForKey(
    std::string_view key, const platform::Url& url) {
  const std::optional<std::string> written = parameterValueForKey(key, url);
  if (!written) return std::nullopt;
  return platform::formDecode(*written);
}

std::string VZANetworkUtilities::urlStringWithoutHashFragment(std::string_view text) {
  // Without a "#" rfind gives npos, and substr then takes the whole text.
  return std::string(text.substr(0, text.rfind('#')));
}

std::optional<platform::HttpHeaders> VZANetworkUtilities::headersFromResponse(
    const platform::HttpResponse& response) {
  if (!response.ok() || response.statusCode == 0) return std::nullopt;
  return response.headers;
}

std::optional<platform::Date> VZANetworkUtilities::dateFromHttpDateString(std::string_view text) {
  static constexpr std::string_view kFormats[] = {"EEE, dd MMM yyyy HH:mm:ss z",
                                                  "EEE MMM d HH:mm:ss yyyy"};
  // Lets the single "d" pattern read both "Nov  6" and "Nov 6".
  const std::string normalized = singleBlanks(text);
  for (std::string_view format : kFormats) {
    if (auto date = platform::parseDate(normalized, format, platform::CalendarZone::Utc)) {
      return date;
    }
  }
  // Tried last, on text neither pattern above could read; the year must be written out first
  // because the pattern here expects four digits.
  if (std::optional<std::string> fullYear = withFullYear(normalized)) {
    return platform::parseDate(*fullYear, "EEEE, dd-MMM-yyyy HH:mm:ss z",
                               platform::CalendarZone::Utc);
  }
  return std::nullopt;
}

std::optional<platform::Date> VZANetworkUtilities::expirationDateFromHeaders(
    const platform::HttpHeaders& headers) {
  if (headers.get("Pragma") == "no-cache") return std::nullopt;
  const platform::Date now = platform::Clock::now();
  platform::Date reference = now;
  if (std::optional<std::string> date = headers.get("Date")) {
    // A "Date" no format reads leaves the device's own time as the reference.
    reference = dateFromHttpDateString(*date).value_or(now);
  }
  if (std::optional<std::string> cacheControl = headers.get("Cache-Control")) {
    // Checked before max-age, so "max-age=600, no-store" gives no expiry whatever the order of the
    // directives.
    if (cacheControl->find("no-store") != std::string::npos) return std::nullopt;
    if (const size_t at = cacheControl->find("max-age="); at != std::string::npos) {
      const std::string_view after = std::string_view(*cacheControl).substr(at + 8);
      // A max-age without digits, such as "soon", falls through to "Expires"; one that has digits
      // decides the result here, even when that is no expiry.
      if (std::optional<ScannedInteger> maxAge = scanInteger(after)) {
        // Digits too many for any number of seconds say nothing usable: no expiry.
        if (!maxAge->fits || maxAge->value < 1) return std::nullopt;
        return platform::Date{reference.secondsSince1970 + static_cast<double>(maxAge->value)};
      }
    }
  }
  if (std::optional<std::string> expiresText = headers.get("Expires")) {
    std::optional<platform::Date> expires = dateFromHttpDateString(*expiresText);
    if (expires && expires->secondsSince1970 > reference.secondsSince1970) {
      // Only the distance between the two header dates is used, counted from the device's time, so
      // a device clock that differs from the server's does not stretch or shorten it.
      return platform::Date{now.secondsSince1970 + expires->timeIntervalSince(reference)};
    }
  }
  return std::nullopt;
}

std::optional<std::vector<platform::Url>> VZANetworkUtilities::createArrayOfURLsfromHeader(
    std::string_view header) {
  std::vector<platform::Url> urls;
  for (std::string_view piece : split(header, ' ')) {
    const std::string trimmed = platform::trimWhitespace(piece);
    if (trimmed.empty()) continue;
    if (std::optional<platform::Url> url = platform::Url::parse(trimmed)) {
      urls.push_back(std::move(*url));
    }
  }
  if (urls.empty()) return std::nullopt;
  return urls;
}

std::optional<std::string> VZANetworkUtilities::getImpressionTicketFromUrlPath(
    std::string_view path) {
  const std::vector<std::string_view> pieces = split(path, '/');
  // The slash at the start of "/a/b/c" makes piece 0 empty, so it has four pieces and gives "b/c",
  // while "/a/b" has three.
  if (pieces.size() < 4) return std::nullopt;
  return std::string(pieces[2]) + "/" + std::string(pieces[3]);
}

bool VZANetworkUtilities::isMediationURL(const platform::Url& url) {
  return url.absoluteString().find("mediate?") != std::string::npos;
}

bool VZANetworkUtilities::isSDKJavaScriptURL(const platform::Url& url) {
  const std::optional<std::string> script =
      platform::HostRoles::shared().url(platform::HostRoles::kAds, "vz-base-v17.js");
  // The whole text must match, so the same script with a query added is not recognised.
  return script && url.absoluteString() == *script;
}

bool VZANetworkUtilities::isZDXURL(const platform::Url& url) {
  const std::optional<std::string> base = platform::HostRoles::shared().baseUrl("zdx");
  if (!base) return false;
  const std::optional<platform::Url> server = platform::Url::parse(*base);
  // Scheme, port and path play no part. The empty-host check keeps a base without a host from
  // matching URLs that have none either.
  return server && !server->host().empty() && server->host() == url.host();
}

}  // namespace tidora
