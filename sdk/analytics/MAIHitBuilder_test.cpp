// Hits built from a model, and the conversions and value types the tracker builds them with.
#include "sdk/analytics/MAIHitBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/analytics/MAIClientId.h"
#include "sdk/analytics/MAIExceptionParser.h"
#include "sdk/analytics/MAIHitUtil.h"
#include "sdk/analytics/MAILog.h"
#include "sdk/analytics/MAIStringUtil.h"
#include "sdk/analytics/MAITransaction.h"

namespace tidora {

// Outside the unnamed namespace, so that its symbol is exported and names its frame.
[[gnu::noinline]] platform::Exception makeExceptionHere() {
  // The call stack is captured inside this call, which is what puts this function's name at the
  // head of the trace checked in the last test.
  return platform::Exception::make("NSInvalidArgumentException", "bad");
}

namespace {

using platform::Value;
using Keys = std::vector<std::string>;

// Gives each test its own sandbox and captured system log, so that what a refused build logs can
// be read back.
class MAIHitBuilderTest : public ::testing::Test {
 protected:
  // A model with the five common fields but the hit type.
  static void fillIdentity(MAIModel& model) {
    // The field table marks these three read-only, and the read-only setter refuses writes, so
    // they are stored raw. appName is writable and goes through setValue.
    model.rawSetValue("apiVersion", "1", false);
    model.rawSetValue("trackingId", "UA-1", false);
    model.rawSetValue("clientId", "c-1", false);
    model.setValue("appName", "Tidora");
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::CapturedSystemLog log_;
};

// Runs every known hit type, and one unknown, through hitWithType, and checks the refusal message
// or the finished parameters.
TEST_F(MAIHitBuilderTest, EachHitTypeNeedsItsFields) {
  struct Case {
    std::string type;
    Value::Dictionary fields;  // temporary writes before the build
    // nullopt means that the build must succeed; otherwise the keys stand in the order the error
    // lists them.
    std::optional<Keys> missing;
  };
  // A social hit with only its action must name just socialNetwork, while one with neither names
  // both, network first. The type "whatever" succeeds because an unknown type asks for the common
  // fields alone.
  const Case cases[] = {
      {"appview", {}, Keys{"description"}},
      {"appview", {{"description", "Home"}}, std::nullopt},
      {"event", {}, std::nullopt},
      {"social", {{"socialAction", "like"}}, Keys{"socialNetwork"}},
      {"social", {}, Keys{"socialNetwork", "socialAction"}},
      {"tran", {}, Keys{"transactionId"}},
      {"item", {{"transactionId", "t"}}, Keys{"itemName"}},
      {"exception", {}, std::nullopt},
      {"timing", {}, std::nullopt},
      {"whatever", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " with " + std::to_string(c.fields.size()) + " fields");
    log_.clear();
    // A new model for each case keeps the fields of one case from satisfying the next.
    MAIModel model(MAIHitMetaModel::sharedInstance());
    fillIdentity(model);
    model.setFromDictionary(c.fields, true);
    // Not required by any type: it is there to show that an optional temporary field reaches the
    // hit as "sc" and is cleared afterwards, even when the build is refused.
    model.setValue("sessionControl", "start");
    std::optional<MAIParameters> hit = MAIHitBuilder::hitWithType(c.type, model);
    EXPECT_EQ(hit.has_value(), !c.missing);
    if (c.missing) {
      std::string list;
      for (const auto& k : *c.missing) list += (list.empty() ? "" : ", ") + k;
      // Stops the test here if nothing was logged, since back() on an empty list is undefined.
      ASSERT_FALSE(log_.lines().empty());
      EXPECT_NE(log_.lines().back().find("ERROR: Missing parameter(s): " + list), std::string::npos)
          << log_.lines().back();
    } else {
      // The result is keyed by URL parameter, not by field key, so hitType is looked up as "t" and
      // language as "ul".
      EXPECT_EQ(hit->at("t"), c.type);
      EXPECT_EQ(hit->at("sc"), "start");
      EXPECT_EQ(hit->at("sr"), MAIHitUtil::systemScreenResolution());
      EXPECT_EQ(hit->at("ul"), "en");
    }
    // Whatever the outcome, nothing of this hit is left for the next.
    EXPECT_TRUE(model.temporaryValues().empty());
  }
}

// The model is left empty, and an event adds no fields of its own, so the list starts with the
// common ones. hitType is not expected in it because hitWithType writes that field itself.
TEST_F(MAIHitBuilderTest, MissingCommonFieldsAreListedInOrder) {
  MAIModel model(MAIHitMetaModel::sharedInstance());
  EXPECT_FALSE(MAIHitBuilder::hitWithType("event", model));
  EXPECT_NE(log_.lines().back().find("Missing parameter(s): apiVersion, trackingId, clientId, "
                                     "appName"),
            std::string::npos);
}

// Calls the list function directly, without a model, so the only line that can appear is the one
// about the type.
TEST_F(MAIHitBuilderTest, AnUnknownTypeIsToldOnlyWhileDebugging) {
  MAIHitBuilder::requiredParametersForHitType("odd");
  EXPECT_TRUE(log_.lines().empty());
  MAILog::setDebug(true);
  MAIHitBuilder::requiredParametersForHitType("odd");
  // Switched off before the assertions, so that a failing ASSERT, which returns at once, cannot
  // leave debugging on for later tests.
  MAILog::setDebug(false);
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_NE(log_.lines()[0].find("DEBUG: Unknown hit type: odd"), std::string::npos);
}

// Decimal strings keep at most the given number of fraction digits and drop trailing zeros, so
// 0.004 at two digits is "0". Micros are millionths: 12340000 gives "12.34", and an amount below
// one has no leading zero, so 500000 gives ".5". INT64_MIN is included because its magnitude does
// not fit in int64_t, so plain negation would overflow.
TEST(MAIStringUtilTest, NumbersAndMoney) {
  struct Case {
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      {MAIStringUtil::decimalString(100, 2), "100"},
      {MAIStringUtil::decimalString(12.5, 2), "12.5"},
      {MAIStringUtil::decimalString(50, 2), "50"},
      {MAIStringUtil::decimalString(99.99, 2), "99.99"},
      {MAIStringUtil::decimalString(33.3, 2), "33.3"},
      {MAIStringUtil::decimalString(0.004, 2), "0"},
      {MAIStringUtil::decimalString(7, 0), "7"},
      {MAIStringUtil::currencyMicrosString(0), "0"},
      {MAIStringUtil::currencyMicrosString(1000000), "1"},
      {MAIStringUtil::currencyMicrosString(-3000000), "-3"},
      {MAIStringUtil::currencyMicrosString(-1500000), "-1.5"},
      {MAIStringUtil::currencyMicrosString(500000), ".5"},
      {MAIStringUtil::currencyMicrosString(-250000), "-.25"},
      {MAIStringUtil::currencyMicrosString(12340000), "12.34"},
      {MAIStringUtil::currencyMicrosString(1000001), "1.000001"},
      {MAIStringUtil::currencyMicrosString(INT64_MIN), "-9223372036854.775808"},
      {MAIStringUtil::intString(-42), "-42"},
      {MAIStringUtil::uintString(UINT64_MAX), "18446744073709551615"},
      {MAIStringUtil::trim(" \t\n x y \r\n"), "x y"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The strings alone do not tell which call produced them, so the index is printed on failure.
    EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
  }
}

// Each pair is checked in both directions. A space is written as "+", so a real plus sign has to
// become "%2B" or it would come back as a space.
TEST(MAIStringUtilTest, PercentEncodingBothWays) {
  struct Case {
    std::string plain;
    std::string encoded;
  };
  const Case cases[] = {
      {"a b&c", "a+b%26c"},
      {"\xC3\xA9", "%C3%A9"},
      {"'", "%27"},
      {"-._~Az09", "-._~Az09"},
      {"a+b=c%", "a%2Bb%3Dc%25"},
      {"<\"\\^`{|}>", "%3C%22%5C%5E%60%7B%7C%7D%3E"},
      {"\n", "%0A"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(MAIStringUtil::percentEncode(c.plain), c.encoded);
    EXPECT_EQ(MAIStringUtil::percentDecode(c.encoded), c.plain);
  }
  // Decoding fails as a whole for a cut-off escape, for digits that are not hexadecimal, and for
  // bytes that are not valid UTF-8: "%C3" is a lead byte with nothing after it, and "%FF" cannot
  // occur at all.
  for (const char* bad : {"%", "%4", "%zz", "%C3", "%FF"}) {
    EXPECT_EQ(MAIStringUtil::percentDecode(bad), std::nullopt) << bad;
  }
}

TEST(MAIStringUtilTest, QueriesAndUrls) {
  using Map = std::map<std::string, std::string>;
  // The last of two equal names wins, and a name without "=" gets an empty value.
  EXPECT_EQ(MAIStringUtil::decodeParametersFromQuery("mtm_source=x&flag&mtm_source=y"),
            (Map{{"mtm_source", "y"}, {"flag", ""}}));
  // Pairs are split before they are decoded, so "%26" stays inside its value as "&". Only the
  // first "=" separates, which leaves "f=g" as the value of "e". A pair whose name or value cannot
  // be decoded is dropped and the others are kept.
  EXPECT_EQ(MAIStringUtil::decodeParametersFromQuery("a=1%262&b%3D=c+d&bad=%zz&%=1&e=f=g"),
            (Map{{"a", "1&2"}, {"b=", "c d"}, {"e", "f=g"}}));
  // An empty query still yields one pair of empty strings, unlike the URL ending in a bare "?"
  // below, which yields no pairs.
  EXPECT_EQ(MAIStringUtil::decodeParametersFromQuery(""), (Map{{"", ""}}));

  struct Case {
    std::string url;
    std::optional<Map> params;
  };
  // An empty map means a well-formed URL without parameters; nullopt means that the text is not
  // accepted as a URL, as with a space, a bad escape or raw bytes outside ASCII. The fragment
  // after "#" is not read as part of the query.
  const Case cases[] = {
      {"https://example.test/path", Map{}},
      {"https://example.test/?", Map{}},
      {"https://example.test/?a=b#c=d", Map{{"a", "b"}}},
      {"app://open?mtm_source=news", Map{{"mtm_source", "news"}}},
      {"/relative?x=1", Map{{"x", "1"}}},
      {"not a url", std::nullopt},
      {"http://bad%zz/", std::nullopt},
      {"http://example.test/\xC3\xA9", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(MAIStringUtil::decodeParametersFromUrl(c.url), c.params);
  }
}

// The language is the first of the list in lower case, or "en" for an empty list. The country is
// what follows "_" in the locale name, up to a "." or "@", so "C.UTF-8" and "POSIX" have none.
TEST(MAIHitUtilTest, DeviceFacts) {
  EXPECT_EQ(MAIHitUtil::systemLanguageFromLanguages({}), "en");
  EXPECT_EQ(MAIHitUtil::systemLanguageFromLanguages({"EN-GB", "fr"}), "en-gb");
  EXPECT_EQ(MAIHitUtil::systemLanguageFromLanguages({"zh-Hans"}), "zh-hans");
  EXPECT_EQ(MAIHitUtil::systemCountryFromLocale("en_US.UTF-8"), "us");
  EXPECT_EQ(MAIHitUtil::systemCountryFromLocale("de_AT@euro"), "at");
  EXPECT_EQ(MAIHitUtil::systemCountryFromLocale("C.UTF-8"), std::nullopt);
  EXPECT_EQ(MAIHitUtil::systemCountryFromLocale("POSIX"), std::nullopt);
  EXPECT_EQ(MAIHitUtil::userAgentStringWithProduct("MarquoAnalytics", "3.1c7", "iPhone",
                                                   "iPhone OS", "6.1", "en", "us"),
            "MarquoAnalytics/3.1c7 (iPhone; U; CPU iPhone OS 6.1 like Mac OS X; en-us)");
  // Two screen heights are accepted, so the test does not depend on which of them is reported.
  EXPECT_TRUE(std::regex_match(MAIHitUtil::systemScreenResolution(), std::regex("320x(480|568)")));

  platform::testing::ScopedSandbox sandbox;
  // systemLanguage reads this list from the defaults and takes its first entry.
  platform::UserDefaults::standard().setObject("AppleLanguages", Value::Array{"ja", "en"});
  EXPECT_EQ(MAIHitUtil::systemLanguage(), "ja");
  EXPECT_TRUE(MAIHitUtil::userAgentString().starts_with("MarquoAnalytics/3.1c7 ("));
}

// The fraction is cut, not rounded: 1.9 ms gives 1. An end before the start gives a negative
// count, and NaN must give 0, since converting it to an integer is undefined in C++.
TEST(MAIHitUtilTest, ElapsedMillisecondsAreTruncated) {
  using platform::Date;
  EXPECT_EQ(MAIHitUtil::millisecondsElapsed(Date{10}, Date{11.5}), 1500);
  EXPECT_EQ(MAIHitUtil::millisecondsElapsed(Date{10}, Date{10.0019}), 1);
  EXPECT_EQ(MAIHitUtil::millisecondsElapsed(Date{11.5}, Date{10}), -1500);
  EXPECT_EQ(MAIHitUtil::millisecondsElapsed(Date{0}, Date{NAN}), 0);
}

// The pattern fixes the "4" that marks a random UUID and the variant digit, which is one of 8, 9,
// a or b; capital letters do not match.
TEST(MAIClientIdTest, IsALowerCaseRandomUuid) {
  const std::string a = MAIClientId::generateClientId();
  EXPECT_TRUE(std::regex_match(
      a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << a;
  // Two calls in a row must differ, which a fixed or cached id would fail.
  EXPECT_NE(a, MAIClientId::generateClientId());
}

TEST(MAITransactionTest, ItemsNeedACodeAndANameAndAreKeptByCode) {
  platform::testing::CapturedSystemLog log;
  // With both strings empty the log names only the code, so the code is checked before the name.
  EXPECT_EQ(MAITransactionItem::itemWithCode("", "", std::nullopt, 1, 1), nullptr);
  EXPECT_EQ(MAITransactionItem::itemWithCode("sku", "", std::nullopt, 1, 1), nullptr);
  // An ASSERT, because the next two lines index into the log.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[0].find("nil or empty productCode."), std::string::npos);
  EXPECT_NE(log.lines()[1].find("nil or empty productName."), std::string::npos);

  auto transaction = MAITransaction::transactionWithId("t1", "store");
  transaction->addItemWithCode("sku", "first", std::nullopt, 1, 1);
  // The same code replaces the first item instead of adding a second, and the refused item below
  // adds nothing, so one item remains.
  transaction->addItemWithCode("sku", "second", "cat", 2, 3);
  transaction->addItemWithCode("", "refused", std::nullopt, 2, 3);
  ASSERT_EQ(transaction->items().size(), 1u);
  EXPECT_EQ(transaction->items()[0]->productName(), "second");
  // A null item is reported in the log and otherwise ignored.
  transaction->addItem(nullptr);
  EXPECT_NE(log.lines().back().find("ERROR: Item productCode must not be nil."), std::string::npos);
}

TEST(MAIExceptionParserTest, FrameSymbols) {
  struct Case {
    const char* line;
    std::optional<std::string> symbol;
  };
  // Columns are split on any run of spaces or tabs. In the first line the fifth column is
  // "viewDidLoad]", not "+", so it is joined to the fourth; "main" has no offset and ends the line
  // at four columns. The raise frame and the lines of three columns or none give no symbol.
  const Case cases[] = {
      {"3   Tidora   0x00012345 -[ZNViewController viewDidLoad] + 52",
       "-[ZNViewController viewDidLoad]"},
      {"4   libc.so.6   0x00007f00 __libc_start_main + 128", "__libc_start_main"},
      {"1   CoreFoundation   0x0001 +[NSException raise:format:] + 12", std::nullopt},
      {"5   Tidora   0x0001 main", "main"},
      {"5   Tidora   0x0001", std::nullopt},
      {"", std::nullopt},
      {"7\tTidora\t\t0x01   tidora::Foo::bar   +   9", "tidora::Foo::bar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(MAIExceptionParser::symbolFromStackFrame(c.line), c.symbol);
  }
}

TEST(MAIExceptionParserTest, DescriptionsAreTheNameAndATraceCutToTheLimit) {
  // The first two frames are skipped by position, and the third has only three columns, so no
  // symbol is found and no "Trace:" line is written.
  platform::Exception bare{
      "NSRangeException", "out of range", {"0 a 0x1 raise + 1", "1 a 0x1 raise + 1", "2 a 0x1"}};
  EXPECT_EQ(MAIExceptionParser::exceptionDescription(bare, 150), "NSRangeException");

  platform::Exception traced{"E", "", {"0 a 0x1 skip + 1", "1 a 0x1 skip + 1"}};
  // Numbered from 2, after the two skipped frames, so that symbol0 is the first one in the trace.
  for (int i = 0; i < 40; ++i) {
    traced.callStackSymbols.push_back(std::to_string(i + 2) + " img 0x1 symbol" +
                                      std::to_string(i) + " + 4");
  }
  const std::string whole = MAIExceptionParser::exceptionDescription(traced, 0);
  EXPECT_TRUE(whole.starts_with("E\nTrace:\nsymbol0\nsymbol1\n")) << whole;
  EXPECT_TRUE(whole.ends_with("\nsymbol39"));
  // The name and "Trace:" take 8 characters, symbol0 to symbol9 take 8 each with their line
  // breaks, and symbol10 to symbol16 take 9 each: 8 + 80 + 63 = 151. The loop stops there, and the
  // cut removes the final "6".
  const std::string cut = MAIExceptionParser::exceptionDescription(traced, 150);
  EXPECT_EQ(cut.size(), 150u);
  EXPECT_EQ(cut, whole.substr(0, 150));

  // The limit counts characters as the service does (UTF-16 units), never cutting one in two.
  platform::Exception wide{std::string(149, 'x') + "\xC3\xA9\xC3\xA9", "", {}};
  // The accented letter is two bytes in UTF-8 but one UTF-16 unit, so 149 letters and one of these
  // fill the limit of 150 while taking 151 bytes. Cutting by bytes would split it.
  EXPECT_EQ(MAIExceptionParser::exceptionDescription(wide, 150),
            std::string(149, 'x') + "\xC3\xA9");
}

// Uses a stack captured by the platform instead of lines written by hand, so it also checks that
// the platform's frame layout is the one the parser splits.
TEST(MAIExceptionParserTest, APlatformExceptionReadsAsTheServiceExpects) {
  const platform::Exception made = makeExceptionHere();
  const std::string text = MAIExceptionParser::exceptionDescription(made, 0);
  // The two frames of the capture are left out: the trace begins where the exception was made.
  EXPECT_TRUE(text.starts_with("NSInvalidArgumentException\nTrace:\ntidora::makeExceptionHere\n"))
      << text;
}

}  // namespace
}  // namespace tidora
