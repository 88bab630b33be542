/*
 * Checks what a request puts on the wire and what its delegate hears. The first group calls the
 * static helpers, postBodyHasRawData() and urlRequest() directly, so it needs neither a server nor
 * the run loop. The second goes through connect() and waits on the main run loop, where the
 * callbacks arrive, until the recorder has an outcome. The fixture owns that recorder, since a
 * request holds its delegate only weakly. No test sets a client on its request, so a token error
 * reaches the delegate here as well.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblogRequest.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "platform/net/FakeServer.h"
#include "platform/ui/Image.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMUtil.h"
#include "publish/ZNShare/SDK/LirraMicroblog/NSString+LirraMicroblogEncode.h"

namespace tidora {
namespace {

// The longest a test waits for an outcome; run() fails if none has come by then.
constexpr double kLirraRequestWait = 10.0;
// Written out, not taken from kBoundary, so that a change of the constant fails the body tests.
const std::string kLirraBoundary = "429omzyocvkswjburtnw26zohbgt931w93pojihfxojb0uz";

// Built from the two iterators, so zero bytes, as in PNG data, do not cut the text short.
std::string lirraText(const platform::Data& data) {
  return std::string(data.begin(), data.end());
}

// Each call makes a new image. The tests keep the one they send and compare the sent bytes with
// its own pngData(), which relies on the same picture giving the same PNG each time.
std::shared_ptr<const platform::ui::Image> lirraPicture() {
  return platform::ui::Image::withPixels(2, 1, {0xFFFF0000u, 0x8000FF00u});
}

// Hears everything a request says, in order.
class LirraRequestRecorder : public LirraMicroblogRequestDelegate {
 public:
  void requestDidReceiveResponse(LirraMicroblogRequest&, const platform::HttpResponse&) override {
    events.push_back("response");
  }
  void requestDidReceiveRawData(LirraMicroblogRequest&, const platform::Data& data) override {
    events.push_back("raw");
    raw = data;
  }
  // A null request gets a different event name, so a failure told without its request would not
  // match the expected "fail".
  void requestDidFailWithError(LirraMicroblogRequest* request, const platform::Error& e) override {
    events.push_back(request ? "fail" : "fail without request");
    error = e;
  }
  void requestDidFinishLoadingWithResult(LirraMicroblogRequest&,
                                         const platform::Value& r) override {
    events.push_back("result");
    result = r;
  }
  // Stays true once an outcome is in, so a recorder can serve only one wait.
  bool ended() const { return error || result; }

  std::vector<std::string> events;
  // Optional, so that an empty reply that was told (an empty Data) differs from one that was never
  // told (nullopt).
  std::optional<platform::Data> raw;
  std::optional<platform::Error> error;
  std::optional<platform::Value> result;
};

// Every log line written while it lives.
class LirraLogCapture {
 public:
  // The sink holds `this`, so the object must stay where it was built. The destructor puts the
  // former sink back before `lines` is destroyed.
  LirraLogCapture()
      : previous_(platform::SystemLog::setSink(
            [this](std::string_view line) { lines.emplace_back(line); })) {}
  ~LirraLogCapture() { platform::SystemLog::setSink(previous_); }
  std::vector<std::string> lines;

 private:
  // Declared after `lines`, so `lines` already exists when this initialiser installs the sink that
  // writes to it.
  platform::SystemLog::Sink previous_;
};

// --- What a request sends -------------------------------------------------------------------

TEST(LirraMicroblogRequestBytesTest, EveryMethodCarriesItsTextsInTheURLAndGETDropsFiles) {
  // One entry of each sort. Only the texts "a" and "b" reach the URL, in this order; the number
  // "n" and the picture are left out. In "b" the three UTF-8 bytes of the Chinese character give
  // %E4%B8%AD, then "&" gives %26 and "=" gives %3D.
  const LMParams mixed{{"a", "x y"},
                       {"n", LMParamValue(platform::Value(12))},
                       {"pic", lirraPicture()},
                       {"b", "中&="}};
  // With no parameters the URL still gets its "?", as the last case expects.
  const LMParams none;
  const struct {
    const char* base;
    const LMParams* params;
    const char* method;
    const char* expected;
    bool loggedUpload;
  } cases[] = {
      {"https://h.invalid/3/x.json", &mixed, "GET",
       "https://h.invalid/3/x.json?a=x%20y&b=%E4%B8%AD%26%3D", true},
      {"https://h.invalid/3/x.json", &mixed, "POST",
       "https://h.invalid/3/x.json?a=x%20y&b=%E4%B8%AD%26%3D", false},
      {"https://h.invalid/x?v=1", &mixed, "POST",
       "https://h.invalid/x?v=1&a=x%20y&b=%E4%B8%AD%26%3D", false},
      {"https://h.invalid/x", &none, "GET", "https://h.invalid/x?", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.base);
    // A new capture for each case, so a line logged by the GET does not count against the POST
    // after it.
    LirraLogCapture log;
    EXPECT_EQ(LirraMicroblogRequest::serializeURL(c.base, *c.params, c.method), c.expected);
    EXPECT_EQ(log.lines, c.loggedUpload
                             ? std::vector<std::string>{"can not use GET to upload a file"}
                             : std::vector<std::string>{});
  }
}

TEST(LirraMicroblogRequestBytesTest, APostBodyIsOneWellFormedMultipartBodyWithFilesNamedFile) {
  const auto picture = lirraPicture();
  const std::string open = "--" + kLirraBoundary + "\r\n";
  // With no parameters at all this closing line is the whole body.
  const std::string close = "--" + kLirraBoundary + "--\r\n";
  const std::string png = lirraText(picture->pngData());
  // The last case lists the picture before "status", yet expects "status" first: the body puts
  // texts ahead of files and otherwise keeps the order given.
  const struct {
    const char* name;
    LMParams params;
    bool raw;
    std::string body;
  } cases[] = {
      {"none", {}, false, close},
      {"texts only",
       {{"status", "s"}, {"n", LMParamValue(platform::Value(3))}},
       false,
       open + "Content-Disposition: form-data; name=\"status\"\r\n\r\ns\r\n" + open +
           "Content-Disposition: form-data; name=\"n\"\r\n\r\n3\r\n" + close},
      {"picture and bytes after the texts",
       {{"pic", picture}, {"status", "s"}, {"d", platform::Data{'x', 'y'}}},
       true,
       open + "Content-Disposition: form-data; name=\"status\"\r\n\r\ns\r\n" + open +
           "Content-Disposition: form-data; name=\"pic\"; filename=\"file\"\r\n"
           "Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
           png + "\r\n" + open +
           "Content-Disposition: form-data; name=\"d\"; filename=\"file\"\r\n"
           "Content-Type: content/unknown\r\nContent-Transfer-Encoding: binary\r\n\r\nxy\r\n" +
           close},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request =
        LirraMicroblogRequest::requestWithURL("https://h.invalid/p", "POST", c.params, {});
    // Starts as the opposite of what is expected, so the check below passes only if the call
    // really writes the flag, false as well as true.
    bool raw = !c.raw;
    EXPECT_EQ(lirraText(request->postBodyHasRawData(raw)), c.body);
    EXPECT_EQ(raw, c.raw);
    const platform::HttpRequest sent = request->urlRequest();
    EXPECT_EQ(sent.headers.get("Content-Type"),
              c.raw ? "multipart/form-data; boundary=" + kLirraBoundary
                    : "application/x-www-form-urlencoded");
    EXPECT_EQ(sent.timeoutSeconds, 180);
  }
  // A GET carries no body.
  auto get = LirraMicroblogRequest::requestWithURL("https://h.invalid/p", "GET", {{"a", "b"}}, {});
  EXPECT_TRUE(get->urlRequest().body.empty());
}

TEST(LirraMicroblogRequestBytesTest, TheAccessTokenConstructorSetsOrReplacesTheToken) {
  auto request = LirraMicroblogRequest::requestWithAccessToken(
      "new", "https://h.invalid/p", "GET", {{"access_token", "old"}, {"a", "1"}}, {});
  // The new token takes the old one's place at the front and is not added as a second
  // "access_token".
  EXPECT_EQ(request->urlRequest().url, "https://h.invalid/p?access_token=new&a=1");
}

TEST(LirraMicroblogRequestBytesTest, AParameterIsFoundOnlyWhereItsNameStandsWhole) {
  // "uid=7&a=1" matches at position 0, where there is no character before the name to check. An
  // empty value gives "", but a name without "=" gives nullopt. "%FF" is a proper escape whose
  // byte is not UTF-8, and "%zz" is no escape at all; both give nullopt.
  const struct {
    const char* url;
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {"cb://x#access_token=a&uid=1", "uid", "1"},
      {"cb://x#access_token=a&uid=1", "uid=", "1"},
      {"cb://x#access_token=a&uid=1", "access_token", "a"},
      {"cb://x?a=1&xuid=1", "uid", std::nullopt},
      {"uid=7&a=1", "uid", "7"},
      {"cb://x?xuid=2&uid=3", "uid", "3"},
      {"cb://x?msg=hello%20w%C3%B6rld&b=", "msg", "hello wörld"},
      {"cb://x?msg=hello%20w%C3%B6rld&b=", "b", ""},
      {"cb://x?bad=%FF", "bad", std::nullopt},
      {"cb://x?bad=%zz", "bad", std::nullopt},
      {"cb://x?uid", "uid", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LirraMicroblogRequest::getParamValueFromUrl(c.url, c.name), c.value)
        << c.url << " " << c.name;
  }
}

TEST(LirraMicroblogRequestBytesTest, TheEncodingIsTheOlderClients) {
  for (const char* text : {"", "a b", "中&=~-._", "!*'();:@&=+$,/?%#[]"}) {
    EXPECT_EQ(LirraMicroblogEncode::URLEncodedString(text), LMUtil::URLEncodedString(text)) << text;
    EXPECT_EQ(
        LirraMicroblogEncode::URLEncodedStringWithCFStringEncoding(text, LMStringEncoding::UTF8),
        LMUtil::URLEncodedStringWithCFStringEncoding(text, LMStringEncoding::UTF8));
  }
  // Fixed text is needed besides the loop: comparing the two encoders alone would still pass if
  // both changed in the same way.
  EXPECT_EQ(LirraMicroblogEncode::URLEncodedString("!*'();:@&=+$,/?%#[]"),
            "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
}

// --- Against a server -------------------------------------------------------------------------

class LirraMicroblogRequestServerTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test talks to a server
  // that did not start.
  void SetUp() override { ASSERT_TRUE(server_.isRunning()); }

  // The request must have been made with the present recorder_, because that is the object the
  // wait watches. The function returns void because ASSERT_TRUE leaves it with a plain return.
  void run(const std::shared_ptr<LirraMicroblogRequest>& request) {
    request->connect();
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return recorder_->ended(); }, kLirraRequestWait));
  }

  platform::FakeServer server_;
  std::shared_ptr<LirraRequestRecorder> recorder_ = std::make_shared<LirraRequestRecorder>();
};

TEST_F(LirraMicroblogRequestServerTest, APostSendsItsTextsTwiceAndItsFilesOnce) {
  server_.route("POST", "/3/up",
                [](const platform::FakeRequest&) { return platform::FakeResponse::text("{}"); });
  const auto picture = lirraPicture();
  run(LirraMicroblogRequest::requestWithAccessToken(
      "tok", server_.url("/3/up"), "POST", {{"status", "a b"}, {"pic", picture}}, recorder_));
  const platform::FakeRequest got = server_.lastRequest("/3/up");
  EXPECT_EQ(got.queryValue("status"), "a b");
  EXPECT_EQ(got.queryValue("access_token"), "tok");
  // The picture is no part of the query; queryValue() gives "" for a name that is not there.
  EXPECT_EQ(got.queryValue("pic"), "");
  std::vector<std::string> parts;
  for (const auto& part : got.parts) {
    // The picture's bytes are replaced by a short mark, so that a mismatch prints readable text;
    // any other content appears as it came.
    parts.push_back(part.name + "|" + part.filename + "|" + part.contentType + "|" +
                    (part.content == lirraText(picture->pngData()) ? "<png>" : part.content));
  }
  // The server lists the parts by name.
  EXPECT_EQ(parts, (std::vector<std::string>{"access_token|||tok", "pic|file|image/png|<png>",
                                             "status|||a b"}));
}

TEST_F(LirraMicroblogRequestServerTest, RepliesBecomeOneResultOrOneErrorOfTheDomain) {
  // The whole reply as parsed, which the error of the "error_code" case must carry under "error".
  const platform::Value refusal =
      platform::Value::Dictionary{{"error", "bad status"}, {"error_code", 20019}};
  // Each row sets either `result` or `errorCode`, never both. `error` is filled only where the
  // complete error is compared; the other failing rows check domain and code alone.
  const struct {
    const char* name;
    std::string body;
    std::optional<platform::Value> result;
    std::optional<int64_t> errorCode;
    std::optional<platform::Error> error;
  } cases[] = {
      {"empty", "", std::nullopt, 200, std::nullopt},
      {"not JSON", "<html>busy</html>", std::nullopt, 200, std::nullopt},
      {"object", "{\"id\":5}", platform::Value(platform::Value::Dictionary{{"id", 5}}),
       std::nullopt, std::nullopt},
      {"error_code 0", "{\"error_code\":0,\"id\":5}",
       platform::Value(platform::Value::Dictionary{{"error_code", 0}, {"id", 5}}), std::nullopt,
       std::nullopt},
      {"array", "[1]", platform::Value(platform::Value::Array{1}), std::nullopt, std::nullopt},
      {"JSON null hands on the bytes", "null", platform::Value(platform::Data{'n', 'u', 'l', 'l'}),
       std::nullopt, std::nullopt},
      {"error_code", "{\"error\":\"bad status\",\"error_code\":20019}", std::nullopt, 20019,
       platform::Error("LirraMicroblogSDKErrorDomain", 20019,
                       platform::Value::Dictionary{{"error", refusal},
                                                   {"NSLocalizedDescription", "bad status"}})},
      {"error_code as text, no error text", "{\"error_code\":\"21301\"}", std::nullopt, 21301,
       platform::Error("LirraMicroblogSDKErrorDomain", 21301,
                       platform::Value::Dictionary{
                           {"error", platform::Value::Dictionary{{"error_code", "21301"}}}})},
      // Without a client to hear it, a token error is the request's like any other.
      {"token error without a client", "{\"error_code\":31727}", std::nullopt, 31727, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler refers to `c`, which lives as long as the loop's round; run() waits for the
    // outcome within that round.
    server_.route("GET", "/r", [&c](const platform::FakeRequest&) {
      return platform::FakeResponse::text(c.body);
    });
    // A used recorder would make ended() true at once, and its old events would mix with the new
    // ones.
    recorder_ = std::make_shared<LirraRequestRecorder>();
    run(LirraMicroblogRequest::requestWithURL(server_.url("/r"), "GET", {}, recorder_));
    EXPECT_EQ(recorder_->events,
              (std::vector<std::string>{"response", "raw", c.errorCode ? "fail" : "result"}));
    // The raw bytes are told before the parse, so they are expected in the failing cases too, even
    // for an empty body.
    EXPECT_EQ(recorder_->raw, platform::Data(c.body.begin(), c.body.end()));
    EXPECT_EQ(recorder_->result, c.result);
    ASSERT_EQ(recorder_->error.has_value(), c.errorCode.has_value());
    if (!c.errorCode) continue;
    EXPECT_EQ(recorder_->error->domain, "LirraMicroblogSDKErrorDomain");
    EXPECT_EQ(recorder_->error->code, *c.errorCode);
    if (c.error) {
      EXPECT_EQ(*recorder_->error, *c.error);
    }
    if (*c.errorCode == 200) {
      EXPECT_EQ(recorder_->error->userInfo["NSLocalizedDescription"],
                platform::Value("Data parse error"));
      // The parser chooses the wording, so only the presence of a text is checked.
      EXPECT_TRUE(recorder_->error->userInfo["error"].isString());
    }
  }
}

TEST_F(LirraMicroblogRequestServerTest, ATransportFailureIsThePlatformsError) {
  // Nothing listens on port 9 of loopback.
  run(LirraMicroblogRequest::requestWithURL("http://127.0.0.1:9/x", "GET", {}, recorder_));
  // Without an answer there is neither "response" nor "raw", only the failure.
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"fail"}));
  EXPECT_EQ(recorder_->error->domain, "NSURLErrorDomain");
}

}  // namespace
}  // namespace tidora
