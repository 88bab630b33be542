/*
 * Checks the request class at two levels. The plain tests call the serialisers, the masking and
 * the parser directly on fixed input and compare exact text. The fixture tests send real calls
 * through APIBase to a local fake server, then look at both ends: what the server received and the
 * APIResponse the callback was given. Those tests share one pattern: register a route, open a
 * call, spin the main run loop until the answer has been appended to responses_, then assert.
 * Nothing arrives without that spin, since callbacks are delivered on the main run loop.
 */
#include "publish/ZNShare/SDK/TunoZone/PennonRequest.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "platform/net/FakeServer.h"
#include "publish/ZNShare/SDK/TunoZone/APIBase.h"

namespace tidora {
namespace {

// An upper limit on a wait, not a delay: it runs out only when an expected answer does not come.
constexpr double kPennonWait = 10.0;
// Written out again instead of taken from PennonRequest::kBoundary, so that changing the constant
// makes the body tests fail.
constexpr std::string_view kPennonBoundary = "yj1ML9egamo994SN88fa6d17i2E1xVo9gR61PSE0";

// Copies by range, not as a C string, so zero bytes in a body survive into the comparison.
std::string pennonText(const platform::Data& data) {
  return std::string(data.begin(), data.end());
}

// Collects the log's lines for the life of the object, then puts the previous sink back.
class PennonLogCapture {
 public:
  // The sink captures this, so the object has to stay where it was built until the destructor has
  // replaced the sink. The lock lets a line be added on one thread while another reads.
  PennonLogCapture() {
    previous_ = platform::SystemLog::setSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  // Nested captures must end in reverse order of creation, or an older sink would be put back too
  // early; block scope gives that order.
  ~PennonLogCapture() { platform::SystemLog::setSink(previous_); }
  // Returns a copy made under the lock, so the caller can walk it while more lines arrive.
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  platform::SystemLog::Sink previous_;
  // Mutable so that the const lines() can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(PennonRequestTest, SerializesTextParametersAfterTheRightJoint) {
  struct Case {
    const char* name;
    std::string base;
    PennonParams params;
    std::string method;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"no query", "http://h/me", {{"a", "1"}, {"b", "2"}}, "GET", "http://h/me?a=1&b=2"},
      {"query", "http://h/me?x=0", {{"a", "1"}}, "GET", "http://h/me?x=0&a=1"},
      {"no parameters", "http://h/me", {}, "GET", "http://h/me?"},
      {"no parameters after a query", "http://h/me?x=0", {}, "GET", "http://h/me?x=0&"},
      {"escaped",
       "http://h/p",
       {{"t", "a b&c=d/é!*'();:@+$,?%#[]~-._"}},
       "GET",
       "http://h/p?t=a%20b%26c%3Dd%2F%C3%A9%21%2A%27%28%29%3B%3A%40%2B%24%2C%3F%25%23%5B%5D~-._"},
      {"order kept, replaced in place",
       "http://h/p",
       {{"z", "1"}, {"a", "2"}, {"z", "3"}},
       "POST",
       "http://h/p?z=3&a=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PennonRequest::serializeURL(c.base, c.params, c.method), c.url);
  }
}

TEST(PennonRequestTest, LeavesFilesOutOfQueriesAndSaysSoForGet) {
  PennonLogCapture log;
  const PennonParams params{{"a", "1"}, {"pic", platform::Data{1, 2}}, {"b", "2"}};
  EXPECT_EQ(PennonRequest::serializeURL("http://h/p", params, "GET"), "http://h/p?a=1&b=2");
  // One picture or data parameter gives one line here. The POST call below skips the same file
  // without logging, so the count stays at 1.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"can not use GET to upload a file"});
  EXPECT_EQ(PennonRequest::serializeURL("http://h/p", params, "POST"), "http://h/p?a=1&b=2");
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(PennonRequestTest, BuildsTheFormBodyAndAWellFormedMultipartBody) {
  // Never connected: the body builders read only the stored parameters, so neither a delegate nor
  // a server is needed. The file is put between two texts on purpose, to show that the multipart
  // body moves it behind them.
  auto request = PennonRequest::getRequestWithParams(
      {{"status", "hi & bye"}, {"pic", platform::Data{1, 2, 3}}, {"format", "json"}}, "POST", {},
      "http://h/pics/upload_pic");
  EXPECT_EQ(pennonText(request->generateOtherPostBody()), "status=hi%20%26%20bye&format=json");

  const std::string b(kPennonBoundary);
  // The parts come out as status, format, pic, although pic was given second. Text values go in
  // unescaped here ("hi & bye"), unlike in the form body above.
  const std::string golden =
      "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"status\"\r\n\r\nhi & bye\r\n" +
      "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"format\"\r\n\r\njson\r\n" + "--" +
      b + "\r\n" +
      "Content-Disposition: form-data; name=\"pic\"; filename=\"pic\"\r\n"
      "Content-Type: content/unknown\r\n\r\n\x01\x02\x03\r\n" +
      "--" + b + "--\r\n";
  EXPECT_EQ(pennonText(request->generatePostBody()), golden);

  // With no parts there is no opening delimiter and no leading CRLF, only the closing line.
  request->setParams({});
  EXPECT_EQ(pennonText(request->generatePostBody()), "--" + b + "--\r\n");
}

TEST(PennonRequestTest, MasksTokensAndOpenIdsInLogText) {
  // How much is kept depends on the length: twelve characters keep six, three keep one, and a
  // single character keeps none.
  EXPECT_EQ(PennonRequest::maskSecrets("http://h/p?access_token=T0K3N0123456&openid=ABC&x=1"),
            "http://h/p?access_token=T0K3N0...&openid=A...&x=1");
  // The JSON form keeps its quotes and the space before the colon, so the masked line still reads
  // as JSON. The value of client_id is left whole.
  EXPECT_EQ(PennonRequest::maskSecrets(R"({"openid" : "ABC","client_id":"7","access_token":"T"})"),
            R"({"openid" : "A...","client_id":"7","access_token":"..."})");
  EXPECT_EQ(PennonRequest::maskSecrets("#access_token=T&expires_in=1"),
            "#access_token=...&expires_in=1");
}

TEST(PennonRequestTest, MasksEveryNamedSecretAndTheLiteralsItIsGiven) {
  struct Case {
    std::string text;
    std::vector<std::string> literals;
    std::string masked;
  };
  // Names must match as a whole: seqid and appkey keep their values. "S%3D" is cut to "S...", so
  // no half escape is left behind. The literal "a/b" is also found as "a%2Fb", and both become
  // "a...".
  const std::vector<Case> cases = {
      {"oauth_token=T&oauth_signature=S%3D&seqid=5&openkey=K",
       {},
       "oauth_token=...&oauth_signature=S...&seqid=5&openkey=..."},
      {"app_secret=a&appSecret=b&appsecret=c&client_secret=d&appkey=7",
       {},
       "app_secret=...&appSecret=...&appsecret=...&client_secret=...&appkey=7"},
      {R"({"openkey":"K","app_secret": "s","msg":"ok"})",
       {},
       R"({"openkey":"...","app_secret": "...","msg":"ok"})"},
      // A secret no name marks, as it is and escaped; an empty literal masks nothing.
      {"key c0ffee&c0ffee, then a%2Fb and a/b",
       {"c0ffee", "a/b", ""},
       "key c0f...&c0f..., then a... and a..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PennonRequest::maskSecrets(c.text, c.literals), c.masked) << c.text;
  }
}

// An answer with a very long open id, read while the log is on: a mask that backtracked through
// the value recursed once per character and overflowed the stack.
TEST(PennonRequestParseTest, AVeryLongOpenIdIsReadAndLoggedCut) {
  PennonLogCapture log;
  // 524,288 characters, enough to exhaust the stack if the mask used one frame for each.
  const std::string openId(512 * 1024, 'a');
  const std::string answer = R"({"ret":0,"openid":")" + openId + R"("})";
  // Passing null for the error is fine here, because this answer has none of the error shapes and
  // is returned as an object.
  const auto parsed =
      PennonRequest::parseJsonResponse(platform::Data(answer.begin(), answer.end()), nullptr);
  ASSERT_TRUE(parsed.has_value());
  // Masking applies to the logged copy only; the parsed value keeps its full length.
  EXPECT_EQ((*parsed)["openid"].asString(), openId);
  EXPECT_EQ(log.lines(), std::vector<std::string>{R"(response: {"ret":0,"openid":"aaaaaa..."})"});
}

// --- Against a server -------------------------------------------------------------------------

class PennonRequestServerTest : public ::testing::Test {
 protected:
  // Restarts the call numbers so that a test can expect 1000 whatever ran before it. A failed
  // ASSERT here keeps the test body from running without a server.
  void SetUp() override {
    ASSERT_TRUE(server_.isRunning());
    APIBase::resetSequenceForTesting();
  }
  void TearDown() override { APIBase::resetSequenceForTesting(); }

  // Makes a call whose answers are appended to responses_.
  std::shared_ptr<APIBase> call(std::string method = "POST") {
    // The callback holds a raw this, so a test has to wait for the calls it opened before the
    // fixture goes away. It runs on the main thread, like the test itself, so responses_ needs no
    // lock.
    return APIBase::initWithTarget(
        [this](const APIResponse& response) { responses_.push_back(response); }, std::move(method));
  }
  // The count is a minimum; a test that needs exactly one answer checks the size itself. A timeout
  // returns from this helper only, not from the test, which is why callers use at() or assert the
  // size before indexing.
  void waitFor(size_t answers) {
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return responses_.size() >= answers; },
                                                   kPennonWait));
  }

  platform::FakeServer server_;
  std::vector<APIResponse> responses_;
};

TEST_F(PennonRequestServerTest, SendsTheCommonParametersAsAFormWithItsUserAgent) {
  server_.route("POST", "/share/post_share",
                [](const platform::FakeRequest&) { return platform::FakeResponse::text("true"); });
  // Installed before the call opens, because connect() logs the method and URL at once.
  PennonLogCapture log;
  auto api = call();
  auto request = api->openUrl(server_.url("/share/post_share"), "TOKEN9", "OPENID9", "app1",
                              {{"title", "标题 & more"}});
  // Still true for certain: the outcome is told from the main run loop, which does not turn until
  // waitFor.
  EXPECT_TRUE(request->loading());
  waitFor(1);
  EXPECT_FALSE(request->loading());

  const platform::FakeRequest got = server_.lastRequest("/share/post_share");
  EXPECT_EQ(got.headers.get("User-Agent").value_or(""), "PennonConnect");
  // A POST sends the URL as given, so the tokens must appear in the form and not in the query.
  EXPECT_TRUE(got.rawQuery.empty());
  // The caller's title plus the four parameters openUrl adds, as the server decoded them.
  EXPECT_EQ(got.form, (platform::FakeRequest::Params{{"title", "标题 & more"},
                                                     {"format", "json"},
                                                     {"oauth_consumer_key", "app1"},
                                                     {"access_token", "TOKEN9"},
                                                     {"openid", "OPENID9"}}));
  EXPECT_EQ(responses_.at(0).retCode, 0);
  EXPECT_EQ(responses_.at(0).jsonResponse,
            platform::Value(platform::Value::Dictionary{{"result", "true"}}));
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("TOKEN9"), std::string::npos) << line;
    EXPECT_EQ(line.find("OPENID9"), std::string::npos) << line;
  }
}

TEST_F(PennonRequestServerTest, GetCarriesTheParametersInItsQuery) {
  // The answer repeats the open id, so the loop below also tests masking of the logged answer, not
  // just of the URL.
  server_.route("GET", "/user/get_info", [](const platform::FakeRequest&) {
    return platform::FakeResponse::text(R"({"nickname":"n","openid":"OPENID9"})");
  });
  PennonLogCapture log;
  // The caller owns the call until its answer comes, as the client's table of calls does.
  auto api = call("GET");
  api->openUrl(server_.url("/user/get_info"), "TOKEN9", "OPENID9", "app1", {});
  waitFor(1);
  const platform::FakeRequest got = server_.lastRequest("/user/get_info");
  EXPECT_EQ(got.queryValue("access_token"), "TOKEN9");
  EXPECT_EQ(got.queryValue("format"), "json");
  EXPECT_EQ(got.headers.get("User-Agent").value_or(""), "PennonConnect");
  bool loggedAnswer = false;
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("TOKEN9"), std::string::npos) << line;
    EXPECT_EQ(line.find("OPENID9"), std::string::npos) << line;
    // Proves that the answer was logged at all; without this the two checks above would pass on an
    // empty log.
    if (line.find("nickname") != std::string::npos) loggedAnswer = true;
  }
  EXPECT_TRUE(loggedAnswer);
}

TEST_F(PennonRequestServerTest, UploadsAMultipartBodyAServerReadsPartByPart) {
  server_.route("POST", "/pics/upload_pic",
                [](const platform::FakeRequest&) { return platform::FakeResponse::text("true"); });
  auto api = call();
  // "upload_pic" in the URL is what selects the multipart body; the same parameters sent to
  // another path would go as a form without the picture.
  api->openUrl(server_.url("/pics/upload_pic"), "T", "O", "app1",
               {{"title", "t"}, {"picture", platform::Data{0, 1, 2, 255}}});
  waitFor(1);
  const platform::FakeRequest got = server_.lastRequest("/pics/upload_pic");
  EXPECT_EQ(got.headers.get("Content-Type").value_or(""),
            "multipart/form-data; boundary=" + std::string(kPennonBoundary));
  ASSERT_NE(got.part("picture"), nullptr);
  // The length is given because the first byte is zero: built as a C string, the expected value
  // would be empty.
  EXPECT_EQ(got.part("picture")->content, std::string("\x00\x01\x02\xFF", 4));
  EXPECT_EQ(got.part("picture")->contentType, "content/unknown");
  ASSERT_NE(got.part("openid"), nullptr);
  EXPECT_EQ(got.part("openid")->content, "O");
  EXPECT_EQ(got.part("title")->content, "t");
}

TEST_F(PennonRequestServerTest, ReadsEveryAnswerShapeIntoOneResponse) {
  using Dict = platform::Value::Dictionary;
  const std::string bad = APIResponse::kBadContentMessage;
  // The expected text names only domain and code, so the service's own words, such as the "no" of
  // error_msg, do not show up in errorMsg.
  auto failed = [](int64_t code) {
    return "The operation couldn\u2019t be completed. (pennonErrDomain error " +
           std::to_string(code) + ".)";
  };
  // An errorCode of 0 means that no error was made. In message, an empty string is a body that
  // decoded to nothing, while nullopt goes with an error answer or an undecodable body.
  struct Case {
    const char* name;
    std::string body;
    int32_t retCode;
    std::string errorMsg;
    int64_t errorCode;
    platform::Value json;
    std::optional<std::string> message;
  };
  // Three outcomes are covered. Objects with content give retCode 0. Bodies without a usable
  // object give retCode 1 with the bad-content text and code 0; this includes "[1,2]" and "{}",
  // though both parse. Error shapes give retCode 1 with their code, so "error_code":"3021" as text
  // becomes 3021, while an err code of 0 is no error. The gb18030 bytes are not valid UTF-8, and
  // their message comes back as UTF-8.
  const std::vector<Case> cases = {
      {"empty", "", 1, bad, 0, {}, std::string()},
      {"true", "true", 0, "", 0, Dict{{"result", "true"}}, std::string("true")},
      {"false", "false", 1, failed(10000), 10000, {}, std::nullopt},
      {"array", "[1,2]", 1, bad, 0, {}, std::string("[1,2]")},
      {"empty object", "{}", 1, bad, 0, {}, std::string("{}")},
      {"object", R"({"ret":0,"msg":"ok"})", 0, "", 0, Dict{{"ret", 0}, {"msg", "ok"}},
       std::string(R"({"ret":0,"msg":"ok"})")},
      {"gb18030", "{\"msg\":\"\xB7\xD6\xCF\xED\"}", 0, "", 0, Dict{{"msg", "分享"}},
       std::string("{\"msg\":\"分享\"}")},
      {"neither encoding", "{\"a\":\"\xFF\xFE\"}", 1, bad, 0, {}, std::nullopt},
      {"not json",
       "callback( {\"openid\":\"x\"} );",
       1,
       bad,
       0,
       {},
       std::string("callback( {\"openid\":\"x\"} );")},
      {"err with code", R"({"err":{"code":3}})", 1, failed(10000), 10000, {}, std::nullopt},
      {"err with zero code", R"({"err":{"code":0},"id":1})", 0, "", 0,
       Dict{{"err", Dict{{"code", 0}}}, {"id", 1}}, std::string(R"({"err":{"code":0},"id":1})")},
      {"error_code", R"({"error_code":-9035})", 1, failed(-9035), -9035, {}, std::nullopt},
      {"error_code text",
       R"({"error_code":"3021","error":"x"})",
       1,
       failed(3021),
       3021,
       {},
       std::nullopt},
      {"error_msg", R"({"error_msg":"no"})", 1, failed(10000), 10000, {}, std::nullopt},
      {"error_reason",
       R"({"error_reason":"no","id":1})",
       1,
       failed(10000),
       10000,
       {},
       std::nullopt},
  };
  std::string body;
  // Captured by reference, so one route serves all the cases; body has to be set before the call
  // opens.
  server_.route("POST", "/answer", [&body](const platform::FakeRequest&) {
    return platform::FakeResponse::text(body);
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    body = c.body;
    // Without this, waitFor(1) would return at once on the previous case's answer.
    responses_.clear();
    auto api = call();
    api->openUrl(server_.url("/answer"), "T", "O", "app1", {});
    waitFor(1);
    // waitFor also accepts more than one answer, so this is the check that a call reports just
    // once.
    ASSERT_EQ(responses_.size(), 1u);
    const APIResponse& r = responses_[0];
    EXPECT_EQ(r.seq, api->seq());
    EXPECT_EQ(r.retCode, c.retCode);
    EXPECT_EQ(r.errorMsg, c.errorMsg);
    EXPECT_EQ(r.errorCode, c.errorCode);
    EXPECT_EQ(r.errorDomain, c.errorCode != 0 ? "pennonErrDomain" : "");
    EXPECT_EQ(r.jsonResponse, c.json);
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(PennonRequestParseTest, ErrorShapesKeepTheAnswerAndNeedAnErrorOut) {
  auto bytes = [](std::string_view text) { return platform::Data(text.begin(), text.end()); };
  std::optional<platform::Error> error;
  // With an error out, an error_msg answer gives both results: the object is returned, and the
  // same object becomes the error's details.
  const auto msg = PennonRequest::parseJsonResponse(bytes(R"({"error_msg":"no"})"), &error);
  ASSERT_TRUE(msg.has_value());
  EXPECT_EQ((*msg)["error_msg"], platform::Value("no"));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, PennonRequest::formError(10000, *msg));

  // Cleared so that the next check cannot read the error left by the call before.
  error.reset();
  PennonRequest::parseJsonResponse(bytes("false"), &error);
  EXPECT_EQ(error->userInfo["error_msg"], platform::Value("This operation can not be completed"));

  // With no place for the error these give nullopt, even the error_msg object that was returned
  // above. The code "2" is text and still counts as a non-zero integer.
  for (const char* text :
       {"false", R"({"error_code":1})", R"({"error_msg":"no"})", R"({"err":{"code":"2"}})"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(PennonRequest::parseJsonResponse(bytes(text), nullptr).has_value());
  }
}

TEST_F(PennonRequestServerTest, NumbersCallsFrom1000AndTellsCallsInFlightApart) {
  server_.route("POST", "/echo", [](const platform::FakeRequest& request) {
    return platform::FakeResponse::text(R"({"echo":")" + request.formValue("n") + "\"}");
  });
  // The number is taken when the call is made, not when it is sent, so both are known before
  // openUrl.
  auto first = call();
  auto second = call();
  EXPECT_EQ(first->seq(), 1000);
  EXPECT_EQ(second->seq(), 1001);
  first->openUrl(server_.url("/echo"), "T", "O", "a", {{"n", "first"}});
  second->openUrl(server_.url("/echo"), "T", "O", "a", {{"n", "second"}});
  EXPECT_TRUE(first->request()->loading());
  EXPECT_TRUE(second->request()->loading());
  waitFor(2);
  // Keyed by seq because the two answers may arrive in either order; what matters is that each
  // number carries its own echo.
  std::map<int32_t, platform::Value> bySeq;
  for (const APIResponse& r : responses_) bySeq[r.seq] = r.jsonResponse["echo"];
  EXPECT_EQ(bySeq, (std::map<int32_t, platform::Value>{{1000, "first"}, {1001, "second"}}));
  // This call is never opened and still uses up the next number.
  EXPECT_EQ(call()->seq(), 1002);
}

TEST_F(PennonRequestServerTest, TransportFailureKeepsTheTransportsCode) {
  struct Case {
    const char* name;
    platform::FakeResponse answer;
    std::optional<int64_t> code;  // nullopt: any transport failure
  };
  platform::FakeResponse hangUp;
  hangUp.hangUp = true;
  const Case cases[] = {
      {"a dropped connection", hangUp, std::nullopt},
      // The service answers a few kilobytes: an answer past the bound is not read.
      {"an answer past the bound",
       platform::FakeResponse::text(std::string(PennonRequest::kMaxAnswerBytes + 1, ' ')),
       -1103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer is copied into the handler, so the route does not depend on the loop's variables.
    // Each round registers the same path again, and the new handler has to take over for the
    // second case to see its own code.
    server_.route("POST", "/gone", [answer = c.answer](const platform::FakeRequest&) {
      return answer;
    });
    responses_.clear();
    auto api = call();
    api->openUrl(server_.url("/gone"), "T", "O", "a", {});
    waitFor(1);
    const APIResponse& r = responses_.at(0);
    EXPECT_EQ(r.retCode, 1);
    EXPECT_EQ(r.seq, api->seq());
    EXPECT_EQ(r.errorDomain, "NSURLErrorDomain");
    // Holds for both cases, including the dropped connection, whose exact code is left open.
    EXPECT_LT(r.errorCode, 0);
    if (c.code) {
      EXPECT_EQ(r.errorCode, *c.code);
    }
    EXPECT_FALSE(r.errorMsg.empty());
    // No body was read as an answer, so there is no text to hand on, not even an empty one.
    EXPECT_FALSE(r.message.has_value());
  }
}

}  // namespace
}  // namespace tidora
