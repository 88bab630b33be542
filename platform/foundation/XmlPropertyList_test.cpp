/*
 * Checks the XML form through the public serializePropertyList and parsePropertyList. The layout
 * is compared byte for byte with a literal, while dates and reals go out and back to show what a
 * round trip keeps. Two tables then feed hand-written documents to the reader: one must yield
 * given values, the other must be refused with a message. The last test sends a value through
 * libplist and back, which can expose a mistake our own reader and writer share.
 */
#include "platform/foundation/XmlPropertyList.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <limits>

#include "platform/foundation/PropertyList.h"

namespace platform {
namespace {

// A value the writer refuses comes back as "", which the layout comparison and the parse in the
// callers then report as a failure, with no empty optional dereferenced.
std::string xmlOf(const Value& value) {
  const auto bytes = serializePropertyList(value, PlistFormat::Xml);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "";
}

// The dictionary is given with "b" before "a" to show that keys come out sorted. The carriage
// return must be written as &#13;, because an XML reader turns a bare one into a newline and the
// string would change on the way back.
TEST(XmlPlistTest, WritesTheOriginalLayout) {
  EXPECT_EQ(xmlOf(Value::Dictionary{{"b", Date{1700000000}},
                                    {"a", -5},
                                    {"c", Value::Array{Data{'h', 'i'}, 0.5, true}},
                                    {"d", Value::Dictionary{}},
                                    {"e <&>", "x\ry"}}),
            R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>a</key>
	<integer>-5</integer>
	<key>b</key>
	<date>2023-11-14T22:13:20Z</date>
	<key>c</key>
	<array>
		<data>aGk=</data>
		<real>0.5</real>
		<true/>
	</array>
	<key>d</key>
	<dict/>
	<key>e &lt;&amp;&gt;</key>
	<string>x&#13;y</string>
</dict>
</plist>
)");
}

// XML dates are written without a fraction, so the writer rounds down and not toward zero:
// 1700000000.75 becomes 1700000000, and -0.5 becomes -1, the last second of 1969. The year 1 and
// year 9999 cases are the first and last seconds the writer accepts.
TEST(XmlPlistTest, DatesKeepWholeSeconds) {
  struct Case {
    double seconds;
    std::string_view text;
    double readBack;
  };
  const Case cases[] = {
      {1700000000.75, "2023-11-14T22:13:20Z", 1700000000},
      {-0.5, "1969-12-31T23:59:59Z", -1},  // the second the moment falls in
      {-62135596800.0, "0001-01-01T00:00:00Z", -62135596800.0},
      {253402300799.0, "9999-12-31T23:59:59Z", 253402300799.0},
      {951782400.0, "2000-02-29T00:00:00Z", 951782400.0},
  };
  for (const auto& c : cases) {
    const std::string xml = xmlOf(Value(Date{c.seconds}));
    EXPECT_NE(xml.find(c.text), std::string::npos) << xml;
    EXPECT_EQ(parsePropertyList(xml), Value(Date{c.readBack})) << xml;
  }
}

// The values cover a fraction with no exact binary form, a subnormal, the largest finite double,
// negative zero and both infinities, where too few digits or a special spelling would lose
// something.
TEST(XmlPlistTest, RealsKeepEveryBit) {
  for (double real :
       {0.1, 1.0 / 3, -2.5e-310, 1.7976931348623157e308, -0.0,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    const auto back = parsePropertyList(xmlOf(Value(real)));
    ASSERT_TRUE(back) << real;
    // Since -0.0 == 0.0 holds, the equality check below would pass with the sign lost; signbit
    // catches that.
    EXPECT_EQ(std::signbit(*back->asReal()), std::signbit(real)) << real;
    EXPECT_EQ(*back->asReal(), real);
  }
  // NaN differs from itself under ==, so it cannot go through the loop above and is tested with
  // isnan.
  const auto nan = parsePropertyList(xmlOf(Value(std::nan(""))));
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan->asReal()));
}

TEST(XmlPlistTest, ReadsWhatOtherWritersProduce) {
  struct Case {
    std::string_view xml;
    Value expected;
  };
  // Worked values: AAEC/w== with its whitespace skipped decodes to 0, 1, 2, 255;
  // 18446744073709551615 is 2^64 - 1, whose 64 bits read as signed give -1; &#x4E2D; and &#25991;
  // are a hexadecimal and a decimal reference, expected back as UTF-8. The first document also
  // starts with a UTF-8 byte order mark.
  const Case cases[] = {
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- note -->\n<!DOCTYPE plist [ <!ENTITY x \"y\"> "
       "]>\n"
       "<plist version='1.0'>\n<dict>\n  <key>Name</key>\n  <string>A &amp; B &#x4E2D;&#25991;"
       "</string>\n  <!-- between -->\n  <key>On</key><true></true>\n</dict>\n</plist>\n",
       Value::Dictionary{{"Name", "A & B \xE4\xB8\xAD\xE6\x96\x87"}, {"On", true}}},
      {"<plist><string><![CDATA[<raw> & ]]>tail</string></plist>", Value("<raw> & tail")},
      {"<plist><string/></plist>", Value("")},
      {"<plist><array/></plist>", Value(Value::Array{})},
      {"<plist><data>\n\tAAEC\n\t/w==\n\t</data></plist>", Value(Data{0, 1, 2, 255})},
      {"<plist><data/></plist>", Value(Data{})},
      {"<plist><integer> 0x1F </integer></plist>", Value(31)},
      {"<plist><integer>-9223372036854775808</integer></plist>", Value(INT64_MIN)},
      {"<plist><integer>18446744073709551615</integer></plist>", Value(-1)},  // wraps
      {"<plist><real>+infinity</real></plist>", Value(std::numeric_limits<double>::infinity())},
      {"<plist><real>1e3</real></plist>", Value(1000.0)},
      {"<plist><date>2300-01-01T00:00:00Z</date></plist>", Value(Date{10413792000.0})},
      {"<plist><date>1-01-01T00:00:00Z</date></plist>", Value(Date{-62135596800.0})},
      {"<plist><date>2024-01-01T00:00:00.25Z</date></plist>", Value(Date{1704067200.25})},
      {"<dict><key>bare</key><false/></dict>", Value::Dictionary{{"bare", false}}},
      {"<plist><dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict>"
       "</plist>",
       Value::Dictionary{{"k", 2}}},  // the last of a repeated key wins
  };
  for (const auto& c : cases) {
    std::string error;
    const auto value = parsePropertyList(c.xml, &error);
    ASSERT_TRUE(value) << c.xml << ": " << error;
    EXPECT_EQ(*value, c.expected) << c.xml;
    // Compares the kind separately, so a case does not depend on how Value's == treats values of
    // different kinds.
    EXPECT_EQ(value->type(), c.expected.type()) << c.xml;
  }
}

TEST(XmlPlistTest, RefusesMalformedDocuments) {
  std::string deep = "<plist>";
  // Counting from 0 through kMaxPlistDepth opens kMaxPlistDepth + 1 arrays, one more than the
  // limit's own number.
  for (size_t i = 0; i <= kMaxPlistDepth; ++i) deep += "<array>";
  for (size_t i = 0; i <= kMaxPlistDepth; ++i) deep += "</array>";
  deep += "</plist>";
  // Held as std::string because one case contains a NUL: its explicit length of 18 counts the
  // bytes up to and including the "b", where a plain literal would stop at the NUL. The two long
  // integers lie just outside the accepted range, one below INT64_MIN and one above 2^64 - 1.
  const std::string cases[] = {
      "",
      "   ",
      "hello",
      "<plist>",
      "<plist/>",
      "<plist></plist>",
      "<plist><integer>1</integer>",  // never closed
      "<plist><true/></plist>trailing",
      "<plist><true/><false/></plist>",            // two roots
      "<plist><dict><key>a</key></dict></plist>",  // key without a value
      "<plist><dict><string>x</string></dict></plist>",
      "<plist><key>a</key></plist>",
      "<plist><array><string>x</array></plist>",
      "<plist><array>text</array></plist>",
      "<plist><foo/></plist>",
      "<plist><integer>12abc</integer></plist>",
      "<plist><integer></integer></plist>",
      "<plist><integer/></plist>",
      "<plist><integer>-9223372036854775809</integer></plist>",
      "<plist><integer>18446744073709551616</integer></plist>",
      "<plist><integer>1.5</integer></plist>",
      "<plist><real>x</real></plist>",
      "<plist><real>1e400</real></plist>",
      "<plist><date>garbage</date></plist>",
      "<plist><date>2024-02-30T00:00:00Z</date></plist>",
      "<plist><date>2024-01-01T24:00:00Z</date></plist>",
      "<plist><date>2024-01-01 00:00:00</date></plist>",
      "<plist><data>!!!</data></plist>",
      "<plist><data>A</data></plist>",
      "<plist><true>yes</true></plist>",
      "<plist><string>a &bogus; b</string></plist>",
      "<plist><string>&#0;</string></plist>",
      "<plist><string>&#xD800;</string></plist>",
      "<plist><string>&#x110000;</string></plist>",
      "<plist><string>a &amp b</string></plist>",
      "<plist><string>\xFF</string></plist>",
      "<plist><string><b>x</b></string></plist>",
      "<plist><string><![CDATA[never closed</string></plist>",
      "<!-- never closed <plist><true/></plist>",
      "<plist version=1.0><true/></plist>",
      std::string("<plist><string>a\0b", 18),
      deep,
  };
  for (const std::string& xml : cases) {
    std::string error;
    // The message is cut to 80 characters because the nested document grows with kMaxPlistDepth.
    EXPECT_FALSE(parsePropertyList(xml, &error)) << xml.substr(0, 80);
    EXPECT_FALSE(error.empty()) << xml.substr(0, 80);
  }
}

// libplist as an independent reader and writer of the text form.
TEST(XmlPlistTest, InteroperatesWithLibplist) {
  // The big integer, 2^40, needs more than 32 bits, and the text ends in a character that takes
  // four bytes in UTF-8. The date is a whole second, as a fraction would not survive the writer.
  const Value value = Value::Dictionary{
      {"int", -42},
      {"big", int64_t{1} << 40},
      {"real", 0.1},
      {"flag", true},
      {"text", "A & B <c> \xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"date", Date{1700000000}},
      {"data", Data{0, 1, 2, 250, 251, 252}},
      {"list", Value::Array{Value::Dictionary{}, Value::Array{}, "x"}},
  };
  const auto ours = serializePropertyList(value, PlistFormat::Xml);
  ASSERT_TRUE(ours);
  plist_t theirs = nullptr;
  plist_from_xml(reinterpret_cast<const char*>(ours->data()), static_cast<uint32_t>(ours->size()),
                 &theirs);
  ASSERT_NE(theirs, nullptr);
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(theirs, &xml, &length);
  // The tree is freed before the assertion on the text, since a failing ASSERT leaves the function
  // at once. The text is a buffer of its own and outlives the tree.
  plist_free(theirs);
  ASSERT_NE(xml, nullptr);
  std::string error;
  // An EXPECT lets the test go on after a mismatch, so the buffer below is still freed.
  EXPECT_EQ(parsePropertyList(std::string_view(xml, length), &error), value) << error;
  plist_to_xml_free(xml);
}

}  // namespace
}  // namespace platform
