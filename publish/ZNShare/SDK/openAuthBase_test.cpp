/*
 * Checks the base session by itself and through a subclass that replaces one accessor pair. The
 * cases cover what creation leaves empty, which token and lifetime make a session valid, how
 * virtual dispatch reaches a subclass's field, and that the hooks leave stored fields alone. Each
 * test builds its own sessions, and the table test a new one per row, so no result depends on an
 * earlier one.
 */
#include "publish/ZNShare/SDK/openAuthBase.h"

#include <gtest/gtest.h>

namespace tidora {
namespace {

TEST(OpenAuthBaseTest, CreationStoresNeitherTheKeyNorTheSecret) {
  const auto session = openAuthBase::create("1234567890", "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(session->appKey(), std::nullopt);
  EXPECT_EQ(session->appSecret(), std::nullopt);
  EXPECT_EQ(session->oauthType(), 0);
  EXPECT_FALSE(session->isSessionValid());
}

TEST(OpenAuthBaseTest, ValidNeedsANonEmptyTokenAndALifetime) {
  // The rows tell absent from empty: an empty token fails, while an empty lifetime passes because
  // only its presence is asked for.
  const struct {
    std::optional<std::string> token;
    std::optional<std::string> expireIn;
    bool valid;
  } cases[] = {
      {std::nullopt, std::nullopt, false},
      {std::nullopt, "3600", false},
      {"", "3600", false},
      {"tok", std::nullopt, false},
      {"tok", "", true},
      {"tok", "3600", true},
  };
  for (const auto& c : cases) {
    const auto session = openAuthBase::create(std::nullopt, std::nullopt);
    session->setAccessToken(c.token);
    session->setExpireIn(c.expireIn);
    EXPECT_EQ(session->isSessionValid(), c.valid)
        << c.token.value_or("(nil)") << " " << c.expireIn.value_or("(nil)");
  }
}

// A session that keeps its own access token, as the Lirra Microblog engine does.
class OwnTokenSession : public openAuthBase {
 public:
  OptionalString accessToken() const override { return own_; }
  void setAccessToken(OptionalString token) override { own_ = std::move(token); }
  // The qualified call bypasses virtual dispatch and so reads the base's private copy, which the
  // override otherwise hides.
  OptionalString baseToken() const { return openAuthBase::accessToken(); }

 private:
  OptionalString own_;
};

TEST(OpenAuthBaseTest, ASessionsOwnFieldsAreWhatTheBaseReadsAndWrites) {
  auto own = std::make_shared<OwnTokenSession>();
  openAuthBase& base = *own;
  base.setAccessToken("tok");
  base.setExpireIn("60");
  EXPECT_EQ(base.accessToken(), "tok");
  EXPECT_EQ(own->baseToken(), std::nullopt) << "the base's copy stays empty";
  EXPECT_TRUE(base.isSessionValid()) << "validity reads the session's own token";
}

TEST(OpenAuthBaseTest, FieldsAreKeptAsSetAndTheHooksChangeNothing) {
  const auto session = openAuthBase::create(std::nullopt, std::nullopt);
  auto listener = std::make_shared<int>(0);
  session->setAppKey("k");
  session->setAppSecret("s");
  session->setRedirectURI("http://r.invalid");
  session->setAccessSecret("as");
  session->setOpenid("oid");
  session->setOpenkey("okey");
  session->setOauthType(7);
  session->setSessionDelegate(listener);
  // The hooks get values that differ from the stored ones, flavour 3 against 7 and token "a"
  // against none, so a hook that stored its arguments would fail the checks below.
  session->oauthDidFail(3, false, true);
  session->oauthDidSuccess("a", "b", "c", "d", "e");
  session->doWebViewAuthorize(nullptr);
  session->refuseOauth("http://r.invalid/?error_code=31730");
  session->setOperationType(true);
  EXPECT_EQ(session->appKey(), "k");
  EXPECT_EQ(session->appSecret(), "s");
  EXPECT_EQ(session->redirectURI(), "http://r.invalid");
  EXPECT_EQ(session->accessToken(), std::nullopt);
  EXPECT_EQ(session->accessSecret(), "as");
  EXPECT_EQ(session->expireIn(), std::nullopt);
  EXPECT_EQ(session->openid(), "oid");
  EXPECT_EQ(session->openkey(), "okey");
  EXPECT_EQ(session->oauthType(), 7);
  EXPECT_EQ(session->sessionDelegate().lock(), listener);
  // The pointer that lock() gave above was a temporary, so this drops the last strong reference; a
  // session that retained its delegate would keep it from expiring.
  listener.reset();
  EXPECT_TRUE(session->sessionDelegate().expired()) << "the delegate is not retained";
}

}  // namespace
}  // namespace tidora
