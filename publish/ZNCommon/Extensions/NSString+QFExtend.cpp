#include "platform/foundation/Strings.h"
#include "publish/ZNCommon/Extensions/NSString+QFExtend.h"
#include "publish/ZNCommon/Extensions/ZNUrlEscapes.h"

namespace tidora {
namespace {

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}

// Reads the escape after a backslash at text[at] (at already past the backslash) as a quoted
// property-list string does and answers the UTF-16 unit it denotes; `at` moves past it.
char16_t readEscape(std::string_view text, size_t& at) {
  char c = text[at++];
  switch (c) {
    case 'a':
      return u'\a';
    case 'b':
      return u'\b';
    case 'f':
      return u'\f';
    case 'n':
      return u'\n';
    case 'r':
      return u'\r';
    case 't':
      return u'\t';
    case 'v':
      return u'\v';
    case 'U': {
      unsigned value = 0;
      for (int digits = 0; digits < 4 && at < text.size() && isHexDigit(text[at]); ++digits) {
        value = value * 16 + hexValue(text[at++]);
      }
      return static_cast<char16_t>(value);
    }
    default:
      break;
  }
  if (c >= '0' && c <= '7') {
    unsigned value = static_cast<unsigned>(c - '0');
    for (int digits = 1; digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7';
         ++digits) {
      value = value * 8 + static_cast<unsigned>(text[at++] - '0');
    }
    return static_cast<char16_t>(value);
  }
  // Any other escaped character stands for itself: \" \\ \' and the rest. A lead byte of a
  // multi-byte character is handled by the caller, which never sends one here.
  return static_cast<char16_t>(static_cast<unsigned char>(c));
}

// The string a quoted property-list string denotes; nullopt when `quoted` is not exactly one
// quoted string (optionally followed by white space).
std::optional<std::string> parseQuotedString(std::string_view quoted) {
  if (quoted.empty() || quoted.front() != '"') return std::nullopt;
  std::u16string units;
  size_t at = 1;
  size_t runStart = at;
  auto flushRun = [&](size_t end) {
    units += platform::toUtf16(quoted.substr(runStart, end - runStart));
  };
  while (true) {
    if (at >= quoted.size()) return std::nullopt;
    char c = quoted[at];
    if (c == '"') break;
    if (c != '\\') {
      ++at;
      continue;
    }
    flushRun(at);
    ++at;
    if (at >= quoted.size()) return std::nullopt;
    if (static_cast<unsigned char>(quoted[at]) >= 0x80) {
      // An escaped non-ASCII character stands for itself: keep its bytes in the next run.
      runStart = at;
      continue;
    }
    units += readEscape(quoted, at);
    runStart = at;
  }
  flushRun(at);
  for (char c : quoted.substr(at + 1)) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return std::nullopt;
  }
  return platform::toUtf8(units);
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string trim(std::string_view text) {
  return platform::trimWhitespace(text);
}

std::string encodeUnicode(std::string_view text) {
  std::string plain = platform::percentDecode(text).value_or(std::string(text));
  return platform::percentEncode(plain, kEncodeUnicodeUnescaped);
}

std::optional<std::string> decodeUnicode(std::string_view text) {
  // Written as a quoted property-list string, whose \U escapes the property-list reader knows.
  std::string quoted = replaceAll(std::string(text), "\\u", "\\U");
  quoted = "\"" + replaceAll(std::move(quoted), "\"", "\\\"") + "\"";
  auto decoded = parseQuotedString(quoted);
  if (!decoded) return std::nullopt;
  return replaceAll(std::move(*decoded), "\\r\\n", "\n");
}

}  // namespace tidora
