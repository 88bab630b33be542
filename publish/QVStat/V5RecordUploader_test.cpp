// The older generation's plain upload: the body and the "tou" header the host receives, and
// which answers count as sent.
#include "publish/QVStat/V5RecordUploader.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "publish/QVStat/V5Hosts.h"
#include "publish/QVStat/V5TestSupport.h"

namespace tidora {
namespace {

using platform::Value;

std::shared_ptr<QVStatV5Record> record(Value::Dictionary values) {
  return QVStatV5Record::fromDictionary(values);
}

// The older host on a loopback server for the test's lifetime.
class V5RecordUploaderTest : public ::testing::Test {
 protected:
  // server_ is a member, so it already exists when this body asks for its base URL.
  V5RecordUploaderTest() {
    platform::HostRoles::shared().setOverride(std::string(kV5StatisticsRole), server_.baseUrl());
  }
  // Runs before server_ is destroyed, so the role does not point at a stopped server.
  ~V5RecordUploaderTest() override {
    platform::HostRoles::shared().clearOverride(kV5StatisticsRole);
  }

  void answerWith(int status) {
    server_.route("POST", "/", [status](const platform::FakeRequest&) {
      return platform::FakeResponse::text("", status);
    });
  }

  platform::FakeServer server_;
  V5RecordUploader uploader_;
};

// The value of header `name` in a raw request head; nullopt when it is not there.
std::optional<std::string> headerValue(const std::string& head, const std::string& name) {
  // The leading line break ties the match to the start of a header line, so the same text inside
  // another header's value is not found. The name must match in case too.
  const std::string marker = "\r\n" + name + ": ";
  const size_t at = head.find(marker);
  if (at == std::string::npos) return std::nullopt;
  const size_t start = at + marker.size();
  return head.substr(start, head.find("\r\n", start) - start);
}

TEST(V5RecordUploaderWireTest, BodyIsEveryLineEndedByCrLfAndInfosGoEscapedInTou) {
  v5testing::RawLoopbackServer server(200);
  ASSERT_NE(server.port(), 0);
  platform::HostRoles::shared().setOverride(std::string(kV5StatisticsRole), server.baseUrl());
  const V5RecordUploader::Records records = {
      record({{"actionname", "page enter"}, {"actiontime", platform::Date{1700000000.9}}}),
      nullptr,
      record({{"actionname", "boost"}, {"n", 2}}),
  };
  // The fraction of the second is dropped before the conversion to milliseconds: 1700000000.9
  // gives 1700000000000, not 1700000000900. The null entry between the two records leaves no blank
  // line.
  const std::string lines =
      "actionname=page%20enter&actiontime=1700000000000\r\nactionname=boost&n=2\r\n";
  struct Case {
    const char* name;
    Value::Dictionary infos;
    bool compress;
    std::optional<std::string> tou;  // nullopt: no header
  };
  const Case cases[] = {
      // A raw line break in a header value would end the header and forge the next one.
      {"zipped, with infos",
       {{"appVersion", "1.0"}, {"channel", "a b&c\r\nX-Forged: 1"}},
       true,
       "appVersion=1.0&channel=a%20b%26c%0D%0AX-Forged%3A%201"},
      {"plain, with infos", {{"did", "x"}}, false, "did=x"},
      {"zipped, no infos", {}, true, std::nullopt},
  };
  V5RecordUploader uploader;
  // One server takes all the cases and its list keeps growing, so each case checks for exactly one
  // more request than before.
  size_t sentBefore = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(uploader.upload(records, c.infos, c.compress));

    // The server stores a request before it answers, so the request is in the list once upload()
    // has returned true; no waiting is needed.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), sentBefore + 1);
    sentBefore = requests.size();
    const std::string& raw = requests.back();
    const size_t headEnd = raw.find("\r\n\r\n");
    // Keeps the line break that ends the last header, which headerValue() needs to find the end of
    // that value. The body starts after all four bytes of the separator.
    const std::string head = raw.substr(0, headEnd + 2);
    const std::string body = raw.substr(headEnd + 4);
    EXPECT_EQ(head.rfind("POST / HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_EQ(headerValue(head, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(headerValue(head, "tou"), c.tou);
    // Matches only at the start of a header line; the escaped copy inside "tou" does not count.
    EXPECT_EQ(head.find("\r\nX-Forged"), std::string::npos);
    // gunzip() answers nullopt for a damaged body, which never equals the expected text, so that
    // fails here as well.
    EXPECT_EQ(c.compress ? v5testing::gunzip(body) : body, lines);
  }
  platform::HostRoles::shared().clearOverride(kV5StatisticsRole);
}

TEST_F(V5RecordUploaderTest, AnswerDecidesWhetherRecordsCountAsSent) {
  const V5RecordUploader::Records records = {record({{"actionname", "a"}})};
  struct Case {
    int status;
    bool sent;
  };
  // 204 shows that success is not tied to 200 alone.
  for (const Case c : {Case{200, true}, Case{204, true}, Case{404, false}, Case{500, false}}) {
    SCOPED_TRACE(c.status);
    answerWith(c.status);
    EXPECT_EQ(uploader_.upload(records, true), c.sent);
  }
}

TEST_F(V5RecordUploaderTest, NothingToSendSucceedsWithoutContactingTheHost) {
  EXPECT_TRUE(uploader_.upload({}, {{"did", "x"}}, true));
  EXPECT_TRUE(uploader_.upload({nullptr}, false));
  // A zero count shows that both results came from the early return and not from an answer of the
  // server.
  EXPECT_EQ(server_.requestCount(), 0u);
}

TEST(V5RecordUploaderHostTest, NoHostOrNoAnswerFails) {
  const V5RecordUploader::Records records = {QVStatV5Record::fromDictionary({{"a", 1}})};
  V5RecordUploader uploader;
  std::string gone;
  {
    platform::FakeServer server;  // a loopback port nobody listens on once it is gone
    gone = server.baseUrl();
  }
  // The two bases fail at different places: the first still yields a URL and fails when sending,
  // while the empty one makes v5RootUrl() answer nullopt, so no request is built.
  for (const std::string& base : {gone, std::string()}) {
    SCOPED_TRACE(base);
    platform::HostRoles::shared().setOverride(std::string(kV5StatisticsRole), base);
    // Sent uncompressed, so a gzip failure cannot be the reason for the false.
    EXPECT_FALSE(uploader.upload(records, false));
  }
  platform::HostRoles::shared().clearOverride(kV5StatisticsRole);
}

}  // namespace
}  // namespace tidora
