/*
 * Exercises LMRequest in two halves. The first builds requests and compares URL, headers and body
 * with written-out expectations, without sending anything. The second starts a FakeServer for each
 * test, sends requests through the fixture's post() and run(), and reads the outcome from an
 * LMRequestRecorder, the delegate that logs each callback as a short event name. Tests wait by
 * turning the main RunLoop until a condition holds. The tests on dropping and ownership add weak
 * pointers, and where timing matters a gate on the server's reply, to pin down when a request is
 * let go.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LMRequest.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"

namespace tidora {
namespace {

// Upper bound handed to runUntil, so a request that never ends fails an assertion instead of
// hanging the run.
constexpr double kLMRequestWait = 10.0;
// The multipart boundary, which has to equal LMRequest's own character for character. The expected
// bodies put two dashes before it, and two more after it on the closing line.
const std::string kB = "429omzyocvkswjburtnw26zohbgt931w93pojihfxojb0uz";

// Copies by iterator rather than as a C string, so zero bytes inside a PNG do not cut the
// comparison short.
std::string text(const platform::Data& data) {
  return std::string(data.begin(), data.end());
}

std::shared_ptr<const platform::ui::Image> smallPicture() {
  return platform::ui::Image::withPixels(2, 1, {0xFFFF0000u, 0x8000FF00u});
}

// Hears everything a request says, in order.
class LMRequestRecorder : public LMRequestDelegate {
 public:
  void requestDidReceiveResponse(LMRequest&, const platform::HttpResponse& r) override {
    events.push_back("response");
    status = r.statusCode;
  }
  void requestDidReceiveRawData(LMRequest&, const platform::Data& data) override {
    events.push_back("raw");
    // Keeps a copy, so the bytes can still be compared after the callback has returned.
    raw = data;
  }
  void requestDidFailWithError(LMRequest&, const platform::Error& e) override {
    events.push_back("fail");
    error = e;
  }
  void requestDidFinishLoadingWithResult(LMRequest&, const platform::Value& r) override {
    events.push_back("result");
    result = r;
  }
  // Tests whether the optionals are filled, not what they hold. A response or raw data alone does
  // not end the wait.
  bool ended() const { return error || result; }

  std::vector<std::string> events;
  int status = 0;
  // Optional, to tell an empty body from no raw callback: the "empty" reply below expects an empty
  // Data here, not nullopt.
  std::optional<platform::Data> raw;
  std::optional<platform::Error> error;
  std::optional<platform::Value> result;
};

// The error expected for a reply that cannot be read as JSON. The code in its dictionary is the
// text "200", not a number.
platform::Error parseError() {
  return platform::Error("MicroblogSDKErrorDomain", 101,
                         platform::Value::Dictionary{{"MicroblogSDKErrorCodeKey", "200"}});
}

// --- What a request sends -------------------------------------------------------------------

TEST(LMRequestBytesTest, QueriesCarryOnlyTextsPercentEncodedAfterTheRightJoint) {
  const LMParams authorize{{"client_id", "1234567890"},
                           {"response_type", "code"},
                           {"redirect_uri", "http://r.invalid/cb"},
                           {"display", "mobile"}};
  // One parameter of each kind. Only "a" and "b" may reach a query: the number 12 is left out just
  // like the picture and the data.
  const LMParams mixed{{"a", "x y"},
                       {"n", LMParamValue(platform::Value(12))},
                       {"pic", smallPicture()},
                       {"d", platform::Data{1, 2}},
                       {"b", "中&="}};
  // The joint is "?" on a bare URL and "&" when the URL has a query already. Escaping covers the
  // separators too: "中&=" becomes the three UTF-8 bytes %E4%B8%AD, then %26 and %3D. POST and
  // DELETE leave the URL untouched.
  const struct {
    const char* base;
    const LMParams* params;
    const char* method;
    const char* expected;
  } cases[] = {
      {"https://h.invalid/oauth2/authorize", &authorize, "GET",
       "https://h.invalid/oauth2/authorize?client_id=1234567890&response_type=code&redirect_uri="
       "http%3A%2F%2Fr.invalid%2Fcb&display=mobile"},
      {"https://h.invalid/p", &mixed, "GET", "https://h.invalid/p?a=x%20y&b=%E4%B8%AD%26%3D"},
      {"https://h.invalid/p?v=1", &mixed, "GET",
       "https://h.invalid/p?v=1&a=x%20y&b=%E4%B8%AD%26%3D"},
      {"https://h.invalid/p", nullptr, "GET", "https://h.invalid/p?"},
      {"https://h.invalid/p", &mixed, "POST", "https://h.invalid/p"},
      {"https://h.invalid/p", &mixed, "DELETE", "https://h.invalid/p"},
  };
  // Stands in for the null entry in the table. That row shows that a GET without parameters still
  // gains a bare "?".
  const LMParams none;
  for (const auto& c : cases) {
    EXPECT_EQ(LMRequest::serializeURL(c.base, c.params ? *c.params : none, c.method), c.expected);
  }
  // A dictionary with nothing but a number gives an empty string, without a dangling "n=".
  EXPECT_EQ(LMRequest::stringFromDictionary({{"n", LMParamValue(platform::Value(1))}}), "");
}

TEST(LMRequestBytesTest, AFormBodyIsTheQueryTextAndOtherTypesSendNoBody) {
  const LMParams params{{"status", "héllo & bye"},
                        {"n", LMParamValue(platform::Value(3))},
                        {"access_token", "2.00abc"}};
  auto request = LMRequest::requestWithURL("https://h.invalid/p", "POST", params,
                                           LMRequest::kPostDataForm, {}, {});
  EXPECT_EQ(text(request->postBody()), "status=h%C3%A9llo%20%26%20bye&access_token=2.00abc");
  // Changes the type of the same request, so the body must follow the current type and not the one
  // given at creation.
  for (int32_t type : {0, 3, -1}) {
    request->setPostDataType(type);
    EXPECT_TRUE(request->postBody().empty()) << type;
  }
}

TEST(LMRequestBytesTest, MultipartBodiesAreWellFormedWhateverTheNumberOfFiles) {
  const auto picture = smallPicture();
  // The expected bodies embed this encoding, so encoding the same picture again must yield the
  // same bytes.
  const std::string png = text(picture->pngData());
  // With an empty encoding the comparisons below could pass without any picture in the body.
  ASSERT_FALSE(png.empty());
  const std::string field = "Content-Disposition: form-data; name=";
  const std::string pictureHead =
      "; filename=\"file.png\"\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: "
      "binary\r\n\r\n";
  // Unlike a picture's head, this one carries no filename; it starts with the line break that ends
  // the disposition line.
  const std::string dataHead =
      "\r\nContent-Type: content/unknown\r\nContent-Transfer-Encoding: binary\r\n\r\n";
  // Fields come first in their own order, then files in theirs: a (data), status, b (picture) is
  // sent as status, a, b. A number is written as text here, although queries and forms drop it.
  // Each part ends with a line break, and the closing boundary appears once, even with no
  // parameters.
  const struct {
    const char* name;
    LMParams params;
    std::string expected;
  } cases[] = {
      {"one picture, set aside behind the fields",
       {{"source", "111"},
        {"status", "hi 你"},
        {"pic", picture},
        {"n", LMParamValue(platform::Value(12))}},
       "--" + kB + "\r\n" + field + "\"source\"\r\n\r\n111\r\n" +  //
           "--" + kB + "\r\n" + field + "\"status\"\r\n\r\nhi 你\r\n" + "--" + kB + "\r\n" + field +
           "\"n\"\r\n\r\n12\r\n" +  //
           "--" + kB + "\r\n" + field + "\"pic\"" + pictureHead + png + "\r\n" + "--" + kB +
           "--\r\n"},
      {"no file",
       {{"source", "111"}, {"status", "hi"}},
       "--" + kB + "\r\n" + field + "\"source\"\r\n\r\n111\r\n" +     //
           "--" + kB + "\r\n" + field + "\"status\"\r\n\r\nhi\r\n" +  //
           "--" + kB + "--\r\n"},
      {"two files",
       {{"a", platform::Data{'A', 'B'}}, {"status", "s"}, {"b", picture}},
       "--" + kB + "\r\n" + field + "\"status\"\r\n\r\ns\r\n" +  //
           "--" + kB + "\r\n" + field + "\"a\"" + dataHead + "AB\r\n" + "--" + kB + "\r\n" + field +
           "\"b\"" + pictureHead + png + "\r\n" +  //
           "--" + kB + "--\r\n"},
      {"nothing at all", {}, "--" + kB + "--\r\n"},
  };
  for (const auto& c : cases) {
    auto request = LMRequest::requestWithURL("https://h.invalid/p", "POST", c.params,
                                             LMRequest::kPostDataMultipart, {}, {});
    EXPECT_EQ(text(request->postBody()), c.expected) << c.name;
  }
}

TEST(LMRequestBytesTest, ThePlatformRequestIgnoresTheCacheWaitsLongAndLetsExtraFieldsWin) {
  const LMParams params{{"status", "s"}};
  const struct {
    const char* method;
    int32_t type;
    platform::HttpHeaders extra;
    // nullopt means that the header must be absent, as for a GET.
    std::optional<std::string> contentType;
  } cases[] = {
      {"POST", LMRequest::kPostDataForm, {}, "application/x-www-form-urlencoded"},
      {"POST", LMRequest::kPostDataMultipart, {}, "multipart/form-data; boundary=" + kB},
      {"POST", LMRequest::kPostDataMultipart, {{"content-type", "text/x-mine"}}, "text/x-mine"},
      {"GET", LMRequest::kPostDataForm, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto request =
        LMRequest::requestWithURL("https://h.invalid/p", c.method, params, c.type, c.extra, {});
    const platform::HttpRequest sent = request->urlRequest();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.timeoutSeconds, 180);
    EXPECT_EQ(sent.responseCache, nullptr);
    EXPECT_EQ(sent.headers.get("Content-Type"), c.contentType) << c.method << " " << c.type;
    // Counts the values as well: the lower-case "content-type" passed as an extra must replace the
    // default, not stand beside it.
    EXPECT_EQ(sent.headers.values("Content-Type").size(), c.contentType ? 1u : 0u);
    // The method is wrapped in a std::string because comparing two char pointers would compare
    // addresses. A GET sends no body even though its type says form.
    EXPECT_EQ(sent.body, std::string(c.method) == "POST" ? request->postBody() : platform::Data{});
  }
}

TEST(LMRequestBytesTest, TheAccessTokenConstructorSetsOrReplacesTheToken) {
  auto request = LMRequest::requestWithAccessToken(
      "new", "https://h.invalid/p", "POST", {{"access_token", "old"}, {"status", "s"}}, 1, {}, {});
  // The new token takes over the old one's place, ahead of status, and appears once.
  EXPECT_EQ(text(request->postBody()), "access_token=new&status=s");
  request = LMRequest::requestWithAccessToken("t", "https://h.invalid/p", "GET", {}, 0, {}, {});
  // With no parameters to replace, the token is added and, this being a GET, travels in the query.
  EXPECT_EQ(request->urlRequest().url, "https://h.invalid/p?access_token=t");
}

TEST(LMRequestBytesTest, ParametersKeepTheirFirstPlaceAndValuesTheirPhoneKinds) {
  // The repeated "a" keeps its first position but takes the later value, which leaves a=3, b=2.
  LMParams params{{"a", "1"}, {"b", "2"}, {"a", "3"}};
  params.set("c", platform::Value("text"));
  // Turning "b" from text into data takes it out of the query text, and the number "d" never
  // enters it; hence "a=3&c=text" below.
  params.set("b", platform::Value(platform::Data{7}));
  params.set("d", platform::Value(2.5));
  EXPECT_EQ(LMRequest::stringFromDictionary(params), "a=3&c=text");
  ASSERT_NE(params.find("b"), nullptr);
  EXPECT_EQ(params.find("b")->kind(), LMParamValue::Kind::Data);
  EXPECT_EQ(params.find("d")->textForm(), "2.5");
  EXPECT_EQ(params.find("e"), nullptr);
  // A null picture pointer counts as data, not as a picture.
  EXPECT_EQ(LMParamValue(std::shared_ptr<platform::ui::Image>()).kind(), LMParamValue::Kind::Data);
}

// --- Against a server -------------------------------------------------------------------------

class LMRequestServerTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test waits on a server that
  // did not start.
  void SetUp() override { ASSERT_TRUE(server_.isRunning()); }

  // Sends `request` and waits for its outcome.
  void run(const std::shared_ptr<LMRequest>& request) {
    request->connect();
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return recorder_->ended(); }, kLMRequestWait));
    // Turns the loop a little longer after the outcome, so that a surplus callback would land in
    // events and break the exact comparisons.
    platform::RunLoop::main().runFor(0.01);
  }

  // Hands over whatever recorder_ holds now, so a test that wants a fresh recorder must replace it
  // before calling this.
  std::shared_ptr<LMRequest> post(std::string path, LMParams params, int32_t type) {
    return LMRequest::requestWithURL(server_.url(path), "POST", std::move(params), type, {},
                                     recorder_);
  }

  platform::FakeServer server_;
  std::shared_ptr<LMRequestRecorder> recorder_ = std::make_shared<LMRequestRecorder>();
};

TEST_F(LMRequestServerTest, TheServerReadsEveryPartOfEveryMultipartBody) {
  server_.route("POST", "/up",
                [](const platform::FakeRequest&) { return platform::FakeResponse::text("{}"); });
  const auto picture = smallPicture();
  const struct {
    LMParams params;
    std::vector<std::string> parts;  // name=content, as the server sorted them
  } cases[] = {
      {{{"status", "s"}, {"uid", "9"}}, {"status=s", "uid=9"}},
      {{{"status", "s"}, {"pic", picture}}, {"pic=<png>", "status=s"}},
      {{{"a", platform::Data{'x'}}, {"status", "s"}, {"b", platform::Data{'y', 'z'}}},
       {"a=x", "b=yz", "status=s"}},
  };
  for (const auto& c : cases) {
    // A fresh recorder for each case; otherwise ended() would be true at once from the previous
    // one.
    recorder_ = std::make_shared<LMRequestRecorder>();
    run(post("/up", c.params, LMRequest::kPostDataMultipart));
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"response", "raw", "result"}));
    const platform::FakeRequest got = server_.lastRequest("/up");
    std::vector<std::string> parts;
    for (const auto& part : got.parts) {
      // Shortens the content to "<png>" only if file name, type and bytes all match. Any
      // difference leaves the raw content in the list, and the comparison fails.
      const bool isPng = part.filename == "file.png" && part.contentType == "image/png" &&
                         part.content == text(picture->pngData());
      parts.push_back(part.name + "=" + (isPng ? "<png>" : part.content));
    }
    EXPECT_EQ(parts, c.parts);
    EXPECT_TRUE(got.rawQuery.empty()) << "a POST carries no query";
  }
}

TEST_F(LMRequestServerTest, AFormPostArrivesAsFormFields) {
  server_.route("POST", "/f",
                [](const platform::FakeRequest&) { return platform::FakeResponse::text("{}"); });
  run(post("/f", {{"status", "a b&c=d"}, {"access_token", "t"}}, LMRequest::kPostDataForm));
  const platform::FakeRequest got = server_.lastRequest("/f");
  // The value comes back whole only if "&" and "=" were escaped; otherwise the server would see a
  // second field named "c".
  EXPECT_EQ(got.formValue("status"), "a b&c=d");
  EXPECT_EQ(got.formValue("access_token"), "t");
}

TEST_F(LMRequestServerTest, RepliesBecomeOneResultOrOneErrorOfTheDomain) {
  const platform::Value apiError =
      platform::Value::Dictionary{{"error", "expired_token"}, {"error_code", 31727}};
  // Each row fills either result or error. Unreadable bodies give code 101. An object whose
  // error_code is anything but 200, as number or text, gives code 100 with the whole reply
  // attached, and a null error_code counts as such. The HTTP status does not decide: {"id":7} on a
  // 500 is still a result. A JSON null hands over the four raw bytes.
  const struct {
    const char* name;
    std::string body;
    int status;
    std::optional<platform::Value> result;
    std::optional<platform::Error> error;
  } cases[] = {
      {"empty", "", 200, std::nullopt, parseError()},
      {"not UTF-8", "{\"a\":\"\xff\"}", 200, std::nullopt, parseError()},
      {"not JSON", "<html>busy</html>", 200, std::nullopt, parseError()},
      {"array", "[1,\"a\"]", 200, platform::Value(platform::Value::Array{1, "a"}), std::nullopt},
      {"error_code 200", "{\"error_code\":200,\"id\":5}", 200,
       platform::Value(platform::Value::Dictionary{{"error_code", 200}, {"id", 5}}), std::nullopt},
      {"error_code 200 as text", "{\"error_code\":\"200\"}", 200,
       platform::Value(platform::Value::Dictionary{{"error_code", "200"}}), std::nullopt},
      {"other error_code", "{\"error\":\"expired_token\",\"error_code\":31727}", 200, std::nullopt,
       platform::Error("MicroblogSDKErrorDomain", 100, apiError)},
      {"error_code null", "{\"error_code\":null}", 200, std::nullopt,
       platform::Error("MicroblogSDKErrorDomain", 100,
                       platform::Value::Dictionary{{"error_code", nullptr}})},
      {"plain object on a 500", "{\"id\":7}", 500,
       platform::Value(platform::Value::Dictionary{{"id", 7}}), std::nullopt},
      {"JSON null hands on the bytes", "null", 200,
       platform::Value(platform::Data{'n', 'u', 'l', 'l'}), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Capturing the row by reference works because the table outlives the loop and run() waits for
    // the outcome before the next row.
    server_.route("POST", "/r", [&c](const platform::FakeRequest&) {
      return platform::FakeResponse::text(c.body, c.status);
    });
    recorder_ = std::make_shared<LMRequestRecorder>();
    run(post("/r", {}, LMRequest::kPostDataForm));
    // The raw bytes are reported before the reply is judged, so "raw" precedes a failure too.
    EXPECT_EQ(recorder_->events,
              (std::vector<std::string>{"response", "raw", c.error ? "fail" : "result"}));
    EXPECT_EQ(recorder_->status, c.status);
    EXPECT_EQ(recorder_->raw, platform::Data(c.body.begin(), c.body.end()));
    // Both optionals are compared in each row, so the one that should be empty is checked as well.
    EXPECT_EQ(recorder_->result, c.result);
    EXPECT_EQ(recorder_->error, c.error);
  }
}

TEST_F(LMRequestServerTest, ATransportFailureIsPassedOnAsThePlatformsError) {
  int closed = 0;
  {
    // Starts a server just to learn a port, then destroys it at the end of the block, leaving
    // nothing to answer there.
    platform::FakeServer gone;
    closed = gone.port();
  }
  auto request = LMRequest::requestWithURL("http://127.0.0.1:" + std::to_string(closed) + "/p",
                                           "GET", {{"a", "1"}}, 0, {}, recorder_);
  run(request);
  // No response and no raw data come first, since no connection was made.
  EXPECT_EQ(recorder_->events, std::vector<std::string>{"fail"});
  ASSERT_TRUE(recorder_->error);
  EXPECT_EQ(recorder_->error->domain, "NSURLErrorDomain");
  // NSURLErrorCannotConnectToHost.
  EXPECT_EQ(recorder_->error->code, -1004);
  // The failing address includes "?a=1": it is the URL as sent, not the base passed in.
  EXPECT_EQ(recorder_->error->userInfo["NSErrorFailingURLStringKey"],
            platform::Value("http://127.0.0.1:" + std::to_string(closed) + "/p?a=1"));
  EXPECT_FALSE(request->isConnected());
}

// Holds every request to "/held" until released, so a test can act while one is in flight.
class LMRequestGate {
 public:
  explicit LMRequestGate(platform::FakeServer& server) {
    server.route("POST", "/held", [this](const platform::FakeRequest&) {
      std::unique_lock lock(mutex_);
      // The predicate lets a request through at once if the gate was opened before it arrived, and
      // guards against spurious wake-ups.
      changed_.wait(lock, [this] { return open_; });
      return platform::FakeResponse::text("{\"id\":1}");
    });
  }
  // Opens on the way out as well, so a test that leaves early on an assertion does not keep the
  // handler waiting. Opening twice changes nothing.
  ~LMRequestGate() { open(); }
  void open() {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a handler that has just checked the flag cannot miss the
    // notification. Nothing sets it back: a gate opens for good.
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

TEST_F(LMRequestServerTest, ADroppedRequestSaysNothingMoreAndIsLetGo) {
  for (const bool ownerLetsGo : {false, true}) {
    SCOPED_TRACE(ownerLetsGo ? "owner lets go after dropping" : "owner keeps it");
    // Resets the count, so that "== 1" below means this round's request and not the last one's.
    server_.clearRequests();
    LMRequestGate gate(server_);
    recorder_ = std::make_shared<LMRequestRecorder>();
    auto request = post("/held", {}, 1);
    request->connect();
    // Waits until the server has the request, so that disconnect() strikes while the reply is held
    // back.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server_.requestCount() == 1; },
                                                   kLMRequestWait));
    request->disconnect();
    EXPECT_FALSE(request->isConnected());
    // Opened only after disconnect(): the reply can now be sent, and the recorder must still hear
    // nothing.
    gate.open();
    std::weak_ptr<LMRequest> watched = request;
    if (ownerLetsGo) request.reset();
    // The client lets go of a cancelled transfer's completion, which held the request: once that
    // happened nothing can call back.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return ownerLetsGo ? watched.expired() : watched.use_count() == 1; },
        kLMRequestWait));
    platform::RunLoop::main().runFor(0.05);
    // Dropping a request is silent: not even a failure is reported.
    EXPECT_TRUE(recorder_->events.empty());
  }
}

TEST_F(LMRequestServerTest, ARunningRequestWhoseOwnerLetsGoStillFinishes) {
  LMRequestGate gate(server_);
  std::weak_ptr<LMRequest> watched;
  {
    // The test's only strong reference lives in this block. Past its end, with the gate still
    // shut, only the running transfer can keep the request alive.
    auto request = post("/held", {}, 1);
    watched = request;
    request->connect();
  }
  EXPECT_FALSE(watched.expired()) << "the transfer keeps it";
  gate.open();
  ASSERT_TRUE(
      platform::RunLoop::main().runUntil([&] { return recorder_->ended(); }, kLMRequestWait));
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"response", "raw", "result"}));
  // Once finished, the request must also be freed, which would not happen if it and its transfer
  // kept holding each other.
  ASSERT_TRUE(
      platform::RunLoop::main().runUntil([&] { return watched.expired(); }, kLMRequestWait));
}

TEST_F(LMRequestServerTest, AGoneDelegateIsNotToldAndADelegateMayDropTheRequestMidway) {
  server_.route("POST", "/ok", [](const platform::FakeRequest&) {
    return platform::FakeResponse::text("{\"id\":1}");
  });
  // A delegate that drops the request as soon as the answer's header is in.
  class Dropper : public LMRequestRecorder {
   public:
    void requestDidReceiveResponse(LMRequest& request, const platform::HttpResponse& r) override {
      // Records before dropping, so "response" is in the list when disconnect() cuts off the raw
      // data and the result.
      LMRequestRecorder::requestDidReceiveResponse(request, r);
      request.disconnect();
    }
  };
  auto dropper = std::make_shared<Dropper>();
  auto request = LMRequest::requestWithURL(server_.url("/ok"), "POST", {}, 1, {}, dropper);
  request->connect();
  // Waits for a first event rather than ended(), which would never become true for a dropped
  // request.
  ASSERT_TRUE(
      platform::RunLoop::main().runUntil([&] { return !dropper->events.empty(); }, kLMRequestWait));
  platform::RunLoop::main().runFor(0.05);
  EXPECT_EQ(dropper->events, std::vector<std::string>{"response"});

  std::weak_ptr<LMRequest> watched = request;
  // A recorder of its own, because the fixture's recorder_ would keep the delegate alive.
  auto gone = std::make_shared<LMRequestRecorder>();
  request = LMRequest::requestWithURL(server_.url("/ok"), "POST", {}, 1, {}, gone);
  watched = request;
  request->connect();
  request.reset();
  gone.reset();
  // Nobody is left to record events, so the test is that the request runs its course without its
  // delegate and is then freed.
  ASSERT_TRUE(
      platform::RunLoop::main().runUntil([&] { return watched.expired(); }, kLMRequestWait));
}

}  // namespace
}  // namespace tidora
