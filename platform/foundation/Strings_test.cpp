#include "platform/foundation/Strings.h"

#include <gtest/gtest.h>

#include <set>

namespace platform {
namespace {

// "a", "é" (2 bytes), "中" (3 bytes), "😀" (4 bytes, a surrogate pair), "b".
constexpr std::string_view kMixed =
    "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"
    "b";

TEST(Utf16Test, LengthCountsUtf16Units) {
  struct Case {
    std::string_view text;
    size_t units;
  };
  const Case cases[] = {
      {"", 0},
      {"hello", 5},
      {"\xE4\xB8\xAD\xE6\x96\x87", 2},          // two CJK ideographs, one unit each
      {"\xF0\x9F\x98\x80", 2},                  // one emoji, a surrogate pair
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 4},  // thumbs up + skin tone: two pairs
      {kMixed, 6},
      {"\xFF", 1},       // a stray byte reads as one U+FFFD
      {"a\xE4\xB8", 2},  // a truncated sequence is one U+FFFD
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
    EXPECT_EQ(toUtf16(c.text).size(), c.units) << c.text;
  }
}

TEST(Utf16Test, ConversionRoundTripsAndRepairsLoneSurrogates) {
  EXPECT_EQ(toUtf8(toUtf16(kMixed)), kMixed);
  EXPECT_EQ(toUtf16(kMixed), u"a\u00e9\u4e2d\U0001F600b");
  // A lone surrogate has no UTF-8 form; it becomes U+FFFD rather than invalid bytes.
  const char16_t lone[] = {u'x', 0xD83D, u'y'};
  EXPECT_EQ(toUtf8(std::u16string_view(lone, 3)), "x\xEF\xBF\xBDy");
}

TEST(Utf16Test, SubstringByUtf16Range) {
  struct Case {
    size_t start;
    size_t length;
    std::string_view expected;
  };
  // Units of kMixed: 0 'a', 1 'é', 2 '中', 3-4 '😀', 5 'b'.
  const Case cases[] = {
      {0, 1, "a"},
      {1, 2, "\xC3\xA9\xE4\xB8\xAD"},
      {3, 2, "\xF0\x9F\x98\x80"},
      {0, 100, kMixed},                 // clamped to the end
      {6, 1, ""},                       // start at the end
      {99, 1, ""},                      // start past the end
      {0, 4, "a\xC3\xA9\xE4\xB8\xAD"},  // would end inside the pair: the pair is left out
      {4, 2, "b"},                      // would start inside the pair: likewise
      {4, 1, ""},                       // only the trailing half: nothing left
      {2, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string piece = utf16Substring(kMixed, c.start, c.length);
    EXPECT_EQ(piece, c.expected) << c.start << "+" << c.length;
    EXPECT_TRUE(isValidUtf8(piece));
  }
}

TEST(Utf16Test, IndexConversionBothWays) {
  struct Case {
    size_t utf16;
    size_t utf8;
  };
  const Case boundaries[] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {5, 10}, {6, 11}};
  for (const auto& c : boundaries) {
    EXPECT_EQ(utf8OffsetFromUtf16Index(kMixed, c.utf16), c.utf8) << c.utf16;
    EXPECT_EQ(utf16IndexFromUtf8Offset(kMixed, c.utf8), c.utf16) << c.utf8;
  }
  EXPECT_EQ(utf8OffsetFromUtf16Index(kMixed, 4), std::nullopt);  // between the pair's halves
  EXPECT_EQ(utf8OffsetFromUtf16Index(kMixed, 7), std::nullopt);  // past the end
  EXPECT_EQ(utf16IndexFromUtf8Offset(kMixed, 2), std::nullopt);  // inside "é"
  EXPECT_EQ(utf16IndexFromUtf8Offset(kMixed, 8), std::nullopt);  // inside the emoji
  EXPECT_EQ(utf16IndexFromUtf8Offset(kMixed, 12), std::nullopt);
}

TEST(Utf8Test, ValidationAndRepair) {
  struct Case {
    std::string_view bytes;
    bool valid;
    std::string_view repaired;
  };
  const Case cases[] = {
      {"plain", true, "plain"},
      {kMixed, true, kMixed},
      {"\xEF\xBF\xBD", true, "\xEF\xBF\xBD"},  // a real U+FFFD stays
      {"a\x80"
       "b",
       false,
       "a\xEF\xBF\xBD"
       "b"},                                            // stray continuation byte
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong '/': two bad bytes
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      {"\xE4\xB8", false, "\xEF\xBF\xBD"},                   // truncated at the end
      {std::string_view("a\0b", 3), true, std::string_view("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(repairUtf8(c.bytes), c.repaired) << testing::PrintToString(std::string(c.bytes));
    EXPECT_TRUE(isValidUtf8(repairUtf8(c.bytes)));
  }
}

TEST(PercentTest, EncodeWithTheGivenSet) {
  struct Case {
    std::string_view text;
    AsciiSet allowed;
    std::string_view expected;
  };
  const Case cases[] = {
      {"a b&c=d+e/f?", AsciiSet::unreserved(), "a%20b%26c%3Dd%2Be%2Ff%3F"},
      {"a b&c=d+e/f?", AsciiSet::urlQueryAllowed(), "a%20b&c=d+e/f?"},
      {"-._~AZaz09", AsciiSet::unreserved(), "-._~AZaz09"},
      {"\xE4\xB8\xAD", AsciiSet::urlQueryAllowed(), "%E4%B8%AD"},
      {"100%", AsciiSet::urlQueryAllowed(), "100%25"},
      {"a/b c", AsciiSet::unreserved().with("/"), "a/b%20c"},
      {"a&b=c", AsciiSet::urlQueryAllowed().without("&="), "a%26b%3Dc"},
      {"", AsciiSet::unreserved(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percentEncode(c.text, c.allowed), c.expected) << c.text;
}

TEST(PercentTest, DecodeAcceptsBothCasesAndRejectsBrokenEscapes) {
  EXPECT_EQ(percentDecode("a%20b%2fc%2Fd"), "a b/c/d");
  EXPECT_EQ(percentDecode("%E4%B8%AD+"), "\xE4\xB8\xAD+");
  EXPECT_EQ(percentDecode(""), "");
  for (std::string_view bad : {"%", "%2", "abc%", "%zz", "%2g", "%%20", "%FF", "%E4%B8"}) {
    EXPECT_EQ(percentDecode(bad), std::nullopt) << bad;
  }
  const std::string all = "\x01 ~\x7F\xC3\xA9\xF0\x9F\x98\x80";
  EXPECT_EQ(percentDecode(percentEncode(all, AsciiSet())), all);
}

TEST(CaseTest, MappingsIgnoreTheUserLocale) {
  struct Case {
    std::string_view text;
    std::string_view lower;
    std::string_view upper;
    std::string_view folded;
  };
  const Case cases[] = {
      {"Hello", "hello", "HELLO", "hello"},
      {"stra\xC3\x9F"
       "e",
       "stra\xC3\x9F"
       "e",
       "STRASSE", "strasse"},
      // Root-locale mapping of I: a plain 'i', not the Turkish dotless one.
      {"I", "i", "I", "i"},
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1",
       "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1"},
      {"\xE4\xB8\xAD 1", "\xE4\xB8\xAD 1", "\xE4\xB8\xAD 1", "\xE4\xB8\xAD 1"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toLower(c.text), c.lower) << c.text;
    EXPECT_EQ(toUpper(c.text), c.upper) << c.text;
    EXPECT_EQ(foldCase(c.text), c.folded) << c.text;
  }
  EXPECT_EQ(foldCase("MASSE"), foldCase("Ma\xC3\x9F"
                                        "e"));
}

TEST(TrimTest, RemovesUnicodeWhitespaceAtBothEnds) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {"  a b  ", "a b"},
      {"\t\r\n a\n", "a"},
      {"\xE3\x80\x80\xE4\xB8\xAD\xC2\xA0", "\xE4\xB8\xAD"},  // ideographic and no-break spaces
      {"\xC2\x85x\xE2\x80\xA8", "x"},                        // NEL and line separator
      {"   ", ""},
      {"", ""},
      {"x", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(trimWhitespace(c.text), c.trimmed) << c.text;
}

TEST(UuidTest, UpperCaseVersionFourAndUnique) {
  const auto isUpperHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string uuid = uuidString();
    ASSERT_EQ(uuid.size(), 36u);
    for (size_t k = 0; k < uuid.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        EXPECT_EQ(uuid[k], '-') << uuid;
      } else {
        EXPECT_TRUE(isUpperHex(uuid[k])) << uuid;
      }
    }
    EXPECT_EQ(uuid[14], '4') << uuid;
    EXPECT_NE(std::string_view("89AB").find(uuid[19]), std::string_view::npos) << uuid;
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(ComponentsTest, EveryPieceBetweenSeparatorsIsKeptEmptyOnesToo) {
  const struct {
    std::string_view text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a,", {"a", ""}},
      {",b", {"", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"tel:1,sms:2", {"tel:1", "sms:2"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(componentsSeparatedBy(c.text, ','), c.pieces) << c.text;
  }
}

}  // namespace
}  // namespace platform
