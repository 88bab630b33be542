#include "platform/foundation/SecretMask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

TEST(SecretMaskTest, ASecretShowsAtMostSixCharactersAndNeverHalfOfIt) {
  struct Case {
    std::string value;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"a", "..."},
      {"ab", "a..."},
      {"abcdefghij", "abcde..."},
      {"abcdefghijkl", "abcdef..."},
      {"2.00abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLM", "2.00ab..."},
      {std::string(40 * 1024, 'a'), "aaaaaa..."},
      // The kept part stops at anything that is not one plain word.
      {"A1 B2C3D4E5", "A1..."},
      {"ab\"cdefghij", "ab..."},
      {"ab&cdefghij", "ab..."},
      {"ab#cdefghij", "ab..."},
      {"ab%20cdefgh", "ab..."},
      {"ab\\\"cdefgh", "ab..."},
      {"\xE5\xBC\xA0\xE4\xB8\x89\xE6\x9D\x8E\xE5\x9B\x9B", "..."},
      {" leading", "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 40));
    EXPECT_EQ(maskSecret(c.value), c.shown);
  }
}

TEST(SecretMaskTest, CredentialNamesAreKnownInEveryCaseAndSpelling) {
  for (const char* name : {"access_token",
                           "accessToken",
                           "ACCESS_TOKEN",
                           "refresh_token",
                           "refreshToken",
                           "token",
                           "code",
                           "client_secret",
                           "clientSecret",
                           "app_secret",
                           "appSecret",
                           "appsecret",
                           "openid",
                           "openId",
                           "open_id",
                           "openkey",
                           "openKey",
                           "signature",
                           "oauth_token",
                           "oauth_signature",
                           "oauth_token_secret",
                           "password",
                           "access_token_secret",
                           "oauth_consumer_secret",
                           "devicetoken",
                           "device_token",
                           "Authorization"}) {
    EXPECT_TRUE(isSecretName(name)) << name;
  }
  for (const char* name : {"", "error_code", "errorCode", "retCode", "client_id", "expires_in",
                           "uid", "state", "tokens", "redirect_uri", "open"}) {
    EXPECT_FALSE(isSecretName(name)) << name;
  }
}

TEST(SecretMaskTest, EveryFormOfACredentialInALineIsCut) {
  struct Case {
    const char* line;
    const char* masked;
  };
  const std::vector<Case> cases = {
      // Query and form pairs.
      {"GET /me?access_token=ABCDEFGHIJKLMNOP&oauth_consumer_key=100",
       "GET /me?access_token=ABCDEF...&oauth_consumer_key=100"},
      {"http://app/cb#code=1234567890abcdef&state=s", "http://app/cb#code=123456...&state=s"},
      {"client_id=42 client_secret=SEKRIT012345 code=c0de12345678 grant_type=authorization_code",
       "client_id=42 client_secret=SEKRIT... code=c0de12... grant_type=authorization_code"},
      {"refresh_token=RT0123456789#x", "refresh_token=RT0123...#x"},
      {"token=\"quoted value 12345\" next", "token=\"quoted...\" next"},
      {"openid=", "openid="},
      // A redirect URI that carries a query of its own, percent-encoded.
      {"redirect_uri=http%3A%2F%2Fx%2Fcb%3Fcode%3DZYXWVUTSRQ%26state%3D1",
       "redirect_uri=http%3A%2F%2Fx%2Fcb%3Fcode%3DZYXWV...%26state%3D1"},
      // JSON members, spaced or not, escaped inside another string, in JSONP.
      {R"({"openid":"B2C3D4E5F6A7","nickname":"n"})", R"({"openid":"B2C3D4...","nickname":"n"})"},
      {R"({ "access_token" : "T0K3N-abcdefgh", "expires_in": 7776000 })",
       R"({ "access_token" : "T0K3N-...", "expires_in": 7776000 })"},
      {R"(callback( {"client_id":"100","openid":"0123456789ABCDEF"} );)",
       R"(callback( {"client_id":"100","openid":"012345..."} );)"},
      {R"({"message":"{\"openKey\":\"KEY0123456789\"}"})",
       R"({"message":"{\"openKey\":\"KEY012...\"}"})"},
      {R"({"signature":"a\"b\\c-defghijk"})", R"({"signature":"a..."})"},
      {"%7B%22openid%22%3A%22ABCDEFGHIJ%22%7D", "%7B%22openid%22%3A%22ABCDE...%22%7D"},
      // A quote escaped inside the value does not end it, however the string is written.
      {R"({"message":"{\"openid\":\"ab\\\"cdefghijkl\"}"})",
       R"({"message":"{\"openid\":\"ab...\"}"})"},
      {"%22openid%22%3A%22ab%5C%22cdefghijkl%22,", "%22openid%22%3A%22ab...%22,"},
      // A dictionary as an error's description writes it.
      {"UserInfo={\n    \"access_token\" = abcdefghijk;\n    openid = \"A1 B2C3D4E5F6\";\n"
       "    url = \"http://x/?code=0123456789abcdef&a=1\";\n}",
       "UserInfo={\n    \"access_token\" = abcde...;\n    openid = \"A1...\";\n"
       "    url = \"http://x/?code=012345...&a=1\";\n}"},
      // A quoted name with no blank before its "=", and a described array.
      {R"("oauth_token_secret"="abcdef1234567890")", R"("oauth_token_secret"="abcdef...")"},
      {R"("access_token" = ( ABCDEFGHIJKLMN, ZYXWVUTSRQPO );)",
       R"("access_token" = ( ABCDEF..., ZYXWVU... );)"},
      {"openid = (\n    \"A1B2C3D4E5F6G7\",\n    H8I9J0K1L2M3\n);\ntoken = (null);",
       "openid = (\n    \"A1B2C3...\",\n    H8I9J0...\n);\ntoken = (null);"},
      {"if token == nil and code != 1", "if token == nil and code != 1"},
      // Names inside longer words, and values that are no credentials' names, stay.
      {"error_code=21327&errorCode=5 retCode=0 codes=1 xcode=2",
       "error_code=21327&errorCode=5 retCode=0 codes=1 xcode=2"},
      {"the code is 1234 and the token is not here", "the code is 1234 and the token is not here"},
      // What a mask already cut stays as it is.
      {"openid=A1... token=abcdef...", "openid=A1... token=abcdef..."},
      // A value running to the line's end, even one left open.
      {R"({"openid":"0123456789)", R"({"openid":"01234...)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(maskSecrets(c.line), c.masked);
    EXPECT_EQ(maskSecrets(maskSecrets(c.line)), c.masked);
  }
}

// Forms a line may write a credential in beside the pairs and members above: each is cut, and
// what merely looks like one (a status, a word standing for no value, an error's code) stays.
TEST(SecretMaskTest, EveryOtherFormOfACredentialIsCutToo) {
  struct Case {
    const char* line;
    const char* masked;
  };
  const std::vector<Case> cases = {
      // "name: value" lines and headers.
      {"token: ABCDEFGHIJKLMN", "token: ABCDEF..."},
      {"refresh_token:RT0123456789 next", "refresh_token:RT0123... next"},
      {"Authorization: Bearer ABCDEFGHIJKLMN", "Authorization: Bearer ABCDEF..."},
      {"Authorization: Basic dXNlcjpwYXNzd29yZA==\r\nHost: x",
       "Authorization: Basic dXNlcj...\r\nHost: x"},
      {"authorization=Bearer%20ABCDEFGHIJ&x=1", "authorization=Bearer...&x=1"},
      {"Authorization: Bearer abc=defghijklmnop", "Authorization: Bearer abc..."},
      {R"({"Authorization": "Bearer ABCDEFGHIJ"})", R"({"Authorization": "Bearer ABCDE..."})"},
      {R"(Authorization: Bearer "abcdef1234567890")", R"(Authorization: Bearer "abcdef...")"},
      {R"({"h":"Authorization: Bearer \"abcdef1234567890\""})",
       R"({"h":"Authorization: Bearer \"abcdef...\""})"},
      // A scheme with no credential after it is none.
      {"Authorization: Bearer", "Authorization: Bearer"},
      {"Authorization: Bearer \r\nHost: x", "Authorization: Bearer \r\nHost: x"},
      {R"({"Authorization": "Basic "})", R"({"Authorization": "Basic "})"},
      {"Authorization: abcdef1234567890", "Authorization: abcdef..."},
      // Keys of services and cookies, their names hyphenated or not.
      {"X-Api-Key: K3Y0123456789abc\r\nx-api-key:K3Y0123456789abc",
       "X-Api-Key: K3Y012...\r\nx-api-key:K3Y012..."},
      {R"({"X-Api-Key":"K3Y0123456789abc"})", R"({"X-Api-Key":"K3Y012..."})"},
      {"api_key=K3Y0123456789abc&secret_key=S3C0123456789abc&apiKey=K3Y0123456789abc",
       "api_key=K3Y012...&secret_key=S3C012...&apiKey=K3Y012..."},
      {"Cookie: sid=abcdef1234567890; theme=dark0123456789\r\nHost: x",
       "Cookie: sid=abcdef...; theme=dark01...\r\nHost: x"},
      {"Set-Cookie: sid=abcdef1234567890; Path=/; Expires=Wed, 21 Oct 2026 07:28:00 GMT",
       "Set-Cookie: sid=abcdef...; Path=/; Expires=Wed, 21 Oct 2026 07:28:00 GMT"},
      {R"({"Cookie": "sid=abcdef1234567890"})", R"({"Cookie": "sid=abcdef..."})"},
      {"cookie{sid=1} cookies: 3", "cookie{sid=1} cookies: 3"},
      // A push token as the analytics collector's lines give it.
      {"  push token a1b2c3d4e5f60718293a4b5c6d7e8f90\n  sessions: 1",
       "  push token a1b2c3...\n  sessions: 1"},
      // OAuth's header: its parameters are pairs of their own.
      {R"(Authorization: OAuth oauth_consumer_key="100", oauth_token="T0K3N12345")",
       R"(Authorization: OAuth oauth_consumer_key="100", oauth_token="T0K3N...")"},
      {R"({"Authorization": "OAuth oauth_token=\"T0K3N1234567890\""})",
       R"({"Authorization": "OAuth oauth_token=\"T0K3N1...\""})"},
      // The consumer key names the app and travels in the clear: it stays whole.
      {"Authorization: OAuth oauth_consumer_key=abcdef1234567890, oauth_token=T0K3N1234567890, "
       "oauth_signature=c2lnbmF0dXJlMTIz%3D",
       "Authorization: OAuth oauth_consumer_key=abcdef1234567890, oauth_token=T0K3N1..., "
       "oauth_signature=c2lnbm..."},
      {"Authorization: OAuth 2.00abcdefghijkl", "Authorization: OAuth 2.00ab..."},
      // JSON values that are no strings, and arrays.
      {R"({"code": 123456789012})", R"({"code": 123456...})"},
      {R"({"code":-1234567890,"x":1})", R"({"code":-1234...,"x":1})"},
      {R"({"access_token": ["ABCDEFGHIJ", "KLMNOPQRST"], "uid": "7"})",
       R"({"access_token": ["ABCDE...", "KLMNO..."], "uid": "7"})"},
      {R"({"openid":[0, 12345678901,"ABCDEFGHIJ"]})", R"({"openid":[0, 12345...,"ABCDE..."]})"},
      {R"({\"signature\":[\"ABCDEFGHIJ\"]})", R"({\"signature\":[\"ABCDE...\"]})"},
      {"%22code%22%3A%20123456789012%7D", "%22code%22%3A%20123456...%7D"},
      // Names written with escapes.
      {R"({"access\u005ftoken":"ABCDEFGHIJKL"})", R"({"access\u005ftoken":"ABCDEF..."})"},
      {"%61ccess_token=ABCDEFGHIJKL&x=1", "%61ccess_token=ABCDEF...&x=1"},
      {"%22open%5Fid%22%3A%22ABCDEFGHIJKL%22", "%22open%5Fid%22%3A%22ABCDEF...%22"},
      {"error%5Fcode=21327", "error%5Fcode=21327"},
      // The secrets of OAuth's first version.
      {"access_token_secret=S3CR3T012345&oauth_consumer_secret=C0NSUM3R5678",
       "access_token_secret=S3CR3T...&oauth_consumer_secret=C0NSUM..."},
      {R"(oauth_token=\"T0K3N12345\")", R"(oauth_token=\"T0K3N...\")"},
      // A device token, however it is spelt.
      {"devicetoken=a1b2c3d4e5f60718293a4b5c6d7e8f90&deviceToken=abcd",
       "devicetoken=a1b2c3...&deviceToken=ab..."},
      // What stands for no credential stays.
      {"Status code: 404", "Status code: 404"},
      // An error's code is a word or a number, no credential; an authorization code is one.
      {"connect failed (error code: ECONNREFUSED)", "connect failed (error code: ECONNREFUSED)"},
      {"(error code: 111) Error  code: -1234567", "(error code: 111) Error  code: -1234567"},
      {"code: abcdef1234567890 terror code: abcdef1234567890",
       "code: abcdef... terror code: abcdef..."},
      {R"({"error":"denied","code":"abcdef1234567890"} code=abcdef1234567890)",
       R"({"error":"denied","code":"abcdef..."} code=abcdef...)"},
      {R"({"code":0,"token":null,"openid":false})", R"({"code":0,"token":null,"openid":false})"},
      {"token: (none)", "token: (none)"},
      {"Error Domain=NSURLErrorDomain Code=-1001", "Error Domain=NSURLErrorDomain Code=-1001"},
      {"Error Domain=AccessToken 失效 Code=10101 UserInfo={code = 123456789;}",
       "Error Domain=AccessToken 失效 Code=10101 UserInfo={code = 1234...;}"},
      {"Code=123456789", "Code=1234..."},
      // A value a pair's quotes hold may swallow the next member's name and opening quote; a
      // backslash before a plain quote may end the text before: both members are still read.
      {R"(code="open_id":"Q111111111111Q")", R"(code="ope...":"Q11111...")"},
      {R"(\"access_token":"Q111111111111Q")", R"(\"access_token":"Q11111...")"},
      {R"({"m":"code=\"open_id\":\"Q111111111111Q\""})",
       R"({"m":"code=\"ope...\":\"Q11111...\""})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(maskSecrets(c.line), c.masked);
    EXPECT_EQ(maskSecrets(maskSecrets(c.line)), c.masked);
  }
}

// The password of a URL's user information, however the URL is written and wherever it stands.
TEST(SecretMaskTest, AURLsPasswordIsCut) {
  struct Case {
    const char* line;
    const char* masked;
  };
  const std::vector<Case> cases = {
      {"  ads  http://user:s3cretpass@127.0.0.1:8080/ad",
       "  ads  http://user:s3cre...@127.0.0.1:8080/ad"},
      {"https://a:b@h?x https://u:p@ss@host/", "https://a:...@h?x https://u:p...@host/"},
      {"http://u:p4ssw0rd12345@[::1]:80", "http://u:p4ssw0...@[::1]:80"},
      {"Could not connect to http://user:s3cretpass@127.0.0.1:9: refused",
       "Could not connect to http://user:s3cre...@127.0.0.1:9: refused"},
      {R"({"url":"http:\/\/user:s3cretpass@h\/x"})", R"({"url":"http:\/\/user:s3cre...@h\/x"})"},
      {"redirect_uri=http%3A%2F%2Fuser%3As3cretpass%40h%2Fcb&x=1",
       "redirect_uri=http%3A%2F%2Fuser%3As3cre...%40h%2Fcb&x=1"},
      {"url = \"http://user:s3cretpass@h/?code=0123456789abcdef&a=1\";",
       "url = \"http://user:s3cre...@h/?code=012345...&a=1\";"},
      // User information holds what RFC 3986 lets it: an apostrophe, the other sub-delimiters.
      {"the ad server at http://admin:it's-s3cret@127.0.0.1:9/x refused the connection",
       "the ad server at http://admin:it...@127.0.0.1:9/x refused the connection"},
      {"'http://u:s3cret(pass)!@h' and http://u:a;b=c*d+e,f$g&h@h/",
       "'http://u:s3cret...@h' and http://u:a...@h/"},
      // No password: a user alone, an "@" past the authority, a port, no "//".
      {"ftp://user@host/ http://127.0.0.1:8080/a@b:c mailto:x:y@z http://:@h",
       "ftp://user@host/ http://127.0.0.1:8080/a@b:c mailto:x:y@z http://:@h"},
      {"http://h/it's:x@y http://u:p <a@b>", "http://h/it's:x@y http://u:p <a@b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(maskSecrets(c.line), c.masked);
    EXPECT_EQ(maskSecrets(maskSecrets(c.line)), c.masked);
  }
}

// The open id that overflowed the stack of a backtracking mask, and one ten times longer: both
// come back cut, in one pass.
TEST(SecretMaskTest, AnAnswerOfAnyLengthIsMasked) {
  for (const size_t length : {size_t{40 * 1024}, size_t{400 * 1024}}) {
    const std::string answer = R"({"ret":0,"openid":")" + std::string(length, 'a') + R"("})";
    EXPECT_EQ(maskSecrets("response: " + answer), R"(response: {"ret":0,"openid":"aaaaaa..."})");
    const std::string query = "access_token=" + std::string(length, 'b') + "&x=1";
    EXPECT_EQ(maskSecrets(query), "access_token=bbbbbb...&x=1");
  }
}

TEST(SecretMaskTest, SecretsACallerNamesAreCutWhereverTheyStand) {
  const std::vector<std::string> literals = {"", "appSecretValue12", "a b&c#d\"e"};
  EXPECT_EQ(maskSecrets("signing with appSecretValue12; again appSecretValue12.", literals),
            "signing with appSec...; again appSec....");
  EXPECT_EQ(maskSecrets("key a b&c#d\"e end", literals), "key a... end");
  EXPECT_EQ(maskSecrets("nothing here", literals), "nothing here");
}

}  // namespace
}  // namespace platform
