// The Pennon Microblog client's built-in values and text routines: the registration, the redirect
// URI, reading a redirect's values, the query reader, the URL check, Base64, the escaping shared
// with the same vendor's other client, the message box and the masked log.
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkBase.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Exception.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "publish/ZNShare/SDK/PennonMicroblog/NSData+PenBase64.h"
#include "publish/ZNShare/SDK/PennonMicroblog/NSString+PenEncoding.h"
#include "publish/ZNShare/SDK/PennonMicroblog/NSURL+PenAdditions.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenRegistration.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PennonMicroblogTestSupport.h"

namespace tidora {
namespace {

using platform::Value;

// Compares the getters with the registration read from the same bundle, so a deployment's own key
// and secret pass as long as they are well formed.
TEST(PenRegistrationTest, TheBundleRegistersAWellFormedKeyAndSecret) {
  const std::optional<PenRegistration> registration = PenRegistration::fromBundle();
  ASSERT_TRUE(registration);
  EXPECT_TRUE(registration->isWellFormed());
  EXPECT_EQ(PenSdkBase::getAppKey(), registration->appKey);
  EXPECT_EQ(PenSdkBase::getAppSecret(), registration->appSecret);

  // An entry missing either text, or of another type, is no registration.
  const Value keyOnly =
      Value::Dictionary{{"PennonMicroblog", Value::Dictionary{{"appKey", "801362945"}}}};
  EXPECT_FALSE(PenRegistration::fromPropertyList(keyOnly));
  const Value wrongType = Value::Dictionary{
      {"PennonMicroblog", Value::Dictionary{{"appKey", int64_t{801362945}}, {"appSecret", "a"}}}};
  // The key is a number here, and it is not converted to text: stringPtr gives null and the entry
  // is refused, although its secret is a string.
  EXPECT_FALSE(PenRegistration::fromPropertyList(wrongType));
  // Eight digits with an acceptable secret, so only the length of the key can fail.
  EXPECT_FALSE((PenRegistration{"80136294", std::string(32, 'a')}).isWellFormed());
  // The key is right and the length is 32, so only the upper-case letters can fail.
  EXPECT_FALSE((PenRegistration{"801362945", std::string(32, 'A')}).isWellFormed());
}

TEST(PenRegistrationTest, TheRedirectUriAndTheSiteAddressFollowTheMakerSiteRole) {
  EXPECT_EQ(PenSdkBase::getRedirectUri(), "http://www.tidora.invalid/pennon");
  EXPECT_EQ(PenRegistration::makerSiteAddress(), "http://www.tidora.invalid");
  // The role table is shared by the whole process, so the override has to be cleared below or
  // later tests would see it. The checks in between are EXPECT, not ASSERT, so that a failure
  // still reaches the clearing.
  platform::HostRoles::shared().setOverride("makersite", "http://127.0.0.1:4321");
  EXPECT_EQ(PenSdkBase::getRedirectUri(), "http://127.0.0.1:4321/pennon");
  EXPECT_EQ(PenRegistration::makerSiteAddress(), "http://127.0.0.1:4321");
  platform::HostRoles::shared().clearOverride("makersite");

  // One case for each cut: path, query and fragment after a port; a user name before the host; and
  // a text with no scheme, which gets none added.
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:8080/x?y#z", "http://127.0.0.1:8080"},
      {"https://user@host.example", "https://host.example"},
      {"host.example/path", "host.example"},
  };
  for (const auto& [url, address] : cases) {
    EXPECT_EQ(PenRegistration::bareAddress(url), address) << url;
  }
  EXPECT_EQ(PenSdkBase::getClientIp(), "CLIENTIP");
}

TEST(PenSdkBaseTest, GetStringFromUrlTakesTheFirstValueUpToTheNextAmpersandUnescaped) {
  // Shaped like the redirect of a granted login, with the values in the fragment. The name is
  // "expire_in" and the last value is empty, which the cases below depend on.
  const std::string grant =
      "http://127.0.0.1:9/#access_token=T0K&expire_in=8035200&openid=OID&openkey=KEY&state=";
  struct Case {
    std::string text;
    std::string needle;
    std::optional<std::string> value;
  };
  // An empty value and a missing name must stay apart: "state=" gives "" while "expires_in=" gives
  // nullopt. In "x%20y%E4%BD%A0+1" the three bytes E4 BD A0 decode to one character and the '+'
  // stays a plus instead of becoming a space.
  const std::vector<Case> cases = {
      {grant, "access_token=", "T0K"},
      {grant, "expire_in=", "8035200"},
      {grant, "state=", ""},
      {grant, "expires_in=", std::nullopt},
      {"x?access_token=&openid=1", "access_token=", ""},
      {"a=x%20y%E4%BD%A0+1&b=2", "a=", "x y你+1"},
      {"a=%zz", "a=", std::nullopt},
      // The needle is found as text: the first occurrence wins, inside a longer name too.
      {"myopenid=9&openid=1", "openid=", "9"},
      {"code=1&code=2", "code=", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PenSdkBase::getStringFromUrl(c.text, c.needle), c.value) << c.text << " " << c.needle;
  }
}

TEST(PenSdkBaseTest, GetQueryDictKeepsOnlyPiecesWithExactlyOneEqualsSign) {
  struct Case {
    std::string query;
    Value::Dictionary pairs;
  };
  // A bad piece is dropped alone and its neighbours stay: "a=1=2&b=3" loses "a" for its second
  // equals sign, and "a=%zz&b=1" loses it because the escape does not decode. An empty value is
  // kept, since "a=" does have exactly one equals sign.
  const std::vector<Case> cases = {
      {"a=1&b=x%20y", {{"a", "1"}, {"b", "x y"}}},
      {"a&b=2", {{"b", "2"}}},
      {"a=1=2&b=3", {{"b", "3"}}},
      {"a=&c=%E4%BD%A0+1", {{"a", ""}, {"c", "你+1"}}},
      {"a=%zz&b=1", {{"b", "1"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Value(PenAdditions::getQueryDict(c.query)), Value(c.pairs)) << c.query;
  }
}

TEST(PenSdkBaseTest, GenerateUrlWithTypeAcceptsHttpAndHttpsAndAddsAMissingScheme) {
  // Capturing starts before the first call, because the last check counts the lines of all six
  // inputs together.
  platform::testing::CapturedSystemLog log;
  // The accepted texts show that surrounding white space is trimmed, that the scheme is matched
  // without regard to case, and that its spelling is left as written.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"pennon.example/api", "http://pennon.example/api"},
      {"  HTTPS://h.example/p?q=1 \n", "HTTPS://h.example/p?q=1"},
      {"http://127.0.0.1:80/x", "http://127.0.0.1:80/x"},
      {"ftp://h.example/f", std::nullopt},
      {" \t\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, url] : cases) {
    EXPECT_EQ(PenAdditions::generateUrlWithType(text), url) << text;
  }
  // Three of the six inputs are refused but one line is expected, so not every refusal is logged.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"error:this is not a url scheme"});
}

// The outcome depends on the build: with assertions on, a missing text raises an exception and
// logs one line; with NDEBUG defined it just gives nullopt.
TEST(PenSdkBaseTest, GenerateUrlWithTypeRefusesAMissingText) {
#ifndef NDEBUG
  platform::testing::CapturedSystemLog log;
  try {
    PenAdditions::generateUrlWithType(std::nullopt);
    // Reached only when the call above returns instead of throwing; without it a silent return
    // would skip the checks in the handler.
    ADD_FAILURE() << "no assertion";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.name, "NSInternalInconsistencyException");
    EXPECT_NE(e.reason.find("str != nil"), std::string::npos) << e.reason;
  }
  // ASSERT rather than EXPECT, because the next line reads the first element.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("PenSdkBase"), std::string::npos) << log.lines()[0];
#else
  EXPECT_EQ(PenAdditions::generateUrlWithType(std::nullopt), std::nullopt);
#endif
}

TEST(PenSdkBaseTest, Base64PadsToFourCharacters) {
  // The lengths cover each remainder of a division by three: one byte left over gives two
  // characters and "==", two give three and "=", none gives no padding. "abcd" is the full group
  // "YWJj" followed by "ZA==" for the single "d". The bytes FF FE FD split into the six-bit values
  // 63, 63, 59 and 61, hence "//79".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {"abcd", "YWJjZA=="},
      {"\xff\xfe\xfd", "//79"},  // the standard alphabet, not the web-safe one
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(PenBase64::base64EncodedString(bytes), text) << text;
  }
}

TEST(PenSdkBaseTest, UrlEncodingEscapesTheReservedCharactersAsTheUrlsValuesAre) {
  // The unreserved marks "-._~" stay as they are, while "é" is escaped byte by byte as its two
  // UTF-8 bytes, C3 and A9.
  EXPECT_EQ(PenEncoding::URLEncodedString("a b-._~é"), "a%20b-._~%C3%A9");
  for (char c : std::string("!*'();:@&=+$,/?%#[]")) {
    const char hex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    // Builds the expected escape from the two halves of the byte: '/' is 0x2F, so 2 and 15 pick
    // "2" and "F" for "%2F".
    const std::string escaped{'%', hex[byte >> 4], hex[byte & 15]};
    EXPECT_EQ(PenEncoding::URLEncodedString(std::string(1, c)), escaped) << c;
  }
  // One escaping for the query a URL carries and the values a body carries.
  const PennonParams params = {{"v", "x/y z!é"}};
  // The expected text comes from URLEncodedString instead of a literal, so the check fails as soon
  // as the two encoders differ.
  EXPECT_EQ(PenSdkBase::generateURL("http://h/p", params),
            "http://h/p?v=" + PenEncoding::URLEncodedString("x/y z!é"));
}

TEST(PenSdkBaseTest, GenerateUrlIsTheSameVendorsSerialisation) {
  platform::testing::CapturedSystemLog log;
  // The binary "pic" sits between two text values to show that it leaves neither a name nor a
  // stray "&" in the URL.
  const PennonParams params = {
      {"client_id", "801362945"}, {"pic", platform::Data{1, 2}}, {"redirect_uri", "http://h/x"}};
  const struct {
    std::string base;
    std::string method;
    std::string url;
  } cases[] = {
      {"https://p/api-gw/oauth2/authorize", "",
       "https://p/api-gw/oauth2/authorize?client_id=801362945&redirect_uri=http%3A%2F%2Fh%2Fx"},
      {"https://p/a?x=1", "POST",
       "https://p/a?x=1&client_id=801362945&redirect_uri=http%3A%2F%2Fh%2Fx"},
      {"https://p/a", "GET", "https://p/a?client_id=801362945&redirect_uri=http%3A%2F%2Fh%2Fx"},
  };
  // Each case is built three times, twice through generateURL and once through serializeURL, which
  // is where the count of log lines below comes from.
  for (const auto& c : cases) {
    EXPECT_EQ(PenSdkBase::generateURL(c.base, params, c.method), c.url) << c.method;
    EXPECT_EQ(PenSdkBase::generateURL(c.base, params, c.method),
              PennonRequest::serializeURL(c.base, params, c.method));
  }
  // Only a GET with a file says it left the file out: once for each of the three GET URLs made.
  EXPECT_EQ(log.lines(), std::vector<std::string>(3, "can not use GET to upload a file"));
}

TEST(PenSdkBaseTest, TheMessageBoxIsAHintWithOneButtonAndTag101) {
  PenSdkBase::showMessageBox("Token 失效");
  const std::vector<testing::PenMessageBox> shown = {{"提示", "Token 失效", {"确定"}, 101}};
  EXPECT_EQ(testing::takePenMessageBoxes(), shown);
  // Once the boxes are taken none may remain visible, or it would be found by a later test.
  EXPECT_TRUE(platform::ui::AlertView::visibleAlerts().empty());
}

TEST(PenSdkBaseTest, TheLogNeverCarriesTheAppSecretNorTheCredentials) {
  platform::testing::CapturedSystemLog log;
  const std::string secret = PenSdkBase::getAppSecret();
  // An empty secret would be found at position 0 of whatever line was written, so the search below
  // would mean nothing; the test stops here instead.
  ASSERT_FALSE(secret.empty());
  PenSdkBase::log("key " + secret +
                  "&access_token=T0K3N0123456&openid=OID&openkey=KEY0123&seqid=7");
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find(secret), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[0].starts_with("key " + secret.substr(0, 6) + "...&")) << lines[0];
  // The part left readable depends on the length: 6 of the token's 12 characters, 3 of the key's 7
  // and 1 of the id's 3, which fits half the length rounded down. The 32-character secret shows 6,
  // so there is a cap, and "seqid" passes unmasked.
  EXPECT_TRUE(lines[0].ends_with("...&access_token=T0K3N0...&openid=O...&openkey=KEY...&seqid=7"))
      << lines[0];
}

TEST(PenSdkBaseTest, TheRandomSourceCanBeReplacedAndPutBack) {
  {
    // Lives only inside these braces, since the draws after them need the system's source back.
    // Once its list is used up it repeats the last value, hence the second 9.
    testing::PenFixedRandom fixed({5, 9});
    EXPECT_EQ(PenSdkBase::random32(), 5u);
    EXPECT_EQ(PenSdkBase::random32(), 9u);
    EXPECT_EQ(PenSdkBase::random32(), 9u);
  }
  // The system's source again: 32 draws are not all equal.
  const uint32_t first = PenSdkBase::random32();
  bool differs = false;
  // Stops at the first different value. With uniform 32-bit draws, 32 repeats of the first have a
  // chance of 2^-1024, so the test does not fail by luck.
  for (int i = 0; i < 32 && !differs; ++i) differs = PenSdkBase::random32() != first;
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace tidora
