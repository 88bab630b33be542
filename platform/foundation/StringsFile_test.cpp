/*
 * Runs the strings-file parser on small in-memory inputs and compares the resulting table, and in
 * several tests the noted problems, with what is expected. Most inputs are rows of one table fed
 * through a single parameterized test, so a new grammar or recovery rule usually needs only a new
 * row. UTF-16 input is built by a helper that prepends the byte order mark, since the parser picks
 * the encoding from that mark. The last two tests check the text of the problem lines, which the
 * table only counts.
 */
#include "platform/foundation/StringsFile.h"

#include <gtest/gtest.h>

#include <ostream>

namespace platform {
namespace {

struct ParseCase {
  const char* name;
  std::string_view text;
  StringsTable expected;
  // How many problem lines the parse must add; their wording is not compared.
  size_t problems;
};

// Names the case in test listings and failure messages instead of dumping its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class StringsFileParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StringsFileParseTest, ReadsEntries) {
  const ParseCase& c = GetParam();
  std::vector<std::string> problems;
  // The table must match exactly, so an extra entry salvaged from broken text fails just as a lost
  // one does.
  EXPECT_EQ(parseStringsFile(c.text, &problems), c.expected);
  EXPECT_EQ(problems.size(), c.problems) << ::testing::PrintToString(problems);
}

// Two rows count 2 for one mistake. In UnterminatedValueEndsFile the value closes at the quote
// before c, so c stands where ';' belongs (first problem), and skipping on reaches the final
// quote, which never closes (second). In TrailingBackslash the open string is one problem and the
// missing ';' after it the other.
const ParseCase kParseCases[] = {
    {"Plain", "\"a\" = \"1\";\n\"b\"=\"2\";", {{"a", "1"}, {"b", "2"}}, 0},
    {"Empty", "", {}, 0},
    {"OnlyComments", "/* one */ // two\n/* three\n four */", {}, 0},
    {"Comments",
     "/* Title of the boost screen */\n\"boost\" = \"Boost\"; // trailing\n"
     "// \"hidden\" = \"no\";\n/* \"also\" = \"hidden\"; */ \"c\" /* mid */ = /**/ \"3\";",
     {{"boost", "Boost"}, {"c", "3"}},
     0},
    {"CommentMarkersInsideQuotes", "\"url\" = \"http://x/*y*/\";", {{"url", "http://x/*y*/"}}, 0},
    {"Escapes", R"("k" = "q\"b\\n\nt\tr\rs\'x\z";)", {{"k", "q\"b\\n\nt\tr\rs'xz"}}, 0},
    {"UnicodeEscapes", R"("k" = "\U00e9\u4e2d\U41";)", {{"k", "é中A"}}, 0},
    {"SurrogatePairEscape", R"("k" = "\UD83D\UDE00!";)", {{"k", "\U0001F600!"}}, 0},
    {"LoneSurrogateIsReplaced", R"("k" = "\UD83Dx";)", {{"k", "\uFFFDx"}}, 0},
    {"UEscapeWithoutDigits", R"("k" = "\Uzz";)", {{"k", "Uzz"}}, 0},
    {"OctalEscape", R"("k" = "\101\0619";)", {{"k", "A19"}}, 0},
    {"RawNewlineInValue", "\"k\" = \"two\nlines\";", {{"k", "two\nlines"}}, 0},
    {"Unquoted",
     "plain_key = value.1;\n$k-2 = \"v\";",
     {{"plain_key", "value.1"}, {"$k-2", "v"}},
     0},
    {"ShorthandKeyOnly", "\"same\";", {{"same", "same"}}, 0},
    {"EmptyKeyAndValue", "\"\" = \"\";", {{"", ""}}, 0},
    {"LastDuplicateWins", "\"a\" = \"1\";\"a\" = \"2\";", {{"a", "2"}}, 0},
    {"Utf8TextAsIs", "\"清理\" = \"クリーン\";", {{"清理", "クリーン"}}, 0},
    {"Utf8Bom", "\xEF\xBB\xBF\"a\" = \"1\";", {{"a", "1"}}, 0},

    // Ill-formed UTF-8 never reaches the screens: each maximal ill-formed part is one U+FFFD.
    {"Latin1ByteInValue", "\"k\" = \"caf\xE9\";", {{"k", "caf\uFFFD"}}, 0},
    {"Latin1ByteInKey", "\"caf\xE9\" = \"v\";", {{"caf\uFFFD", "v"}}, 0},
    {"CutSequenceBeforeQuote", "\"k\" = \"a\xE2\x82\";", {{"k", "a\uFFFD"}}, 0},
    {"OverlongAndSurrogateBytes",
     "\"k\" = \"\xC0\xAF|\xED\xA0\x80\";",
     {{"k", "\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD"}},
     0},
    {"StrayByteOutsideQuotesCostsOnlyItself", "\xFF \"a\" = \"1\";", {{"a", "1"}}, 1},

    // Broken entries cost only themselves.
    {"MissingSemicolonBeforeNextLine", "\"a\" = \"1\"\n\"b\" = \"2\";", {{"b", "2"}}, 1},
    {"MissingSemicolonAtEnd", "\"a\" = \"1\";\n\"b\" = \"2\"", {{"a", "1"}}, 1},
    {"MissingEquals", "\"a\" \"1\";\n\"b\" = \"2\";", {{"b", "2"}}, 1},
    {"MissingValue", "\"a\" = ;\"b\" = \"2\";", {{"b", "2"}}, 1},
    {"ExtraTokenSkipsToSemicolon", "\"a\" = \"1\" \"x;y\"; \"b\" = \"2\";", {{"b", "2"}}, 1},
    {"StrayPunctuation", "{ \"a\" = \"1\"; }", {{"a", "1"}}, 2},
    {"UnterminatedCommentEndsFile", "\"a\" = \"1\";\n/* open\n\"b\" = \"2\";", {{"a", "1"}}, 1},
    {"UnterminatedValueEndsFile",
     "\"a\" = \"1\";\n\"b\" = \"open;\n\"c\" = \"3\";",
     {{"a", "1"}},
     2},
    {"TrailingBackslash", "\"a\" = \"x\\", {}, 2},
};

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StringsFileParseTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Surrogates are not checked, so a test can pass lone ones through to the parser.
std::vector<uint8_t> utf16(std::u16string_view text, bool bigEndian) {
  std::vector<uint8_t> bytes =
      bigEndian ? std::vector<uint8_t>{0xFE, 0xFF} : std::vector<uint8_t>{0xFF, 0xFE};
  for (char16_t unit : text) {
    // Bytes are swapped within a unit, never across units: U+1F600 is D83D DE00 and becomes 3D D8
    // 00 DE in little endian.
    uint8_t hi = static_cast<uint8_t>(unit >> 8), lo = static_cast<uint8_t>(unit & 0xFF);
    bytes.push_back(bigEndian ? hi : lo);
    bytes.push_back(bigEndian ? lo : hi);
  }
  return bytes;
}

TEST(StringsFileTest, ReadsUtf16WithEitherByteOrder) {
  // The doubled backslash leaves a \U escape in the file's own text, so it is resolved after the
  // UTF-16 decoding.
  const std::u16string text = u"/* c */\n\"key\" = \"值 \U0001F600\";\n\"esc\" = \"\\U00e9\";";
  const StringsTable expected = {{"key", "值 \U0001F600"}, {"esc", "é"}};
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
    EXPECT_EQ(parseStringsFile(utf16(text, bigEndian)), expected);
  }
}

TEST(StringsFileTest, Utf16OddTrailingByteAndLoneSurrogateDoNotBreakTheTable) {
  std::vector<uint8_t> bytes = utf16(u"\"a\" = \"x\xD800y\";\"k\xDC00\" = \"\xDBFF\";", false);
  // Makes the byte count odd; the decoder halves the count rounding down, so this byte never
  // becomes a unit.
  bytes.push_back('!');
  EXPECT_EQ(parseStringsFile(bytes), (StringsTable{{"a", "x\uFFFDy"}, {"k\uFFFD", "\uFFFD"}}));
}

TEST(StringsFileTest, ProblemLinesQuoteStrayCharactersWhole) {
  std::vector<std::string> problems;
  // The lone E9 byte is repaired to U+FFFD before lexing, while the second character is valid
  // two-byte UTF-8. Both must appear complete in their messages.
  parseStringsFile("\xE9 \u00e9 \"a\" = \"1\";", &problems);
  // Stops the test here on a wrong count, before the indexing below could run past the end.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "line 1: expected a key, found '\uFFFD'");
  EXPECT_EQ(problems[1], "line 1: expected a key, found '\u00e9'");
}

TEST(StringsFileTest, ProblemsNameTheLineOfTheBrokenEntry) {
  std::vector<std::string> problems;
  parseStringsFile("\"a\" = \"1\";\n/* two\nlines */\n\"b\" = \"2\"\n\"c\" = \"3\";", &problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].rfind("line 4:", 0), 0u) << problems[0];
  EXPECT_NE(problems[0].find("\"b\""), std::string::npos);
}

}  // namespace
}  // namespace platform
