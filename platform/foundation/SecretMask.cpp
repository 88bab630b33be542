#include "platform/foundation/SecretMask.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace platform {
namespace {

// The names of credentials, in lower case and without underscores.
constexpr std::array<std::string_view, 21> kSecretNames = {"accesstoken",
                                                           "refreshtoken",
                                                           "token",
                                                           "code",
                                                           "clientsecret",
                                                           "appsecret",
                                                           "secret",
                                                           "openid",
                                                           "openkey",
                                                           "signature",
                                                           "oauthtoken",
                                                           "oauthtokensecret",
                                                           "oauthsignature",
                                                           "password",
                                                           "devicetoken",
                                                           "accesstokensecret",
                                                           "oauthconsumersecret",
                                                           "authorization",
                                                           "apikey",
                                                           "xapikey",
                                                           "secretkey"};
constexpr size_t kShortestName = 4;  // "code"
constexpr size_t kLongestName = 21;  // "oauth_consumer_secret"
// How long a name is read, with a few underscores more than the longest has.
constexpr size_t kNameLimit = kLongestName + 4;

// Bare values that stand for no value at all, as JSON and the log's descriptions write it.
constexpr std::array<std::string_view, 7> kNoValueWords = {"null",  "nil",    "none",  "true",
                                                           "false", "(null)", "(none)"};
// A bare number this short is a status or an error's code ("code": 0, "Status code: 404"); no
// service's authorization code is.
constexpr size_t kLongestStatusDigits = 5;

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isNameByte(char c) {
  return isAsciiAlnum(c) || c == '_';
}

// A byte a cut secret may show: the word ends at anything that could end a value in some form.
bool isPlainByte(char c) {
  return isAsciiAlnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '+' || c == '/';
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char hexByte(char high, char low) {
  const auto digit = [](char c) { return c <= '9' ? c - '0' : lower(c) - 'a' + 10; };
  return static_cast<char>(digit(high) * 16 + digit(low));
}

using NameBuffer = std::array<char, kNameLimit>;

// `name` in lower case and without underscores, in `buffer`; empty when it cannot be a credential's
// name for its length.
std::string_view folded(std::string_view name, NameBuffer& buffer) {
  if (name.size() < kShortestName || name.size() > buffer.size()) return {};
  size_t length = 0;
  for (char c : name) {
    if (c != '_') buffer[length++] = lower(c);
  }
  return {buffer.data(), length};
}

bool isFoldedSecretName(std::string_view name) {
  return !name.empty() && std::ranges::find(kSecretNames, name) != kSecretNames.end();
}

// True when `line` holds `escape` ("%26") at `at`, hex digits in either case.
bool hasEscapeAt(std::string_view line, size_t at, std::string_view escape) {
  if (at + escape.size() > line.size()) return false;
  for (size_t i = 0; i < escape.size(); ++i) {
    if (lower(line[at + i]) != lower(escape[i])) return false;
  }
  return true;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A byte that ends a name=value pair's value in a query, a form or a line of text.
bool endsPairValue(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte <= 0x20 || byte == 0x7F) return true;
  switch (c) {
    case '&':
    case '#':
    case '"':
    case '\'':
    case '<':
    case '>':
    case ',':
    case ';':
    case '\\':
      return true;
    default:
      return false;
  }
}

// A byte that ends a bare value: a pair's ends, and the ends of a JSON object or array.
bool endsBareValue(char c) {
  return endsPairValue(c) || c == '{' || c == '}' || c == '[' || c == ']';
}

// True when `value` already is what maskSecret makes of a secret: at most six plain bytes, then
// the cut mark.
bool isMaskedForm(std::string_view value) {
  if (!value.ends_with(kSecretCutMark)) return false;
  const std::string_view kept = value.substr(0, value.size() - kSecretCutMark.size());
  return kept.size() <= kSecretShownLength && std::ranges::all_of(kept, isPlainByte);
}

// True when a bare value written after a credential's name is none: a word that stands for no
// value, or a number as short as a status.
bool isNoCredential(std::string_view value) {
  if (std::ranges::find(kNoValueWords, value) != kNoValueWords.end()) return true;
  const std::string_view digits = value.starts_with('-') ? value.substr(1) : value;
  return !digits.empty() && digits.size() <= kLongestStatusDigits &&
         std::ranges::all_of(digits, isDigit);
}

// The length of the unit of a name at `at`, with the name byte it stands for in `stands`: a name
// byte, or one escaped as "%XX" or "\u00XX". 0 when there is none; then `skip` is the length of
// what stands between names there (a whole escape, else one byte).
size_t nameUnitAt(std::string_view line, size_t at, char& stands, size_t& skip) {
  skip = 1;
  const char c = line[at];
  if (isNameByte(c)) {
    stands = c;
    return 1;
  }
  char escaped = 0;
  if (c == '%' && at + 2 < line.size() && isHexDigit(line[at + 1]) && isHexDigit(line[at + 2])) {
    escaped = hexByte(line[at + 1], line[at + 2]);
    skip = 3;
  } else if (c == '\\' && at + 5 < line.size() && line[at + 1] == 'u' && line[at + 2] == '0' &&
             line[at + 3] == '0' && isHexDigit(line[at + 4]) && isHexDigit(line[at + 5])) {
    escaped = hexByte(line[at + 4], line[at + 5]);
    skip = 6;
  }
  if (skip == 1 || !isNameByte(escaped)) return 0;
  stands = escaped;
  return skip;
}

// Reads the name that starts at `at` into `name` (its escapes decoded; longer than any credential's
// name when it is) and answers where it ends; `at` itself when no name starts there.
size_t readName(std::string_view line, size_t at, std::string& name) {
  name.clear();
  char stands = 0;
  size_t skip = 0;
  while (at < line.size()) {
    const size_t length = nameUnitAt(line, at, stands, skip);
    if (length == 0) break;
    if (name.size() <= kNameLimit) name.push_back(stands);
    at += length;
  }
  return at;
}

// How a JSON member's name is quoted where it stands.
enum class Quote { None, Plain, Escaped, Percent };

Quote quoteBefore(std::string_view line, size_t start) {
  if (start >= 2 && line[start - 2] == '\\' && line[start - 1] == '"') return Quote::Escaped;
  if (start >= 1 && line[start - 1] == '"') return Quote::Plain;
  if (start >= 3 && hasEscapeAt(line, start - 3, "%22")) return Quote::Percent;
  return Quote::None;
}

// The length of the quote of kind `quote` at `at`, 0 when there is none.
size_t quoteAt(std::string_view line, size_t at, Quote quote) {
  switch (quote) {
    case Quote::Plain:
      return at < line.size() && line[at] == '"' ? 1 : 0;
    case Quote::Escaped:
      return at + 1 < line.size() && line[at] == '\\' && line[at + 1] == '"' ? 2 : 0;
    case Quote::Percent:
      return hasEscapeAt(line, at, "%22") ? 3 : 0;
    case Quote::None:
      break;
  }
  return 0;
}

size_t skipBlanks(std::string_view line, size_t at, Quote quote) {
  for (;;) {
    if (at < line.size() && isBlank(line[at])) {
      ++at;
    } else if (quote == Quote::Percent && hasEscapeAt(line, at, "%20")) {
      at += 3;
    } else {
      return at;
    }
  }
}

// The length of the escaped unit at `at` in text quoted as `quote` (an escape pair "\x", an
// escape "%XX", else one byte), and the byte it stands for.
size_t unitAt(std::string_view line, size_t at, Quote quote, char& stands) {
  if (quote == Quote::Percent && line[at] == '%' && at + 2 < line.size() &&
      isHexDigit(line[at + 1]) && isHexDigit(line[at + 2])) {
    stands = hexByte(line[at + 1], line[at + 2]);
    return 3;
  }
  if (quote == Quote::Escaped && line[at] == '\\' && at + 1 < line.size()) {
    stands = line[at + 1];
    return 2;
  }
  stands = line[at];
  return 1;
}

// The length of the unit at `at` when it stands for `c` in text quoted as `quote`, else 0.
size_t unitFor(std::string_view line, size_t at, Quote quote, char c) {
  if (at >= line.size()) return 0;
  char stands = 0;
  const size_t length = unitAt(line, at, quote, stands);
  return stands == c ? length : 0;
}

// Where the quoted text that starts at `at` ends: at its closing quote, or at the line's end. The
// text is read as the units it is written in (inside an escaped or percent-encoded string, "\\"
// or "%5C" is one backslash), and a backslash among them escapes the unit after it.
size_t quotedEnd(std::string_view line, size_t at, Quote quote) {
  while (at < line.size()) {
    char stands = 0;
    const size_t length = unitAt(line, at, quote, stands);
    if (quote == Quote::Escaped && length == 1 && stands == '"') {
      return at;  // the string around this one ends: so does the value
    }
    if (stands == '"' && (quote == Quote::Plain || length > 1)) return at;
    at += length;
    if (stands == '\\' && at < line.size()) at += unitAt(line, at, quote, stands);
  }
  return line.size();
}

// Where the bare value that starts at `at` ends, read as the units of text quoted as `quote`.
size_t bareEnd(std::string_view line, size_t at, Quote quote) {
  while (at < line.size()) {
    char stands = 0;
    const size_t length = unitAt(line, at, quote, stands);
    if (endsBareValue(stands)) return at;
    at += length;
  }
  return at;
}

struct Span {
  size_t begin = 0;
  size_t end = 0;
  // Between quotes (which the span leaves out).
  bool quoted = false;
};

// A credential's value found after its name. `member`: written after a colon, as a JSON member's
// or a "name: value" line's, where a bare value may stand for none (isNoCredential). `element`:
// the value is the first element of an array, whose other elements, quoted as `quote`, may
// follow.
struct Found {
  Span span;
  Quote quote = Quote::None;
  bool member = false;
  bool element = false;
  // The array is a description's, "( first, second )", whose bare elements end at ")" too.
  bool described = false;
};

// The value, quoted as `quote` or bare, that starts at `at`; none when there is none or it starts
// (its opening quote included) before `floor`: in what was cut already. A bare element of a
// `described` array ends at its closing parenthesis too.
std::optional<Span> valueAt(std::string_view line, size_t at, Quote quote, size_t floor,
                            bool described = false) {
  if (at < floor) return std::nullopt;
  if (const size_t length = quoteAt(line, at, quote)) {
    const size_t begin = at + length;
    return Span{begin, quotedEnd(line, begin, quote), true};
  }
  const size_t bare = bareEnd(line, at, quote);
  size_t end = at;
  while (end < bare && !(described && line[end] == ')')) ++end;
  if (end == at) return std::nullopt;
  return Span{at, end};
}

// The value of a JSON member whose name, quoted as `quote`, ends at `at`: a string, a bare value
// or an array's first element. With Quote::None, the value of a "name: value" line, which quotes
// its value as JSON does.
std::optional<Found> memberValue(std::string_view line, size_t at, Quote quote, size_t floor) {
  const size_t length = quoteAt(line, at, quote);
  if (quote != Quote::None && length == 0) return std::nullopt;
  at = skipBlanks(line, at + length, quote);
  if (at < line.size() && line[at] == ':') {
    at += 1;
  } else if (quote == Quote::Percent && hasEscapeAt(line, at, "%3A")) {
    at += 3;
  } else {
    return std::nullopt;
  }
  if (quote == Quote::None) quote = Quote::Plain;
  at = skipBlanks(line, at, quote);
  bool element = false;
  if (const size_t open = unitFor(line, at, quote, '[')) {
    at = skipBlanks(line, at + open, quote);
    element = true;
  }
  const std::optional<Span> value = valueAt(line, at, quote, floor);
  if (!value) return std::nullopt;
  return Found{*value, quote, true, element};
}

// The array element after the one that ends at `at`, quoted as `quote`; none after the last.
std::optional<Span> nextElement(std::string_view line, size_t at, Quote quote, size_t floor,
                                bool described) {
  at = skipBlanks(line, at + quoteAt(line, at, quote), quote);
  const size_t comma = unitFor(line, at, quote, ',');
  if (comma == 0) return std::nullopt;
  return valueAt(line, skipBlanks(line, at + comma, quote), quote, floor, described);
}

// The value of a name=value pair whose name ends at `at`, the "=" percent-encoded or not.
std::optional<Span> pairValue(std::string_view line, size_t at, size_t floor) {
  if (at < line.size() && line[at] == '=') {
    const size_t begin = at + 1;
    if (begin < floor) return std::nullopt;
    if (begin < line.size() && (line[begin] == '"' || line[begin] == '\'')) {
      // name="value": the value is all the quotes hold.
      const size_t end = line.find(line[begin], begin + 1);
      return Span{begin + 1, end == std::string_view::npos ? line.size() : end, true};
    }
    if (quoteAt(line, begin, Quote::Escaped) != 0) {
      // name=\"value\", inside a JSON string.
      return Span{begin + 2, quotedEnd(line, begin + 2, Quote::Escaped), true};
    }
    size_t end = begin;
    while (end < line.size() && !endsPairValue(line[end])) ++end;
    return Span{begin, end};
  }
  if (hasEscapeAt(line, at, "%3D")) {
    const size_t begin = at + 3;
    if (begin < floor) return std::nullopt;
    size_t end = begin;
    while (end < line.size() && !endsPairValue(line[end]) && !hasEscapeAt(line, end, "%26") &&
           !hasEscapeAt(line, end, "%23") && !hasEscapeAt(line, end, "%22")) {
      ++end;
    }
    return Span{begin, end};
  }
  return std::nullopt;
}

// The value of a description's "name = value;" entry (a dictionary as the log describes it) whose
// name ends at `at`: quoted, up to its closing quote; bare, up to what ends a pair's value; an
// array, "( first, second )", its first element. A quoted name may stand right before the "=".
std::optional<Found> describedValue(std::string_view line, size_t at, size_t floor,
                                    bool quotedName) {
  size_t equals = at;
  while (equals < line.size() && (line[equals] == ' ' || line[equals] == '\t')) ++equals;
  if ((equals == at && !quotedName) || equals >= line.size() || line[equals] != '=') {
    return std::nullopt;
  }
  size_t begin = equals + 1;
  if (begin < line.size() && line[begin] == '=') return std::nullopt;  // a comparison
  while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
  if (begin < floor) return std::nullopt;
  if (begin < line.size() && line[begin] == '"') {
    return Found{Span{begin + 1, quotedEnd(line, begin + 1, Quote::Plain), true}};
  }
  if (begin < line.size() && line[begin] == '(') {
    const std::optional<Span> first =
        valueAt(line, skipBlanks(line, begin + 1, Quote::Plain), Quote::Plain, floor, true);
    if (!first) return std::nullopt;
    return Found{*first, Quote::Plain, true, true, true};
  }
  size_t end = begin;
  while (end < line.size() && !endsPairValue(line[end])) ++end;
  return Found{Span{begin, end}};
}

// The value of the credential named at [start, end), in whichever form the line writes it; none
// when it starts (its opening quote included) before `floor`.
std::optional<Found> valueOf(std::string_view line, size_t start, size_t end, size_t floor) {
  const Quote quote = quoteBefore(line, start);
  std::optional<Found> found;
  if (quote != Quote::None) found = memberValue(line, end, quote, floor);
  // The backslash before a plain quote may be the end of the text before, not an escape.
  if (!found && quote == Quote::Escaped) found = memberValue(line, end, Quote::Plain, floor);
  if (!found) found = memberValue(line, end, Quote::None, floor);
  if (found) return found;
  if (const std::optional<Span> value = pairValue(line, end, floor)) return Found{*value};
  // A description quotes a name only where it needs to: "access_token" = value;
  const size_t closing = quote == Quote::Plain ? quoteAt(line, end, quote) : 0;
  return describedValue(line, end + closing, floor, closing != 0);
}

// True when the scheme at [begin, end) is OAuth's, in any letter case.
bool isOAuthScheme(std::string_view line, size_t begin, size_t end) {
  constexpr std::string_view kOAuth = "oauth";
  if (end - begin != kOAuth.size()) return false;
  for (size_t i = 0; i < kOAuth.size(); ++i) {
    if (lower(line[begin + i]) != kOAuth[i]) return false;
  }
  return true;
}

// The schemes of an authorization, which stand before its credential and are none themselves.
constexpr std::array<std::string_view, 8> kAuthorizationSchemes = {
    "basic", "bearer", "digest", "hoba", "mutual", "negotiate", "ntlm", "oauth"};

bool isAuthorizationScheme(std::string_view line, size_t begin, size_t end) {
  if (end - begin > kNameLimit) return false;
  NameBuffer buffer;
  size_t length = 0;
  for (size_t i = begin; i < end; ++i) buffer[length++] = lower(line[i]);
  return std::ranges::find(kAuthorizationSchemes, std::string_view(buffer.data(), length)) !=
         kAuthorizationSchemes.end();
}

// The credential of an authorization's value: after a scheme ("Bearer", "Basic") and a blank,
// the word that follows, which a bare value stops before, or all its quotes hold. The whole value
// when it has no scheme; none when the scheme's parameters follow it (OAuth's name="value" or
// name=value pairs, each read as a pair of its own, so that its public consumer key stays whole),
// or when a scheme stands alone ("Authorization: Bearer" with no token yet).
std::optional<Span> credentialAfterScheme(std::string_view line, Span value) {
  size_t at = value.begin;
  while (at < line.size() && isAsciiAlpha(line[at])) ++at;
  const bool scheme = isAuthorizationScheme(line, value.begin, at);
  if (at == value.begin || at >= line.size() || (line[at] != ' ' && line[at] != '\t')) {
    if (scheme && (at >= line.size() || endsPairValue(line[at]))) return std::nullopt;
    return value;
  }
  const bool oauth = isOAuthScheme(line, value.begin, at);
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (value.quoted && at >= value.end) return scheme ? std::nullopt : std::optional<Span>(value);
  for (const Quote quote : {Quote::Plain, Quote::Escaped}) {
    if (const size_t length = quoteAt(line, at, quote)) {
      return Span{at + length, quotedEnd(line, at + length, quote), true};
    }
  }
  size_t end = at;
  while (end < line.size() && !endsPairValue(line[end]) && line[end] != '=') ++end;
  if (end == at) return scheme ? std::nullopt : std::optional<Span>(value);
  // OAuth's parameters (name="value", the quote escaped too when the header sits in a JSON
  // string) are pairs of their own, each read as one.
  if (end < line.size() && line[end] == '=' &&
      (quoteAt(line, end + 1, Quote::Plain) != 0 || quoteAt(line, end + 1, Quote::Escaped) != 0 ||
       (oauth && std::ranges::all_of(line.substr(at, end - at), isNameByte) &&
        end + 1 < line.size() && !endsPairValue(line[end + 1]) && line[end + 1] != '='))) {
    return std::nullopt;
  }
  while (end < line.size() && !endsPairValue(line[end])) ++end;
  return Span{at, end};
}

// True when an error's description ("Error Domain=... Code=...") names its domain at [start,
// end): the "Code" after it is the error's, no credential.
bool isErrorDomainAt(std::string_view line, size_t start, size_t end) {
  constexpr std::string_view kBefore = "Error ";
  return line.substr(start, end - start) == "Domain" && start >= kBefore.size() &&
         line.substr(start - kBefore.size(), kBefore.size()) == kBefore && end < line.size() &&
         line[end] == '=';
}

// True when an integer (a sign allowed) follows the "=" at `at`, up to a blank or the end.
bool isIntegerAfterEquals(std::string_view line, size_t at) {
  if (at >= line.size() || line[at] != '=') return false;
  size_t end = at + 1;
  if (end < line.size() && line[end] == '-') ++end;
  const size_t digits = end;
  while (end < line.size() && isDigit(line[end])) ++end;
  return end > digits && (end == line.size() || endsPairValue(line[end]));
}

// True when the name "code" at [start, end) is an error's: the phrase "error code:", whose value
// is an error's word or number (ECONNREFUSED, 111), no authorization code. The word "error" must
// stand outside what was cut (before `copied`, the line is cut already).
bool isErrorCodePhrase(std::string_view line, size_t start, size_t end, size_t copied) {
  constexpr std::string_view kError = "error";
  if (end - start != 4) return false;  // written plainly, as such a phrase is
  size_t colon = end;
  while (colon < line.size() && (line[colon] == ' ' || line[colon] == '\t')) ++colon;
  if (colon >= line.size() || line[colon] != ':') return false;
  size_t word = start;
  while (word > 0 && (line[word - 1] == ' ' || line[word - 1] == '\t')) --word;
  if (word == start || word < kError.size()) return false;
  word -= kError.size();
  if (word < copied || (word > 0 && isNameByte(line[word - 1]))) return false;
  for (size_t i = 0; i < kError.size(); ++i) {
    if (lower(line[word + i]) != kError[i]) return false;
  }
  return true;
}

// A URL's scheme separator at `at`, "://", as written plainly, inside a JSON string (":\/\/") or
// percent-encoded ("%3A%2F%2F"): its length, and in `quote` how the URL's units are written.
size_t schemeSeparatorAt(std::string_view line, size_t at, Quote& quote) {
  if (line.substr(at, 3) == "://") {
    quote = Quote::None;
    return 3;
  }
  if (line.substr(at, 5) == ":\\/\\/") {
    quote = Quote::Escaped;
    return 5;
  }
  if (hasEscapeAt(line, at, "%3A%2F%2F")) {
    quote = Quote::Percent;
    return 9;
  }
  return 0;
}

// True when `c` may stand in a URL's authority as RFC 3986 writes it: an unreserved byte, a
// sub-delimiter (the apostrophe among them), a percent escape's "%", and the ":", "@", "[" and
// "]" that divide it.
bool isAuthorityByte(char c) {
  constexpr std::string_view kPunctuation = "-._~!$&'()*+,;=%:@[]";
  return isAsciiAlnum(c) || kPunctuation.find(c) != std::string_view::npos;
}

// The password of the user information of a URL whose scheme separator is at `at`
// ("scheme://user:password@host"): from after the first ":" to the last "@" of the authority,
// which ends at the first byte RFC 3986 does not allow there (the path's "/", the query's "?",
// the fragment's "#", a blank or a quote that ends the URL in a line). None when the URL has no
// password there.
std::optional<Span> userInfoPassword(std::string_view line, size_t at) {
  Quote quote = Quote::None;
  const size_t separator = schemeSeparatorAt(line, at, quote);
  if (separator == 0) return std::nullopt;
  std::optional<size_t> passwordBegin;
  std::optional<size_t> lastAt;
  for (at += separator; at < line.size();) {
    char stands = 0;
    const size_t length = unitAt(line, at, quote, stands);
    // Inside a percent-encoded URL, a plain "&" ends the pair that holds it.
    if (!isAuthorityByte(stands) || (quote == Quote::Percent && length == 1 && stands == '&')) {
      break;
    }
    if (stands == ':' && !passwordBegin && !lastAt) passwordBegin = at + length;
    if (stands == '@') lastAt = at;
    at += length;
  }
  if (!passwordBegin || !lastAt || *lastAt <= *passwordBegin) return std::nullopt;
  return Span{*passwordBegin, *lastAt};
}

// True when `c` ends a cookie's name or value: a pair's end, a blank or a quote.
bool endsCookie(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F || c == ';' || c == ',' || c == '"' || c == '\\';
}

// The values of a cookie header whose name ends at `at` ("Cookie: a=1; b=2", also a JSON member
// "Cookie": "a=1"): the value of each pair, or of the first alone for a Set-Cookie header, whose
// attributes after it (Path, Expires) hold none. Empty when no ":" follows the name. `read` is
// where the reading stopped: a name of a cookie header before it is one of this header's.
std::vector<Span> cookieValues(std::string_view line, size_t at, bool setCookie, size_t& read) {
  std::vector<Span> values;
  read = at;
  const auto skipSpaces = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  };
  if (at < line.size() && line[at] == '"') ++at;
  skipSpaces();
  if (at >= line.size() || line[at] != ':') return values;
  ++at;
  skipSpaces();
  if (at < line.size() && line[at] == '"') ++at;
  for (;;) {
    size_t equals = at;
    while (equals < line.size() && line[equals] != '=' && !endsCookie(line[equals])) ++equals;
    read = equals;
    if (equals == at || equals >= line.size() || line[equals] != '=') break;
    size_t end = equals + 1;
    while (end < line.size() && !endsCookie(line[end])) ++end;
    read = end;
    if (end > equals + 1) values.push_back(Span{equals + 1, end});
    if (setCookie || end >= line.size() || line[end] != ';') break;
    at = end + 1;
    skipSpaces();
  }
  return values;
}

// The value after the phrase "push token" and a blank, the form a line gives a device's push
// token in ("push token a1b2c3..."), when the name "token" at [start, end) ends that phrase.
std::optional<Span> pushTokenValue(std::string_view line, size_t start, size_t end) {
  constexpr std::string_view kPush = "push ";
  if (start < kPush.size() ||
      (start > kPush.size() && isNameByte(line[start - kPush.size() - 1]))) {
    return std::nullopt;
  }
  for (size_t i = 0; i < kPush.size(); ++i) {
    if (lower(line[start - kPush.size() + i]) != kPush[i]) return std::nullopt;
  }
  if (end >= line.size() || line[end] != ' ') return std::nullopt;
  const size_t begin = end + 1;
  size_t valueEnd = begin;
  while (valueEnd < line.size() && !endsPairValue(line[valueEnd])) ++valueEnd;
  if (valueEnd == begin) return std::nullopt;
  return Span{begin, valueEnd};
}

}  // namespace

std::string maskSecret(std::string_view value) {
  if (value.empty()) return {};
  const size_t keep = std::min(kSecretShownLength, value.size() / 2);
  size_t shown = 0;
  while (shown < keep && isPlainByte(value[shown])) ++shown;
  std::string masked(value.substr(0, shown));
  masked += kSecretCutMark;
  return masked;
}

bool isSecretName(std::string_view name) {
  NameBuffer buffer;
  return isFoldedSecretName(folded(name, buffer));
}

std::string maskField(std::string_view name, std::string_view value) {
  return isSecretName(name) ? maskSecret(value) : maskSecrets(value);
}

std::string maskSecrets(std::string_view line) {
  std::string masked;
  size_t copied = 0;  // line[0, copied) is in `masked` already
  const auto cut = [&](Span value, bool member) {
    const std::string_view text = line.substr(value.begin, value.end - value.begin);
    if (isMaskedForm(text) || (member && !value.quoted && isNoCredential(text))) return;
    if (masked.empty()) masked.reserve(line.size());
    masked.append(line.substr(copied, value.begin - copied));
    masked += maskSecret(text);
    copied = value.end;
  };
  std::string name;
  NameBuffer buffer;
  bool errorDomain = false;  // an error's description named its domain; its code comes
  // The words joined by "-" that end with the name at hand (X-Api-Key), from `compoundStart`.
  std::string compound;
  size_t compoundStart = 0;
  size_t wordEnd = 0;      // where the last name read ends
  size_t cookiesRead = 0;  // a cookie header's pairs were read up to here
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = at;
    at = readName(line, at, name);
    if (at == start) {
      // A URL's password; it starts after the separator, so the scan reaches it in order.
      if (const std::optional<Span> password = userInfoPassword(line, at);
          password && password->begin >= (copied == 0 ? 0 : copied + 1)) {
        cut(*password, false);
      }
      char stands = 0;
      size_t skip = 0;
      nameUnitAt(line, at, stands, skip);
      at += skip;  // an escape stands between words, as a blank would
      continue;
    }
    if (isErrorDomainAt(line, start, at)) errorDomain = true;
    if (start == 0 || start != wordEnd + 1 || line[start - 1] != '-') {
      compound.clear();
      compoundStart = start;
    }
    if (compound.size() <= kNameLimit) compound += name;
    wordEnd = at;
    const size_t floor = copied == 0 ? 0 : copied + 1;
    std::string_view key = folded(name, buffer);
    if (key == "cookie") {
      if (start < cookiesRead) continue;
      NameBuffer whole;
      const bool setCookie = folded(compound, whole) == "setcookie";
      for (const Span value : cookieValues(line, at, setCookie, cookiesRead)) {
        if (value.begin >= floor) cut(value, false);
      }
      continue;
    }
    size_t nameStart = start;
    if (!isFoldedSecretName(key) && compound.size() > name.size()) {
      key = folded(compound, buffer);
      nameStart = compoundStart;
    }
    if (!isFoldedSecretName(key)) continue;
    if (key == "code" && isErrorCodePhrase(line, start, at, copied)) continue;
    if (errorDomain && line.substr(start, at - start) == "Code") {
      errorDomain = false;
      if (isIntegerAfterEquals(line, at)) continue;
    }
    // The scan reads on inside the values it cut: a name one holds may start a member of its own
    // whose quoted value begins after the cut one ends, as when a pair's quotes swallowed the
    // member's name (code="open_id":"..."); a bare value there would be the text that follows.
    // A value that begins in what was cut, or right where that ends, is not read, so each byte is
    // read as a value once.
    std::optional<Found> found = valueOf(line, nameStart, at, floor);
    if (!found && key == "token") {
      if (const std::optional<Span> value = pushTokenValue(line, start, at);
          value && value->begin >= floor) {
        found = Found{*value};
      }
    }
    if (!found || (start < copied && !found->span.quoted)) continue;
    if (!found->element && key == "authorization") {
      const std::optional<Span> credential = credentialAfterScheme(line, found->span);
      if (!credential) continue;
      // What follows a scheme is a credential, whatever it looks like.
      if (credential->begin != found->span.begin) found->member = false;
      found->span = *credential;
    }
    cut(found->span, found->member);
    if (!found->element) continue;
    const auto next = [&](size_t after) {
      return nextElement(line, after, found->quote, floor, found->described);
    };
    for (std::optional<Span> element = next(found->span.end); element;
         element = next(element->end)) {
      cut(*element, true);
    }
  }
  if (copied == 0) return std::string(line);
  masked.append(line.substr(copied));
  return masked;
}

std::string maskSecrets(std::string_view line, std::span<const std::string> literals) {
  std::string text(line);
  for (const std::string& literal : literals) {
    if (literal.empty()) continue;
    const std::string cut = maskSecret(literal);
    std::string replaced;
    size_t copied = 0;
    for (size_t at = text.find(literal); at != std::string::npos;
         at = text.find(literal, at + literal.size())) {
      replaced.append(text, copied, at - copied);
      replaced += cut;
      copied = at + literal.size();
    }
    if (copied == 0) continue;
    replaced.append(text, copied);
    text = std::move(replaced);
  }
  return maskSecrets(text);
}

}  // namespace platform
