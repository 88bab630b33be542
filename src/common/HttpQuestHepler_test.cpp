// The one-at-a-time queue against the maker's peer: strict order, downloads received under a
// temporary name and renamed into place only when whole and answered 2xx, cancelling, dropped
// results, form posts and the blocking GET.
#include "src/common/HttpQuestHepler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HttpClient.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora {
namespace {

using platform::FakeResponse;
using platform::MakerServicePeer;
using platform::PeerFault;

constexpr double kWait = 5.0;

// The queue is the process's one instance, so it is shared by the tests that run in the same
// process. A test that queues requests therefore waits for its last one to call back before it
// returns; the callbacks capture its locals by reference and must not run after those are gone.
class HttpQuestHeplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer_.isRunning());
    // The delay keeps this request running long enough for others to be queued, or cancelled,
    // behind it.
    FakeResponse slow = FakeResponse::text("slow answer");
    slow.delaySeconds = 0.15;
    peer_.setAnswer("GET", "/slow", slow);
  }

  // Runs the main loop while waiting, because the queue delivers its callbacks there; simply
  // sleeping on this thread would hold them back until the time was up.
  bool waitFor(const std::function<bool()>& done) {
    return platform::RunLoop::main().runUntil(done, kWait);
  }

  // A file that cannot be read gives a text no test expects, so the comparison fails with a
  // readable message.
  std::string read(const std::filesystem::path& path) {
    return platform::readFileString(path).value_or("<missing>");
  }

  HttpQuestHepler& queue_ = HttpQuestHepler::Instance();
  // The queue's response cache lives in the home.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedTempDir temp_;
  MakerServicePeer peer_;
  std::vector<std::string> calls_;
};

TEST_F(HttpQuestHeplerTest, RequestsRunStrictlyInTurn) {
  const auto savePath = temp_.path() / "RemoteBlackListBundle.zip";
  // Starts at a count the test cannot produce, so the check against 0 at the end also fails if the
  // first success callback never ran.
  size_t packageRequestsWhenFirstEnded = 99;
  queue_.Get_HttpRequest(
      peer_.url("/slow"),
      [&](const QuestRequest& r) {
        calls_.push_back("first:" + r.responseString().value_or(""));
        // Counted inside the callback because the queue starts the next request only after this
        // one has called back. Counted after the wait below, the download would already be
        // included.
        packageRequestsWhenFirstEnded =
            peer_.requestsFor(MakerServicePeer::kBlacklistPackage).size();
      },
      [&](const QuestRequest&) { calls_.push_back("first failed"); });
  queue_.HttpDownloadFile(
      peer_.url(MakerServicePeer::kBlacklistPackage), savePath,
      [&](const QuestRequest& r) {
        calls_.push_back("second:" + *r.userInfo["localpath"].asString());
      },
      [&](const QuestRequest&) { calls_.push_back("second failed"); });
  ASSERT_TRUE(waitFor([&] { return calls_.size() == 2; }));
  // Comparing the whole list checks the order and the outcome together: a failure would have left
  // "first failed" or "second failed" in it.
  EXPECT_EQ(calls_, (std::vector<std::string>{"first:slow answer", "second:" + savePath.string()}));
  EXPECT_EQ(packageRequestsWhenFirstEnded, 0u) << "the download was sent before the GET ended";
}

TEST_F(HttpQuestHeplerTest, DownloadReplacesTheFileOnlyWithAWhole2xxAnswer) {
  struct Case {
    const char* name;
    PeerFault fault;
    bool succeeds;
  };
  const std::string path(MakerServicePeer::kDeviceTable);
  // The expected table is fetched directly, before any fault is set, so the test holds no copy of
  // the peer's data.
  const std::string table =
      platform::HttpClient::sendSync(platform::HttpRequest::get(peer_.url(path))).bodyString();
  ASSERT_FALSE(table.empty());
  peer_.setTimeoutDelay(2.0);
  for (const Case& c :
       {Case{"ok", PeerFault::None, true}, Case{"404 page", PeerFault::NotFoundPage, false},
        Case{"500 json", PeerFault::ServerErrorJson, false}}) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, so the listing at the end shows only what that case left.
    const auto folder = temp_.path() / c.name;
    std::filesystem::create_directories(folder);
    const auto savePath = folder / "deviceRemote.plist.tmp";
    // An older file at the destination lets the test tell "replaced" from "left as it was".
    ASSERT_TRUE(platform::writeFileAtomically(savePath, std::string_view("previous table")));
    peer_.setFault(path, c.fault);
    // Has no value until one of the callbacks runs, which is what the wait looks for; the value
    // then says which one it was.
    std::optional<bool> succeeded;
    queue_.HttpDownloadFile(
        peer_.url(path), savePath, [&](const QuestRequest&) { succeeded = true; },
        [&](const QuestRequest&) { succeeded = false; });
    ASSERT_TRUE(waitFor([&] { return succeeded.has_value(); }));
    EXPECT_EQ(*succeeded, c.succeeds);
    // In the 404 and 500 cases the peer does answer in full, yet the error body must not replace
    // the previous table: for a download the status decides, not just a complete transfer.
    EXPECT_EQ(read(savePath), c.succeeds ? table : "previous table");
    // Whatever happened, no temporary file is left beside the destination.
    EXPECT_EQ(platform::listDirectory(folder), std::vector<std::string>{"deviceRemote.plist.tmp"});
  }
}

TEST_F(HttpQuestHeplerTest, CancelledRunningDownloadCallsNobodyAndLeavesNoFile) {
  peer_.setTimeoutDelay(2.0);
  peer_.setFault(MakerServicePeer::kBlacklistPackage, PeerFault::Timeout);
  // The answer is held back, so the download is still running when it is cancelled.
  const auto savePath = temp_.path() / "package.zip";
  // Set by both callbacks, because cancelling must not be reported as a failure either.
  bool called = false;
  auto operation = queue_.HttpDownloadFile(
      peer_.url(MakerServicePeer::kBlacklistPackage), savePath,
      [&](const QuestRequest&) { called = true; }, [&](const QuestRequest&) { called = true; });
  // Waits until the peer has seen the request. Cancelled earlier, the download might still be
  // queued, which is the case the next test covers.
  ASSERT_TRUE(
      waitFor([&] { return !peer_.requestsFor(MakerServicePeer::kBlacklistPackage).empty(); }));
  operation->cancel();
  // The next request is not held up by the cancelled one.
  bool nextDone = false;
  // Also marks the point where checking makes sense: requests call back in turn, so anything the
  // cancelled download had to report would have come before this answer.
  queue_.Get_HttpRequest(
      peer_.url(MakerServicePeer::kAdConfig), [&](const QuestRequest&) { nextDone = true; },
      [&](const QuestRequest&) { nextDone = true; });
  ASSERT_TRUE(waitFor([&] { return nextDone; }));
  EXPECT_FALSE(called);
  EXPECT_TRUE(platform::listDirectory(temp_.path()).empty());
}

TEST_F(HttpQuestHeplerTest, CancelledQueuedRequestNeverRunsNorCallsBack) {
  bool slowDone = false;
  bool cancelledCalled = false;
  // Keeps the queue busy, so the download behind it is still waiting when it is cancelled.
  queue_.Get_HttpRequest(
      peer_.url("/slow"), [&](const QuestRequest&) { slowDone = true; },
      [&](const QuestRequest&) { slowDone = true; });
  auto waiting = queue_.HttpDownloadFile(
      peer_.url(MakerServicePeer::kBlacklistPackage), temp_.path() / "package.zip",
      [&](const QuestRequest&) { cancelledCalled = true; },
      [&](const QuestRequest&) { cancelledCalled = true; });
  waiting->cancel();
  bool lastDone = false;
  queue_.Get_HttpRequest(
      peer_.url(MakerServicePeer::kAdConfig), [&](const QuestRequest&) { lastDone = true; },
      [&](const QuestRequest&) { lastDone = true; });
  ASSERT_TRUE(waitFor([&] { return slowDone && lastDone; }));
  EXPECT_FALSE(cancelledCalled);
  // Unlike a running download, one cancelled in the queue must never reach the peer at all.
  EXPECT_TRUE(peer_.requestsFor(MakerServicePeer::kBlacklistPackage).empty());
  EXPECT_TRUE(platform::listDirectory(temp_.path()).empty());
}

TEST_F(HttpQuestHeplerTest, GetWithoutACallbackRunsAndIsDropped) {
  bool failedCalled = false;
  // Only the success callback is missing. The failure callback is there to show that a dropped
  // result is not turned into a failure.
  queue_.Get_HttpRequest(peer_.url(MakerServicePeer::kAdConfig), nullptr,
                         [&](const QuestRequest&) { failedCalled = true; });
  // Proves the request was really sent although nobody will hear its answer.
  ASSERT_TRUE(waitFor([&] { return !peer_.requestsFor(MakerServicePeer::kAdConfig).empty(); }));
  // A request queued after it calls back only once the dropped one has ended.
  bool after = false;
  queue_.Get_HttpRequest(
      peer_.url("/slow"), [&](const QuestRequest&) { after = true; },
      [&](const QuestRequest&) { after = true; });
  ASSERT_TRUE(waitFor([&] { return after; }));
  EXPECT_FALSE(failedCalled);
}

TEST_F(HttpQuestHeplerTest, GetHandsAnyAnswerToSuccessAndNoAnswerToFailure) {
  peer_.setFault(MakerServicePeer::kAdConfig, PeerFault::NotFoundPage);
  std::optional<int> status;
  // Failure is recorded as -1, which is no HTTP status, so one variable tells both outcomes apart.
  queue_.Get_HttpRequest(
      peer_.url(MakerServicePeer::kAdConfig),
      [&](const QuestRequest& r) { status = r.responseStatusCode(); },
      [&](const QuestRequest&) { status = -1; });
  ASSERT_TRUE(waitFor([&] { return status.has_value(); }));
  // For a plain GET a 404 is still an answer and goes to success, whereas a download with the same
  // status fails.
  EXPECT_EQ(*status, 404);

  std::string refused;
  {
    // The server ends with this block, so the address it gave out no longer has a listener and the
    // connection is refused.
    platform::FakeServer gone;
    refused = gone.url("/zudovaz/displayad.json");
  }
  // Without the reset the wait below would end at once on the 404 left from the first request.
  status.reset();
  // The failure hears why there was none.
  platform::HttpError why = platform::HttpError::None;
  queue_.Get_HttpRequest(
      refused, [&](const QuestRequest& r) { status = r.responseStatusCode(); },
      [&](const QuestRequest& r) {
        status = -1;
        why = r.response.error;
      });
  ASSERT_TRUE(waitFor([&] { return status.has_value(); }));
  EXPECT_EQ(*status, -1);
  EXPECT_EQ(why, platform::HttpError::CannotConnect);
}

TEST_F(HttpQuestHeplerTest, PostSendsItsFieldsAndNothingWithoutThem) {
  EXPECT_EQ(queue_.Post_HttpRequest(peer_.url(MakerServicePeer::kPushDevice), platform::Value(),
                                    nullptr, nullptr),
            nullptr);
  EXPECT_EQ(queue_.Post_HttpRequest("", platform::Value::Dictionary{{"a", "1"}}, nullptr, nullptr),
            nullptr);

  // "badge" is a number here on purpose: the form must carry it as the text "1", while the user
  // info keeps the original value.
  const platform::Value params =
      platform::Value::Dictionary{{"appflag", "zudovaz"}, {"badge", 1}, {"lan", "zh-Hans"}};
  // Holds a copy of the finished request, so it can be examined after the callback has returned.
  std::optional<QuestRequest> finished;
  queue_.Post_HttpRequest(
      peer_.url(MakerServicePeer::kPushDevice), params,
      [&](const QuestRequest& r) { finished = r; }, [](const QuestRequest&) {});
  ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
  const auto requests = peer_.requestsFor(MakerServicePeer::kPushDevice);
  // Exactly one: the first refused call above went to this same address, so a second entry would
  // mean it had been sent after all.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].formValue("appflag"), "zudovaz");
  EXPECT_EQ(requests[0].formValue("badge"), "1");
  EXPECT_EQ(requests[0].formValue("lan"), "zh-Hans");
  EXPECT_EQ(finished->userInfo["reqDate"], params);
  EXPECT_EQ(finished->userInfo["url"].asString(), peer_.url(MakerServicePeer::kPushDevice));
  EXPECT_EQ(finished->responseString(), R"({"code":0})");
}

TEST_F(HttpQuestHeplerTest, RepeatedRequestsAreAnsweredThroughTheHomesResponseCache) {
  // A package marked with an ETag: the second download asks with it, gets a 304 without a body,
  // and still finds the whole package at its destination. A configuration fresh for ten minutes
  // is not asked for again at all.
  platform::FakeServer server;
  // In round 1 no If-None-Match arrives, so the answer is the body with its ETag. In round 2 the
  // stored tag comes back and the answer is an empty 304.
  server.route("GET", "/blacklist.bundle.zip", [](const platform::FakeRequest& r) {
    FakeResponse answer = r.headers.get("If-None-Match") == "\"pkg-1\""
                              ? FakeResponse::text("", 304)
                              : FakeResponse::text("zip bytes");
    answer.headers.add("ETag", "\"pkg-1\"");
    return answer;
  });
  server.route("GET", "/displayad.json", [](const platform::FakeRequest&) {
    FakeResponse answer = FakeResponse::text(R"({"e":true})");
    answer.headers.add("Cache-Control", "max-age=600");
    return answer;
  });
  const auto savePath = temp_.path() / "RemoteBlackListBundle.zip";
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    // Removes the file of the round before, so the content found in round 2 must have been written
    // from the cache in that round.
    platform::removeItem(savePath);
    std::optional<bool> downloaded;
    std::optional<std::string> config;
    queue_.HttpDownloadFile(
        server.url("/blacklist.bundle.zip"), savePath,
        [&](const QuestRequest&) { downloaded = true; },
        [&](const QuestRequest&) { downloaded = false; });
    queue_.Get_HttpRequest(
        server.url("/displayad.json"),
        [&](const QuestRequest& r) { config = r.responseString().value_or("?"); },
        [&](const QuestRequest&) { config = "failed"; });
    ASSERT_TRUE(waitFor([&] { return downloaded && config; }));
    EXPECT_TRUE(*downloaded);
    EXPECT_EQ(read(savePath), "zip bytes");
    EXPECT_EQ(platform::listDirectory(temp_.path()),
              std::vector<std::string>{"RemoteBlackListBundle.zip"});
    EXPECT_EQ(config, R"({"e":true})");
  }
  std::vector<platform::FakeRequest> package, configs;
  for (const auto& r : server.requests()) {
    (r.path == "/displayad.json" ? configs : package).push_back(r);
  }
  // Both rounds ask for the package, since an ETag has to be checked with the server, but only
  // round 1 asks for the configuration.
  ASSERT_EQ(package.size(), 2u);
  EXPECT_EQ(package[1].headers.get("If-None-Match"), "\"pkg-1\"");
  EXPECT_EQ(configs.size(), 1u);
  // Four requests for two addresses leave two items: the second round adds none.
  EXPECT_EQ(platform::listDirectory(sandbox_ / "Library/Caches/ResponseCache").size(), 2u);
}

TEST_F(HttpQuestHeplerTest, BlockingGetAnswersTheBodyOrWhyNot) {
  std::string error;
  int status = 0;
  const auto body = HttpQuestHepler::SynHttpGetQuest(peer_.url(MakerServicePeer::kBlacklistVersion),
                                                     &error, &status);
  EXPECT_EQ(body, R"({"v":2013111204})");
  EXPECT_EQ(status, 200);

  peer_.setFault(MakerServicePeer::kBlacklistVersion, PeerFault::ServerErrorJson);
  // A 500 still gives a body, because nullopt is kept for no answer at all (or, here, text that is
  // not UTF-8). The null error pointer is allowed.
  EXPECT_TRUE(HttpQuestHepler::SynHttpGetQuest(peer_.url(MakerServicePeer::kBlacklistVersion),
                                               nullptr, &status));
  EXPECT_EQ(status, 500);

  std::string refused;
  {
    platform::FakeServer gone;
    refused = gone.url("/x");
  }
  // Clears the 500 from the call before, so the check for 0 below shows that a refused connection
  // writes no status.
  status = 0;
  EXPECT_FALSE(HttpQuestHepler::SynHttpGetQuest(refused, &error, &status));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(HttpQuestHepler::SynHttpGetQuest("", nullptr, nullptr));
}

TEST(HttpQuestHeplerNames, TemporaryNameSitsBesideTheDestination) {
  // 2013-11-12 03:00:00 UTC, which is 405,918,000 s after the start of 2001.
  platform::testing::ScopedVirtualClock clock(1384225200.0);
  const std::filesystem::path savePath = "/data/Documents/remoteBlackList/package.zip";
  const std::string name = HttpQuestHepler::temporaryDownloadPath(savePath).string();
  const std::string prefix = savePath.string() + "_";
  // The random number and the time stand together with no separator, so only the fixed clock lets
  // them be split. 405,918,000 s is 405918000000000 microseconds; with 123 as the random number
  // the name would end in "_123405918000000000_tmp".
  const std::string suffix = "405918000000000_tmp";
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
  // The 1 leaves room for at least one random digit, and the check keeps the lengths subtracted
  // below from wrapping around.
  ASSERT_GE(name.size(), prefix.size() + 1 + suffix.size()) << name;
  EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix);
  // Between them, the random number below 50000.
  const std::string random =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  ASSERT_FALSE(random.empty());
  // The largest allowed number, 49999, has five digits; the limit also keeps std::stoi within the
  // range of int.
  ASSERT_LE(random.size(), 5u) << random;
  EXPECT_EQ(random.find_first_not_of("0123456789"), std::string::npos) << random;
  EXPECT_LT(std::stoi(random), 50000);
}

}  // namespace
}  // namespace tidora
