// The request object against the maker's peer: the callbacks and their order on the main loop,
// the object living on after its creator let go, form posts, redirects, gzip, and the ways a
// request ends (time-out, refused connection, error pages).
#include "src/common/httpRequestWithASI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "publish/ZNCommon/ZNGzipUtility.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora {
namespace {

using platform::FakeResponse;
using platform::MakerServicePeer;
using platform::PeerFault;

// The limit in seconds for each wait on the main loop. It is well above the 2 s delay the peer is
// given below, and it makes a callback that never comes fail the test rather than hang it.
constexpr double kWait = 5.0;

// Writes down every callback, whether it came on the main thread, and the body seen so far.
class RecordingDelegate : public kHttpRequestDelegate {
 public:
  void requestStarted(kHttpRequest&) override { note("started"); }
  void request(kHttpRequest&, const platform::HttpHeaders& headers) override {
    note("headers");
    lastHeaders = headers;
  }
  void request(kHttpRequest&, const platform::Data& data) override {
    note("data");
    // Gathered apart from the request's own copy, so the two can be compared, and so that the data
    // is still seen when the request keeps none.
    dataSeen.append(data.begin(), data.end());
  }
  void requestFinished(kHttpRequest& r) override { end("finished", r); }
  void requestFailed(kHttpRequest& r) override { end("failed", r); }

  std::vector<std::string> events;
  bool allOnMain = true;
  bool ended = false;
  // -1 means that no end was recorded, which keeps it apart from the status 0 of a request that
  // got no answer.
  int status = -1;
  int errorType = -1;
  std::optional<std::string> body;
  std::string dataSeen;
  platform::HttpHeaders lastHeaders;

 private:
  void note(std::string event) {
    // Once a single callback has come on another thread, this stays false for the rest of the run.
    allOnMain = allOnMain && platform::isMainThread();
    events.push_back(std::move(event));
  }
  // Reads the results inside the last callback, because a request that its creator let go of is
  // freed soon after it.
  void end(std::string event, kHttpRequest& r) {
    note(std::move(event));
    ended = true;
    status = r.responseStatusCode();
    errorType = r.httpRequestErrorType();
    body = r.responseStringWithUtf8();
  }
};

class HttpRequestWithASITest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp() keeps the test body from running, so no test waits on a peer that
  // is not there.
  void SetUp() override { ASSERT_TRUE(peer_.isRunning()); }

  // Starts `request` for `path`, lets go of it as every caller does, and waits for its end.
  // Answers whether the object was freed once its last callback had run.
  bool runDetached(std::shared_ptr<httpRequestWithASI> request, const std::string& url) {
    request->setURL(url);
    request->setDelegate(&delegate_);
    request->start();
    // Taken before reset(), while there is still a reference to derive it from.
    std::weak_ptr<httpRequestWithASI> watch = request;
    request.reset();
    // From here on only the request's self_ holds it. Its last callback needs the main loop, which
    // does not turn before runUntil() below, so the request cannot have ended yet.
    EXPECT_FALSE(watch.expired()) << "the request must keep itself alive while it runs";
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return delegate_.ended; }, kWait));
    return watch.expired();
  }

  MakerServicePeer peer_;
  // Requests keep a bare pointer to this object, so it has to be there until their last callback.
  RecordingDelegate delegate_;
};

TEST_F(HttpRequestWithASITest, GetDeliversEveryCallbackOnTheMainLoopAndThenFreesItself) {
  EXPECT_TRUE(runDetached(httpRequestWithASI::create(),
                          peer_.url(MakerServicePeer::kRemoteSwitches) + "?ver=1.0"));
  EXPECT_EQ(delegate_.events, (std::vector<std::string>{"started", "headers", "data", "finished"}));
  EXPECT_TRUE(delegate_.allOnMain);
  EXPECT_EQ(delegate_.status, 200);
  EXPECT_EQ(delegate_.errorType, 0);
  EXPECT_EQ(delegate_.body, R"({"i.s.a":true,"i.s.c":true})");
  // Compares the two routes of the body: the copy the request collected and the bytes passed on to
  // the delegate.
  EXPECT_EQ(delegate_.dataSeen, *delegate_.body);
  const auto sent = peer_.lastRequest(MakerServicePeer::kRemoteSwitches);
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.queryValue("ver"), "1.0");
}

TEST_F(HttpRequestWithASITest, FormPostSendsItsFieldsAndGetIgnoresThem) {
  auto post = httpRequestWithASI::create("POST");
  EXPECT_EQ(post->requestMethod(), 1);
  // The value comes first and the key second, so this sends type=memory.
  post->setPostValue("memory", "type");
  post->setPostValue("1048576", "size");
  // Moved in, not copied: a reference left in the test would keep the request alive and make
  // runDetached() answer false.
  EXPECT_TRUE(runDetached(std::move(post), peer_.url(MakerServicePeer::kCleanReport)));
  const auto report = peer_.lastRequest(MakerServicePeer::kCleanReport);
  EXPECT_EQ(report.method, "POST");
  EXPECT_EQ(report.formValue("type"), "memory");
  EXPECT_EQ(report.formValue("size"), "1048576");

  auto get = httpRequestWithASI::create();
  EXPECT_EQ(get->requestMethod(), 0);
  get->setPostValue("ignored", "field");
  // A GET object answers before it looks at the path, so the file is not even opened.
  EXPECT_FALSE(get->addFile("/dev/null"));
  // Not a file to attach: refused without a throw.
  EXPECT_FALSE(httpRequestWithASI::create("POST")->addFile("/proc/self"));
  // A fresh recorder is needed for each run. With `ended` still true from the run before, the wait
  // would be over at once and the old results would be checked.
  delegate_ = RecordingDelegate();
  EXPECT_TRUE(runDetached(std::move(get), peer_.url(MakerServicePeer::kAdConfig)));
  const auto sent = peer_.lastRequest(MakerServicePeer::kAdConfig);
  EXPECT_EQ(sent.method, "GET");
  EXPECT_TRUE(sent.body.empty());
}

TEST_F(HttpRequestWithASITest, RedirectResponseIsNotForwardedAndTheFinalBodyIsKept) {
  FakeResponse moved = FakeResponse::redirect(peer_.url(MakerServicePeer::kAdConfig));
  // Gives the redirect a body of its own, so the test can tell whether it leaks into the result.
  moved.body = "moved away";
  peer_.setAnswer("GET", "/old/displayad.json", moved);
  EXPECT_TRUE(runDetached(httpRequestWithASI::create(), peer_.url("/old/displayad.json")));
  // A followed redirect starts the request afresh; only the final answer reaches the delegate.
  EXPECT_EQ(delegate_.events,
            (std::vector<std::string>{"started", "started", "headers", "data", "finished"}));
  EXPECT_EQ(delegate_.status, 200);
  // Were the collected bytes not cleared at each response's headers, "moved away" would stand in
  // front of this text.
  EXPECT_EQ(delegate_.body, R"({"e":true,"t":1})");
  EXPECT_EQ(delegate_.dataSeen, *delegate_.body);
  // Only the redirect response carries "Location", so finding it here would mean that its headers
  // had reached the delegate.
  EXPECT_FALSE(delegate_.lastHeaders.contains("Location"));
}

TEST_F(HttpRequestWithASITest, GzipBodyIsInflated) {
  const std::string text = R"({"v":2013111204,"note":"compressed by the service"})";
  const auto zipped = ZNGzipUtility::gzipData(
      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  // An ASSERT, because the next statement dereferences the result.
  ASSERT_TRUE(zipped);
  FakeResponse answer = FakeResponse::text(std::string(zipped->begin(), zipped->end()));
  // Tells the receiving side that the body is compressed; without this header the text below would
  // be compared with the raw gzip bytes.
  answer.headers.set("Content-Encoding", "gzip");
  answer.contentType = "application/json";
  peer_.setAnswer("GET", "/gzip.json", answer);
  EXPECT_TRUE(runDetached(httpRequestWithASI::create(), peer_.url("/gzip.json")));
  EXPECT_EQ(delegate_.body, text);
}

TEST_F(HttpRequestWithASITest, EveryWayARequestEndsReachesTheDelegate) {
  // A port that was free a moment ago: nothing listens there any more.
  std::string refusedUrl;
  {
    // The inner scope shuts this server down before any case runs, while its address with the port
    // lives on in refusedUrl.
    platform::FakeServer gone;
    refusedUrl = gone.url("/zudovaz/checknewblack.php");
  }
  struct Case {
    const char* name;
    PeerFault fault;
    std::string url;
    std::string end;
    int status;
    int errorType;
  };
  const std::string blacklist = peer_.url(MakerServicePeer::kBlacklistVersion);
  // The last two columns are the status and the error type. A request without an answer has status
  // 0 and a non-zero error type; an error page has its own status and error type 0.
  const std::vector<Case> cases = {
      {"timeout", PeerFault::Timeout, blacklist, "failed", 0, 2},
      {"refused", PeerFault::None, refusedUrl, "failed", 0, 1},
      {"404 page", PeerFault::NotFoundPage, blacklist, "finished", 404, 0},
      {"500 json", PeerFault::ServerErrorJson, blacklist, "finished", 500, 0},
  };
  // The peer holds its answer back for 2 s while each request gives up after 0.3 s, so the
  // time-out is sure to come first.
  peer_.setTimeoutDelay(2.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set in every round, so the fault of one case does not carry over into the next.
    peer_.setFault(MakerServicePeer::kBlacklistVersion, c.fault);
    delegate_ = RecordingDelegate();
    auto request = httpRequestWithASI::create();
    request->setTimeOutSeconds(0.3);
    EXPECT_TRUE(runDetached(std::move(request), c.url));
    // Only the first and last events are compared, as those between differ: a failure brings
    // neither headers nor data, a page brings both.
    EXPECT_EQ(delegate_.events.back(), c.end);
    EXPECT_EQ(delegate_.events.front(), "started");
    EXPECT_EQ(delegate_.status, c.status);
    EXPECT_EQ(delegate_.errorType, c.errorType);
  }
}

TEST_F(HttpRequestWithASITest, BodyCollectionOffAnswersNothingButStillForwardsData) {
  auto request = httpRequestWithASI::create();
  // Turned off before the start, so no part of the body is collected. The test keeps its own
  // reference this time, because it questions the request after the end.
  request->setKeepReceiveData(false);
  request->setURL(peer_.url(MakerServicePeer::kDeviceVersion));
  request->setDelegate(&delegate_);
  request->start();
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return delegate_.ended; }, kWait));
  EXPECT_EQ(delegate_.dataSeen, R"({"d.v":7})");
  // Every text getter goes through responseData(), so all four answer nullopt when nothing was
  // collected.
  EXPECT_FALSE(request->responseData());
  EXPECT_FALSE(request->responseString());
  EXPECT_FALSE(request->responseStringWithUtf8());
  EXPECT_FALSE(request->responseString("UTF-8"));
}

TEST_F(HttpRequestWithASITest, TextIsReadInTheDeclaredCharsetElseLatin1) {
  struct Case {
    std::string contentType;
    std::string bytes;
    std::optional<std::string> expected;
  };
  // In order: two characters of two bytes each in GB18030, a charset name in quotes, a lone E9
  // that is "é" in the default ISO-8859-1, and a body declared as UTF-8 that starts with FF, a
  // byte UTF-8 never uses.
  const std::vector<Case> cases = {
      {"text/plain; charset=GB18030", "\xC4\xDA\xB4\xE6", "内存"},
      {"text/plain; charset=\"utf-8\"", "\xE5\x86\x85", "内"},
      {"text/plain", "caf\xE9", "café"},
      {"text/plain; charset=utf-8", "\xFF\xFE broken", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentType);
    FakeResponse answer = FakeResponse::text(c.bytes);
    answer.contentType = c.contentType;
    // Each round replaces the answer at the same path, so the content type and the bytes always
    // belong to the current case.
    peer_.setAnswer("GET", "/text", answer);
    auto request = httpRequestWithASI::create();
    request->setURL(peer_.url("/text"));
    delegate_ = RecordingDelegate();
    request->setDelegate(&delegate_);
    request->start();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return delegate_.ended; }, kWait));
    EXPECT_EQ(request->responseString(), c.expected);
  }
}

TEST_F(HttpRequestWithASITest, CancelledOnTheSharedQueueItFailsAndFreesItself) {
  // The long delay keeps the request waiting for its answer, which leaves time to cancel it.
  peer_.setTimeoutDelay(2.0);
  peer_.setFault(MakerServicePeer::kAdConfig, PeerFault::Timeout);
  auto request = httpRequestWithASI::create();
  request->setURL(peer_.url(MakerServicePeer::kAdConfig));
  request->setDelegate(&delegate_);
  request->start();
  std::weak_ptr<httpRequestWithASI> watch = request;
  request.reset();
  // Waits until the peer has seen the request, so the cancel meets one that is already under way.
  ASSERT_TRUE(platform::RunLoop::main().runUntil(
      [&] { return !peer_.requestsFor(MakerServicePeer::kAdConfig).empty(); }, kWait));
  // The queue belongs to the whole process, so this would end any other request as well. The other
  // tests wait for theirs to finish, which leaves just this one.
  httpRequestWithASI::defaultASINetworkQueue().cancelAllOperations();
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return delegate_.ended; }, kWait));
  EXPECT_EQ(delegate_.events, (std::vector<std::string>{"started", "failed"}));
  // Cancelling has no branch of its own in httpRequestErrorType() and falls under "any other
  // failure".
  EXPECT_EQ(delegate_.errorType, 3);
  // The request is let go on this path too: a cancelled operation still reaches onCompleted(),
  // which gives up self_.
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace tidora
