/*
 * Runs the engine against a fake service, a virtual clock and a sandboxed keychain, and checks
 * what it stores, sends and reports. A test that needs a login seeds the keychain first and makes
 * the engine afterwards, because an engine picks up its stored login when it is created and then
 * keeps its own copy. The operation type decides how a reply is read: an authorizing engine takes
 * it as a token and ends in a login report, a posting one takes it as an API answer and ends in a
 * post report. Replies arrive through the main run loop, so a test turns the loop before it looks
 * at the reports.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/crypto/Keychain.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/net/UrlError.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblogTestSupport.h"
#include "publish/ZNShare/SDKReportTestSupport.h"

namespace tidora {
namespace {

using testing::loginReport;
using testing::postReport;
using testing::SDKReport;

// The stored expiries are chosen around this moment: 1700003600 is an hour ahead, 1700000060 a
// minute ahead, and 1699999000 is 1000 seconds past.
constexpr double kEngineNow = 1700000000.0;
constexpr double kEngineWait = 10.0;
const char* const kEngineKey = "3857201946";
const char* const kEngineSecret = "5bef27c9beb72e174196bcb80a91409c";
// The engine builds this name from its app key, so the key in the middle must stay equal to
// kEngineKey; otherwise the items stored by the tests would belong to another account.
const char* const kEngineService = "LM_3857201946_MicroblogServiceName";
const char* const kEngineRedirect = "http://lirra-redirect.tidora.invalid";

// The error expected when a reply with status 200 is not a JSON object, such as an array, null or
// plain text. The status is held as the text "200", not as a number, and the comparison of reports
// depends on that.
platform::Error engineParseError() {
  return platform::Error("MicroblogSDKErrorDomain", 101,
                         platform::Value::Dictionary{{"MicroblogSDKErrorCodeKey", "200"}});
}

// Gives each test its own sandbox, clock, fake service and report recorder. The members are built
// in the order of their declaration and destroyed in reverse, after TearDown, so the sandbox
// outlives the rest.
class LMEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(microblog_.server.isRunning());
    platform::HostRoles::shared().setOverride(std::string(LMEngine::kHostRole),
                                              microblog_.server.baseUrl());
  }
  // The host override and the visible alerts are shared by the whole program, so both are undone
  // here even when a test fails halfway. The index -1 names no button. An alert left standing
  // would spoil the tests that count visible alerts.
  void TearDown() override {
    platform::HostRoles::shared().clearOverride(LMEngine::kHostRole);
    for (auto& alert : platform::ui::AlertView::visibleAlerts()) {
      alert->dismissWithClickedButtonIndex(-1, false);
    }
  }

  // Makes an engine that exchanges codes when `authorizing` is true and one that posts when it is
  // false. It is not exclusive, so a stored login raises no alert. Call storeToken() first if the
  // engine should start logged in.
  std::shared_ptr<LMEngine> makeEngine(bool authorizing) {
    auto engine = LMEngine::create(kEngineKey, kEngineSecret);
    engine->setRedirectURI(kEngineRedirect);
    engine->setOperationType(authorizing);
    engine->setIsUserExclusive(false);
    return engine;
  }

  // A token stored as a login an hour ago would have left it.
  void storeToken(std::optional<std::string> expiry = "1700003600.000000") {
    // Without an expiry only the other two items are written; an expiry stored earlier stays in
    // the keychain and has to be removed separately.
    auto keychain = platform::Keychain::shared();
    auto put = [&](const char* account, const std::string& text) {
      keychain->set(kEngineService, account, platform::Data(text.begin(), text.end()));
    };
    put("MicroblogUserID", "1234567890");
    put("MicroblogAccessToken", "2.00stored");
    if (expiry) put("MicroblogExpireTime", *expiry);
  }
  // Reads the keychain directly, past the engine, so that a test can check the stored text itself.
  // An absent item gives nullopt, which differs from an empty one.
  std::optional<std::string> item(const char* account) const {
    auto bytes = platform::Keychain::shared()->get(kEngineService, account);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }
  // A whole login is three items: user id, access token and expiry. The tests therefore expect 3
  // for a login left alone and 0 for one deleted or never stored.
  size_t itemCount() const { return platform::Keychain::shared()->accounts(kEngineService).size(); }

  // Runs the loop until a report arrives, then a little more, so that a second one would show.
  void waitForReport() {
    // A failed assertion here leaves only this helper; the calling test goes on and then fails on
    // its own check of the reports. A report left from an earlier step satisfies the wait at once,
    // so clear the recorder first or wait for a higher count.
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return reports_.count() > 0; }, kEngineWait));
    platform::RunLoop::main().runFor(0.05);
  }

  platform::testing::ScopedSandbox sandbox_;
  // Expiry is judged against this clock, which lets a test step over an expiry without waiting for
  // real time to pass.
  platform::testing::ScopedVirtualClock clock_{kEngineNow};
  platform::testing::CapturedSystemLog log_;
  // The Microblog API as the engine sees it: the token endpoint and the four API methods.
  testing::LirraMicroblogFakeService microblog_{"/oauth2/access_token", "/3/posts/update.json",
                                                "/3/posts/upload.json", "/3/follows/create.json",
                                                "/3/follows/destroy.json"};
  testing::SDKReportRecorder reports_;
};

// --- The stored token -------------------------------------------------------------------------

TEST_F(LMEngineTest, AFreshInstallHasNoSession) {
  auto engine = makeEngine(true);
  EXPECT_FALSE(engine->isSessionValid());
  EXPECT_EQ(engine->userID(), std::nullopt);
  EXPECT_EQ(engine->accessToken(), std::nullopt);
  EXPECT_EQ(engine->expireTime(), 0);
  EXPECT_EQ(engine->keychainService(), kEngineService);
  // A missing app key is written into the service name as "(null)" instead of being left out, so
  // such an engine still has a well-formed service of its own.
  EXPECT_EQ(LMEngine::create(std::nullopt, std::nullopt)->keychainService(),
            "LM_(null)_MicroblogServiceName");
}

// Validity needs a user id, a token and an expiry other than zero; the clock plays no part. So
// 1600000000, long past at the test's time, still reads valid, while "soon" becomes 0 and does
// not. A leading number is enough: "12.5abc" gives 12.5. A value too large for a double, such as
// 1e999, counts as absent.
TEST_F(LMEngineTest, StoredItemsAreReadAsThePhoneReadThemAndUnreadableOnesAsAbsent) {
  const struct {
    const char* name;
    std::optional<std::string> expiry;
    double expireTime;
    bool valid;
  } cases[] = {
      {"a future expiry", "1700003600.000000", 1700003600.0, true},
      {"a past expiry still reads valid", "1600000000.000000", 1600000000.0, true},
      {"zero", "0.000000", 0, false},
      {"missing", std::nullopt, 0, false},
      {"no number", "soon", 0, false},
      {"a number then text", "12.5abc", 12.5, true},
      {"not finite", "1e999", 0, false},
      {"not UTF-8", std::string("17\xff"), 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    storeToken(c.expiry);
    // The rows before this one left an expiry in the keychain, and storeToken() does not delete
    // it.
    if (!c.expiry) platform::Keychain::shared()->remove(kEngineService, "MicroblogExpireTime");
    auto engine = makeEngine(false);
    EXPECT_EQ(engine->expireTime(), c.expireTime);
    EXPECT_EQ(engine->isSessionValid(), c.valid);
    EXPECT_EQ(engine->userID(), "1234567890");
    EXPECT_EQ(engine->accessToken(), "2.00stored");
  }
  // Another app key's service is another account.
  EXPECT_FALSE(LMEngine::create("1111111111", kEngineSecret)->isSessionValid());
  // The first byte of a two-byte UTF-8 character with the second one lacking, so the text can't be
  // decoded.
  const std::string broken = "\xc3";
  platform::Keychain::shared()->set(kEngineService, "MicroblogUserID",
                                    platform::Data(broken.begin(), broken.end()));
  EXPECT_FALSE(makeEngine(false)->isSessionValid()) << "an unreadable user id is absent";
}

// Finding the token expired is what deletes it: a single call of isAuthorizeExpired() clears the
// engine's own copy and the keychain items. The comparison is strict, so at 1700000060.0 the token
// still stands and at 1700000060.5 it is gone.
TEST_F(LMEngineTest, AnExpiredTokenIsDeletedWhenFirstFoundExpired) {
  storeToken("1700000060.000000");
  auto engine = makeEngine(false);
  EXPECT_FALSE(engine->isAuthorizeExpired());
  clock_->set(1700000060.0);
  EXPECT_FALSE(engine->isAuthorizeExpired()) << "expiring at this very second is not yet expired";
  // Still three items, which shows that asking about a token not yet expired changes nothing.
  EXPECT_EQ(itemCount(), 3u);
  clock_->advance(0.5);
  EXPECT_TRUE(engine->isAuthorizeExpired());
  EXPECT_FALSE(engine->isSessionValid());
  EXPECT_EQ(engine->accessToken(), std::nullopt);
  EXPECT_EQ(itemCount(), 0u);
}

// Logging out clears the calling engine and the keychain, but not the copy that another live
// engine took when it was made. It is purely local: no request goes out and no report is made.
TEST_F(LMEngineTest, LogOutIsSeenAtOnceHereAndByEnginesMadeLater) {
  storeToken();
  auto first = makeEngine(false);
  auto other = makeEngine(false);
  ASSERT_TRUE(first->isSessionValid());
  first->logOut();
  EXPECT_FALSE(first->isSessionValid());
  EXPECT_EQ(first->expireTime(), 0);
  EXPECT_TRUE(other->isSessionValid()) << "a live engine keeps its token until made again";
  EXPECT_FALSE(makeEngine(false)->isSessionValid());
  EXPECT_EQ(itemCount(), 0u);
  EXPECT_EQ(microblog_.server.requestCount(), 0u);
  EXPECT_EQ(reports_.count(), 0u);
}

// --- Binding an account -----------------------------------------------------------------------

TEST_F(LMEngineTest, TheAuthorizePageAsksForACodeToTheRedirect) {
  auto engine = makeEngine(true);
  // Compares the whole text, so the order of the parameters counts too. The redirect is
  // percent-encoded as one query value, with ":" as %3A and "/" as %2F; unescaped, its punctuation
  // would mix with that of the outer address.
  EXPECT_EQ(
      engine->authorizeURL(),
      microblog_.server.baseUrl() +
          "/oauth2/authorize?client_id=3857201946&response_type=code&redirect_uri=http%3A%2F%2F"
          "lirra-redirect.tidora.invalid&display=mobile");
}

// Each row is one reply of the token endpoint. A login succeeds only with a token that is not
// empty and a user id, which may be text or a number; the lifetime never decides it. A lifetime
// that is missing, negative or not a number becomes 0, and one too large becomes 2147483647.
TEST_F(LMEngineTest, TheCodeExchangeEndsInOneLoginReportAndStoresOnlyAWholeToken) {
  const struct {
    const char* name;
    std::string reply;
    int status;
    bool success;
    double lifetime;
  } cases[] = {
      {"a token", R"({"access_token":"2.00tok","uid":"5551234567","expires_in":3600})", 200, true,
       3600},
      {"a numeric uid", R"({"access_token":"2.00tok","uid":5551234567,"expires_in":3600})", 200,
       true, 3600},
      {"no lifetime", R"({"access_token":"2.00tok","uid":"5551234567"})", 200, true, 0},
      {"a lifetime of 0", R"({"access_token":"2.00tok","uid":"5551234567","expires_in":0})", 200,
       true, 0},
      {"a lifetime as text", R"({"access_token":"2.00tok","uid":"5551234567","expires_in":"7200"})",
       200, true, 7200},
      {"a lifetime of words",
       R"({"access_token":"2.00tok","uid":"5551234567","expires_in":"soon"})", 200, true, 0},
      {"a negative lifetime", R"({"access_token":"2.00tok","uid":"5551234567","expires_in":-50})",
       200, true, 0},
      {"a huge lifetime", R"({"access_token":"2.00tok","uid":"5551234567","expires_in":1e300})",
       200, true, 2147483647},
      {"a huge whole lifetime",
       R"({"access_token":"2.00tok","uid":"5551234567","expires_in":99999999999999999999})", 200,
       true, 2147483647},
      {"no uid", R"({"access_token":"2.00tok","expires_in":3600})", 200, false, 0},
      {"no token", R"({"uid":"5551234567","expires_in":3600})", 200, false, 0},
      {"an empty token", R"({"access_token":"","uid":"5551234567"})", 200, false, 0},
      {"a null uid", R"({"access_token":"2.00tok","uid":null})", 200, false, 0},
      {"an array", R"([{"access_token":"2.00tok","uid":"5551234567"}])", 200, false, 0},
      {"an error reply", R"({"error":"invalid_grant","error_code":21325})", 400, false, 0},
      {"not JSON", "<html>oops</html>", 500, false, 0},
      {"empty", "", 200, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The service and the recorder last for the whole test, so the requests and reports of the row
    // before are dropped; otherwise the counts below would add up over the rows.
    microblog_.answer(c.reply, c.status);
    microblog_.server.clearRequests();
    reports_.clear();
    auto engine = makeEngine(true);
    const double sentAt = platform::Clock::current().seconds();
    // The slash and the plus sign show that the code is escaped on its way out: a bare "+" in a
    // form body would be read as a space.
    engine->requestAccessTokenWithAuthorizeCode("c0de/+");
    waitForReport();
    EXPECT_EQ(reports_.reports(), std::vector<SDKReport>{loginReport(c.success)});

    const platform::FakeRequest sent = microblog_.server.lastRequest("/oauth2/access_token");
    EXPECT_EQ(sent.form, (platform::FakeRequest::Params{{"client_id", kEngineKey},
                                                        {"client_secret", kEngineSecret},
                                                        {"grant_type", "authorization_code"},
                                                        {"redirect_uri", kEngineRedirect},
                                                        {"code", "c0de/+"}}));
    // One request for each row, so a failed exchange is not tried again.
    EXPECT_EQ(microblog_.server.requestCount(), 1u);

    // A second engine knows only what reached the keychain, so it proves that the login was stored
    // and not merely held by the first.
    auto later = makeEngine(false);
    EXPECT_EQ(later->isSessionValid(), c.success);
    if (c.success) {
      EXPECT_EQ(later->accessToken(), "2.00tok");
      EXPECT_EQ(later->userID(), "5551234567");
      // The loop turns without moving the clock while the request is out.
      EXPECT_EQ(engine->expireTime(), sentAt + c.lifetime);
      EXPECT_NEAR(later->expireTime(), sentAt + c.lifetime, 1e-6) << "stored to the microsecond";
      // The expiry is stored as text with six decimals: a lifetime of 3600 at 1700000000 gives
      // "1700003600.000000". That rounding is why the value read back is compared with a tolerance
      // while the engine's own value is compared exactly.
      EXPECT_EQ(item("MicroblogExpireTime"), fmt::sprintf("%lf", sentAt + c.lifetime));
      EXPECT_EQ(engine->accessToken(), "2.00tok");
    } else {
      EXPECT_EQ(itemCount(), 0u) << "nothing stored";
      EXPECT_EQ(engine->accessToken(), std::nullopt);
    }
    // Empties the keychain for the next row. Without it the first failing row would find the items
    // of the last successful login and its count of 0 would not hold.
    engine->logOut();
  }
}

// A lifetime of 0 puts the expiry at the current time, 1700000000. That is not zero, so the
// session is valid, and it is not expired until the clock passes it. After one second the check
// finds it expired and deletes it, so an engine made afterwards has no login.
TEST_F(LMEngineTest, ATokenWithoutLifetimeIsValidUntilTheClockMoves) {
  microblog_.answer(R"({"access_token":"2.00tok","uid":"5551234567"})");
  auto engine = makeEngine(true);
  engine->requestAccessTokenWithAuthorizeCode("abc");
  waitForReport();
  auto later = makeEngine(false);
  EXPECT_TRUE(later->isSessionValid());
  clock_->advance(1);
  EXPECT_TRUE(later->isAuthorizeExpired());
  EXPECT_FALSE(makeEngine(false)->isSessionValid());
}

TEST_F(LMEngineTest, AnUnreachableTokenEndpointIsAFailedLogin) {
  int closed = 0;
  {
    // A server opened and closed again gives a port that nothing is listening on any more, so the
    // connection is refused.
    platform::FakeServer gone;
    closed = gone.port();
  }
  // Replaces the override from SetUp before the engine is made; TearDown clears it as usual.
  platform::HostRoles::shared().setOverride(std::string(LMEngine::kHostRole),
                                            "http://127.0.0.1:" + std::to_string(closed));
  auto engine = makeEngine(true);
  engine->requestAccessTokenWithAuthorizeCode("abc");
  waitForReport();
  EXPECT_EQ(reports_.reports(), std::vector<SDKReport>{loginReport(false)});
  EXPECT_EQ(itemCount(), 0u);
}

TEST_F(LMEngineTest, ANewExchangeDropsTheOneInFlightSoOnlyOneReportArrives) {
  microblog_.answer(R"({"access_token":"2.00tok","uid":"5551234567","expires_in":60})");
  auto engine = makeEngine(true);
  // Both calls are made before the loop turns, so the first exchange is still in flight when the
  // second begins.
  engine->requestAccessTokenWithAuthorizeCode("first");
  engine->requestAccessTokenWithAuthorizeCode("second");
  waitForReport();
  // Leaves time for a late answer to the dropped exchange, which would show as a second report.
  platform::RunLoop::main().runFor(0.2);
  EXPECT_EQ(reports_.reports(), std::vector<SDKReport>{loginReport(true)});
}

TEST_F(LMEngineTest, AnEngineLetGoMidRequestReportsNothing) {
  microblog_.answer(R"({"access_token":"2.00tok","uid":"5551234567","expires_in":60})");
  // Held weakly, so that the test can see when the request is gone without keeping it alive
  // itself.
  std::weak_ptr<LMRequest> request;
  {
    auto engine = makeEngine(true);
    engine->requestAccessTokenWithAuthorizeCode("abc");
    request = engine->request();
  }
  // There is no report to wait for, so the end of the request serves as the signal. The short run
  // afterwards would bring out a report or a stored token that was still on its way.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return request.expired(); }, kEngineWait));
  platform::RunLoop::main().runFor(0.05);
  EXPECT_EQ(reports_.count(), 0u);
  EXPECT_EQ(itemCount(), 0u);
}

// --- Posting ----------------------------------------------------------------------------------

TEST_F(LMEngineTest, EachPostSendsTheStatusAndEndsInOnePostReport) {
  // The maker's source key and account id come from the bundle. The posts below carry that account
  // id as "uid", not the user id of the stored login.
  const std::optional<LMRegistration> registration = LMRegistration::fromBundle();
  ASSERT_TRUE(registration);
  const auto picture = platform::ui::Image::withPixels(1, 1, {0xFF336699u});
  const std::string png = [&] {
    const platform::Data bytes = picture->pngData();
    return std::string(bytes.begin(), bytes.end());
  }();
  // An error reply in JSON gives code 100 and carries the service's own fields. Code 101 covers
  // the replies that are no JSON object: with status 200 the details are those of the parse error,
  // with 502 or 413 they name the status and the address. The text with "&" and Chinese characters
  // needs escaping in a form, and a missing text is sent as an empty status.
  const struct {
    const char* name;
    std::optional<std::string> text;
    bool withPicture;
    std::string reply;
    int status;
    SDKReport expected;
  } cases[] = {
      {"a text", "你好 & bye", false, R"({"id":1})", 200, postReport(true)},
      {"no text", std::nullopt, false, R"({"id":1})", 200, postReport(true)},
      {"a picture", "pic", true, R"({"id":2})", 200, postReport(true)},
      {"an error reply", "t", false, R"({"error":"expired_token","error_code":21327})", 400,
       postReport(false, platform::Error("MicroblogSDKErrorDomain", 100,
                                         platform::Value::Dictionary{{"error", "expired_token"},
                                                                     {"error_code", 21327}}))},
      {"an array", "t", true, "[1,2]", 200, postReport(false, engineParseError())},
      {"JSON null", "t", false, "null", 200, postReport(false, engineParseError())},
      {"not JSON", "t", false, "Bad Gateway", 200, postReport(false, engineParseError())},
      // A failing or refusing service's page is no reply that could not be parsed: the error
      // names the status and where the post went.
      {"a failing service's page", "t", false, "Bad Gateway", 502,
       postReport(false, platform::Error("MicroblogSDKErrorDomain", 101,
                                         platform::httpStatusDetails(
                                             502, microblog_.server.url("/3/posts/update.json"))))},
      {"a refusal without a body", "t", false, "", 413,
       postReport(false, platform::Error("MicroblogSDKErrorDomain", 101,
                                         platform::httpStatusDetails(
                                             413, microblog_.server.url("/3/posts/update.json"))))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each row and before the engine is made, so each post starts with a whole
    // login.
    storeToken();
    microblog_.answer(c.reply, c.status);
    microblog_.server.clearRequests();
    reports_.clear();
    auto engine = makeEngine(false);
    engine->sendMicroblogWithText(c.text, c.withPicture ? picture : nullptr);
    waitForReport();
    EXPECT_EQ(reports_.reports(), std::vector<SDKReport>{c.expected});
    ASSERT_EQ(microblog_.server.requestCount(), 1u);
    const platform::FakeRequest sent = microblog_.server.requests()[0];
    EXPECT_TRUE(sent.rawQuery.empty());
    const std::string status = c.text.value_or("");
    // A picture changes both the endpoint and the encoding: upload.json gets a multipart body,
    // update.json a plain form with the same fields but no "pic".
    if (c.withPicture) {
      EXPECT_EQ(sent.path, "/3/posts/upload.json");
      std::vector<std::string> parts;
      // A file part is listed by its file name instead of its bytes, which keeps a mismatch
      // readable; the bytes are compared separately below. The order of the parts is checked as
      // well, and the expected names run alphabetically.
      for (const auto& part : sent.parts) {
        parts.push_back(part.name + "=" + (part.filename.empty() ? part.content : part.filename));
      }
      EXPECT_EQ(parts,
                (std::vector<std::string>{"access_token=2.00stored", "pic=file.png",
                                          "source=" + registration->sourceKey, "status=" + status,
                                          "uid=" + registration->makerAccountId}));
      EXPECT_EQ(sent.part("pic")->content, png);
    } else {
      EXPECT_EQ(sent.path, "/3/posts/update.json");
      EXPECT_EQ(sent.form, (platform::FakeRequest::Params{{"source", registration->sourceKey},
                                                          {"uid", registration->makerAccountId},
                                                          {"access_token", "2.00stored"},
                                                          {"status", status}}));
    }
    EXPECT_EQ(itemCount(), 3u) << "a failed post leaves the login alone";
  }
}

// Unlike the code exchange, whose failed report carries no error, a post hands on the error of the
// connection itself: -1004 is the URL loading system's code for a host that could not be connected
// to. The failure also leaves exactly one line in the system log.
TEST_F(LMEngineTest, AnUnreachableApiIsAFailedPostCarryingTheTransportError) {
  int closed = 0;
  {
    platform::FakeServer gone;
    closed = gone.port();
  }
  platform::HostRoles::shared().setOverride(std::string(LMEngine::kHostRole),
                                            "http://127.0.0.1:" + std::to_string(closed));
  storeToken();
  auto engine = makeEngine(false);
  engine->sendMicroblogWithText("t", nullptr);
  waitForReport();
  ASSERT_EQ(reports_.count(), 1u);
  const SDKReport& report = reports_.reports()[0];
  EXPECT_EQ(report.kind, SDKUtility::kClassPost);
  EXPECT_FALSE(report.success);
  ASSERT_TRUE(report.error);
  EXPECT_EQ(report.error->domain, "NSURLErrorDomain");
  EXPECT_EQ(report.error->code, -1004);
  EXPECT_EQ(log_.lines().size(), 1u);
}

// Having no session differs from having an expired one: nothing is sent, reported or shown. The
// second half has a user id and a token, but an expiry of 0 counts as none, so posting is just as
// silent.
TEST_F(LMEngineTest, ACallWithoutASessionSendsNothingAndSaysNothing) {
  auto engine = makeEngine(false);
  engine->sendMicroblogWithText("t", nullptr);
  engine->payAttentionLirraMicroblog(true);
  engine->destoryFollowToLirraMicroblog();
  // The engine is made again because the first one was created before these items existed.
  storeToken("0.000000");  // user id and token, but no expiry
  engine = makeEngine(false);
  engine->sendMicroblogWithText("t", nullptr);
  platform::RunLoop::main().runFor(0.05);
  EXPECT_EQ(microblog_.server.requestCount(), 0u);
  EXPECT_EQ(reports_.count(), 0u);
  EXPECT_TRUE(platform::ui::AlertView::visibleAlerts().empty());
}

// The expiry lies 1000 seconds in the past, yet isSessionValid() still says true; the post makes
// its own check against the clock. It then deletes the login, shows the alert and reports a failed
// login, not a failed post.
TEST_F(LMEngineTest, AnExpiredTokenAlertsReportsAFailedLoginAndIsGoneWithoutARequest) {
  storeToken("1699999000.000000");
  auto engine = makeEngine(false);
  ASSERT_TRUE(engine->isSessionValid());
  engine->sendMicroblogWithText("t", nullptr);

  // Checked without turning the run loop, so the report and the alert must both come out of the
  // call itself.
  EXPECT_EQ(reports_.reports(), std::vector<SDKReport>{loginReport(false)});
  const auto alerts = platform::ui::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "");
  EXPECT_EQ(alerts[0]->message(), "请重新登录！");
  ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
  EXPECT_TRUE(alerts[0]->answer(0));
  EXPECT_TRUE(platform::ui::AlertView::visibleAlerts().empty());

  EXPECT_EQ(itemCount(), 0u);
  EXPECT_FALSE(makeEngine(false)->isSessionValid());
  platform::RunLoop::main().runFor(0.05);
  EXPECT_EQ(microblog_.server.requestCount(), 0u);
  // Still one report after the loop has run, so no post report follows the login report.
  EXPECT_EQ(reports_.count(), 1u);
}

TEST_F(LMEngineTest, FollowsGoOnlyWithATokenAndNameTheMaker) {
  const std::optional<LMRegistration> registration = LMRegistration::fromBundle();
  ASSERT_TRUE(registration);
  storeToken();
  auto engine = makeEngine(false);
  // Given false, the call does nothing even with a valid login: no request goes out.
  engine->payAttentionLirraMicroblog(false);
  platform::RunLoop::main().runFor(0.05);
  EXPECT_EQ(microblog_.server.requestCount(), 0u);

  const platform::FakeRequest::Params expected{{"source", registration->sourceKey},
                                               {"access_token", "2.00stored"},
                                               {"uid", registration->makerAccountId},
                                               {"screen_name", "Ampvale"}};
  microblog_.answer(R"({"id":3})");
  engine->payAttentionLirraMicroblog(true);
  waitForReport();
  EXPECT_EQ(microblog_.server.lastRequest("/3/follows/create.json").form, expected);
  engine->destoryFollowToLirraMicroblog();
  // The report of the first follow is still in the recorder, so waitForReport() would return at
  // once; this waits for the second.
  ASSERT_TRUE(
      platform::RunLoop::main().runUntil([&] { return reports_.count() == 2; }, kEngineWait));
  EXPECT_EQ(microblog_.server.lastRequest("/3/follows/destroy.json").form, expected);
  // Following and unfollowing have no report kind of their own and arrive as post reports.
  EXPECT_EQ(reports_.reports(), (std::vector<SDKReport>{postReport(true), postReport(true)}));
}

// The reply would be a whole token for an authorizing engine. Here it is a JSON object without an
// error, so it counts as a successful post and nothing is stored. The kind of request does not
// matter, only the engine's operation type.
TEST_F(LMEngineTest, TheReplyIsReadByTheOperationTypeInForceWhenItArrives) {
  // An engine set to post that is asked to exchange a code reads the token reply as an API
  // answer, as the owner's mode says.
  microblog_.answer(R"({"access_token":"2.00tok","uid":"5551234567","expires_in":60})");
  auto engine = makeEngine(false);
  EXPECT_EQ(engine->operationType(), LMEngine::kOperationPost);
  engine->requestAccessTokenWithAuthorizeCode("abc");
  waitForReport();
  EXPECT_EQ(reports_.reports(), std::vector<SDKReport>{postReport(true)});
  EXPECT_EQ(itemCount(), 0u);
  EXPECT_EQ(LMEngine::create(kEngineKey, kEngineSecret)->operationType(), 0);
}

// --- Fields and the alert of an exclusive engine ------------------------------------------------

TEST_F(LMEngineTest, CodeHoldingTheBaseReachesTheEnginesOwnCredentials) {
  // The calls through the base pointer must reach the engine's overrides. If one of them lost its
  // override, the base's own empty field would answer instead.
  std::shared_ptr<openAuthBase> base = makeEngine(true);
  auto engine = std::static_pointer_cast<LMEngine>(base);
  EXPECT_EQ(base->appKey(), kEngineKey);
  EXPECT_EQ(base->appSecret(), kEngineSecret);
  EXPECT_EQ(base->redirectURI(), kEngineRedirect);
  base->setAccessToken("2.00set");
  EXPECT_EQ(engine->accessToken(), "2.00set");
  // Naming the class in the call turns off virtual dispatch and reads the base's own field, so
  // this shows that the setter wrote to the engine's copy alone.
  EXPECT_EQ(engine->openAuthBase::accessToken(), std::nullopt) << "the base's copy stays empty";
  EXPECT_EQ(engine->openAuthBase::appKey(), std::nullopt);
  EXPECT_FALSE(base->isSessionValid()) << "no user id, no expiry";
}

// The same call is made twice, before and after the engine becomes exclusive. Only the second
// shows an alert, and neither makes a report, so code that waits for one would get no answer here.
TEST_F(LMEngineTest, AnExclusiveEngineAlreadyLoggedInAsksToLogOutFirst) {
  auto engine = makeEngine(true);
  engine->engineAlreadyLoggedIn(*engine);
  EXPECT_TRUE(platform::ui::AlertView::visibleAlerts().empty());
  engine->setIsUserExclusive(true);
  engine->engineAlreadyLoggedIn(*engine);
  const auto alerts = platform::ui::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->message(), "请先登出！");
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
  EXPECT_EQ(reports_.count(), 0u);
}

// Fractions are cut off, not rounded: 3600.9 gives 3600. Text is read up to the first character
// that does not fit, so " 15abc" gives 15 and "abc" gives 0. The result is held between 0 and
// 2147483647: 1 shifted left by 40 is far above that and comes out as the upper bound, while -1
// comes out as 0. A type with no number in it, such as an array, gives 0.
TEST(LMEngineLifetimeTest, ALifetimeIsAWholeNumberOfSecondsWithinRange) {
  const struct {
    platform::Value value;
    int32_t seconds;
  } cases[] = {
      {platform::Value(), 0},
      {platform::Value(3600), 3600},
      {platform::Value(3600.9), 3600},
      {platform::Value("7200"), 7200},
      {platform::Value(" 15abc"), 15},
      {platform::Value("abc"), 0},
      {platform::Value(-1), 0},
      {platform::Value("-99999999999"), 0},
      {platform::Value(int64_t{1} << 40), 2147483647},
      {platform::Value(1e300), 2147483647},
      {platform::Value(true), 1},
      {platform::Value(platform::Value::Array{1}), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LMEngine::lifetimeOf(c.value), c.seconds) << platform::toJson(c.value);
  }
}

TEST(LMEngineHostTest, TheBundleNamesTheMicroblogHostOnTheReservedDomain) {
  // Reads the bundle's own list into a separate object instead of asking the shared one, so an
  // override set by a test can't stand in for the entry checked here.
  platform::HostRoles bundle(platform::Bundle::main().path() / "hosts.plist");
  const std::optional<std::string> base = bundle.baseUrl(LMEngine::kHostRole);
  ASSERT_TRUE(base);
  // Names under the reserved "invalid" domain do not resolve, so an engine used without an
  // override can't reach a real service by accident.
  EXPECT_EQ(*base, "https://lirra.tidora.invalid");
}

}  // namespace
}  // namespace tidora
