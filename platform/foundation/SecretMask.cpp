#include "platform/foundation/SecretMask.h"

#include <algorithm>
#include <array>
#include <optional>

namespace platform {
namespace {

// The names of credentials, in lower case and without underscores.
constexpr std::array<std::string_view, 14> kSecretNames = {
    "accesstoken", "refreshtoken",     "token",          "code",    "clientsecret",
    "appsecret",   "secret",           "openid",         "openkey", "signature",
    "oauthtoken",  "oauthtokensecret", "oauthsignature", "password"};
constexpr size_t kLongestName = 18;  // "oauth_token_secret"

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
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

// True when `value` already is what maskSecret makes of a secret: at most six plain bytes, then
// the cut mark.
bool isMaskedForm(std::string_view value) {
  if (!value.ends_with(kSecretCutMark)) return false;
  const std::string_view kept = value.substr(0, value.size() - kSecretCutMark.size());
  return kept.size() <= kSecretShownLength && std::ranges::all_of(kept, isPlainByte);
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
    const auto digit = [](char c) { return c <= '9' ? c - '0' : lower(c) - 'a' + 10; };
    stands = static_cast<char>(digit(line[at + 1]) * 16 + digit(line[at + 2]));
    return 3;
  }
  if (quote == Quote::Escaped && line[at] == '\\' && at + 1 < line.size()) {
    stands = line[at + 1];
    return 2;
  }
  stands = line[at];
  return 1;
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

struct Span {
  size_t begin = 0;
  size_t end = 0;
};

// The value of a JSON member whose name, quoted as `quote`, ends at `at`.
std::optional<Span> memberValue(std::string_view line, size_t at, Quote quote) {
  size_t length = quoteAt(line, at, quote);
  if (length == 0) return std::nullopt;
  at = skipBlanks(line, at + length, quote);
  if (at < line.size() && line[at] == ':') {
    at += 1;
  } else if (quote == Quote::Percent && hasEscapeAt(line, at, "%3A")) {
    at += 3;
  } else {
    return std::nullopt;
  }
  at = skipBlanks(line, at, quote);
  length = quoteAt(line, at, quote);
  if (length == 0) return std::nullopt;
  const size_t begin = at + length;
  return Span{begin, quotedEnd(line, begin, quote)};
}

// The value of a name=value pair whose name ends at `at`, the "=" percent-encoded or not.
// The value of a description's "name = value;" entry (a dictionary as the log describes it) whose
// name ends at `at`: quoted, up to its closing quote; bare, up to what ends a pair's value.
std::optional<Span> describedValue(std::string_view line, size_t at) {
  size_t equals = at;
  while (equals < line.size() && (line[equals] == ' ' || line[equals] == '\t')) ++equals;
  if (equals == at || equals >= line.size() || line[equals] != '=') return std::nullopt;
  size_t begin = equals + 1;
  if (begin < line.size() && line[begin] == '=') return std::nullopt;  // a comparison
  while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
  if (begin < line.size() && line[begin] == '"') {
    return Span{begin + 1, quotedEnd(line, begin + 1, Quote::Plain)};
  }
  size_t end = begin;
  while (end < line.size() && !endsPairValue(line[end])) ++end;
  return Span{begin, end};
}

std::optional<Span> pairValue(std::string_view line, size_t at) {
  if (at < line.size() && line[at] == '=') {
    const size_t begin = at + 1;
    if (begin < line.size() && (line[begin] == '"' || line[begin] == '\'')) {
      // name="value": the value is all the quotes hold.
      const size_t end = line.find(line[begin], begin + 1);
      return Span{begin + 1, end == std::string_view::npos ? line.size() : end};
    }
    size_t end = begin;
    while (end < line.size() && !endsPairValue(line[end])) ++end;
    return Span{begin, end};
  }
  if (hasEscapeAt(line, at, "%3D")) {
    const size_t begin = at + 3;
    size_t end = begin;
    while (end < line.size() && !endsPairValue(line[end]) && !hasEscapeAt(line, end, "%26") &&
           !hasEscapeAt(line, end, "%23") && !hasEscapeAt(line, end, "%22")) {
      ++end;
    }
    return Span{begin, end};
  }
  return std::nullopt;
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
  if (name.empty() || name.size() > kLongestName + 4) return false;
  std::string folded;
  for (char c : name) {
    if (c != '_') folded.push_back(lower(c));
  }
  return std::ranges::find(kSecretNames, folded) != kSecretNames.end();
}

std::string maskSecrets(std::string_view line) {
  std::string masked;
  size_t copied = 0;  // line[0, copied) is in `masked` already
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] == '%' && at + 2 < line.size() && isHexDigit(line[at + 1]) &&
        isHexDigit(line[at + 2])) {
      at += 3;  // an escape stands between words, as a blank would
      continue;
    }
    if (!isNameByte(line[at])) {
      ++at;
      continue;
    }
    const size_t start = at;
    while (at < line.size() && isNameByte(line[at])) ++at;
    if (!isSecretName(line.substr(start, at - start))) continue;
    const Quote quote = quoteBefore(line, start);
    std::optional<Span> value;
    if (quote != Quote::None) value = memberValue(line, at, quote);
    if (!value) value = pairValue(line, at);
    if (!value) {
      // A description quotes a name only where it needs to: "access_token" = value;
      const size_t after = quote == Quote::Plain ? at + quoteAt(line, at, quote) : at;
      value = describedValue(line, after);
    }
    if (!value) continue;
    const std::string_view text = line.substr(value->begin, value->end - value->begin);
    if (!isMaskedForm(text)) {
      if (masked.empty()) masked.reserve(line.size());
      masked.append(line.substr(copied, value->begin - copied));
      masked += maskSecret(text);
      copied = value->end;
    }
    at = std::max(at, value->end);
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
