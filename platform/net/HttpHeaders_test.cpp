/*
 * Checks the header list without any network: lookup in mixed case, repeated names, replacement
 * and removal, and the parsing of raw lines.
 */
#include "platform/net/HttpHeaders.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(HttpHeadersTest, LooksUpNamesWithoutRegardToCaseAndKeepsRepeats) {
  HttpHeaders headers;
  headers.add("Set-Cookie", "a=1");
  headers.add("content-type", "text/html");
  headers.add("SET-COOKIE", "b=2");

  EXPECT_EQ(headers.get("Content-Type"), "text/html");
  // With two matches get() gives the earlier one, though it was added in another case than the
  // later.
  EXPECT_EQ(headers.get("set-cookie"), "a=1");
  EXPECT_EQ(headers.values("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_FALSE(headers.get("Content-Length").has_value());
  EXPECT_TRUE(headers.values("Content-Length").empty());
}

TEST(HttpHeadersTest, SetReplacesEveryFieldOfTheNameInAnyCase) {
  HttpHeaders headers{{"X-Token", "old"}, {"Accept", "*/*"}, {"x-token", "older"}};
  headers.set("X-TOKEN", "new");

  EXPECT_EQ(headers.values("x-token"), std::vector<std::string>{"new"});
  EXPECT_EQ(headers.get("Accept"), "*/*");
  // Three fields become two: both spellings of the token go, one takes their place, and Accept
  // stays.
  EXPECT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers.remove("x-Token"), 1u);
  EXPECT_FALSE(headers.contains("X-Token"));
}

TEST(HttpHeadersTest, ParsesRawHeaderLines) {
  struct Case {
    const char* line;
    bool accepted;
    const char* name;
    const char* value;
  };
  // A value may be empty but a name may not. The status line and the blank line that ends a header
  // block have no colon, so both are refused.
  const Case cases[] = {
      {"Content-Type: text/plain\r\n", true, "Content-Type", "text/plain"},
      {"Location: http://127.0.0.1:8080/next?a=b\r\n", true, "Location",
       "http://127.0.0.1:8080/next?a=b"},
      {"X-Empty:\r\n", true, "X-Empty", ""},
      {"X-Spaced:   padded value  \r\n", true, "X-Spaced", "padded value"},
      {"\r\n", false, "", ""},
      {"HTTP/1.1 200 OK\r\n", false, "", ""},
      {": no name\r\n", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A fresh object for each line lets the refused ones show that nothing was appended.
    HttpHeaders headers;
    EXPECT_EQ(headers.addLine(c.line), c.accepted);
    if (c.accepted) {
      ASSERT_EQ(headers.size(), 1u);
      EXPECT_EQ(headers.fields()[0].first, c.name);
      EXPECT_EQ(headers.fields()[0].second, c.value);
    } else {
      EXPECT_TRUE(headers.empty());
    }
  }
}

}  // namespace
}  // namespace platform
