// The oldest text upload: which of the two older hosts the device's language picks, what the
// host receives, and what the caller is told when the host is unreachable or there is nothing
// to send.
#include "publish/QVStat/v5trans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "publish/QVStat/V5Hosts.h"
#include "publish/QVStat/V5TestSupport.h"

namespace tidora {
namespace {

using platform::Value;

// Both older hosts on loopback servers of their own, in a sandbox of the test's own.
class V5TransTest : public ::testing::Test {
 protected:
  // The two servers are members and so already running when this body asks for their URLs. Each
  // role gets its own server, so the request counts tell which host was picked.
  V5TransTest() {
    platform::HostRoles::shared().setOverride(std::string(kV5StatisticsRole), chinese_.url("/"));
    platform::HostRoles::shared().setOverride(std::string(kV5StatisticsIntlRole),
                                              international_.url("/"));
  }
  // The overrides sit in a shared registry that outlives the fixture. Left in place, they would
  // send later tests to servers that are gone.
  ~V5TransTest() override {
    platform::HostRoles::shared().clearOverride(kV5StatisticsRole);
    platform::HostRoles::shared().clearOverride(kV5StatisticsIntlRole);
  }

  // Answers an uploader that finds every host reachable and notes each host it is asked about. Its
  // function holds a plain pointer to the fixture, so the uploader must not outlive the test.
  v5trans reachableTrans() {
    return v5trans([this](const std::string& host) {
      askedHosts_.push_back(host);
      return true;
    });
  }

  // Declared first, so it is set up before the servers and taken down after them.
  platform::testing::ScopedSandbox sandbox_;
  platform::FakeServer chinese_;
  platform::FakeServer international_;
  std::vector<std::string> askedHosts_;
};

TEST_F(V5TransTest, FirstPreferredLanguagePicksTheHost) {
  struct Case {
    const char* name;
    Value languages;  // null: none stored
    bool chinese;
  };
  // Only the first entry counts, and the prefix includes the dash, so a bare "zh" goes to the
  // international host. A plain string is not read as a list of one, even when it begins with
  // "zh-".
  const Case cases[] = {
      {"simplified Chinese first", Value::Array{"zh-Hans", "en"}, true},
      {"traditional Chinese first", Value::Array{"zh-Hant-TW"}, true},
      {"Chinese only second", Value::Array{"en", "zh-Hans"}, false},
      {"bare zh has no dash", Value::Array{"zh"}, false},
      {"empty list", Value::Array{}, false},
      {"not a list", Value("zh-Hans"), false},
      {"none stored", Value(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both servers serve all cases, so their counts are cleared to make the expected 0 and 1 hold
    // for each case alone.
    chinese_.clearRequests();
    international_.clearRequests();
    platform::UserDefaults::standard().setObject("AppleLanguages", c.languages);

    // One item "x" becomes "x\n", hence 2 bytes.
    EXPECT_EQ(reachableTrans().upload({"x"}), 2);
    EXPECT_EQ(chinese_.requestCount(), c.chinese ? 1u : 0u);
    EXPECT_EQ(international_.requestCount(), c.chinese ? 0u : 1u);
  }
}

TEST_F(V5TransTest, ItemsGoAsOneZippedLinePerItem) {
  for (const int status : {200, 500}) {
    SCOPED_TRACE(status);
    // This test stores no language list, so the upload goes to the international host and only
    // that one needs a route.
    international_.route("POST", "/", [status](const platform::FakeRequest&) {
      return platform::FakeResponse::text("", status);
    });
    v5testing::ScopedLogCapture log;
    // The uncompressed length, whatever the host answered.
    EXPECT_EQ(reachableTrans().upload({"a=1&b=2", "", "c=\xe4\xb8\xad"}), 15);

    const auto sent = international_.lastRequest("/");
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.headers.get("Content-Type"), "application/octet-stream");
    // The 15 bytes are 8 for "a=1&b=2\n", 1 for the empty item's line break, and 6 for the last
    // line, whose one Chinese character takes three bytes in UTF-8. The empty item is kept as a
    // blank line and not skipped.
    EXPECT_EQ(v5testing::gunzip(sent.body), "a=1&b=2\n\nc=\xe4\xb8\xad\n");
    // The bare first line comes from upload() itself, the second from isConnectedToHost(). The
    // host appears without scheme or port.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"isConnectedToHost", "isConnectedToHost 127.0.0.1",
                                        "dataByGzip", "after dataByGzip"}));
  }
  // The loop uploads twice, and reachability is asked once for each upload.
  EXPECT_EQ(askedHosts_, (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
}

TEST_F(V5TransTest, UnreachableHostAndNoItemsSendNothing) {
  struct Case {
    const char* name;
    bool reachable;
    std::vector<std::string> items;
    int64_t expected;
  };
  // The middle case fixes the order of the checks: with no items and no reachable host, the answer
  // is -1 and not 0.
  const Case cases[] = {
      {"unreachable with items", false, {"a=1"}, -1},
      {"unreachable without items", false, {}, -1},
      {"reachable without items", true, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const v5trans trans([&c](const std::string&) { return c.reachable; });
    EXPECT_EQ(trans.upload(c.items), c.expected);
  }
  // Both hosts are checked, so a request that went to the wrong one would show up too.
  EXPECT_EQ(international_.requestCount(), 0u);
  EXPECT_EQ(chinese_.requestCount(), 0u);
}

TEST_F(V5TransTest, RoleWithoutHostCountsAsUnreachable) {
  platform::HostRoles::shared().setOverride(std::string(kV5StatisticsIntlRole), "");
  // The uploader used here calls every host reachable, so the -1 can come only from the role
  // having no host.
  EXPECT_EQ(reachableTrans().upload({"a=1"}), -1);
  EXPECT_EQ(international_.requestCount(), 0u);
}

TEST(V5TransHostTest, ConnectedAsksTheReachabilityForTheHostAndLogsIt) {
  v5testing::ScopedLogCapture log;
  std::vector<std::string> asked;
  const v5trans trans([&asked](const std::string& host) {
    asked.push_back(host);
    return host == "up.example";
  });
  EXPECT_TRUE(trans.isConnectedToHost("up.example"));
  EXPECT_FALSE(trans.isConnectedToHost("down.example"));
  // A null function makes the answer false without a call. The host is still logged, which is why
  // the log has three lines while only two hosts were asked about.
  EXPECT_FALSE(v5trans(nullptr).isConnectedToHost("up.example"));
  EXPECT_EQ(asked, (std::vector<std::string>{"up.example", "down.example"}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"isConnectedToHost up.example",
                                                   "isConnectedToHost down.example",
                                                   "isConnectedToHost up.example"}));
}

}  // namespace
}  // namespace tidora
