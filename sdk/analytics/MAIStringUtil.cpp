/*
 * Writes numbers and amounts as text, and encodes and decodes the text of URLs and forms. A URL is
 * decoded in steps: parseUrl checks its characters and cuts out the query,
 * decodeParametersFromQuery splits that into pieces, and percentDecode turns each name and value
 * back into plain text. The functions work on their arguments alone and keep nothing between
 * calls.
 */
#include "sdk/analytics/MAIStringUtil.h"

#include <fmt/printf.h>

#include <cctype>

#include "platform/foundation/Strings.h"

namespace tidora {
namespace {

// RFC 3986: unreserved, reserved and "%", the characters that may stand in a URL.
bool isUrlCharacter(unsigned char c) {
  static const platform::AsciiSet allowed =
      platform::AsciiSet::unreserved().with(":/?#[]@!$&'()*+,;=%");
  return allowed.contains(c);
}

bool isHex(char c) {
  // The cast matters: a negative char passed to isxdigit is undefined.
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string MAIStringUtil::trim(std::string_view text) {
  return platform::trimWhitespace(text);
}

std::string MAIStringUtil::intString(int64_t value) {
  return fmt::sprintf("%lld", value);
}

std::string MAIStringUtil::uintString(uint64_t value) {
  return fmt::sprintf("%llu", value);
}

std::string MAIStringUtil::decimalString(double value, int decimals) {
  std::string text = fmt::sprintf("%.*f", decimals, value);
  // With no decimals there is no point, and trimming would turn "100" into "1". With a point the
  // trim stops there at the latest: "100.00" becomes "100.", then "100".
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string MAIStringUtil::currencyMicrosString(int64_t micros) {
  const char* sign = micros < 0 ? "-" : "";
  // In unsigned arithmetic, so that the most negative amount has a magnitude too.
  const uint64_t magnitude = micros < 0 ? 0 - static_cast<uint64_t>(micros) : micros;
  const uint64_t units = magnitude / 1000000;
  const uint64_t fraction = magnitude % 1000000;
  if (fraction == 0) return fmt::sprintf("%s%llu", sign, units);
  // Padded to six digits so that leading zeros count: 1050000 leaves 50000, written "050000" and
  // trimmed to "05", which gives "1.05". The fraction is not zero here, so the trim always meets
  // another digit.
  std::string digits = fmt::sprintf("%06llu", fraction);
  while (digits.back() == '0') digits.pop_back();
  if (units == 0) return fmt::sprintf("%s.%s", sign, digits);
  return fmt::sprintf("%s%llu.%s", sign, units, digits);
}

std::string MAIStringUtil::percentEncode(std::string_view text) {
  // Spaces pass through unescaped and become "+" below. A literal "+" is "%2B" by then, so the two
  // stay distinct.
  std::string encoded = platform::percentEncode(text, platform::AsciiSet::unreserved().with(" "));
  for (char& c : encoded) {
    if (c == ' ') c = '+';
  }
  return encoded;
}

std::optional<std::string> MAIStringUtil::percentDecode(std::string_view text) {
  // Done before the escapes are decoded; afterwards, a "+" that came from "%2B" would be turned
  // into a space as well.
  std::string plus(text);
  for (char& c : plus) {
    if (c == '+') c = ' ';
  }
  return platform::percentDecode(plus);
}

std::map<std::string, std::string> MAIStringUtil::decodeParametersFromQuery(
    std::string_view query) {
  std::map<std::string, std::string> params;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    // Only the first "=" separates: "a=b=c" gives the name "a" and the value "b=c".
    const size_t equals = piece.find('=');
    std::optional<std::string> name = percentDecode(piece.substr(0, equals));
    std::optional<std::string> value =
        equals == std::string_view::npos ? std::string() : percentDecode(piece.substr(equals + 1));
    if (name && value) params[*name] = *value;
    // After the last piece `end` is the query's size, so this steps past it and ends the loop.
    start = end + 1;
  }
  return params;
}

std::optional<std::map<std::string, std::string>> MAIStringUtil::decodeParametersFromUrl(
    std::string_view url) {
  std::optional<MAIUrlParts> parts = parseUrl(url);
  if (!parts) return std::nullopt;
  if (!parts->query || parts->query->empty()) return std::map<std::string, std::string>{};
  return decodeParametersFromQuery(*parts->query);
}

std::optional<MAIUrlParts> MAIStringUtil::parseUrl(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = text[i];
    if (!isUrlCharacter(c)) return std::nullopt;
    // The length test comes first, so that an escape cut off at the end, such as "%4", is refused
    // without reading beyond the text.
    if (c == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))) {
      return std::nullopt;
    }
  }
  MAIUrlParts parts;
  // A colon ends a scheme only when no "/", "?" or "#" precedes it, so "/a:b" is a relative
  // reference.
  const size_t colon = text.find_first_of(":/?#");
  if (colon != std::string_view::npos && text[colon] == ':' && colon > 0 &&
      std::isalpha(static_cast<unsigned char>(text[0]))) {
    const std::string_view scheme = text.substr(0, colon);
    bool valid = true;
    for (unsigned char c : scheme) {
      valid = valid && (std::isalnum(c) || c == '+' || c == '-' || c == '.');
    }
    if (valid) parts.scheme = scheme;
  }
  // The fragment is cut off first, because a "?" behind "#" belongs to it: "p#x?y=1" has no query.
  const size_t fragment = text.find('#');
  const std::string_view beforeFragment = text.substr(0, fragment);
  if (const size_t question = beforeFragment.find('?'); question != std::string_view::npos) {
    parts.query = std::string(beforeFragment.substr(question + 1));
  }
  return parts;
}

}  // namespace tidora
