/*
 * Checks the URL, query, date and cache-header routines, mostly through tables of inputs and
 * expected results run in a loop. SCOPED_TRACE names the failing row by its text or index. The
 * date and expiry tests fix the platform clock first, because two-digit years and expiry times are
 * worked out from the current time. The user agent test is the one that touches state outliving a
 * test, and it leaves a usable text behind.
 */
#include "sdk/ads/VZANetworkUtilities.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/foundation/TestSupport.h"

namespace tidora {
namespace {

using platform::Url;
using platform::Value;

// A literal that does not parse makes value() throw, so a mistyped test URL fails the test instead
// of passing as an empty result.
Url url(const char* text) {
  return Url::parse(text).value();
}

// "(none)" stands for nullopt, so refused appends can sit in the same table as plain expected
// texts.
std::string appended(const Value::Dictionary& pairs, const char* base) {
  const std::optional<Url> result = VZANetworkUtilities::appendQueryParameters(pairs, url(base));
  return result ? result->absoluteString() : "(none)";
}

TEST(VZANetworkUtilitiesTest, AppendedPairsGoBeforeTheDestination) {
  struct Case {
    const char* base;
    Value::Dictionary pairs;
    const char* expected;
  };
  // The rows cover both separators, the "&adurl=" tail, the bare key of an empty value and the
  // text forms of numbers and booleans, where true is written as 1. The pairs n, t, r come out as
  // n, r, t because the dictionary's order counts, not the order written here.
  const Case cases[] = {
      {"http://h/p?q=1&adurl=http://d/x?y=2", {{"a", "x y"}},
       "http://h/p?q=1&a=x%20y&adurl=http://d/x?y=2"},
      {"http://h/p", {{"a", "x y"}}, "http://h/p?a=x%20y"},
      {"http://h/p?q", {{"a", "1"}, {"b", "2"}}, "http://h/p?q&a=1&b=2"},
      {"http://h/p?q=1", {{"empty", ""}}, "http://h/p?q=1&empty"},
      {"http://h/p", {{"n", 42}, {"t", true}, {"r", 1.5}}, "http://h/p?n=42&r=1.5&t=1"},
      {"http://h/p", {{"v", "a&b=c/d?#%"}}, "http://h/p?v=a%26b%3Dc%2Fd%3F%23%25"},
      {"http://h/p", {{"bad key", "1"}}, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(appended(c.pairs, c.base), c.expected);
  }
  // A missing value becomes the empty string and so leaves only the bare key.
  EXPECT_EQ(VZANetworkUtilities::appendQueryKey("k", std::nullopt, url("http://h/"))
                .value()
                .absoluteString(),
            "http://h/?k");
  EXPECT_EQ(VZANetworkUtilities::appendQueryKey("k", "v w", url("http://h/?a=1"))
                .value()
                .absoluteString(),
            "http://h/?a=1&k=v%20w");
}

TEST(VZANetworkUtilitiesTest, QueryTextsSplitIntoDecodedPairs) {
  using Pairs = std::map<std::string, std::string>;
  struct Case {
    std::optional<std::string_view> query;
    bool lowercase;
    Pairs expected;
  };
  // Besides splitting, the rows fix what decoding does: "+" stays a plus, "%zz" and a lone "%"
  // drop their pair, and "%FF" is dropped because that byte alone is not UTF-8. Of two equal keys
  // the later wins.
  const Case cases[] = {
      {"A=1;b=2&&c", true, {{"a", "1"}, {"b", "2"}}},
      {"A=1;b=2&&c", false, {{"A", "1"}, {"b", "2"}}},
      {"x=%E4%B8%AD&y=a+b&z=%2F", false, {{"x", "\xe4\xb8\xad"}, {"y", "a+b"}, {"z", "/"}}},
      {"k=1&k=2", false, {{"k", "2"}}},
      {"a==1&b=2=3&c=", false, {{"c", ""}}},
      {"bad=%zz&broken%=1&good=%41&nonutf8=%FF", false, {{"good", "A"}}},
      {";;&&", false, {}},
      {"", false, {}},
      {std::nullopt, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query.value_or("(none)")));
    EXPECT_EQ(VZANetworkUtilities::dictionaryFromQueryString(c.query, c.lowercase), c.expected);
  }
}

TEST(VZANetworkUtilitiesTest, UrlPiecesAndEscapes) {
  // The two bytes of the accented letter are escaped separately, as %C3%A9, while "~-._" pass
  // through unchanged.
  EXPECT_EQ(VZANetworkUtilities::encodeURL("a b!*'();:@&=+$,/?%#[]~-._\xc3\xa9"),
            "a%20b%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D~-._%C3%A9");

  // One URL holds the awkward cases: a repeated key, a key without "=", an escaped value, a second
  // "=" and a fragment.
  const Url page = url("http://h/p?a=1&flag&b=x%20y&a=2&c=d=e#f");
  // The first "a" wins here, whereas dictionaryFromQueryString keeps the last.
  EXPECT_EQ(VZANetworkUtilities::parameterValueForKey("a", page), "1");
  EXPECT_EQ(VZANetworkUtilities::parameterValueForKey("b", page), "x%20y");
  EXPECT_EQ(VZANetworkUtilities::parameterValueForKey("c", page), "d");
  EXPECT_FALSE(VZANetworkUtilities::parameterValueForKey("flag", page));
  // "f" appears only after the "#", which is not part of the query.
  EXPECT_FALSE(VZANetworkUtilities::parameterValueForKey("f", page));
  EXPECT_FALSE(VZANetworkUtilities::parameterValueForKey("a", url("http://h/p")));

  EXPECT_EQ(VZANetworkUtilities::urlStringWithoutHashFragment("http://h/#a#b"), "http://h/#a");
  EXPECT_EQ(VZANetworkUtilities::urlStringWithoutHashFragment("http://h/"), "http://h/");

  EXPECT_EQ(VZANetworkUtilities::getImpressionTicketFromUrlPath("/a/b/c/d"), "b/c");
  // Four pieces are the least accepted, counting the empty one before the first slash.
  EXPECT_EQ(VZANetworkUtilities::getImpressionTicketFromUrlPath("/a/b/c"), "b/c");
  EXPECT_FALSE(VZANetworkUtilities::getImpressionTicketFromUrlPath("/a/b"));
  EXPECT_FALSE(VZANetworkUtilities::getImpressionTicketFromUrlPath(""));

  EXPECT_TRUE(VZANetworkUtilities::isMediationURL(url("http://h/mediate?x=1")));
  // The "?" belongs to the searched text, so the path alone is not enough.
  EXPECT_FALSE(VZANetworkUtilities::isMediationURL(url("http://h/mediate")));
}

TEST(VZANetworkUtilitiesTest, HeaderUrlListsSkipWhatIsNoUrl) {
  // The double blank yields an empty piece and the tab one that trims to nothing; "bad<url>" is
  // refused by the URL parser. Only two entries remain, in header order.
  const auto urls =
      VZANetworkUtilities::createArrayOfURLsfromHeader("http://a/1  http://b/2 bad<url> \t");
  ASSERT_TRUE(urls);
  ASSERT_EQ(urls->size(), 2u);
  EXPECT_EQ((*urls)[0].absoluteString(), "http://a/1");
  EXPECT_EQ((*urls)[1].absoluteString(), "http://b/2");
  EXPECT_FALSE(VZANetworkUtilities::createArrayOfURLsfromHeader(""));
  EXPECT_FALSE(VZANetworkUtilities::createArrayOfURLsfromHeader("   <> {}"));
}

TEST(VZANetworkUtilitiesTest, UserAgentChangesOnlyToANewText) {
  // The agent is shared by the whole process, so the old text is kept to be put back at the end.
  const std::string before = VZANetworkUtilities::userAgentString();
  VZANetworkUtilities::setUserAgentString("Agent/1");
  EXPECT_EQ(VZANetworkUtilities::userAgentString(), "Agent/1");
  VZANetworkUtilities::setUserAgentString("");
  EXPECT_EQ(VZANetworkUtilities::userAgentString(), "Agent/1");
  // An empty text would be ignored and leave "Agent/1" in place, so "Agent/0" is set when there
  // was no agent before.
  VZANetworkUtilities::setUserAgentString(before.empty() ? "Agent/0" : before);
}

TEST(VZANetworkUtilitiesTest, HttpDatesInTheirThreeForms) {
  // Two-digit years are read around the current year.
  platform::testing::ScopedVirtualClock clock(1765584000);  // 2025-12-13
  // 1994-11-06 08:49:37 UTC.
  constexpr double kSunday = 784111777;
  struct Case {
    const char* text;
    std::optional<double> seconds;
  };
  // With the clock in 2025, "94" reads as 1994 and "26" as 2026. 6 November 2026 is a Friday, so
  // that row also shows that a wrong weekday name does not make a date unreadable. Four-digit and
  // one-digit years in the hyphenated form, a missing zone and impossible days or hours are all
  // refused.
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kSunday},
      {"Sun Nov  6 08:49:37 1994", kSunday},
      {"Sun Nov 6 08:49:37 1994", kSunday},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kSunday},
      {"Sunday, 06-Nov-26 08:49:37 GMT", 1793954977},
      {"Sunday, 06-Nov-1994 08:49:37 GMT", std::nullopt},
      {"Sunday, 06-Nov-9 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
      {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 25:49:37 GMT", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<platform::Date> date = VZANetworkUtilities::dateFromHttpDateString(c.text);
    // Stops the test on a mismatch, so the dereference of c.seconds below is reached only when
    // both sides hold a value.
    ASSERT_EQ(date.has_value(), c.seconds.has_value());
    if (!date) continue;
    EXPECT_EQ(date->secondsSince1970, *c.seconds);
  }
}

TEST(VZANetworkUtilitiesTest, ExpiryFromCacheHeaders) {
  // The device's clock runs an hour behind the server's "Date".
  constexpr double kNow = 784111777 - 3600;
  constexpr double kServerDate = 784111777;
  platform::testing::ScopedVirtualClock clock(kNow);
  const std::string date = "Sun, 06 Nov 1994 08:49:37 GMT";
  const std::string later = "Sun, 06 Nov 1994 09:49:37 GMT";
  const std::string earlier = "Sun, 06 Nov 1994 07:49:37 GMT";
  struct Case {
    platform::HttpHeaders headers;
    std::optional<double> expiry;
  };
  // max-age counts from the server's "Date": 600 gives kServerDate + 600, which is kNow + 4200.
  // "Expires" one hour after "Date" gives kNow + 3600 instead. An "Expires" equal to or before
  // "Date" gives none, and so does the unreadable "0".
  const Case cases[] = {
      {{{"Cache-Control", "max-age=600"}, {"Date", date}}, kServerDate + 600},
      {{{"cache-control", "public, max-age= 60"}}, kNow + 60},
      {{{"Cache-Control", "max-age=0"}, {"Date", date}}, std::nullopt},
      {{{"Cache-Control", "max-age=-5"}}, std::nullopt},
      {{{"Cache-Control", "max-age=99999999999999999999999"}}, std::nullopt},
      {{{"Cache-Control", "max-age=-99999999999999999999999"}}, std::nullopt},
      {{{"Cache-Control", "max-age=9223372036854775807"}}, kNow + 9223372036854775807.0},
      {{{"Cache-Control", "max-age=600, no-store"}}, std::nullopt},
      {{{"Pragma", "no-cache"}, {"Cache-Control", "max-age=600"}}, std::nullopt},
      {{{"Cache-Control", "max-age=soon"}, {"Date", date}, {"Expires", later}}, kNow + 3600},
      {{{"Date", date}, {"Expires", later}}, kNow + 3600},
      {{{"Date", date}, {"Expires", earlier}}, std::nullopt},
      {{{"Date", date}, {"Expires", date}}, std::nullopt},
      {{{"Date", date}, {"Expires", "0"}}, std::nullopt},
      // An unreadable "Date" leaves the device's time as the reference.
      {{{"Date", "garbage"}, {"Cache-Control", "max-age=10"}}, kNow + 10},
      {{{"Date", "garbage"}, {"Expires", date}}, kNow + 3600},
      {{}, std::nullopt},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const std::optional<platform::Date> expiry =
        VZANetworkUtilities::expirationDateFromHeaders(cases[i].headers);
    ASSERT_EQ(expiry.has_value(), cases[i].expiry.has_value());
    if (expiry) {
      // Exact comparison of doubles works because the expected values come from the same
      // additions, even for the largest max-age, where rounding swallows the low digits.
      EXPECT_EQ(expiry->secondsSince1970, *cases[i].expiry);
    }
  }
}

TEST(VZANetworkUtilitiesTest, HeadersOnlyOfResponsesThatArrived) {
  platform::HttpResponse response;
  response.statusCode = 200;
  response.headers.add("X-Zoza", "1");
  EXPECT_EQ(VZANetworkUtilities::headersFromResponse(response).value().get("x-zoza"), "1");
  // Only the status changes from the accepted response above, so a code of 0 is by itself enough
  // to withhold the headers.
  response.statusCode = 0;
  EXPECT_FALSE(VZANetworkUtilities::headersFromResponse(response));
}

}  // namespace
}  // namespace tidora
