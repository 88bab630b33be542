/*
 * Exercises the shared string helpers mostly through tables of input and expected output, with
 * SCOPED_TRACE identifying a failing row. Two sample characters recur because their sizes differ
 * between encodings: one takes two UTF-16 units, the other one unit but three UTF-8 bytes, so a
 * helper that counted bytes or code points would give a different index. Failure is checked as its
 * own answer, so nullopt, an empty string and an empty list are kept apart. Only the directory
 * test touches the file system.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Regex.h"
#include "platform/foundation/TestSupport.h"
#include "publish/ZNCommon/Extensions/NSString+ZNExtension.h"

namespace tidora {
namespace {

// U+1F600, two UTF-16 units.
constexpr const char* kSmiley = "\xf0\x9f\x98\x80";
// U+4E2D, one UTF-16 unit, three UTF-8 bytes.
constexpr const char* kZhong = "\xe4\xb8\xad";

// The argument types pick the overload: literals and nullptr go to the const char* form, while the
// optional and string_view forms need an explicitly built argument.
TEST(NSStringZNExtensionTest, EmptinessOfMissingAndEmptyStrings) {
  EXPECT_TRUE(nilOrEmpty(std::optional<std::string>()));
  EXPECT_TRUE(nilOrEmpty(std::optional<std::string>("")));
  EXPECT_FALSE(nilOrEmpty(std::optional<std::string>(" ")));
  EXPECT_TRUE(nilOrEmpty(std::string_view()));
  EXPECT_FALSE(nilOrEmpty("a"));
  EXPECT_TRUE(nilOrEmpty(nullptr));
  EXPECT_TRUE(nilOrEmpty(""));
}

TEST(NSStringZNExtensionTest, IndexesCountUtf16Units) {
  struct Case {
    std::string text;
    char16_t character;
    int index;
  };
  // The smiley is four UTF-8 bytes, two units and one code point, so index 2 can only come from
  // counting units. The last row searches for a non-ASCII character and finds it at unit 1.
  const Case cases[] = {
      {"a=b", u'=', 1},
      {"abc", u'=', -1},
      {"", u'=', -1},
      {std::string(kSmiley) + "=x", u'=', 2},
      {std::string(kZhong) + "=x", u'=', 1},
      {std::string("x") + kZhong, u'\u4e2d', 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(indexOfCharacter(c.text, c.character), c.index);
  }
}

TEST(NSStringZNExtensionTest, SplitCutsAtTheFirstOccurrence) {
  struct Case {
    const char* name;
    std::string text;
    char16_t character;
    bool trim;
    bool found;
    std::string part1;
    std::string part2;
  };
  // The absent row asks for trimming yet expects " ab " back unchanged, because trimming applies
  // only to pieces of an actual cut.
  const Case cases[] = {
      {"plain", "key=value", u'=', false, true, "key", "value"},
      {"second stays in part2", "a=b=c", u'=', false, true, "a", "b=c"},
      {"untrimmed", " a = b ", u'=', false, true, " a ", " b "},
      {"trimmed", " a =\tb \n", u'=', true, true, "a", "b"},
      {"at the start", "=b", u'=', false, true, "", "b"},
      {"at the end", "a=", u'=', false, true, "a", ""},
      {"absent: whole text, untrimmed", " ab ", u'=', true, false, " ab ", ""},
      {"after a non-BMP character", std::string(kSmiley) + ":x", u':', false, true, kSmiley, "x"},
      {"at a non-ASCII character", std::string("a") + kZhong + "b", u'\u4e2d', false, true, "a",
       "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both outputs start with junk, so a row passes only if split overwrites them, including with
    // "" when a part is empty or the character is absent.
    std::string part1 = "stale";
    std::string part2 = "stale";
    EXPECT_EQ(split(c.text, c.character, part1, part2, c.trim), c.found);
    EXPECT_EQ(part1, c.part1);
    EXPECT_EQ(part2, c.part2);
  }
}

TEST(NSStringZNExtensionTest, TrimAndLines) {
  EXPECT_EQ(trimWhiteSpace("  a b \t\r\n"), "a b");
  EXPECT_EQ(trimWhiteSpace("\xe3\x80\x80x\xe3\x80\x80"), "x");  // ideographic spaces
  EXPECT_EQ(trimWhiteSpace("   "), "");
  EXPECT_EQ(trimWhiteSpace("a"), "a");

  using Lines = std::vector<std::string>;
  // The breaks "\n\n\r" count as one separator, so no empty lines appear between b and c; only
  // breaks at the ends produce empty pieces, as the last check shows.
  EXPECT_EQ(readLines("a\r\nb\n\n\rc"), (Lines{"a", "b", "c"}));
  EXPECT_EQ(readLines("one"), (Lines{"one"}));
  EXPECT_EQ(readLines("\na\n"), (Lines{"", "a", ""}));
}

TEST(NSStringZNExtensionTest, CharacterTestsSeeUtf16Units) {
  auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  // The smiley is stored as the units D83D DE00. This test passes for D83D only if the helper
  // hands over units one at a time instead of whole code points.
  auto highSurrogate = [](char16_t c) { return c >= 0xd800 && c <= 0xdbff; };
  EXPECT_TRUE(charactersAll("123", digit));
  EXPECT_TRUE(charactersAll("", digit));
  EXPECT_FALSE(charactersAll("12a", digit));
  // nullptr converts to an empty std::function. It gives false even for "123", whereas a real test
  // over "" gives true.
  EXPECT_FALSE(charactersAll("123", nullptr));
  EXPECT_TRUE(charactersAny("ab1", digit));
  EXPECT_FALSE(charactersAny("", digit));
  EXPECT_FALSE(charactersAny("1", nullptr));
  EXPECT_TRUE(charactersAny(kSmiley, highSurrogate));

  struct Case {
    std::string text;
    std::string picked;
  };
  // In the last row the digits are at units 2, 3 and 6. Three units are taken from unit 2, which
  // gives "12" and the first half of the second smiley; the digit 3 itself is never reached.
  const Case cases[] = {
      {"abc", ""},
      {"", ""},
      {"v1.2.3", "1.2"},  // three digits: three units from the first
      {"a1b22", "1b2"},   // every later digit counts, not only the adjacent run
      {"Free 123 MB", "123"},
      {"7", "7"},
      // The count is in units, so the cut may fall inside a pair: its half becomes U+FFFD.
      {std::string(kSmiley) + "12" + kSmiley + "3", "12\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pickNumberString(c.text), c.picked);
  }
  EXPECT_EQ(pickStringWithCondition("123", nullptr), "");
}

TEST(NSStringZNExtensionTest, Md5DiffersOnlyInLetterCase) {
  EXPECT_EQ(md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(md5("abc", true), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5(""), "D41D8CD98F00B204E9800998ECF8427E");
  using namespace std::string_literals;
  // The s suffix keeps all seven bytes, including the zero. A plain literal would already end at
  // the zero when converted to a string_view, and the cut inside md5 would go untested.
  EXPECT_EQ(md5("abc\0def"s), md5("abc"));
}

TEST(NSStringZNExtensionTest, UrlWithoutParams) {
  EXPECT_EQ(urlWithoutParams("http://h/p?a=1?b"), "http://h/p");
  EXPECT_EQ(urlWithoutParams("http://h/p"), "http://h/p");
  EXPECT_EQ(urlWithoutParams("?a=1"), "");
}

TEST(NSStringZNExtensionTest, UrlEncodeEscapesDelimitersAndNonAscii) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  // The percent sign is itself escaped, so encoding twice changes the text again: "a b" gives
  // "a%20b", and a second pass would give "a%2520b".
  const Case cases[] = {
      {"abcXYZ019-._~", "abcXYZ019-._~"},
      {"a b", "a%20b"},
      {"=,!$&'()*+;@?", "%3D%2C%21%24%26%27%28%29%2A%2B%3B%40%3F"},
      {"\n\"<>#\t :/", "%0A%22%3C%3E%23%09%20%3A%2F"},
      {"%[]{}|\\^`", "%25%5B%5D%7B%7D%7C%5C%5E%60"},
      {kZhong, "%E4%B8%AD"},
      {kSmiley, "%F0%9F%98%80"},
      {"\xef\xbf\xbc", "%EF%BF%BC"},  // U+FFFC
      {"http://h/p?q=1&r=a b", "http%3A%2F%2Fh%2Fp%3Fq%3D1%26r%3Da%20b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(urlEncode(c.text), c.escaped);
  }
}

TEST(NSStringZNExtensionTest, UrlEncodeInOtherEncodingsEscapesThoseBytes) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t encoding;
    std::optional<std::string> escaped;
  };
  // The same character, U+4E2D, gives different bytes in each encoding that can write it. The
  // nullopt rows cover both causes of refusal: a character the encoding lacks, and a number that
  // selects no converter. Empty text is a success with "", not a refusal.
  const Case cases[] = {
      {"UTF-8 as urlEncode", "a b/\xe4\xb8\xad", kZNStringEncodingUTF8, "a%20b%2F%E4%B8%AD"},
      {"GB18030", "\xe4\xb8\xad", kZNStringEncodingGB18030, "%D6%D0"},
      {"Big5", "\xe4\xb8\xad", kZNStringEncodingBig5, "%A4%A4"},
      {"Shift_JIS", "\xe4\xb8\xad", kZNStringEncodingShiftJIS, "%92%86"},
      {"Latin-1", "caf\xc3\xa9 &", kZNStringEncodingISOLatin1, "caf%E9%20%26"},
      {"ASCII", "a=b", kZNStringEncodingASCII, "a%3Db"},
      {"empty", "", kZNStringEncodingGB18030, ""},
      {"ASCII cannot write it", "caf\xc3\xa9", kZNStringEncodingASCII, std::nullopt},
      {"Latin-1 cannot write it", "\xe4\xb8\xad", kZNStringEncodingISOLatin1, std::nullopt},
      {"unknown encoding", "a", 0x1234, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(urlEncodeWithCFEncoding(c.text, c.encoding), c.escaped);
  }
}

TEST(NSStringZNExtensionTest, RegularExpressionPicksReadTheFirstMatch) {
  EXPECT_EQ(match("id=42;id=43", R"(id=(\d+))"), "42");
  EXPECT_EQ(match("id=42", R"(\d+)"), "42");
  EXPECT_EQ(match("none", R"(\d+)"), std::nullopt);
  // An unclosed group is an invalid pattern, and it gives the same nullopt as the search above
  // that finds nothing.
  EXPECT_EQ(match("x", "("), std::nullopt);
  EXPECT_EQ(match("ID=5", R"(id=(\d))", {.caseInsensitive = true}), "5");
  // The pattern matches while its group takes no part, so the answer is "" and not nullopt.
  EXPECT_EQ(match("ab", "a(x)?b"), "");

  using Texts = std::vector<std::string>;
  EXPECT_EQ(matches("1-2 3-4", R"((\d)-(\d))"), (Texts{"1", "2"}));
  EXPECT_EQ(matches("1-2", R"(\d-\d)"), (Texts{"1-2"}));
  EXPECT_EQ(matches("none", R"((\d))"), Texts{});
  // The unused first group still occupies its place as "", so the positions in the list follow the
  // group numbers of the pattern.
  EXPECT_EQ(matches("ab", "a(x)?(b)"), (Texts{"", "b"}));

  EXPECT_TRUE(isMatch("version 1.2", R"(\d\.\d)"));
  EXPECT_FALSE(isMatch("version", R"(\d)"));
  // The text equals the pattern, so a literal comparison would succeed; false shows that the
  // invalid pattern is what decides.
  EXPECT_FALSE(isMatch("(", "("));
}

TEST(NSStringZNExtensionTest, AppStoreLinks) {
  struct Case {
    std::string text;
    uint64_t id;
    bool isStoreUrl;
  };
  // The two functions are meant to disagree on some rows. The upper-case link and the one inside a
  // sentence give an id but do not count as store URLs, while a link without an id counts as a
  // store URL and gives 0.
  const Case cases[] = {
      {"itms-apps://itunes.apple.com/app/id123456789", 123456789, true},
      {"ITMS-APPS://host/cn/app/name/ID42?mt=8", 42, false},
      {"see itms-apps://host/app/id7 now", 7, false},
      {"itms-apps://host/app/name", 0, true},
      {"http://host/app/id99", 0, false},
      {"", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pickAppId(c.text), c.id);
    EXPECT_EQ(isAppStoreUrl(c.text), c.isStoreUrl);
  }
}

TEST(NSStringZNExtensionTest, NewGuidIsAFreshUpperCaseUuid) {
  const std::string a = newGuid();
  EXPECT_TRUE(
      platform::regexMatches(a, "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))
      << a;
  EXPECT_NE(a, newGuid());
}

TEST(NSStringZNExtensionTest, CreateDirectoryIfNotExists) {
  platform::testing::ScopedTempDir dir;
  const auto nested = dir / "a" / "b";
  EXPECT_TRUE(createDirectoryIfNotExists(nested));
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  // The second call takes the early return for something that already exists.
  EXPECT_TRUE(createDirectoryIfNotExists(nested));
  const auto file = dir.write("file", "x");
  EXPECT_TRUE(createDirectoryIfNotExists(file));  // something exists there
  // A regular file cannot be a parent folder, so creation fails and the answer is false.
  EXPECT_FALSE(createDirectoryIfNotExists(file / "under-a-file"));
}

}  // namespace
}  // namespace tidora
