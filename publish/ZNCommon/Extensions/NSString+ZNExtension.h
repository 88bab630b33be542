// The string utilities every subsystem shares: emptiness, splitting and trimming, character
// tests and picks, MD5 texts, URL escaping and trimming, regular-expression picks, GUIDs and
// App Store links. Strings are UTF-8; where the original counted characters (indexes, the
// characters a test sees) it counted UTF-16 units, and so do these. All functions are pure
// (except newGuid and createDirectoryIfNotExists) and safe on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Regex.h"
#include "platform/foundation/Strings.h"

namespace tidora {

// True for a missing string or one of length 0.
bool nilOrEmpty(const std::optional<std::string>& text);
bool nilOrEmpty(std::string_view text);
bool nilOrEmpty(const char* text);

// The UTF-16 index of the first `character`, -1 when it does not occur.
int indexOfCharacter(std::string_view text, char16_t character);

// Cuts `text` at the first `character`: part1 is what stands before it, part2 what follows it
// (each trimmed with trimWhiteSpace when asked), and the answer is true. Without the character,
// part1 is the whole text untrimmed, part2 is "" and the answer is false.
bool split(std::string_view text, char16_t character, std::string& part1, std::string& part2,
           bool trimWhiteSpace = false);

// `text` without white space at either end (the pattern "^\s+|\s+$" replaced by nothing).
std::string trimWhiteSpace(std::string_view text);

// The pieces between runs of carriage returns and line feeds; a break at either end gives an
// empty piece there.
std::vector<std::string> readLines(std::string_view text);

using ZNCharacterTest = std::function<bool(char16_t)>;
// True when every UTF-16 unit passes (also for ""); false for an empty test.
bool charactersAll(std::string_view text, const ZNCharacterTest& test);
// True when some UTF-16 unit passes; false for an empty test.
bool charactersAny(std::string_view text, const ZNCharacterTest& test);
// From the first passing unit, as many units as pass from there to the end (all of them, not
// only the adjacent run): "a1b22" picks digits as "1b2". "" when none passes or the test is empty.
std::string pickStringWithCondition(std::string_view text, const ZNCharacterTest& test);
// pickStringWithCondition with the digits 0-9.
std::string pickNumberString(std::string_view text);

// The MD5 of the text's bytes up to its first zero byte, as 32 hex digits, lower-case when
// asked, upper-case otherwise.
std::string md5(std::string_view text, bool lowerCase = false);

// The text before the first '?', or the whole text when it has none.
std::string urlWithoutParams(std::string_view text);
// The UTF-8 bytes percent-escaped for use as one URL component: everything but letters, digits
// and "-._~" is escaped, the URL's delimiters included.
std::string urlEncode(std::string_view text);

// The original's numbers for the text encodings a URL may be escaped in.
enum ZNStringEncoding : uint32_t {
  kZNStringEncodingUTF8 = 0x08000100,
  kZNStringEncodingASCII = 0x0600,
  kZNStringEncodingISOLatin1 = 0x0201,
  kZNStringEncodingShiftJIS = 0x0A01,
  kZNStringEncodingBig5 = 0x0A03,
  kZNStringEncodingGB18030 = 0x0632,
};
// urlEncode over the text's bytes in `encoding` instead of UTF-8. nullopt for an encoding not in
// the list above, or when the text holds a character the encoding cannot write.
std::optional<std::string> urlEncodeWithCFEncoding(std::string_view text, uint32_t encoding);

// The text of capture group 1 of the first match of `pattern` (of the whole match when the
// pattern has no groups); nullopt when nothing matches or the pattern is invalid. A group that
// took no part in the match reads as "".
std::optional<std::string> match(std::string_view text, std::string_view pattern,
                                 platform::RegexOptions options = {});
// The texts of every capture group of the first match (the whole match when there are no
// groups); empty when nothing matches or the pattern is invalid. Only the first match is read.
std::vector<std::string> matches(std::string_view text, std::string_view pattern,
                                 platform::RegexOptions options = {});
// True when the pattern matches somewhere in the text; false for an invalid pattern.
bool isMatch(std::string_view text, std::string_view pattern);

// A new random UUID text: 36 upper-case hex digits and hyphens.
std::string newGuid();

// The App Store id of an "itms-apps://.../id<digits>" link in the text (any letter case); 0 when
// there is none.
uint64_t pickAppId(std::string_view text);
// True when the text starts with "itms-apps://".
bool isAppStoreUrl(std::string_view text);

// True when something exists at `path` (a file counts); otherwise whether the folder and its
// missing parents could be made.
bool createDirectoryIfNotExists(const std::filesystem::path& path);

}  // namespace tidora
