// The oldest upload's line format and its zipped POST: what a record line looks like, what the
// statistics host receives, and the status and log lines the caller is left with.
#include "publish/QVStat/ZNV5Util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "publish/QVStat/V5TestSupport.h"

namespace tidora {
namespace {

using platform::Date;
using platform::Value;

// 2026-12-11 16:30:00 UTC: still the 11th in UTC, already the 12th in UTC+8.
constexpr double kEveningUtc = 1797006600.0;

// Matches whole lines, so a wanted text must be complete, down to the trailing space of
// "Response:200 ". It serves where other lines are logged as well and their order is of no
// interest.
bool contains(const std::vector<std::string>& lines, std::string_view wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

TEST(ZNV5UtilTest, DateStringIsTheLocalDayInFixedDigits) {
  struct Case {
    const char* zone;
    double seconds;
    const char* expected;
  };
  // The zones are POSIX strings, whose sign runs against the usual one: "CST-8" is eight hours
  // ahead of UTC and "EST5" five behind. So 16:30 UTC becomes 00:30 on the 12th in the first, and
  // 23:59:59 UTC becomes 18:59:59 on the 31st in the second.
  const Case cases[] = {
      {"UTC0", kEveningUtc, "20261211"},
      {"CST-8", kEveningUtc, "20261212"},
      {"EST5", 946684799.0, "19991231"},  // 1999-12-31 23:59:59 UTC is still evening in EST
      {"UTC0", 0.0, "19700101"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
    platform::testing::ScopedTimeZone zone(c.zone);
    EXPECT_EQ(ZNV5Util::dateString(Date{c.seconds}), c.expected);
  }
}

TEST(ZNV5UtilTest, RecordLineJoinsEntriesInKeyOrderUnescaped) {
  // The date case depends on the zone: in UTC the same moment would be written as 20261211.
  platform::testing::ScopedTimeZone zone("CST-8");
  struct Case {
    const char* name;
    Value::Dictionary entries;
    const char* expected;
  };
  // The third case hands its keys over as b, a, c to show that the line follows key order and not
  // insertion order. Only line breaks are replaced, so the "\n" that ends a record is the only one
  // in it.
  const Case cases[] = {
      {"no entries", {}, ""},
      {"one entry ends the line", {{"actionname", "boost"}}, "actionname=boost\n"},
      {"key order, '&' between", {{"b", "2"}, {"a", 1}, {"c", 2.5}}, "a=1&b=2&c=2.5\n"},
      {"a date is its local day", {{"when", Date{kEveningUtc}}}, "when=20261212\n"},
      {"spaces, '&' and '=' are kept as they are", {{"k", "a b&c=d"}}, "k=a b&c=d\n"},
      {"line breaks cannot start a forged line",
       {{"note", "x\r\nactionname=forged"}},
       "note=x%0D%0Aactionname=forged\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is built without a name because a named one carries an "actionname" entry, and
    // the first case needs a record that is truly empty.
    ZNV5Data record;
    record.setData(c.entries);
    EXPECT_EQ(ZNV5Util::dataWithZNV5Data(record), c.expected);
  }
}

TEST(ZNV5UtilTest, ArrayOfRecordsIsTheirLinesInOrder) {
  EXPECT_EQ(ZNV5Util::dataWithNSArray({}, "ignored"), "");
  // The name given to the constructor becomes the "actionname" entry. That is why "close", with no
  // entries of its own, still yields a line.
  const std::vector<ZNV5Data> records = {ZNV5Data("open", {{"n", 1}}), ZNV5Data("close", {})};
  EXPECT_EQ(ZNV5Util::dataWithNSArray(records, "ignored"),
            "actionname=open&n=1\nactionname=close\n");
}

TEST(ZNV5UtilTest, DataRecordSetsItsFixedKeys) {
  // The clock stands at three quarters of a second to show that the action time is cut and not
  // rounded: 1700000000.75 gives 1700000000, where rounding would give 1700000001.
  platform::testing::ScopedVirtualClock clock(1700000000.75);
  ZNV5Data record("first", {{"actionname", "overwritten"}, {"x", 1}});
  // Replaces the name already in the record; the key stays single and the last value set is the
  // one that counts.
  record.action("second");
  record.appversion("2.1");
  record.actiontime();
  // Despite its name, get() stores its second argument under the key and answers it. A null one
  // takes the entry out, which is why "x" is gone from the data below while "y" has joined it.
  EXPECT_EQ(record.get("y", "v"), Value("v"));
  EXPECT_TRUE(record.get("x", nullptr).isNull());
  EXPECT_EQ(record.data(), (Value::Dictionary{{"actionname", "second"},
                                              {"actiontime", int64_t{1700000000}},
                                              {"appversion", "2.1"},
                                              {"y", "v"}}));
  EXPECT_TRUE(record.data().at("actiontime").isInteger());
}

TEST(ZNV5UtilTest, PostRequestIsAnOctetStreamWithATenSecondTimeout) {
  v5testing::ScopedLogCapture log;
  // The request is only built and never sent, so nothing has to listen at this address.
  const auto request = ZNV5Util::postRequestWithURL("http://127.0.0.1:9/", {1, 2, 3}, "unused.gz");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "http://127.0.0.1:9/");
  EXPECT_EQ(request.body, (platform::Data{1, 2, 3}));
  EXPECT_EQ(request.headers.get("Content-Type"), "application/octet-stream");
  EXPECT_DOUBLE_EQ(request.timeoutSeconds, 10.0);
  const auto lines = log.lines();
  // Asserted, not just expected, because the lines below index into the vector.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "URL:http://127.0.0.1:9/");
  // The layout of the header fields is left open: the test asks only for the field's name
  // somewhere in the line and for the prefix. rfind() with position 0 can match only at the very
  // start, which makes it a starts-with check.
  EXPECT_NE(lines[1].find("Content-Type"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].rfind("REQUEST:", 0), 0u) << lines[1];
}

TEST(ZNV5UtilTest, UploadWithoutUsableTextSendsNothing) {
  // A server that would take a request is kept running, so that a count of zero shows the upload
  // stopped by itself and not for want of a host.
  platform::FakeServer server;
  ASSERT_TRUE(server.isRunning());
  struct Case {
    const char* name;
    std::optional<std::string_view> text;
    const char* log;
  };
  // A missing and an empty text share one log line. The bytes 0xFF and 0xFE never occur in UTF-8,
  // so the last text passes the check for emptiness and fails at the encoding.
  const Case cases[] = {
      {"missing", std::nullopt, "error no data"},
      {"empty", "", "error no data"},
      {"not UTF-8", "\xff\xfe", "error null data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    v5testing::ScopedLogCapture log;
    EXPECT_EQ(ZNV5Util::uploadZippedData(c.text, server.url("/"), "id"), 0);
    // Comparing the whole log also shows that no "gzipData:" or "URL:" line was written, so the
    // upload gave up before compressing or building a request.
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.log});
  }
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(ZNV5UtilTest, UploadAnswersTheServersStatus) {
  // A 500 is handed back like a 200: any reply counts as an answer, and 0 is kept for the case
  // that none came.
  for (const int status : {200, 204, 500}) {
    SCOPED_TRACE(status);
    platform::FakeServer server;
    ASSERT_TRUE(server.isRunning());
    server.route("POST", "/", [status](const platform::FakeRequest&) {
      return platform::FakeResponse::text("", status);
    });
    v5testing::ScopedLogCapture log;
    const std::string text = "actionname=boost&n=1\n";
    EXPECT_EQ(ZNV5Util::uploadZippedData(text, server.url("/"), "id"), status);

    const auto sent = server.lastRequest("/");
    EXPECT_EQ(sent.headers.get("Content-Type"), "application/octet-stream");
    // The body is unpacked before comparing, so the test does not depend on the exact bytes the
    // compressor produces.
    EXPECT_EQ(v5testing::gunzip(sent.body), text);
    const auto lines = log.lines();
    // The logged size is that of the compressed body, checked here against the bytes the server
    // really received.
    EXPECT_TRUE(contains(lines, "gzipData:" + std::to_string(sent.body.size())));
    EXPECT_TRUE(contains(lines, "Response:" + std::to_string(status) + " "));
  }
}

TEST(ZNV5UtilTest, UploadToNoServerAnswersZeroAndSaysWhy) {
  std::string url;
  {
    platform::FakeServer gone;  // a loopback port that nobody listens on once it is gone
    url = gone.url("/");
  }
  v5testing::ScopedLogCapture log;
  EXPECT_EQ(ZNV5Util::uploadZippedData("line\n", url, "id"), 0);
  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  // -1004 is NSURLErrorCannotConnectToHost, the code for a refused connection. The description
  // after it is left unchecked.
  EXPECT_EQ(lines.back().rfind("post fail:Submission error:-1004, ", 0), 0u) << lines.back();
  EXPECT_EQ(lines.back().back(), '\n');
}

}  // namespace
}  // namespace tidora
