// The Pennon Microblog session: its validity, the grant the account-connect screen reads out of
// the login page's redirect and the three user defaults it keeps, the failure and refusal
// messages, and the login page it opens.
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkOauth.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenRegistration.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkBase.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PennonMicroblogTestSupport.h"

namespace tidora {
namespace {

using OptionalString = std::optional<std::string>;

class PenSdkOauthTest : public ::testing::Test {
 protected:
  // Takes the boxes a test left behind, so that the next test does not find them among its own.
  void TearDown() override { testing::takePenMessageBoxes(); }

  // Answers nullopt for a key that is not there, which lets a test tell a removed key from one
  // that holds an empty text.
  static OptionalString stored(std::string_view key) {
    return platform::UserDefaults::standard().stringForKey(key);
  }
  // Fills the three keys with an earlier login, so that a test can see whether a later step
  // replaced, removed or left each of them.
  static void storeAll(const std::string& token, const std::string& openid,
                       const std::string& expire) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString(PenSdkOauth::kTokenKey, token);
    defaults.setString(PenSdkOauth::kOpenIdKey, openid);
    defaults.setString(PenSdkOauth::kExpireDateKey, expire);
  }

  // What the account-connect screen does with a navigation that carries "access_token=".
  static void readGrant(PenSdkOauth& session, const std::string& url) {
    // The name is passed with its "=", and the value comes back unescaped: "access_token=T%2B1"
    // gives "T+1".
    const OptionalString token = PenSdkBase::getStringFromUrl(url, "access_token=");
    // A missing token and an empty one take the same way out: nothing else is read from the URL,
    // and the session is told of kind 3 with `success` true, which means a login that ended
    // without a ticket.
    if (token && !token->empty()) {
      session.oauthDidSuccess(token, std::nullopt, PenSdkBase::getStringFromUrl(url, "openid="),
                              PenSdkBase::getStringFromUrl(url, "openkey="),
                              PenSdkBase::getStringFromUrl(url, "expire_in="));
    } else {
      session.oauthDidFail(3, true, false);
    }
  }

  // The sandbox and the captured log belong to one test: the fixture is built anew for each, and
  // both members still stand while TearDown runs.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::CapturedSystemLog log_;
};

// Validity depends on the token alone. An empty token counts like a missing one, while "T" is
// valid with no lifetime and even with a lifetime of "0".
TEST_F(PenSdkOauthTest, ASessionIsValidWithAnyNonEmptyTokenWhateverItsLifetime) {
  struct Case {
    OptionalString token;
    OptionalString expireIn;
    bool valid;
  };
  const Case cases[] = {
      {std::nullopt, "8035200", false},
      {"", "8035200", false},
      {"T", std::nullopt, true},
      {"T", "0", true},
  };
  for (const Case& c : cases) {
    auto session = PenSdkOauth::create();
    session->setAccessToken(c.token);
    session->setExpireIn(c.expireIn);
    EXPECT_EQ(session->isSessionValid(), c.valid) << c.token.value_or("nil");
  }
}

TEST_F(PenSdkOauthTest,
       AGrantFromTheRedirectIsKeptInTheThreeDefaultsAndAMissingValueRemovesItsKey) {
  const std::string site = "http://127.0.0.1:9/";
  struct Case {
    std::string redirect;
    OptionalString token, openid, expire, openkey;
  };
  // Each row gives the redirect and then what the session must hold, in the order token, open id,
  // lifetime, open key; nullopt means the value must be absent. The third row shows the
  // unescaping: "O%20D" is kept as "O D".
  const Case cases[] = {
      {site + "#access_token=T0K&expire_in=8035200&openid=OID&openkey=OKEY&state=", "T0K", "OID",
       "8035200", "OKEY"},
      // "expires_in" is not the platform's name: the lifetime is missing and its key goes.
      {site + "#access_token=T0K&expires_in=8035200&openid=OID", "T0K", "OID", std::nullopt,
       std::nullopt},
      {site + "#access_token=T%2B1&expire_in=5&openid=O%20D", "T+1", "O D", "5", std::nullopt},
      // No open id: the token is kept (its readers will not take it without one).
      {site + "#access_token=T0K&expire_in=5", "T0K", std::nullopt, "5", std::nullopt},
  };
  for (const Case& c : cases) {
    // The old login is put back before each row. In the second row the lifetime key holds "1"
    // beforehand and must be gone afterwards, which an empty store could not show.
    storeAll("old", "oldid", "1");
    auto session = PenSdkOauth::initAppKey("801362945", "secret");
    readGrant(*session, c.redirect);
    EXPECT_EQ(session->accessToken(), c.token) << c.redirect;
    EXPECT_EQ(session->openid(), c.openid) << c.redirect;
    EXPECT_EQ(session->openkey(), c.openkey) << c.redirect;
    EXPECT_EQ(session->expireIn(), c.expire) << c.redirect;
    EXPECT_EQ(session->accessSecret(), std::nullopt);
    EXPECT_EQ(stored(PenSdkOauth::kTokenKey), c.token) << c.redirect;
    EXPECT_EQ(stored(PenSdkOauth::kOpenIdKey), c.openid) << c.redirect;
    EXPECT_EQ(stored(PenSdkOauth::kExpireDateKey), c.expire) << c.redirect;
  }
  // No row takes the messages, so this one check covers all four grants: success shows nothing.
  EXPECT_TRUE(testing::takePenMessages().empty());

  // The login outlives the run: a fresh read of the defaults finds the last grant.
  platform::UserDefaults::resetStandardForTesting();
  // These are the values of the table's last row, so a new last row changes what is expected here.
  EXPECT_EQ(stored(PenSdkOauth::kTokenKey), "T0K");
  EXPECT_EQ(stored(PenSdkOauth::kExpireDateKey), "5");
}

TEST_F(PenSdkOauthTest, AnEmptyTokenKeepsNothingAndAsksToCheckTheKeyWord) {
  storeAll("old", "oldid", "1");
  auto session = PenSdkOauth::initAppKey("801362945", "secret");
  // The open id and the lifetime in this URL are well formed, yet neither is kept, since readGrant
  // looks at the token first.
  readGrant(*session, "http://127.0.0.1:9/#access_token=&expire_in=8035200&openid=OID&state=");
  EXPECT_EQ(testing::takePenMessageBoxes(),
            std::vector<testing::PenMessageBox>{
                testing::penMessageBox("未获取到票据，授权失败，请认真检查keyWord是否正确")});
  EXPECT_EQ(session->accessToken(), std::nullopt);
  // The earlier login stays whole: a failed grant neither overwrites nor removes a key.
  EXPECT_EQ(stored(PenSdkOauth::kTokenKey), "old");
  EXPECT_EQ(stored(PenSdkOauth::kOpenIdKey), "oldid");
  EXPECT_EQ(stored(PenSdkOauth::kExpireDateKey), "1");
}

TEST_F(PenSdkOauthTest, AFailedGrantShowsTheMessageOfItsKindAndChangesNoKey) {
  struct Case {
    uint16_t kind;
    bool success;
    bool netNotWork;
    OptionalString message;
  };
  const std::string noTicket = "未获取到票据，授权失败，请认真检查keyWord是否正确";
  // With `success` true, kinds 1 and 3 report the missing ticket, and for kind 3 the network flag
  // then makes no difference. With `success` false, only kind 3 speaks, and the network flag picks
  // between its two texts. The last three rows must stay silent.
  const Case cases[] = {
      {1, true, false, noTicket},
      {3, true, true, noTicket},
      {3, false, true, "无网络连接，请设置网络"},
      {3, false, false, "授权失败，请认真检查appKey是否正确"},
      {1, false, true, std::nullopt},
      {2, true, false, std::nullopt},
      {0, false, true, std::nullopt},
  };
  storeAll("old", "oldid", "1");
  for (const Case& c : cases) {
    // The log is emptied for each row because the check below compares all its lines, not just the
    // last.
    log_.clear();
    PenSdkOauth::create()->oauthDidFail(c.kind, c.success, c.netNotWork);
    const std::vector<std::string> shown = testing::takePenMessages();
    // A row without a message expects no box at all, which differs from a box with an empty text.
    EXPECT_EQ(shown, c.message ? std::vector<std::string>{*c.message} : std::vector<std::string>{})
        << c.kind << c.success << c.netNotWork;
    // The kind is logged in every row, also in those that show nothing.
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"oauth type is " + std::to_string(c.kind)});
  }
  EXPECT_EQ(stored(PenSdkOauth::kTokenKey), "old");
  EXPECT_EQ(stored(PenSdkOauth::kExpireDateKey), "1");
}

// Both conditions are needed for the refusal: 101 with "ok", 101 without a checkType and 102 with
// "error" each log one line and show nothing. A URL without a code logs nothing.
TEST_F(PenSdkOauthTest, OnlyCode101WithCheckTypeErrorIsARefusal) {
  const std::string site = "http://127.0.0.1:9/";
  struct Case {
    std::string url;
    std::vector<std::string> logged;
    std::vector<std::string> shown;
  };
  // The code is logged cut as every secret is: a code in this place may be a grant's.
  const std::vector<Case> cases = {
      {site + "?code=101&checkType=error",
       {"code is 1..., type is error", "refuse to authorize"},
       {"用户拒绝webView授权"}},
      {site + "?code=102&checkType=error", {"code is 1..., type is error"}, {}},
      {site + "?checkType=ok&code=101", {"code is 1..., type is ok"}, {}},
      {site + "?code=101", {"code is 1..., type is (null)"}, {}},
      {site + "?code=C0DE0123456789&checkType=ok", {"code is C0DE01..., type is ok"}, {}},
      {site + "?state=1", {}, {}},
  };
  for (const Case& c : cases) {
    log_.clear();
    auto session = PenSdkOauth::create();
    session->refuseOauth(c.url);
    EXPECT_EQ(log_.lines(), c.logged) << c.url;
    EXPECT_EQ(testing::takePenMessages(), c.shown) << c.url;
    EXPECT_EQ(session->accessToken(), std::nullopt);
  }
}

TEST_F(PenSdkOauthTest, TheLoginPageAsksForATokenWithTheFiveParameters) {
  // A new session already has a redirect address; the first checks use it before setRedirectURI
  // replaces it.
  auto session = PenSdkOauth::initAppKey(PenSdkBase::getAppKey(), PenSdkBase::getAppSecret());
  EXPECT_EQ(session->redirectURI(), "http://www.tidora.invalid/pennon");
  EXPECT_EQ(session->authorizeURL(),
            "https://pennon.tidora.invalid/api-gw/oauth2/authorize?client_id=801362945"
            "&response_type=token&wap=2&redirect_uri=http%3A%2F%2Fwww.tidora.invalid%2Fpennon"
            "&appfrom=ios");

  // The account-connect screen names the bare site; the roles point at loopback in tests.
  platform::HostRoles::shared().setOverride("pennon", "http://127.0.0.1:1");
  platform::HostRoles::shared().setOverride("makersite", "http://127.0.0.1:2");
  session->setRedirectURI(PenRegistration::makerSiteAddress());
  // The same session now names another host, so the address is worked out at each call. It has to
  // be taken before the overrides are cleared.
  const std::string url = session->authorizeURL();
  platform::HostRoles::shared().clearOverride("pennon");
  platform::HostRoles::shared().clearOverride("makersite");
  EXPECT_EQ(url,
            "http://127.0.0.1:1/api-gw/oauth2/authorize?client_id=801362945&response_type=token"
            "&wap=2&redirect_uri=http%3A%2F%2F127.0.0.1%3A2&appfrom=ios");

  // Without a web view the key and the address are still logged before the call gives up. The
  // overrides are gone by now, but the session keeps the loopback redirect it was given, so the
  // expected address is asked of the session again.
  session->doWebViewAuthorize(nullptr);
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"appkey is 801362945",
                                                    "request url is " + session->authorizeURL(),
                                                    "webView is nil"}));
}

}  // namespace
}  // namespace tidora
