/*
 * Implements the shared string helpers on UTF-8 input. Functions that count or test characters
 * widen the text to UTF-16, work on its units and convert any cut piece back to UTF-8.
 * Regular-expression picks go through firstMatch, which compiles the caller's pattern on each
 * call, and readGroups, which selects the texts to return; the fixed patterns are compiled once
 * and kept. Escaping in another encoding first converts the text with an ICU converter, then
 * percent-escapes the resulting bytes.
 */
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>
#include <system_error>

#include "platform/crypto/Digest.h"
#include "platform/foundation/NumberParsing.h"
#include "publish/ZNCommon/Extensions/NSString+ZNExtension.h"
#include "publish/ZNCommon/Extensions/ZNUrlEscapes.h"

namespace tidora {
namespace {

// Compiled on the first call and reused; C++ makes that initialisation happen once even with
// several threads. The result of create is dereferenced unchecked, here and in the two functions
// below, so an edited pattern must still compile.
const platform::Regex& edgeWhiteSpace() {
  static const platform::Regex regex = *platform::Regex::create(R"(^\s+|\s+$)");
  return regex;
}

// The + makes a whole run one separator, so "\r\n" or a blank line yields no empty piece between
// two lines.
const platform::Regex& lineBreaks() {
  static const platform::Regex regex = *platform::Regex::create("[\r\n]+");
  return regex;
}

const platform::Regex& appStoreLink() {
  static const platform::Regex regex =
      *platform::Regex::create(R"(itms-apps\://.*?/id(\d+))", {.caseInsensitive = true});
  return regex;
}

// The texts of the groups of `found` that `match` and `matches` read.
std::vector<std::string> readGroups(const platform::RegexMatch& found) {
  std::vector<std::string> texts;
  // Index 0 is the whole match and is dropped once the pattern has groups of its own. At least one
  // text therefore remains, which lets match and pickAppId call front().
  size_t first = found.groups.size() > 1 ? 1 : 0;
  for (size_t i = first; i < found.groups.size(); ++i) {
    texts.push_back(found.groups[i].value_or(""));
  }
  return texts;
}

// An invalid pattern and a pattern that matches nothing both give nullopt, so callers cannot tell
// them apart.
std::optional<platform::RegexMatch> firstMatch(std::string_view text, std::string_view pattern,
                                               platform::RegexOptions options) {
  auto regex = platform::Regex::create(pattern, options);
  if (!regex) return std::nullopt;
  return regex->firstMatch(text);
}

const char* converterName(uint32_t encoding) {
  switch (encoding) {
    case kZNStringEncodingUTF8:
      return "UTF-8";
    case kZNStringEncodingASCII:
      return "US-ASCII";
    case kZNStringEncodingISOLatin1:
      return "ISO-8859-1";
    case kZNStringEncodingShiftJIS:
      return "Shift_JIS";
    case kZNStringEncodingBig5:
      return "Big5";
    case kZNStringEncodingGB18030:
      return "GB18030";
    default:
      return nullptr;
  }
}

// The text's bytes in `encoding`; nullopt when a character has no place in it.
std::optional<std::string> encode(std::string_view text, uint32_t encoding) {
  const char* name = converterName(encoding);
  if (name == nullptr) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // The unique_ptr closes the converter on every return path below.
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(name, &status),
                                                               &ucnv_close);
  if (U_FAILURE(status)) return std::nullopt;
  // A character the encoding lacks is an error, not a silent substitute.
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
  const std::u16string units = platform::toUtf16(text);
  const auto length = static_cast<int32_t>(units.size());
  // This call only measures: with no buffer, ICU returns the byte count and reports an overflow,
  // which is expected here. Empty text needs 0 bytes and reports no overflow, so both outcomes go
  // on.
  int32_t needed = ucnv_fromUChars(converter.get(), nullptr, 0, units.data(), length, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string bytes(static_cast<size_t>(needed), '\0');
  // ICU functions do nothing when handed a failed status, so the overflow must be cleared before
  // the real conversion. The buffer has no room for a terminator, which ICU reports as a warning
  // that U_FAILURE ignores.
  status = U_ZERO_ERROR;
  ucnv_fromUChars(converter.get(), bytes.data(), needed, units.data(), length, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return bytes;
}

}  // namespace

bool nilOrEmpty(const std::optional<std::string>& text) {
  return !text || text->empty();
}

bool nilOrEmpty(std::string_view text) {
  return text.empty();
}

bool nilOrEmpty(const char* text) {
  return text == nullptr || *text == '\0';
}

// The result is no byte offset into `text`: for U+1F600 followed by "=" it is 2, although the "="
// is at byte 4.
int indexOfCharacter(std::string_view text, char16_t character) {
  const std::u16string units = platform::toUtf16(text);
  size_t at = units.find(character);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

bool split(std::string_view text, char16_t character, std::string& part1, std::string& part2,
           bool trim) {
  // The text is copied before either output is written, so `text` may be a view of part1 or part2.
  const std::u16string units = platform::toUtf16(text);
  size_t at = units.find(character);
  if (at == std::u16string::npos) {
    part1 = std::string(text);
    part2.clear();
    return false;
  }
  part1 = platform::toUtf8(std::u16string_view(units).substr(0, at));
  part2 = platform::toUtf8(std::u16string_view(units).substr(at + 1));
  if (trim) {
    part1 = trimWhiteSpace(part1);
    part2 = trimWhiteSpace(part2);
  }
  return true;
}

std::string trimWhiteSpace(std::string_view text) {
  return edgeWhiteSpace().replace(text, "").value_or(std::string(text));
}

std::vector<std::string> readLines(std::string_view text) {
  return lineBreaks().split(text);
}

bool charactersAll(std::string_view text, const ZNCharacterTest& test) {
  // Calling an empty std::function throws, hence the check before the loop.
  if (!test) return false;
  for (char16_t unit : platform::toUtf16(text)) {
    if (!test(unit)) return false;
  }
  return true;
}

bool charactersAny(std::string_view text, const ZNCharacterTest& test) {
  if (!test) return false;
  for (char16_t unit : platform::toUtf16(text)) {
    if (test(unit)) return true;
  }
  return false;
}

std::string pickStringWithCondition(std::string_view text, const ZNCharacterTest& test) {
  if (!test) return "";
  const std::u16string units = platform::toUtf16(text);
  // The size serves as the "nothing found yet" mark, since a real index is smaller. For "v1.2.3"
  // with digits, start becomes 1 and length 3, so units 1 to 3 give "1.2".
  size_t start = units.size();
  size_t length = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    if (!test(units[i])) continue;
    if (start == units.size()) start = i;
    ++length;
  }
  if (length == 0) return "";
  return platform::toUtf8(std::u16string_view(units).substr(start, length));
}

std::string pickNumberString(std::string_view text) {
  return pickStringWithCondition(text, [](char16_t unit) { return unit >= u'0' && unit <= u'9'; });
}

std::string md5(std::string_view text, bool lowerCase) {
  // The original hashed a C string, so the bytes end at the first zero byte.
  std::string hex = platform::md5Hex(text.substr(0, text.find('\0')));
  // The lower-case form is md5Hex's own output returned untouched, so it relies on that function
  // writing lower-case digits.
  if (!lowerCase) {
    for (char& c : hex) {
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return hex;
}

std::string urlWithoutParams(std::string_view text) {
  return std::string(text.substr(0, text.find('?')));
}

std::string urlEncode(std::string_view text) {
  // Ill-formed UTF-8 is escaped byte for byte rather than refused, as before.
  return platform::percentEncode(text, kUrlEncodeUnescaped);
}

std::optional<std::string> urlEncodeWithCFEncoding(std::string_view text, uint32_t encoding) {
  // Escaping then works on single bytes, so a trailing byte that is an ASCII letter stays bare:
  // U+30A2 in Shift_JIS is 83 41 and gives "%83A".
  auto bytes = encode(text, encoding);
  if (!bytes) return std::nullopt;
  return platform::percentEncode(*bytes, kUrlEncodeUnescaped);
}

std::optional<std::string> match(std::string_view text, std::string_view pattern,
                                 platform::RegexOptions options) {
  auto found = firstMatch(text, pattern, options);
  if (!found) return std::nullopt;
  return readGroups(*found).front();
}

std::vector<std::string> matches(std::string_view text, std::string_view pattern,
                                 platform::RegexOptions options) {
  auto found = firstMatch(text, pattern, options);
  if (!found) return {};
  return readGroups(*found);
}

bool isMatch(std::string_view text, std::string_view pattern) {
  return platform::regexFirstMatch(text, pattern).has_value();
}

std::string newGuid() {
  return platform::uuidString();
}

uint64_t pickAppId(std::string_view text) {
  auto found = appStoreLink().firstMatch(text);
  if (!found) return 0;
  // A link ending in "/id0" also gives 0, the same answer as no link.
  return static_cast<uint64_t>(platform::longLongValue(readGroups(*found).front()));
}

bool isAppStoreUrl(std::string_view text) {
  // Stricter than pickAppId: the scheme must be lower-case and at the very start.
  return text.starts_with("itms-apps://");
}

bool createDirectoryIfNotExists(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) return true;
  std::filesystem::create_directories(path, error);
  // The error code decides, not the returned bool, because create_directories also returns false
  // when the folder already exists, for instance when another thread has just made it. The call
  // resets `error`, so a failed exists check leaves no trace.
  return !error;
}

}  // namespace tidora
