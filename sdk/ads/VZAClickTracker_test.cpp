/*
 * Checks how pings end, what they hold while running and when the collection lets go of them. Some
 * tests send real requests to a local peer server and run the main loop until the ends arrive;
 * others install a factory whose connections stay silent, so that a ping runs for as long as the
 * test wants. Ends are read from a recording delegate or from the collection's observer, and
 * stopped pings are recognised by their connections disappearing from the factory's list. The
 * application, the connection factory and the count of running pings are process-wide, so the
 * fixture restores what a test changes.
 */
#include "sdk/ads/VZAClickTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZAMConnectionFactory.h"
#include "tools/peers/AdServerPeer.h"

namespace tidora {
namespace {

using platform::ui::Application;

// One end as the delegate heard it. The URL stays empty for a failure, and the error stays empty
// when the server answered with a status that does not count as reached.
struct PingEnd {
  std::string kind;  // "reached" or "failed"
  std::string url;
  std::optional<platform::Error> error;
};

// Appends every call instead of keeping the last one, so a ping that told its end twice would show
// as two entries.
class PingRecorder : public VZAClickTrackerDelegate {
 public:
  void trackerDidRedirect(VZAClickTracker&, const platform::Url& url) override {
    ends.push_back({"reached", url.absoluteString(), {}});
  }
  void trackerDidFailWithError(VZAClickTracker&,
                               const std::optional<platform::Error>& error) override {
    ends.push_back({"failed", "", error});
  }
  std::vector<PingEnd> ends;
};

// A connection that only answers when the test says so: a ping that is still running.
class HeldPingConnection : public VZAMConnection {
 public:
  // Enters itself in the factory's list and leaves it on destruction, so the list shows which
  // connections still exist. The list belongs to the factory, which must therefore outlive its
  // connections; the tests declare it before their trackers.
  HeldPingConnection(platform::HttpRequest request, VZAMConnectionDelegate* delegate,
                     std::vector<HeldPingConnection*>& live)
      : request_(std::move(request)), delegate_(delegate), live_(live) {
    live_.push_back(this);
  }
  ~HeldPingConnection() override { std::erase(live_, this); }

  void start() override {}
  // After this there is no delegate to answer to, so answerOk() may only be called on a connection
  // that was not cancelled.
  void cancel() override { delegate_ = nullptr; }
  const platform::HttpRequest& request() const override { return request_; }

  // The server answers 200 with an empty body. The delegate may destroy the connection.
  void answerOk() {
    VZAMConnectionDelegate* delegate = delegate_;
    platform::HttpResponse response;
    // 200 makes the ping count as reached, and the final URL equal to the request's means no
    // redirect took place.
    response.statusCode = 200;
    response.finalUrl = request_.url;
    delegate->connectionDidReceiveResponse(*this, response);
    delegate->connectionDidFinishLoading(*this);
  }

 private:
  platform::HttpRequest request_;
  VZAMConnectionDelegate* delegate_;
  std::vector<HeldPingConnection*>& live_;
};

class HoldingPingFactory : public VZAMConnectionFactory {
 public:
  std::unique_ptr<VZAMConnection> connectionWithRequest(platform::HttpRequest request,
                                                        VZAMConnectionDelegate* delegate) override {
    // Both ways of asking for a connection end in the same function, so each connection is held
    // whichever one the caller uses.
    return newConnectionWithRequest(std::move(request), delegate, true);
  }
  std::unique_ptr<VZAMConnection> newConnectionWithRequest(platform::HttpRequest request,
                                                           VZAMConnectionDelegate* delegate,
                                                           bool) override {
    return std::make_unique<HeldPingConnection>(std::move(request), delegate, live);
  }
  // The existing connections in the order they were made: front() is the oldest one left.
  std::vector<HeldPingConnection*> live;
};

class VZAClickTrackerTest : public ::testing::Test {
 protected:
  // The application object is shared by the whole process; resetting it before and after each test
  // keeps background tasks and the allowance from leaking between tests.
  VZAClickTrackerTest() { Application::shared().reset(); }
  ~VZAClickTrackerTest() override {
    VZAMNSURLConnectionFactory::setSharedFactory(nullptr);
    VZAClickTracker::setApplicationOffersBackgroundTasks(true);
    Application::shared().reset();
  }

  // `path` starts with a slash, as it is appended directly to the peer's base URL; the result must
  // parse, since it is dereferenced unchecked.
  platform::Url pingURL(std::string_view path) const {
    return *platform::Url::parse(peer.baseUrl() + std::string(path));
  }
  size_t requestsFor(std::string_view path) const {
    // A local copy, so that begin() and end() belong to the same list.
    const std::vector<platform::AdServerRequest> taken = peer.requests();
    return std::count_if(taken.begin(), taken.end(),
                         [&](const platform::AdServerRequest& r) { return r.path == path; });
  }
  // Call it before starting a ping. Tests that don't call it send their requests to the peer.
  std::shared_ptr<HoldingPingFactory> holdConnections() {
    auto factory = std::make_shared<HoldingPingFactory>();
    VZAMNSURLConnectionFactory::setSharedFactory(factory);
    return factory;
  }

  platform::testing::ScopedSandbox sandbox;
  platform::testing::ScopedVirtualClock clock{1000};
  platform::AdServerPeer peer;
  // Owned by the fixture because a tracker holds its delegate weakly; a recorder without an owner
  // would hear nothing.
  std::shared_ptr<PingRecorder> recorder = std::make_shared<PingRecorder>();
};

TEST_F(VZAClickTrackerTest, APingEndsOnceAsTheServerAnsweredAndIsNeverRepeated) {
  struct Case {
    std::string path;
    std::string kind;
    std::string reached;  // after the peer's base URL, or a whole URL of another scheme
  };
  // 204 and 404 are failures of the status alone: the transfer worked, so the delegate gets no
  // error. The redirect to another scheme counts as reached, with that scheme's URL as the last
  // one.
  const std::vector<Case> cases = {
      {"/t/impression", "reached", "/t/impression"},
      {"/t/redirect-http", "reached", "/t/landed"},
      {"/t/redirect-scheme", "reached", "zozapeer://ping/landed"},
      {"/t/204", "failed", ""},
      {"/t/404", "failed", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    recorder->ends.clear();
    const auto tracker = VZAClickTracker::create();
    tracker->setDelegate(recorder);
    tracker->trackURL(pingURL(c.path));
    // The task is taken inside trackURL(), before the main loop runs at all.
    EXPECT_NE(tracker->backgroundTaskID(), platform::ui::kBackgroundTaskInvalid);
    EXPECT_EQ(Application::shared().runningBackgroundTaskCount(), 1u);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return tracker->hasTracked(); }, 30));
    // Runs on after the end, so that a second end or a repeated request would have time to show up
    // in the counts below.
    platform::RunLoop::main().runFor(1);

    ASSERT_EQ(recorder->ends.size(), 1u);
    EXPECT_EQ(recorder->ends[0].kind, c.kind);
    EXPECT_FALSE(recorder->ends[0].error);
    if (c.kind == "reached") {
      const std::string expected =
          c.reached.starts_with("/") ? peer.baseUrl() + c.reached : c.reached;
      EXPECT_EQ(recorder->ends[0].url, expected);
      EXPECT_EQ(tracker->trackingURL()->absoluteString(), expected);
    }
    EXPECT_EQ(requestsFor(c.path), 1u);
    EXPECT_EQ(tracker->backgroundTaskID(), platform::ui::kBackgroundTaskInvalid);
    EXPECT_EQ(Application::shared().runningBackgroundTaskCount(), 0u);
  }
  // The scheme redirect was not followed anywhere, and the http one once.
  EXPECT_EQ(requestsFor("/t/landed"), 1u);
}

TEST_F(VZAClickTrackerTest, ABrokenTransferFailsWithItsError) {
  const auto tracker = VZAClickTracker::create();
  tracker->setDelegate(recorder);
  // Relies on nothing listening on port 1 of the loopback address: the connection fails before
  // there is any status, so this failure carries an error, unlike the 404 above.
  tracker->trackURL(*platform::Url::parse("http://127.0.0.1:1/t/closed"));
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return tracker->hasTracked(); }, 30));
  ASSERT_EQ(recorder->ends.size(), 1u);
  EXPECT_EQ(recorder->ends[0].kind, "failed");
  ASSERT_TRUE(recorder->ends[0].error);
  EXPECT_EQ(recorder->ends[0].error->domain, "NSURLErrorDomain");
}

TEST_F(VZAClickTrackerTest, TheBackgroundAllowanceRunningOutStopsThePing) {
  const auto factory = holdConnections();
  platform::ui::AppDriver driver;
  ASSERT_TRUE(driver.launch());
  Application::shared().setBackgroundTimeAllowance(10);

  const auto tracker = VZAClickTracker::create();
  tracker->setDelegate(recorder);
  tracker->trackURL(pingURL("/t/click"));
  // The held connection never answers, so only the expiring allowance can stop this ping.
  ASSERT_EQ(factory->live.size(), 1u);
  ASSERT_TRUE(driver.enterBackground());
  // 11 goes past the allowance of 10, so the expiry handler runs and calls the tracker's reset().
  platform::RunLoop::main().runFor(11);

  // A stopped ping is not an ended one: hasTracked() stays false, the URL is gone with the file,
  // and the delegate hears nothing.
  EXPECT_TRUE(factory->live.empty());
  EXPECT_FALSE(tracker->hasTracked());
  EXPECT_FALSE(tracker->trackingURL());
  EXPECT_EQ(tracker->backgroundTaskID(), platform::ui::kBackgroundTaskInvalid);
  EXPECT_EQ(Application::shared().runningBackgroundTaskCount(), 0u);
  EXPECT_TRUE(recorder->ends.empty());
}

TEST_F(VZAClickTrackerTest, WithoutBackgroundTasksRunningPingsAreCountedEachForItself) {
  const auto factory = holdConnections();
  VZAClickTracker::setApplicationOffersBackgroundTasks(false);
  const auto collection = VZAClickTrackerCollection::create();
  // The count is shared by all trackers of the process, so the test needs to start from zero.
  EXPECT_FALSE(VZAClickTracker::activeTrackings());

  collection->trackURL(pingURL("/t/one"));
  collection->trackURL(pingURL("/t/two"));
  ASSERT_EQ(factory->live.size(), 2u);
  EXPECT_TRUE(VZAClickTracker::activeTrackings());
  EXPECT_EQ(Application::shared().runningBackgroundTaskCount(), 0u);

  // A fresh tracker's reset and an ended ping's cleanup take nothing off the other's count.
  VZAClickTracker::create()->reset();
  // The end takes the count from 2 to 1. The cleanup that follows resets the same tracker, which
  // no longer counts, so the count must stay at 1.
  factory->live.front()->answerOk();
  platform::RunLoop::main().runUntil([&] { return collection->trackers().size() == 1; }, 1);
  ASSERT_EQ(collection->trackers().size(), 1u);
  EXPECT_TRUE(VZAClickTracker::activeTrackings());

  // The first connection left the list with its tracker, so front() is now the second ping's. Its
  // end brings the count from 1 to 0 at once, without waiting for the cleanup.
  factory->live.front()->answerOk();
  EXPECT_FALSE(VZAClickTracker::activeTrackings());
}

// The same fixture under a second suite name.
class VZAClickTrackerCollectionTest : public VZAClickTrackerTest {};

TEST_F(VZAClickTrackerCollectionTest, MixedEntriesPingAndEndedPingsLeaveOnTheNextTurn) {
  const auto factory = holdConnections();
  const auto collection = VZAClickTrackerCollection::create();
  // Three of the five entries can ping: the URL, the text and the string value. The number 7 has
  // no string and "not a url" does not parse, so both are skipped without stopping the rest.
  collection->trackURLs(std::vector<VZATrackedURL>{
      pingURL("/t/url"),
      peer.baseUrl() + "/t/text",
      platform::Value(peer.baseUrl() + "/t/value"),
      platform::Value(int64_t{7}),
      std::string("not a url"),
  });
  ASSERT_EQ(collection->trackers().size(), 3u);
  std::vector<std::string> sent;
  // Connections are listed as they are made, so this also checks that the pings start in the order
  // of the entries.
  for (const HeldPingConnection* held : factory->live) sent.push_back(held->request().url);
  EXPECT_EQ(sent,
            (std::vector<std::string>{pingURL("/t/url").absoluteString(),
                                      peer.baseUrl() + "/t/text", peer.baseUrl() + "/t/value"}));

  // All three end within one turn: they are still held, and their files still there.
  const std::vector<HeldPingConnection*> held = factory->live;
  // Goes through a copy, since an answered connection may be destroyed and would then remove
  // itself from the factory's list during the loop.
  for (HeldPingConnection* connection : held) connection->answerOk();
  // The pings' files lie in a folder of the caches named after the host, here the peer's.
  const std::filesystem::path folder =
      platform::Sandbox::pathOf(platform::Sandbox::Folder::kCaches) / "127.0.0.1";
  EXPECT_EQ(collection->trackers().size(), 3u);
  EXPECT_EQ(platform::listDirectory(folder).size(), 3u);
  // The background tasks end with the pings themselves, while the trackers and files wait for the
  // cleanup.
  EXPECT_EQ(Application::shared().runningBackgroundTaskCount(), 0u);

  ASSERT_TRUE(
      platform::RunLoop::main().runUntil([&] { return collection->trackers().empty(); }, 1));
  EXPECT_TRUE(platform::listDirectory(folder).empty());
}

TEST_F(VZAClickTrackerCollectionTest, PingsEndingOnDifferentTurnsAllLeave) {
  const auto collection = VZAClickTrackerCollection::create();
  // Against the real peer each answer arrives in its own time, so a ping that ends after one
  // cleanup depends on the cleanup scheduled by its own end. The three cover a plain arrival, a
  // failure and a stopped redirect.
  collection->trackURLs(std::vector<platform::Url>{pingURL("/t/one"), pingURL("/t/204"),
                                                   pingURL("/t/redirect-scheme")});
  ASSERT_EQ(collection->trackers().size(), 3u);
  ASSERT_TRUE(
      platform::RunLoop::main().runUntil([&] { return collection->trackers().empty(); }, 30));
  for (const std::string path : {"/t/one", "/t/204", "/t/redirect-scheme"}) {
    EXPECT_EQ(requestsFor(path), 1u) << path;
  }
  EXPECT_TRUE(platform::listDirectory(
                  platform::Sandbox::pathOf(platform::Sandbox::Folder::kCaches) / "127.0.0.1")
                  .empty());
  EXPECT_EQ(Application::shared().runningBackgroundTaskCount(), 0u);
}

// A printout hears each ping as it starts and as it ends, with the answer still there and the
// tracker's verdict, though the ended ping leaves the collection before anyone looks at it again.
// A redirect to another scheme is reached though its stopped download kept no status.
TEST_F(VZAClickTrackerCollectionTest, TheObserverHearsEachPingStartAndEndWithItsAnswer) {
  std::vector<std::string> starts;
  std::map<std::string, std::string> ends;  // the status the answer kept, and the verdict
  // The lambdas refer to the two local containers, so the observer must be taken off before they
  // go out of scope.
  const auto before = VZAClickTrackerCollection::setObserver(
      {[&](const VZAClickTracker&, const platform::Url& url) {
         starts.push_back(url.absoluteString());
       },
       [&](const VZAClickTracker& tracker, bool reached, const std::optional<platform::Error>&) {
         const std::optional<platform::Url> url = tracker.trackingURL();
         // Keyed by the last URL reached, not the one asked for. The value joins status and
         // verdict, such as "404 failed"; -1 would mean that the tracker had already let go of its
         // file.
         ends[url ? url->absoluteString() : std::string("?")] =
             std::to_string(tracker.tracker() ? tracker.tracker()->httpStatusCode() : -1) +
             (reached ? " reached" : " failed");
       }});
  // An observer left behind by another test would show up here.
  EXPECT_FALSE(before.started || before.ended);
  const auto collection = VZAClickTrackerCollection::create();
  collection->trackURLs(std::vector<platform::Url>{pingURL("/t/one"), pingURL("/t/404"),
                                                   pingURL("/t/redirect-scheme")});
  ASSERT_TRUE(
      platform::RunLoop::main().runUntil([&] { return collection->trackers().empty(); }, 30));
  VZAClickTrackerCollection::setObserver({});

  EXPECT_EQ(starts, (std::vector<std::string>{pingURL("/t/one").absoluteString(),
                                              pingURL("/t/404").absoluteString(),
                                              pingURL("/t/redirect-scheme").absoluteString()}));
  // Checked before the lookups below, because operator[] on a map adds an entry for a missing key.
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_EQ(ends[pingURL("/t/one").absoluteString()], "200 reached");
  EXPECT_EQ(ends[pingURL("/t/404").absoluteString()], "404 failed");
  // The redirected ping is found by elimination: its key is the other scheme's URL, not the
  // address it was sent to. Only its verdict is compared, and exactly one such entry must exist.
  size_t otherScheme = 0;
  for (const auto& [url, end] : ends) {
    if (url == pingURL("/t/one").absoluteString() || url == pingURL("/t/404").absoluteString()) {
      continue;
    }
    ++otherScheme;
    EXPECT_TRUE(end.ends_with(" reached")) << url << ": " << end;
  }
  EXPECT_EQ(otherScheme, 1u);
}

TEST_F(VZAClickTrackerCollectionTest, ACollectionThatEndsStopsItsPings) {
  const auto factory = holdConnections();
  auto collection = VZAClickTrackerCollection::create();
  collection->trackURLs(std::vector<platform::Url>{pingURL("/t/a"), pingURL("/t/b")});
  EXPECT_EQ(factory->live.size(), 2u);
  EXPECT_EQ(Application::shared().runningBackgroundTaskCount(), 2u);
  // Drops the last reference while both pings are unanswered, so the destructor has to reset them:
  // their connections go and both background tasks end.
  collection.reset();
  EXPECT_TRUE(factory->live.empty());
  EXPECT_EQ(Application::shared().runningBackgroundTaskCount(), 0u);
  // Two calls must answer the same object.
  EXPECT_EQ(&VZAClickTrackerCollection::sharedInstance(),
            &VZAClickTrackerCollection::sharedInstance());
}

}  // namespace
}  // namespace tidora
