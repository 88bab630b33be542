/*
 * Drives a login and API client against a fake local server, checking what it sends, what it keeps
 * and what it tells its session. The fixture routes the login check and the API paths to canned
 * answers, while a recording session collects the client's messages as strings. Answers arrive
 * through the main run loop, so a test starts a call, runs the loop until a message is heard, then
 * inspects the server's last request. The last two tests need no fixture: they cover the app
 * registration with its redirect address, and a callback tied to its target's lifetime.
 */
#include "publish/ZNShare/SDK/TunoZone/PennonOAuth.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "publish/ZNShare/SDK/TunoZone/PennonTargetSelector.h"
#include "publish/ZNShare/SDK/TunoZone/TunoRegistration.h"
#include "publish/ZNShare/SDK/TunoZone/TunoZoneTestSupport.h"

namespace tidora {
namespace {

using platform::RunLoop;
using testing::TunoRecordingSession;
using testing::TunoRolesAtServer;

constexpr double kTunoWait = 10.0;
constexpr const char* kTunoAppId = "100372915";
constexpr const char* kTunoToken = "TOKENa1b2c3d4e5f6";
constexpr const char* kTunoOpenId = "0123456789ABCDEF0123456789ABCDEF";

// A client on a fake Tuno service: "oauth20/me" answers what the test chose last, every API
// path answers a small JSON object.
class PennonOAuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler reads the answer anew for every request, under the mutex that answerMe() writes
    // it under, so a test can change the answer between two logins without setting the route
    // again.
    server_.route("GET", "/oauth20/me", [this](const platform::FakeRequest&) {
      std::lock_guard lock(mutex_);
      return meAnswer_;
    });
    // Both methods are routed for all eight paths, so a call sent with the wrong one still gets an
    // answer and the test fails on its method check, not on a missing route.
    for (const char* method : {"GET", "POST"}) {
      for (const char* path : {"/user/read_user_info", "/pics/list_album", "/pics/list_photo",
                               "/share/post_share", "/pics/upload_pic", "/pics/add_album",
                               "/note/add_one_note", "/user/check_page_follows"}) {
        // The body is a JSON object with one key, which PennonRequest takes as content and passes
        // on as a loaded answer.
        server_.route(method, path, [](const platform::FakeRequest&) {
          platform::FakeResponse answer = platform::FakeResponse::text("{\"ret\":0}");
          answer.contentType = "application/json";
          return answer;
        });
      }
    }
  }
  // The client goes first, then the loop drains while the server and the session still exist, so
  // late completions do not reach destroyed members. The device profile and the application are
  // shared by the whole process and are put back for the next test.
  void TearDown() override {
    client_.reset();
    RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, 60);
    platform::DeviceProfile::setCurrent(savedProfile_);
    platform::ui::Application::shared().reset();
  }

  void answerMe(platform::FakeResponse answer) {
    std::lock_guard lock(mutex_);
    meAnswer_ = std::move(answer);
  }
  // A client holding a session with an open id, as the owners restore a stored login.
  void restoreSession() {
    // Both values are needed: with either one missing, the API calls return false and send
    // nothing.
    client_->setAccessToken(kTunoToken);
    client_->setOpenId(kTunoOpenId);
  }
  // The count is the total in heard since it was last cleared, not the number of new messages. A
  // false result means the wait ran out first.
  bool runUntilHeard(size_t count) {
    return RunLoop::main().runUntil([&] { return session_->heard.size() >= count; }, kTunoWait);
  }

  // Members are initialised in the order they are declared, and this order matters: the profile is
  // saved before a test changes it, roles_ needs server_, and client_ needs session_ and comes
  // last so that its addresses already lead to the fake server.
  const platform::DeviceProfile savedProfile_ = platform::DeviceProfile::current();
  // Time is virtual, which lets a test compare an expiry date with an exact value.
  platform::testing::ScopedVirtualClock clock_{1800000000.0};
  platform::testing::CapturedSystemLog log_;
  std::mutex mutex_;
  // The default answer holds no open id, so a login that reaches it ends as a failure unless the
  // test calls answerMe() first.
  platform::FakeResponse meAnswer_ = platform::FakeResponse::text("callback( {} );");
  platform::FakeServer server_;
  TunoRolesAtServer roles_{server_};
  std::shared_ptr<TunoRecordingSession> session_ = std::make_shared<TunoRecordingSession>();
  std::shared_ptr<PennonOAuth> client_ = PennonOAuth::initWithAppId(kTunoAppId, session_);
};

TEST_F(PennonOAuthTest, ANewClientRedirectsToThePortalsBareHostAndHoldsNoSession) {
  EXPECT_EQ(client_->redirectURI(), "127.0.0.1:" + std::to_string(server_.port()));
  EXPECT_EQ(client_->getOwnBaseUrl(),
            std::string("pennon") + kTunoAppId + "://127.0.0.1:" + std::to_string(server_.port()));
  EXPECT_FALSE(client_->isSessionValid());
  EXPECT_FALSE(client_->isOpenIdValid());
  EXPECT_TRUE(client_->apiRequests().empty());
  EXPECT_EQ(PennonOAuth::loginDialogURL(), server_.url("/oauth20/m_grant"));
}

TEST_F(PennonOAuthTest, TheLoginPageGetsItsNineParametersInOrder) {
  // The version goes out as a number with six decimals: "7.1.2" is read up to its second dot and
  // gives 7.100000, and an empty version gives 0.000000. No permission list leaves "scope" out,
  // while an empty list still sends it with an empty value.
  const struct {
    const char* systemVersion;
    std::optional<std::vector<std::string>> permissions;
    const char* clientOs;
    const char* scope;  // null: no "scope"
  } cases[] = {
      {"7.1.2", std::vector<std::string>{"read_basic_user_info", "post_share"}, "7.100000",
       "read_basic_user_info,post_share"},
      {"6.0", std::vector<std::string>{"post_share"}, "6.000000", "post_share"},
      {"10.3", std::nullopt, "10.300000", nullptr},
      {"", std::vector<std::string>{}, "0.000000", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.systemVersion);
    platform::DeviceProfile profile = savedProfile_;
    profile.systemVersion = c.systemVersion;
    profile.deviceName = "Ann's phone";
    // The profile has to be in place before loginParams() is called below, as the expected version
    // and machine name come from it.
    platform::DeviceProfile::setCurrent(profile);
    client_->setPermissions(c.permissions);

    // The pairs are copied to a vector, not a map, so that the comparison also checks their order.
    std::vector<std::pair<std::string, std::string>> params;
    const PennonParams login = client_->loginParams();
    for (const auto& [name, value] : login.entries()) {
      params.emplace_back(name, value.text());
    }
    std::vector<std::pair<std::string, std::string>> expected = {
        {"response_type", "token"},
        {"client_id", kTunoAppId},
        {"type", "user_agent"},
        {"redirect_uri", client_->redirectURI()},
        {"display", "mobile"},
        {"client_os", c.clientOs},
        {"client_machine", "Ann's phone"},
        {"client_version", "v2.0"},
    };
    // The scope comes last, after the eight fixed parameters, and makes the ninth when there is a
    // permission list.
    if (c.scope != nullptr) expected.emplace_back("scope", c.scope);
    EXPECT_EQ(params, expected);
  }
}

TEST_F(PennonOAuthTest, ACaughtTokenAsksMeWithItAndTheAppId) {
  client_->pennonDialogLogin(kTunoToken, std::nullopt);
  // This is checked before the loop runs, so the session counts as valid while the open id is
  // still being asked for.
  EXPECT_TRUE(client_->isSessionValid()) << "valid as soon as the token is caught";
  // A token caught without an expiry leaves the date unset, and the session is valid all the same.
  EXPECT_EQ(client_->expirationDate(), std::nullopt);
  ASSERT_TRUE(runUntilHeard(1));

  const platform::FakeRequest me = server_.lastRequest("/oauth20/me");
  EXPECT_EQ(me.method, "GET");
  const platform::FakeRequest::Params expected = {
      {"access_token", kTunoToken}, {"format", "json"}, {"oauth_consumer_key", kTunoAppId}};
  EXPECT_EQ(me.query, expected);
}

// The answer is a JavaScript call around a JSON object, not plain JSON. The cases show that the
// parentheses are required, the spaces inside them are not, and that any answer without a readable
// open id ends the login as failed.
TEST_F(PennonOAuthTest, TheMeAnswerEndsTheLoginOnceAndOnlyWithAnOpenId) {
  const std::string withKeys = std::string("callback( {\"client_id\":\"") + kTunoAppId +
                               "\",\"openid\":\"" + kTunoOpenId + "\"} );\n";
  // This answer differs from the default one only in hangUp, so the failure it causes comes from
  // the dropped connection.
  platform::FakeResponse hangUp = platform::FakeResponse::text("callback( {} );");
  hangUp.hangUp = true;
  const struct {
    const char* name;
    platform::FakeResponse answer;
    bool loggedIn;
  } cases[] = {
      {"client id and open id", platform::FakeResponse::text(withKeys), true},
      {"tight spacing",
       platform::FakeResponse::text(std::string("callback({\"openid\":\"") + kTunoOpenId + "\"})"),
       true},
      {"empty object", platform::FakeResponse::text("callback( {} );\n"), false},
      {"short body", platform::FakeResponse::text("callback"), false},
      {"short body with a parenthesis", platform::FakeResponse::text("callback("), false},
      {"no parentheses",
       platform::FakeResponse::text(std::string("{\"openid\":\"") + kTunoOpenId + "\"}"), false},
      {"empty body", platform::FakeResponse::text(""), false},
      {"refused token",
       platform::FakeResponse::text("callback( {\"error\":100016,\"error_description\":"
                                    "\"access token check failed\"} );"),
       false},
      {"not UTF-8", platform::FakeResponse::text("callback( {\"openid\":\"\xff\"} );"), false},
      {"error code", platform::FakeResponse::text("{\"error_code\":-9035,\"error_msg\":\"x\"}"),
       false},
      {"connection dropped", hangUp, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no messages, token or open id, since what a successful case leaves
    // behind would make a failing one look logged in.
    session_->heard.clear();
    client_->setAccessToken(std::nullopt);
    client_->setOpenId(std::nullopt);
    answerMe(c.answer);
    client_->pennonDialogLogin(kTunoToken, std::nullopt);
    ASSERT_TRUE(runUntilHeard(1));
    // Waiting for the first message is not enough to prove there is no second. The loop is drained
    // so that an extra message would be in heard when the whole list is compared.
    RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, kTunoWait);

    EXPECT_EQ(session_->heard,
              std::vector<std::string>{c.loggedIn ? "didLogin" : "didNotLogin NO"});
    if (c.loggedIn) {
      EXPECT_EQ(client_->openId(), kTunoOpenId);
      EXPECT_EQ(client_->accessToken(), kTunoToken);
    } else {
      // No token is kept without its open id: the account must not look bound.
      EXPECT_EQ(client_->openId(), std::nullopt);
      EXPECT_EQ(client_->accessToken(), std::nullopt);
      EXPECT_EQ(client_->expirationDate(), std::nullopt);
      // With the token gone the client refuses API calls too, so a failed login leaves nothing
      // that could be used to post.
      EXPECT_FALSE(client_->addTopicWithParams({{"comment", "x"}}));
    }
  }
  // The log has gathered lines from all the cases above, so successful and failed logins are both
  // searched for the full token and the full open id.
  for (const std::string& line : log_.lines()) {
    EXPECT_EQ(line.find(kTunoToken), std::string::npos) << line;
    EXPECT_EQ(line.find(kTunoOpenId), std::string::npos) << line;
  }
  // An empty log would let the loop above pass without checking a line, so at least one line must
  // have been written.
  EXPECT_FALSE(log_.lines().empty());
}

// An open id is logged cut to its first characters whatever it holds: a mask that stopped at a
// blank, a quote, "&" or "#" logged the rest of it.
TEST_F(PennonOAuthTest, AnOpenIdOfAnyCharactersIsLoggedCut) {
  // Only this tail is searched for in the log. The "A1" before the separator may appear there,
  // since an open id is logged with its first characters.
  const std::string rest = "B2C3D4E5F6A7";
  for (const std::string cut : {" ", "\"", "&", "#"}) {
    SCOPED_TRACE(cut);
    const std::string openId = "A1" + cut + rest;
    // The log is cleared for every separator, so that a leak is reported under the right trace and
    // the check for lines below counts this login alone.
    log_.clear();
    session_->heard.clear();
    client_->setAccessToken(std::nullopt);
    client_->setOpenId(std::nullopt);
    // The open id goes through toJson() because one of the separators is a quote, which would end
    // the JSON string early if it were not escaped.
    answerMe(platform::FakeResponse::text(
        "callback( {\"openid\":" + platform::toJson(platform::Value(openId)) + "} );"));
    client_->pennonDialogLogin(kTunoToken, std::nullopt);
    ASSERT_TRUE(runUntilHeard(1));
    RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, kTunoWait);
    // The client must keep the whole value, separator included. Only the log gets the short form.
    EXPECT_EQ(client_->openId(), openId);
    const std::vector<std::string> lines = log_.lines();
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_EQ(line.find(rest), std::string::npos) << line;
  }
}

TEST_F(PennonOAuthTest, AnAPICallNeedsATokenAndAnOpenId) {
  // These are the three incomplete combinations: neither value, the token alone and the open id
  // alone. The complete one is covered by the tests that call restoreSession().
  const struct {
    const char* token;
    const char* openId;
  } cases[] = {{nullptr, nullptr}, {kTunoToken, nullptr}, {nullptr, kTunoOpenId}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.token ? "token" : "-") + (c.openId ? " open id" : " -"));
    client_->setAccessToken(c.token ? std::optional<std::string>(c.token) : std::nullopt);
    client_->setOpenId(c.openId ? std::optional<std::string>(c.openId) : std::nullopt);
    EXPECT_FALSE(client_->addTopicWithParams({{"comment", "hi"}}));
    EXPECT_FALSE(client_->getUserInfo());
    EXPECT_FALSE(client_->uploadPicWithParams({}));
    EXPECT_TRUE(client_->apiRequests().empty());
  }
  // The loop runs before the requests are counted, so a call that returned false but had still
  // queued a request would be found here.
  RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, kTunoWait);
  EXPECT_EQ(server_.requestCount(), 0u);
  EXPECT_TRUE(session_->heard.empty());
}

TEST_F(PennonOAuthTest, EachCallGoesToItsPathAndItsAnswerToItsMethod) {
  restoreSession();
  using Call = bool (*)(PennonOAuth&);
  // Adding a share and adding a topic post to the same path and differ only in the session method
  // that hears the answer, so the path alone cannot decide where an answer goes.
  const struct {
    Call call;
    const char* method;
    const char* path;
    const char* answer;
  } cases[] = {
      {[](PennonOAuth& c) { return c.getUserInfo(); }, "GET", "/user/read_user_info",
       "getUserInfoResponse"},
      {[](PennonOAuth& c) { return c.getListAlbum(); }, "GET", "/pics/list_album",
       "getListAlbumResponse"},
      {[](PennonOAuth& c) {
         return c.getListPhotoWithParams({{"albumid", "7"}});
       },
       "GET", "/pics/list_photo", "getListPhotoResponse"},
      {[](PennonOAuth& c) {
         return c.addShareWithParams({{"albumid", "7"}});
       },
       "POST", "/share/post_share", "addShareResponse"},
      {[](PennonOAuth& c) {
         return c.uploadPicWithParams({{"albumid", "7"}});
       },
       "POST", "/pics/upload_pic", "uploadPicResponse"},
      {[](PennonOAuth& c) {
         return c.addAlbumWithParams({{"albumid", "7"}});
       },
       "POST", "/pics/add_album", "addAlbumResponse"},
      {[](PennonOAuth& c) {
         return c.addOneBlogWithParams({{"albumid", "7"}});
       },
       "POST", "/note/add_one_note", "addOneBlogResponse"},
      {[](PennonOAuth& c) {
         return c.checkPageFansWithParams({{"albumid", "7"}});
       },
       "GET", "/user/check_page_follows", "checkPageFansResponse"},
      {[](PennonOAuth& c) {
         return c.addTopicWithParams({{"albumid", "7"}});
       },
       "POST", "/share/post_share", "addTopicResponse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    session_->heard.clear();
    server_.clearRequests();
    ASSERT_TRUE(c.call(*client_));
    // A call is held in the client's table from its start until its answer, so exactly one entry
    // is expected here and none after the wait.
    ASSERT_EQ(client_->apiRequests().size(), 1u);
    const auto& [key, call] = *client_->apiRequests().begin();
    // The number is copied before the loop runs, because the answer removes the entry that key and
    // call refer to.
    const int32_t seq = call->seq();
    EXPECT_EQ(key, std::to_string(seq));
    EXPECT_EQ(call->httpMethod(), c.method);

    ASSERT_TRUE(runUntilHeard(1));
    EXPECT_EQ(session_->heard,
              std::vector<std::string>{std::string(c.answer) + " " + std::to_string(seq) + " 0"});
    EXPECT_TRUE(client_->apiRequests().empty());
    const platform::FakeRequest sent = server_.lastRequest(c.path);
    EXPECT_EQ(sent.method, c.method);
    // GET in the query, POST in a form, and the picture upload in a multipart body.
    const auto value = [&](const char* name) {
      // A multipart body is recognised by having a part of that name. Without one, the method
      // tells whether the value sits in the query or in the form.
      if (const platform::FakeRequest::Part* part = sent.part(name)) return part->content;
      return sent.method == "GET" ? sent.queryValue(name) : sent.formValue(name);
    };
    EXPECT_EQ(value("access_token"), kTunoToken);
    EXPECT_EQ(value("openid"), kTunoOpenId);
    EXPECT_EQ(value("oauth_consumer_key"), kTunoAppId);
    // The two calls without parameters have no "albumid" to send. The string_view makes this a
    // comparison of text, where comparing two char pointers would compare addresses.
    if (std::string_view(c.answer) != "getUserInfoResponse" &&
        std::string_view(c.answer) != "getListAlbumResponse") {
      EXPECT_EQ(value("albumid"), "7");
    }
  }
}

TEST_F(PennonOAuthTest, CallsInFlightAreToldApartBySequenceNumber) {
  restoreSession();
  ASSERT_TRUE(client_->addTopicWithParams({{"comment", "one"}}));
  ASSERT_TRUE(client_->addTopicWithParams({{"comment", "two"}}));
  ASSERT_EQ(client_->apiRequests().size(), 2u);
  // The numbers are collected in the table's own order, which need not be the order of the calls:
  // as text, "10" sorts before "9". The checks below hold either way, since they use only these
  // numbers and not the comments "one" and "two".
  std::vector<int32_t> seqs;
  for (const auto& [key, call] : client_->apiRequests()) {
    EXPECT_EQ(key, std::to_string(call->seq()));
    seqs.push_back(call->seq());
  }
  ASSERT_NE(seqs[0], seqs[1]);

  // A null answer is ignored; each answer removes only its own call.
  client_->addTopicResponse(nullptr);
  EXPECT_EQ(client_->apiRequests().size(), 2u);
  // This answer is built by hand and delivered before the loop has run, so the table still holds
  // both calls and the removal can be tied to the number alone.
  APIResponse second;
  second.seq = seqs[1];
  client_->addTopicResponse(&second);
  ASSERT_EQ(client_->apiRequests().size(), 1u);
  EXPECT_EQ(client_->apiRequests().begin()->first, std::to_string(seqs[0]));
  EXPECT_EQ(session_->heard,
            std::vector<std::string>{"addTopicResponse " + std::to_string(seqs[1]) + " 0"});

  // The first call's own answer arrives from the service and removes it.
  ASSERT_TRUE(runUntilHeard(2));
  EXPECT_EQ(session_->heard.back(), "addTopicResponse " + std::to_string(seqs[0]) + " 0");
  EXPECT_TRUE(client_->apiRequests().empty());
}

TEST_F(PennonOAuthTest, TheBrowsersReturnLegLogsInOrEndsTheLogin) {
  const std::string own = client_->getOwnBaseUrl();
  // Taken once for the whole table. The one case that adds to it is the first login, before any
  // wait on the loop could move the clock.
  const platform::Date now = platform::Clock::now();
  // The parameters are accepted after "#" as well as after "?". An expires_in of 3600 gives now
  // plus 3600 seconds, while 0 or none gives the distant future. A bare return or access_denied
  // alone is told as YES, but access_denied with an error code, or another error, as NO.
  const struct {
    std::string url;
    bool handled;
    std::optional<platform::Date> expiry;  // set: a login with this expiry
    const char* heard;                     // the message when not a login
  } cases[] = {
      {"http://127.0.0.1/#access_token=x", false, std::nullopt, nullptr},
      {own + "/#access_token=tok&expires_in=3600&state=test", true, now.addingTimeInterval(3600),
       nullptr},
      {own + "/?access_token=tok&expires_in=0", true, platform::Date::distantFuture(), nullptr},
      {own + "/#access_token=tok", true, platform::Date::distantFuture(), nullptr},
      {own + "/#error=access_denied", true, std::nullopt, "didNotLogin YES"},
      {own + "/", true, std::nullopt, "didNotLogin YES"},
      {own + "/#error=access_denied&error_code=100", true, std::nullopt, "didNotLogin NO"},
      {own + "/?error=invalid_scope", true, std::nullopt, "didNotLogin NO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    session_->heard.clear();
    client_->setAccessToken(std::nullopt);
    client_->setExpirationDate(std::nullopt);
    // An address that does not begin with the client's own base is returned as not handled and
    // leads to no message, so the application can offer it to others.
    EXPECT_EQ(client_->handleOpenURL(c.url), c.handled);
    if (c.expiry) {
      // The token and expiry are checked before the loop runs, because the default answer has no
      // open id and the failed login that follows clears them both.
      EXPECT_EQ(client_->accessToken(), "tok");
      EXPECT_EQ(client_->expirationDate(), c.expiry);
      ASSERT_TRUE(runUntilHeard(1));  // the "me" request's end
      EXPECT_EQ(server_.lastRequest("/oauth20/me").queryValue("access_token"), "tok");
    } else {
      // The loop has not run in this branch, so the message must have been sent before
      // handleOpenURL() returned.
      EXPECT_EQ(session_->heard,
                c.heard ? std::vector<std::string>{c.heard} : std::vector<std::string>{});
      EXPECT_FALSE(client_->isSessionValid());
    }
  }
}

TEST_F(PennonOAuthTest, TheBrowserLoginOpensThePageWithTheOwnReturnAddress) {
  client_->authorize(std::vector<std::string>{"post_share"}, true);
  const auto& opened = platform::ui::Application::shared().openedURLs();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].starts_with(server_.url("/oauth20/m_grant?"))) << opened[0];
  // Unlike in loginParams(), the redirect address here carries the client's own scheme, which is
  // how the browser gets back to the app. It is percent-encoded as a query value, so "://" becomes
  // %3A%2F%2F and the colon before the port %3A.
  const std::string escapedOwn = "redirect_uri=pennon" + std::string(kTunoAppId) +
                                 "%3A%2F%2F127.0.0.1%3A" + std::to_string(server_.port());
  EXPECT_NE(opened[0].find(escapedOwn), std::string::npos) << opened[0];
  EXPECT_NE(opened[0].find("scope=post_share"), std::string::npos) << opened[0];
  // The page was opened through the application, so no login dialog may exist beside it.
  EXPECT_EQ(client_->loginDialog(), nullptr);
}

TEST_F(PennonOAuthTest, ParsesURLParametersDecodingTheirValues) {
  // "a%2Bb%2Fc" becomes "a+b/c" and "%20" a blank. A key with an empty value is kept, but "bad" is
  // missing here because its value is a malformed escape and the whole pair is dropped.
  const std::map<std::string, std::string> expected = {
      {"access_token", "a+b/c"}, {"expires_in", "7776000"}, {"empty", ""}, {"state", "x y"}};
  EXPECT_EQ(PennonOAuth::parseURLParams(
                "access_token=a%2Bb%2Fc&expires_in=7776000&empty=&state=x%20y&bad=%zz"),
            expected);
  EXPECT_TRUE(PennonOAuth::parseURLParams("").empty());
}

TEST_F(PennonOAuthTest, GenericRequestsNeedAMethodAndCarryTheClientsParameters) {
  // The API path is taken from the "method" parameter. Without it no request is made: the caller
  // gets null and the log a line.
  EXPECT_EQ(client_->requestWithParams({{"a", "1"}}, {}), nullptr);
  EXPECT_EQ(log_.lines().back(), "API Method must be specified");

  restoreSession();
  const auto request =
      client_->requestWithParams({{"method", "user/read_user_info"}, {"a", "1"}}, {});
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(client_->request(), request);
  // The wait is on the server and not on the session, as this request is not one of the numbered
  // API calls. The method stays empty until a request for the path has arrived.
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] { return !server_.lastRequest("/user/read_user_info").method.empty(); }, kTunoWait));
  const platform::FakeRequest sent = server_.lastRequest("/user/read_user_info");
  EXPECT_EQ(sent.method, "GET");
  // "method" has become the path and is not sent again. The client adds the format, the app id and
  // the two session values after the caller's own parameter.
  const platform::FakeRequest::Params expected = {{"a", "1"},
                                                  {"format", "json"},
                                                  {"oauth_consumer_key", kTunoAppId},
                                                  {"access_token", kTunoToken},
                                                  {"openid", kTunoOpenId}};
  EXPECT_EQ(sent.query, expected);
}

TEST(TunoRegistrationTest, TheBundleRegistersTheAppAndThePortalGivesTheRedirectURI) {
  const std::optional<TunoRegistration> registration = TunoRegistration::fromBundle();
  ASSERT_TRUE(registration);
  EXPECT_TRUE(registration->isWellFormed());
  // Eight digits are refused, and a letter as the ninth character does not help.
  EXPECT_FALSE((TunoRegistration{"12345678"}).isWellFormed());
  EXPECT_FALSE((TunoRegistration{"12345678x"}).isWellFormed());
  EXPECT_FALSE(TunoRegistration::fromPropertyList(platform::Value()).has_value());

  const struct {
    const char* url;
    const char* host;
  } cases[] = {
      {"http://tuno.tidora.invalid", "tuno.tidora.invalid"},
      {"http://127.0.0.1:8080/", "127.0.0.1:8080"},
      {"https://user@host.invalid:81/path?q#f", "host.invalid:81"},
      {"host.invalid/x", "host.invalid"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TunoRegistration::bareHostName(c.url), c.host) << c.url;
  }
  EXPECT_EQ(TunoRegistration::defaultRedirectURI(), "tuno.tidora.invalid");
  // The override is shared by the whole process, so it is cleared at the end. The check between is
  // an EXPECT, which lets the test reach that line even when it fails.
  platform::HostRoles::shared().setOverride(std::string(TunoRegistration::kPortalHostRole),
                                            "http://127.0.0.1:4321");
  EXPECT_EQ(TunoRegistration::defaultRedirectURI(), "127.0.0.1:4321");
  platform::HostRoles::shared().clearOverride(TunoRegistration::kPortalHostRole);
}

TEST(PennonTargetSelectorTest, RunsOnlyWhileTheTargetLives) {
  auto target = std::make_shared<int>(0);
  const auto pair = PennonTargetSelector::target(
      target, [](const std::shared_ptr<void>& t) { ++*static_cast<int*>(t.get()); });
  EXPECT_TRUE(pair->perform());
  EXPECT_EQ(*target, 1);
  // This drops the only owning pointer. The pair must not keep the target alive, so perform() then
  // returns false without running the action, which would otherwise get a null pointer to count
  // on.
  target.reset();
  EXPECT_FALSE(pair->perform());
  EXPECT_EQ(pair->target(), nullptr);
}

}  // namespace
}  // namespace tidora
