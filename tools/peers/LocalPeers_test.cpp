// The peers of a local run: the host table that sends the app's statistics to the statistics
// peer and its service calls to the maker's, and the line printed for each request answered.
#include "tools/peers/LocalPeers.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/net/HttpClient.h"
#include "publish/QVStat/QVStatV5RecordUploader.h"

namespace platform {
namespace {

// Runs both peers in the test process, sends them real HTTP requests and compares the lines their
// sink gets with the expected text. A request goes out through HttpClient or the statistics
// uploader, the peer answers it on its own thread, and LocalPeers hands the finished line to the
// sink, which appends it to lines_ under mutex_. The test thread reads that list back as a copy.
// The upload summaries at the end need no peer: they pass hand-built uploads straight to the
// function that words them.
class LocalPeersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test sends requests to a peer
    // without a port.
    ASSERT_TRUE(peers_.isRunning());
    peers_.setLineSink([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  // lines_ and mutex_ are destroyed before peers_, whose threads may still be answering, so the
  // sink that uses them has to go first. setLineSink takes the lock emit() holds while it calls
  // the sink, so no call is under way once this returns.
  void TearDown() override { peers_.setLineSink({}); }

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  LocalPeers peers_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(LocalPeersTest, TheHostTableSendsStatisticsToTheirPeerAndServiceCallsToTheMakers) {
  const testing::ScopedTempDir folder;
  const std::filesystem::path file = folder / "hosts.plist";
  std::string error;
  ASSERT_TRUE(peers_.writeHostsPlist(file, &error)) << error;

  HostRoles roles(file);
  EXPECT_TRUE(roles.loadErrors().empty());
  EXPECT_EQ(roles.baseUrl(HostRoles::kStatistics), peers_.statistics().baseUrl());
  // Without this, the role checks would also pass if both peers shared one address and the table
  // told nothing apart.
  EXPECT_NE(peers_.statistics().baseUrl(), peers_.maker().baseUrl());
  for (const std::string& role : MakerServicePeer::hostRoles()) {
    EXPECT_EQ(roles.baseUrl(role), peers_.maker().baseUrl()) << role;
  }

  auto open = std::make_shared<tidora::QVStatV5Record>(nullptr, "open", Date{1700000000.0});
  auto clean = std::make_shared<tidora::QVStatV5Record>(nullptr, "clean", Date{1700000060.0});
  clean->addValue("freed", Value(12));
  tidora::QVStatV5RecordUploader uploader{*roles.baseUrl(HostRoles::kStatistics)};
  ASSERT_TRUE(uploader.uploadRecords({open, clean}, {{"appVersion", "1.0"}, {"uid", 7}}));

  ASSERT_EQ(peers_.statistics().uploads().size(), 1u);
  const std::vector<std::string> printed = lines();
  ASSERT_EQ(printed.size(), 2u);
  // Only the start is compared, as the value after "s=" is not fixed by the test.
  EXPECT_EQ(printed[0].rfind("GET /start/ 200 ?s=", 0), 0u) << printed[0];
  // The text after the status comes from describeUpload, passed as the detail that replaces the
  // body's short form.
  EXPECT_EQ(printed[1], "POST /data/ 200 2 records: open, clean");
}

TEST_F(LocalPeersTest, EachAnsweredRequestIsOneLineWithItsStatusAndAShortFormOfWhatCame) {
  MakerServicePeer& maker = peers_.maker();
  // Both faults stay set for the whole loop, but just one case each asks for these two paths.
  maker.setFault(MakerServicePeer::kCleanReport, PeerFault::ServerErrorJson);
  maker.setFault(MakerServicePeer::kBlacklistVersion, PeerFault::Timeout);
  // Longer than both limits: as "name" it is cut to 32 characters and "...", as "token" it is
  // masked to six. The form then takes 64 characters, under the 120 at which the whole would be
  // cut.
  const std::string longToken(200, 'f');
  struct Case {
    const char* name;
    HttpRequest request;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"plain get", HttpRequest::get(maker.url(MakerServicePeer::kRemoteSwitches)),
       "GET /zudovaz/options/t/remoteconfig.php 200"},
      {"no route, with its query", HttpRequest::get(maker.url("/nowhere?x=1&y=two")),
       "GET /nowhere 404 ?x=1&y=two"},
      {"form fields, a long value cut, a token to six characters",
       HttpRequest::postForm(maker.url(MakerServicePeer::kPushDevice),
                             {{"name", longToken}, {"token", longToken}, {"appid", "7"}}),
       "POST /rpc/report/device 200 name=" + std::string(32, 'f') + "... token=ffffff... appid=7"},
      {"a query's and a body's credentials cut too",
       HttpRequest::get(maker.url("/nowhere?code=0123456789&client_secret=s3cr3tvalue")),
       "GET /nowhere 404 ?code=01234...&client_secret=s3cr3..."},
      {"a JSON body's",
       HttpRequest::post(maker.url("/nowhere"), std::string_view("{\"openid\": \"A1 B2C3D4E5F6\"}"),
                         "application/json"),
       "POST /nowhere 404 {\"openid\": \"A1...\"}"},
      {"the status of a fault, a text body on one line",
       HttpRequest::post(maker.url(MakerServicePeer::kCleanReport), std::string_view("{\"a\":\n1}"),
                         "application/json"),
       "POST /rpc/td/report 500 {\"a\": 1}"},
      {"a request held without an answer, seen while it is held",
       HttpRequest::get(maker.url(MakerServicePeer::kBlacklistVersion)),
       "GET /zudovaz/checknewblack.php held, never answered"},
      {"a binary body by its size",
       HttpRequest::post(maker.url("/upload"), std::string_view("\x01\x02\x03", 3),
                         "application/octet-stream"),
       "POST /upload 404 3 bytes"},
  };
  // A copy, because the cases are const and the timeout is set on the request.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = lines().size();
    // A held answer is not waited for: its line comes as it is made.
    c.request.timeoutSeconds = 0.5;
    // The result is ignored, since a 404, a 500 and a timeout are all expected here. The lines are
    // read straight afterwards, so a peer has to emit its line before the client has the answer.
    HttpClient::sendSync(c.request);
    const std::vector<std::string> printed = lines();
    ASSERT_EQ(printed.size(), before + 1);
    EXPECT_EQ(printed.back(), c.line);
  }
}

TEST(DescribeUploadTest, CountsEachActionNameOnceAndSaysWhereDecodingStopped) {
  struct Case {
    const char* name;
    std::vector<std::string> actions;  // "" for a line without an action name
    std::string error;
    std::string expected;
  };
  // In the case of eight records, "a" comes twice and is counted in first place, "b" to "e" fill
  // the five names shown, and "f" and "g" become the "2 other names".
  const std::vector<Case> cases = {
      {"one record", {"open"}, "", "1 record: open"},
      {"repeated names counted where they first come",
       {"open", "use", "scan", "use", "use"},
       "",
       "5 records: open, use x3, scan"},
      {"a line without a name", {"open", ""}, "", "2 records: open, ?"},
      {"only the first five names",
       {"a", "b", "c", "d", "e", "f", "g", "a"},
       "",
       "8 records: a x2, b, c, d, e and 2 other names"},
      {"nothing decoded", {}, "", "0 records"},
      {"decoding stopped", {"open"}, "unknown key id", "undecoded: unknown key id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatisticsUpload upload;
    for (const std::string& action : c.actions) {
      // An empty action becomes a line that has another key but no "actionname", which is printed
      // as "?".
      upload.lines.push_back(action.empty() ? Value::Dictionary{{"count", Value("1")}}
                                            : Value::Dictionary{{"actionname", Value(action)}});
    }
    // A non-empty error replaces the whole summary: the last case has decoded "open", yet its text
    // gives only the reason.
    upload.error = c.error;
    EXPECT_EQ(StatisticsPeer::describeUpload(upload), c.expected);
  }
}

}  // namespace
}  // namespace platform
