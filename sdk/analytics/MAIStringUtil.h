// The SDK's text conversions: numbers and money as hit values, the percent encoding of form
// bodies and queries, and the decoding of a URL's query parameters. Class operations only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tidora {

// A URL as far as the SDK looks into one.
struct MAIUrlParts {
  std::string scheme;                // empty for a relative reference
  std::optional<std::string> query;  // after "?" up to "#", when there is a "?"
};

class MAIStringUtil {
 public:
  MAIStringUtil() = delete;

  // The text without white space and line breaks at either end.
  static std::string trim(std::string_view text);
  static std::string intString(int64_t value);
  static std::string uintString(uint64_t value);
  // "%.*f", then trailing zeros after the point and a bare point removed: (100, 2) gives "100",
  // (12.5, 2) gives "12.5".
  static std::string decimalString(double value, int decimals);
  // Millionths of a currency unit as units: 12340000 gives "12.34", 500000 ".5", -1500000 "-1.5".
  static std::string currencyMicrosString(int64_t micros);
  // One component of a form body or query: UTF-8, letters, digits and "-._~" as they are, a space
  // as "+", every other byte as "%XX".
  static std::string percentEncode(std::string_view text);
  // "+" as a space, then "%XX" escapes; nullopt for a malformed escape or bytes that are not
  // UTF-8.
  static std::optional<std::string> percentDecode(std::string_view text);
  // Name to value of a query's "&"-separated pieces, both decoded; a piece without "=" is a name
  // with an empty value, a later name replaces an earlier one, an undecodable piece is skipped.
  static std::map<std::string, std::string> decodeParametersFromQuery(std::string_view query);
  // decodeParametersFromQuery of the URL's query (empty for none); nullopt when the text is not a
  // URL.
  static std::optional<std::map<std::string, std::string>> decodeParametersFromUrl(
      std::string_view url);
  // The parts of `text` when it is a URL (absolute or relative) made only of the characters a URL
  // may hold, with well-formed escapes; nullopt otherwise.
  static std::optional<MAIUrlParts> parseUrl(std::string_view text);
};

}  // namespace tidora
