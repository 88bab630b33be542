// The Microblog service played on 127.0.0.1, met over HTTP as a client meets it: the login form
// and its two answers, each grant's checks and single-use codes, tokens that a later peer
// takes, posts and uploads read strictly, follows, and the faults a caller chooses.
#include "tools/peers/LirraPeer.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/DataCodec.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"
#include "tools/peers/PeerAnswerTestSupport.h"

namespace platform {
namespace {

// The app as the login and the grants name it in client_id. The tests use 1111111111 for an app
// the peer does not know, which it must answer with invalid_client.
constexpr char kLirraKey[] = "3876201945";
constexpr char kLirraSecret[] = "0f9812e0731ce331f847c7a5da4ad224";
// Posts, uploads and follows name the app by this number in their source field, not by the
// client_id of the login. The two must stay different if a test is to notice one being taken for
// the other.
constexpr char kLirraSource[] = "1209846573";
// The boundary must not turn up inside a field or the picture, since a multipart reader takes it
// after "--" as the end of a part.
constexpr char kLirraBoundary[] = "429omzyocvkswjburtnw26zohbgt931w93pojihfxojb0uz";

// The port, the token key and the plain codes stay at their defaults. Peers made from these
// options therefore know each other's tokens, and a test that needs something else changes the
// copy it gets here.
LirraPeer::Options lirraOptions() {
  LirraPeer::Options options;
  options.appKey = kLirraKey;
  options.appSecret = kLirraSecret;
  options.sourceKey = kLirraSource;
  return options;
}

// Gives a real PNG of one colour, so the size the peer reads from an upload can be held against
// the size asked for here. The buffer has one value for each pixel: 3 by 2 takes 6.
std::string lirraPng(int width, int height) {
  auto image =
      ui::Image::withPixels(width, height, std::vector<uint32_t>(width * height, 0xFF3366CCu));
  const Data bytes = image->pngData();
  // Copying by iterators keeps the zero bytes that a PNG contains. A string built from a bare char
  // pointer would end at the first of them.
  return std::string(bytes.begin(), bytes.end());
}

// A multipart body laid out by hand, as the client lays it out: the fields, then the files,
// with the closing line once at the end.
std::string lirraMultipart(const FormFields& fields, const std::string& picture,
                           const std::string& boundary = kLirraBoundary) {
  // The body opens with one delimiter line, and each field then writes the one that follows it.
  // The loop thus ends with a part already opened, which the file part fills, also when there are
  // no fields at all.
  std::string body = "--" + boundary + "\r\n";
  for (const auto& [name, value] : fields) {
    body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n--" +
            boundary + "\r\n";
  }
  // The picture's part brings no opening delimiter, since the last field has written it. The
  // trailing "--" after the boundary makes the last line the closing one.
  body +=
      "Content-Disposition: form-data; name=\"pic\"; filename=\"file.png\"\r\n"
      "Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
      picture + "\r\n--" + boundary + "--\r\n";
  return body;
}

// Googletest builds the fixture anew for every test, so each has its own peer with empty records
// and counters at zero. That is why tests can compare exact counts and indexes.
class LirraPeerTest : public ::testing::Test {
 protected:
  LirraPeerTest() : peer_(lirraOptions()) {}

  // Redirects are not followed, so that a test sees the 302 itself with its Location and cookies.
  // Following them would leave just the page the redirect lands on.
  HttpResponse send(HttpRequest request) { return sendWithoutFollowing(std::move(request)); }
  HttpResponse postForm(std::string_view path, FormFields fields) {
    return send(HttpRequest::postForm(peer_.url(path), std::move(fields)));
  }
  // The default type names the boundary that lirraMultipart uses by default. A test passes its own
  // type to make the header disagree with the body.
  HttpResponse upload(const std::string& body,
                      const std::string& contentType = std::string("multipart/form-data; "
                                                                   "boundary=") +
                                                       kLirraBoundary) {
    return send(
        HttpRequest::post(peer_.url(LirraPeer::kUploadPath), std::string_view(body), contentType));
  }
  static Value::Dictionary object(const HttpResponse& response) { return answerObject(response); }
  // A member that is not there reads as "(none)", which the tests compare against to show that a
  // field is absent. Numbers and booleans come out as text too, such as "157679999" or "true".
  static std::string text(const Value::Dictionary& object, const std::string& key) {
    return memberText(object, key);
  }

  // The login form answered for `account` with `action`; the redirect's Location.
  std::string answerForm(const std::string& account, const std::string& action,
                         const std::string& state = "st-1") {
    // The peer checks client_id, redirect_uri, response_type and display again on the form's
    // answer, so they are sent along with what the user chose.
    const HttpResponse answer =
        postForm(LirraPeer::kAuthorizePath, {{"client_id", kLirraKey},
                                             {"redirect_uri", peer_.redirectUrl()},
                                             {"response_type", "code"},
                                             {"display", "mobile"},
                                             {"state", state},
                                             {"account", account},
                                             {"action", action}});
    // An ASSERT cannot stand in a function that returns a value, so a wrong status is noted and
    // the helper goes on. Without a Location it returns an empty string.
    EXPECT_EQ(answer.statusCode, 302) << answer.bodyString();
    return answer.headers.get("Location").value_or("");
  }
  std::string codeFor(const std::string& account) {
    const std::string location = answerForm(account, "allow");
    // The code lies between "?code=" and the next "&": from "...?code=ab12&state=st-1" this takes
    // "ab12". The 6 is the length of "?code=".
    const size_t start = location.find("?code=") + 6;
    return location.substr(start, location.find('&', start) - start);
  }
  // The fields of a correct code grant. Their order matters to callers: the web login's exchange
  // test reaches the secret as entry 1.
  FormFields codeGrant(const std::string& code) const {
    return {{"client_id", kLirraKey},
            {"client_secret", kLirraSecret},
            {"grant_type", "authorization_code"},
            {"redirect_uri", peer_.redirectUrl()},
            {"code", code}};
  }
  // The fields of a correct post or upload, without the picture. The uid is a fixed one and not
  // that of the token's account, and the peer records it as sent.
  FormFields postFields(const std::string& token, const std::string& status) const {
    return {{"source", kLirraSource},
            {"uid", "2700000001"},
            {"access_token", token},
            {"status", status}};
  }

  testing::ScopedTempDir dir_;
  LirraPeer peer_;
};

TEST_F(LirraPeerTest, TheLoginFormAllowsWithACodeAndRefusesWithTheRefusalsCode) {
  // The constructor does not report a port it could not serve on, so this is asked first; without
  // a running peer all that follows would fail for a reason hard to see.
  ASSERT_TRUE(peer_.isRunning());
  const HttpResponse form = send(HttpRequest::get(peer_.authorizeUrl("xyz")));
  ASSERT_EQ(form.statusCode, 200);
  const std::string html = form.bodyString();
  // The three ids are those that the test in the web engine looks up by script, so renaming one in
  // the page breaks both. The value "xyz" shows that the form carries the login's state along to
  // its answer.
  for (const char* piece : {"name=\"viewport\"", "id=\"account\"", "id=\"allow\"", "id=\"refuse\"",
                            ">Allow<", ">Refuse<", "value=\"xyz\""}) {
    EXPECT_NE(html.find(piece), std::string::npos) << piece;
  }

  const std::string allowed = answerForm("mira", "allow", "xyz");
  // The state must come back unchanged at the end, with the code before it, since codeFor cuts the
  // code out between "?code=" and "&".
  EXPECT_TRUE(allowed.starts_with(peer_.redirectUrl() + "?code=")) << allowed;
  EXPECT_TRUE(allowed.ends_with("&state=xyz")) << allowed;
  // "error_code" comes last, so that whatever follows the first "code=" is the number alone.
  const std::string refused = answerForm("mira", "refuse", "xyz");
  EXPECT_TRUE(refused.starts_with(peer_.redirectUrl() + "?")) << refused;
  EXPECT_NE(refused.find("state=xyz&"), std::string::npos) << refused;
  EXPECT_TRUE(refused.ends_with("&error_code=31730")) << refused;
  // Each button has been answered once, and each answer moves its own counter alone.
  EXPECT_EQ(peer_.allowed(), 1);
  EXPECT_EQ(peer_.refused(), 1);

  // "Allow" without an account shows the form again, saying so.
  const HttpResponse again =
      postForm(LirraPeer::kAuthorizePath, {{"client_id", kLirraKey},
                                           {"redirect_uri", peer_.redirectUrl()},
                                           {"response_type", "code"},
                                           {"display", "mobile"},
                                           {"account", " "},
                                           {"action", "allow"}});
  // An account of one space counts as no account. The answer is a page with status 200 and not a
  // redirect, so no code leaves the peer.
  EXPECT_EQ(again.statusCode, 200);
  EXPECT_NE(again.bodyString().find("Enter your account"), std::string::npos);
  EXPECT_EQ(peer_.allowed(), 1);

  // The redirect lands on a page of the peer.
  const HttpResponse finished = send(HttpRequest::get(allowed));
  // This goes to the very address of the redirect, with its code and state in the query, as a web
  // view would on following it.
  EXPECT_EQ(finished.statusCode, 200);
  EXPECT_NE(finished.bodyString().find("Login finished"), std::string::npos);
}

// Each case spoils or leaves out one field of a login that would otherwise be good, so the error
// named can come from that field alone.
TEST_F(LirraPeerTest, TheLoginPageRefusesALoginThatIsNotTheApps) {
  struct Case {
    const char* name;
    FormFields query;
    // The word that the body of the error page must contain.
    const char* error;
  };
  const std::string redirect = peer_.redirectUrl();
  const Case cases[] = {
      {"another app",
       {{"client_id", "1111111111"},
        {"response_type", "code"},
        {"redirect_uri", redirect},
        {"display", "mobile"}},
       "invalid_client"},
      {"no app",
       {{"response_type", "code"}, {"redirect_uri", redirect}, {"display", "mobile"}},
       "invalid_client"},
      {"a token asked for",
       {{"client_id", kLirraKey},
        {"response_type", "token"},
        {"redirect_uri", redirect},
        {"display", "mobile"}},
       "invalid_request"},
      {"another redirect",
       {{"client_id", kLirraKey},
        {"response_type", "code"},
        {"redirect_uri", "http://127.0.0.1:1/x"},
        {"display", "mobile"}},
       "redirect_uri_mismatch"},
      {"no display",
       {{"client_id", kLirraKey}, {"response_type", "code"}, {"redirect_uri", redirect}},
       "invalid_request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpResponse page =
        send(HttpRequest::get(peer_.url(LirraPeer::kAuthorizePath) + "?" + encodeForm(c.query)));
    // The login is answered with an error page and not with a redirect, even where the redirect
    // URI is the right one. The web-login page, tested further down, differs in this.
    EXPECT_EQ(page.statusCode, 400);
    EXPECT_NE(page.bodyString().find(c.error), std::string::npos) << page.bodyString();
    // The error page must not offer the button, or a user could still go on with a login that was
    // refused.
    EXPECT_EQ(page.bodyString().find("id=\"allow\""), std::string::npos);
  }
  // The form's answer is checked the same way.
  const HttpResponse answered = postForm(LirraPeer::kAuthorizePath, {{"client_id", "1111111111"},
                                                                     {"redirect_uri", redirect},
                                                                     {"response_type", "code"},
                                                                     {"display", "mobile"},
                                                                     {"account", "mira"},
                                                                     {"action", "allow"}});
  EXPECT_EQ(answered.statusCode, 400);
  // The form's answer named an account and "allow", so a peer that checked just the first page
  // would have counted it here.
  EXPECT_EQ(peer_.allowed(), 0);
}

// Refused grants come first, all with the same code, then the good one, then the same code again.
// The order matters: once the code is spent, the good grant could not be shown to work.
TEST_F(LirraPeerTest, TheCodeGrantChecksEveryFieldAndTakesACodeOnce) {
  // One code serves the whole test, so a refusal that used it up would show as a failure of the
  // good grant below.
  const std::string code = codeFor("mira");
  struct Case {
    const char* name;
    std::string field;
    std::string value;  // "" leaves the field out
    const char* error;
  };
  const Case cases[] = {
      {"another secret", "client_secret", "ffffffffffffffffffffffffffffffff", "invalid_client"},
      {"another app", "client_id", "1111111111", "invalid_client"},
      {"no secret", "client_secret", "", "invalid_request"},
      {"another redirect", "redirect_uri", "http://127.0.0.1:1/x", "redirect_uri_mismatch"},
      {"an unknown grant", "grant_type", "client_credentials", "unsupported_grant_type"},
      {"no code", "code", "", "invalid_request"},
      {"a code never given", "code", "0123456789abcdef", "invalid_grant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormFields fields;
    for (const auto& pair : codeGrant(code)) {
      // Copies the good grant but for the field under test, which gets the case's value or is
      // dropped. For "no code" four of the five fields are sent; for "another secret" all five,
      // one of them changed.
      if (pair.first != c.field) {
        fields.push_back(pair);
      } else if (!c.value.empty()) {
        fields.emplace_back(pair.first, c.value);
      }
    }
    const HttpResponse reply = postForm(LirraPeer::kTokenPath, fields);
    // Only the range is checked, since the refusals need not share one status. What tells them
    // apart is the error member below.
    EXPECT_GE(reply.statusCode, 400);
    const Value::Dictionary answer = object(reply);
    EXPECT_EQ(text(answer, "error"), c.error);
    EXPECT_NE(text(answer, "error_code"), "(none)");
    // A refusal must not carry a token beside its error, as a client might read the token first.
    EXPECT_EQ(text(answer, "access_token"), "(none)");
  }
  // A raw body is no form, whatever it holds.
  const HttpResponse raw =
      send(HttpRequest::post(peer_.url(LirraPeer::kTokenPath),
                             std::string_view(encodeForm(codeGrant(code))), "text/plain"));
  // The body holds a complete, good grant; its text/plain type alone makes the peer refuse it.
  EXPECT_EQ(text(object(raw), "error"), "invalid_request");

  // The refusals left the code good; it is good once.
  const HttpResponse good = postForm(LirraPeer::kTokenPath, codeGrant(code));
  ASSERT_EQ(good.statusCode, 200) << good.bodyString();
  const Value::Dictionary token = object(good);
  // The token and uid can be worked out from the account alone, so the tests can state the
  // expected value without reading it from an earlier reply.
  EXPECT_EQ(text(token, "access_token"), peer_.tokenFor("mira"));
  EXPECT_EQ(text(token, "uid"), peer_.uidFor("mira"));
  EXPECT_EQ(text(token, "expires_in"), "157679999");
  EXPECT_EQ(peer_.uidFor("mira").size(), 10u);
  // Two names that differ in their last letter must still get different user ids.
  EXPECT_NE(peer_.uidFor("mira"), peer_.uidFor("mirb"));
  const HttpResponse reused = postForm(LirraPeer::kTokenPath, codeGrant(code));
  EXPECT_EQ(text(object(reused), "error"), "invalid_grant");

  const std::vector<LirraGrant> grants = peer_.grants();
  // Seven cases take the indexes 0 to 6, the raw body 7, the good grant 8 and the reused code 9. A
  // case added to the table shifts all that come after it. The ASSERT keeps the indexing below
  // within the vector.
  ASSERT_EQ(grants.size(), 10u);
  EXPECT_TRUE(grants[8].answer.accepted());
  EXPECT_EQ(grants[8].account, "mira");
  EXPECT_EQ(grants[8].grantType, "authorization_code");
  // The reused code is recorded as well, with the error it was answered with.
  EXPECT_EQ(grants[9].answer.error, "invalid_grant");
}

// Needs a peer of its own, because the option has to be set before the peer is made and the
// fixture's peer has the defaults.
TEST(LirraPeerCodes, AnEscapedCodeComesBackUnescapedOrNotAtAll) {
  LirraPeer::Options options = lirraOptions();
  options.escapedCodes = true;
  LirraPeer peer(options);
  HttpRequest allow = HttpRequest::postForm(peer.url(LirraPeer::kAuthorizePath),
                                            {{"client_id", kLirraKey},
                                             {"redirect_uri", peer.redirectUrl()},
                                             {"response_type", "code"},
                                             {"display", "mobile"},
                                             {"account", "mira"},
                                             {"action", "allow"}});
  // This request does not go through the fixture's send, so it has to ask for the redirect itself.
  // Otherwise the 302 and its Location would be lost.
  allow.redirectPolicy = RedirectPolicy::DontFollow;
  const std::string location = HttpClient::sendSync(allow).headers.get("Location").value_or("");
  const size_t start = location.find("code=") + 5;
  const std::string sent = location.substr(start, location.find('&', start) - start);
  // Guards the rest of the test: with no "%" in the code, the sent and the decoded form would be
  // the same, and the two grants could not differ.
  ASSERT_NE(sent.find('%'), std::string::npos) << location;
  // Posts a code grant and gives its status. The form encoding escapes the code once more, so the
  // peer reads the string exactly as it is passed here.
  auto grant = [&](const std::string& code) {
    return HttpClient::sendSync(HttpRequest::postForm(peer.url(LirraPeer::kTokenPath),
                                                      {{"client_id", kLirraKey},
                                                       {"client_secret", kLirraSecret},
                                                       {"grant_type", "authorization_code"},
                                                       {"redirect_uri", peer.redirectUrl()},
                                                       {"code", code}}))
        .statusCode;
  };
  // The code as it stands in the URL is not the code.
  EXPECT_EQ(grant(sent), 400);
  // Plain percent-decoding: "a%2Bb" becomes "a+b". Each "%" is taken to have two hex digits after
  // it, as in any well-formed URL; stoi throws when there is no digit to read.
  std::string decoded;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '%') {
      decoded += static_cast<char>(std::stoi(sent.substr(i + 1, 2), nullptr, 16));
      // Moves to the second hex digit, and the loop's own step then goes past it.
      i += 2;
    } else {
      decoded += sent[i];
    }
  }
  // Comes after the refused try on purpose, which shows also that a wrong code does not use up the
  // right one.
  EXPECT_EQ(grant(decoded), 200);
}

TEST_F(LirraPeerTest, ThePasswordGrantChecksTheAccountsPassword) {
  // The changes below go by position: the username is entry 4 and the password comes last.
  // Reordering the fields would make them spoil another one.
  const FormFields good{{"client_id", kLirraKey},   {"client_secret", kLirraSecret},
                        {"grant_type", "password"}, {"redirect_uri", peer_.redirectUrl()},
                        {"username", "tomas"},      {"password", "lirra"}};
  const HttpResponse reply = postForm(LirraPeer::kTokenPath, good);
  EXPECT_EQ(text(object(reply), "access_token"), peer_.tokenFor("tomas"));

  FormFields wrong = good;
  wrong.back().second = "guess";
  // A wrong password is invalid_grant, while a missing username below is invalid_request: the
  // first is a complete request that is not granted, the second an incomplete one.
  EXPECT_EQ(text(object(postForm(LirraPeer::kTokenPath, wrong)), "error"), "invalid_grant");
  FormFields noUser = good;
  noUser.erase(noUser.begin() + 4);
  EXPECT_EQ(text(object(postForm(LirraPeer::kTokenPath, noUser)), "error"), "invalid_request");
  // Records stand in the order of arrival, so the front is the accepted grant and not one of the
  // two refused after it.
  EXPECT_EQ(peer_.grants().front().account, "tomas");
}

// Runs one good post, four spoiled ones and a raw body against the same peer, then reads all six
// back from its records.
TEST_F(LirraPeerTest, PostsNeedATokenItGaveAndAreRecorded) {
  const std::string token = peer_.tokenFor("mira");
  // The "&" and the Chinese characters have to survive the form encoding: an unescaped "&" would
  // end the status after "hello ".
  const HttpResponse posted = postForm(LirraPeer::kUpdatePath, postFields(token, "hello & 你好"));
  ASSERT_EQ(posted.statusCode, 200) << posted.bodyString();
  const Value::Dictionary status = object(posted);
  EXPECT_EQ(text(status, "text"), "hello & 你好");
  EXPECT_NE(text(status, "idstr"), "(none)");

  struct Case {
    const char* name;
    FormFields fields;
    const char* error;
  };
  const Case cases[] = {
      {"a token of another service", postFields("LT6d697261.0000", "x"), "invalid_access_token"},
      {"no token", {{"source", kLirraSource}, {"status", "x"}}, "invalid_access_token"},
      {"no status", {{"source", kLirraSource}, {"access_token", token}}, "missing_parameter"},
      {"another source",
       {{"source", "1"}, {"access_token", token}, {"status", "x"}},
       "source_paramter_error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpResponse reply = postForm(LirraPeer::kUpdatePath, c.fields);
    EXPECT_GE(reply.statusCode, 400);
    EXPECT_EQ(text(object(reply), "error"), c.error);
  }
  const HttpResponse raw =
      send(HttpRequest::post(peer_.url(LirraPeer::kUpdatePath),
                             std::string_view(encodeForm(postFields(token, "x"))), "text/plain"));
  // Here a body that is no form gives parameter_error, where the token path answers the same
  // mistake with invalid_request.
  EXPECT_EQ(text(object(raw), "error"), "parameter_error");

  const std::vector<LirraPost> posts = peer_.posts();
  // Refused posts are recorded as well as taken ones, so the good post is entry 0, the four cases
  // are 1 to 4 and the raw body is 5.
  ASSERT_EQ(posts.size(), 6u);
  EXPECT_EQ(posts[0].account, "mira");
  EXPECT_EQ(posts[0].text, "hello & 你好");
  EXPECT_EQ(posts[0].source, kLirraSource);
  EXPECT_EQ(posts[0].uid, "2700000001");
  EXPECT_FALSE(posts[0].picture);
  // The id kept in the record is the one the client was told, so a test can match a reply to its
  // post.
  EXPECT_EQ(posts[0].id, text(status, "idstr"));
  // A token that the peer does not accept names nobody, so the record has no account.
  EXPECT_TRUE(posts[1].account.empty());
  EXPECT_EQ(posts[1].answer.error, "invalid_access_token");
}

// The service takes a long status as it takes a short one (whatever the client's own limit):
// 900 CJK characters or 9,000 letters escape past the 8 KiB the server library would take.
TEST_F(LirraPeerTest, ALongStatusIsTakenAndRecorded) {
  // Each of these characters is three bytes in UTF-8 and nine once percent-escaped: 900 of them
  // make 2,700 bytes of text and 8,100 in the body, before the other fields are added.
  std::string cjk;
  for (int i = 0; i < 900; ++i) cjk += "字";
  for (const std::string& status : {cjk, std::string(9000, 'a')}) {
    const HttpResponse posted =
        postForm(LirraPeer::kUpdatePath, postFields(peer_.tokenFor("mira"), status));
    EXPECT_EQ(posted.statusCode, 200) << status.size();
    // Sizes are compared in bytes, 2,700 and 9,000, so a status cut short anywhere on its way
    // shows up here.
    EXPECT_EQ(text(object(posted), "text").size(), status.size());
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(peer_.posts().empty());
    // Written as a plain comparison so that a failure prints the size and not thousands of
    // characters.
    EXPECT_TRUE(peer_.posts().back().text == status) << status.size();
    EXPECT_EQ(peer_.posts().back().account, "mira");
  }
}

TEST(LirraPeerTokens, ALaterPeerWithTheSameKeyTakesAnEarlierToken) {
  // Outlives the inner block, whose end destroys the peer that made the token. The later peer has
  // to recognise it from its own options, with nothing left to ask.
  std::string token;
  {
    LirraPeer earlier(lirraOptions());
    token = earlier.tokenFor("mira");
  }
  LirraPeer later(lirraOptions());
  EXPECT_EQ(later.accountOfToken(token), "mira");
  const HttpResponse posted = HttpClient::sendSync(HttpRequest::postForm(
      later.url(LirraPeer::kUpdatePath),
      {{"source", kLirraSource}, {"access_token", token}, {"status", "again"}}));
  EXPECT_EQ(posted.statusCode, 200);

  LirraPeer::Options other = lirraOptions();
  // The key, app and secret stay the same; the different token key alone makes the token unknown
  // to this peer.
  other.tokenKey = "another service";
  LirraPeer stranger(other);
  EXPECT_EQ(stranger.accountOfToken(token), std::nullopt);
  // Strings of odd shape, among them an empty one, a bare prefix and a token cut before its dot.
  // Each must give no account, and none may throw or be read as a name.
  for (const char* garbage : {"", "LT", "LTzz.00", "LT6d697261", "LT.abc", "mira"}) {
    EXPECT_EQ(later.accountOfToken(garbage), std::nullopt) << garbage;
  }
}

// A peer in another process knows the same tokens and user ids as one in this process.
TEST(LirraPeerTokens, TheTokensOfAPeerElsewhereAreThoseOfItsOptions) {
  const LirraPeer peer(lirraOptions());
  // The static forms take the options and need no running peer, so a test can work out the tokens
  // of a peer served by another process.
  EXPECT_EQ(LirraPeer::tokenFor(lirraOptions(), "mira"), peer.tokenFor("mira"));
  EXPECT_EQ(LirraPeer::uidFor(lirraOptions(), "mira"), peer.uidFor("mira"));
}

// A peer program given a port serves there; a second one given the same port must not run
// beside it, or the clients would reach either.
TEST(LirraPeerPort, APeerServesOnItsPortAndASecondOneThereDoesNotRun) {
  // A port free a moment ago may be taken meanwhile by a server of a test running beside this
  // one: then the first peer tries another.
  int port = 0;
  // Shared by the peer that is to run and by the second one. Setting the port here once gives both
  // the same.
  LirraPeer::Options options = lirraOptions();
  std::unique_ptr<LirraPeer> running;
  // Each round lets a peer choose a free port, notes it and closes that peer, then tries to serve
  // on the port with a new one. It ends at the first success or after 50 tries.
  for (int attempt = 0; attempt < 50 && !running; ++attempt) {
    {
      const LirraPeer free(lirraOptions());
      ASSERT_TRUE(free.isRunning());
      port = std::stoi(free.baseUrl().substr(free.baseUrl().rfind(':') + 1));
    }
    options.port = port;
    running = std::make_unique<LirraPeer>(options);
    // Dropping a peer that does not run makes the loop's condition true again, so another port is
    // tried.
    if (!running->isRunning()) running.reset();
  }
  ASSERT_TRUE(running) << "no free port";
  const LirraPeer& first = *running;
  EXPECT_EQ(first.baseUrl(), "http://127.0.0.1:" + std::to_string(port));
  // The options still hold the port of the round that succeeded, which the first peer is serving
  // on now.
  const LirraPeer second(options);
  EXPECT_FALSE(second.isRunning());
  // Asked after the second peer has been made, to show that its failed start left the first one
  // serving.
  const HttpResponse page =
      HttpClient::sendSync(HttpRequest::get(first.url(LirraPeer::kFinishedPath)));
  EXPECT_EQ(page.statusCode, 200);
}

// A good upload is read back from the records part by part; then bodies that are each wrong in one
// way must be refused, with the reason named.
TEST_F(LirraPeerTest, AnUploadIsReadStrictly) {
  const std::string token = peer_.tokenFor("mira");
  const std::string png = lirraPng(3, 2);
  const std::string good = lirraMultipart(postFields(token, "with a picture"), png);
  const HttpResponse taken = upload(good);
  ASSERT_EQ(taken.statusCode, 200) << taken.bodyString();
  EXPECT_NE(text(object(taken), "pic_id"), "(none)");
  const LirraPost post = peer_.posts().back();
  EXPECT_TRUE(post.answer.accepted());
  EXPECT_EQ(post.path, LirraPeer::kUploadPath);
  EXPECT_EQ(post.text, "with a picture");
  ASSERT_TRUE(post.picture);
  // The recorded picture must be byte for byte what was sent, so that the line breaks around it
  // are not counted as part of it.
  EXPECT_EQ(std::string(post.picture->begin(), post.picture->end()), png);
  EXPECT_EQ(post.pictureFilename, "file.png");
  EXPECT_EQ(post.pictureType, "image/png");
  // The peer learns the type and the size from the picture's bytes: no field or header of the
  // upload tells the width and height.
  EXPECT_TRUE(post.pictureIsPng);
  EXPECT_EQ(post.pictureWidth, 3);
  EXPECT_EQ(post.pictureHeight, 2);
  // A quoted boundary is the same boundary.
  EXPECT_EQ(upload(good, std::string("multipart/form-data; boundary=\"") + kLirraBoundary + "\"")
                .statusCode,
            200);

  const std::string b = kLirraBoundary;
  // Ends with an opening delimiter, so it stands for an unfinished body when used alone, and a
  // part can be added right after it.
  const std::string fields = "--" + b +
                             "\r\nContent-Disposition: form-data; name=\"access_token\"\r\n\r\n" +
                             token + "\r\n--" + b + "\r\nContent-Disposition: form-data; " +
                             "name=\"status\"\r\n\r\nx\r\n--" + b + "\r\n";
  // Ends with the last byte of the picture, without a line break or delimiter, so that each case
  // can choose how the body goes on.
  const std::string picturePart =
      "Content-Disposition: form-data; name=\"pic\"; filename=\"file.png\"\r\nContent-Type: "
      "image/png\r\n\r\n" +
      png;
  const std::string type = "multipart/form-data; boundary=" + b;
  std::string otherFile = lirraMultipart(postFields(token, "x"), png);
  // The old and the new text are both ten characters long, so the rest of the body keeps its place
  // and just the part's name changes.
  otherFile.replace(otherFile.find("name=\"pic\""), 10, "name=\"img\"");
  struct Case {
    const char* name;
    std::string body;
    std::string contentType;
    // A piece of the error's description. Checking it makes sure that a body is refused for its
    // own fault and not for another one.
    const char* reason;
  };
  // In the case with an empty part, the opening line that ends the fields is followed directly by
  // the closing line, so the part between them has no headers. The type stays right except in the
  // three cases that are about the type.
  const Case cases[] = {
      {"no file part, ending with an opening line", fields, type, "no closing delimiter"},
      {"a picture without the closing line", fields + picturePart, type, "no closing delimiter"},
      {"a second file part after a closing line",
       fields + picturePart + "\r\n--" + b + "--\r\n" + picturePart + "\r\n--" + b + "--\r\n", type,
       "follow the closing delimiter"},
      {"a closing line, then an empty part", fields + "\r\n--" + b + "--\r\n", type, "is empty"},
      {"no boundary in the type", good, "multipart/form-data", "names no boundary"},
      {"another boundary in the type", good, "multipart/form-data; boundary=other", "start"},
      {"not multipart", good, "application/octet-stream", "not multipart"},
      {"a part without a name",
       "--" + b + "\r\nContent-Disposition: form-data\r\n\r\nx\r\n--" + b + "--\r\n", type,
       "no form-data name"},
      {"a file part that is not the picture", otherFile, type, "not \"pic\""},
      {"a picture that is no PNG", lirraMultipart(postFields(token, "x"), "GIF89a..."), type,
       "no PNG"},
  };
  // The two uploads taken above would fail the last check of this test, which wants every record
  // to be refused, so they are dropped first.
  peer_.clearRecords();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpResponse reply = upload(c.body, c.contentType);
    EXPECT_EQ(reply.statusCode, 400);
    const Value::Dictionary answer = object(reply);
    // The number has to agree with the error's name: missing_parameter goes with 10016 and
    // whatever else is refused here with 10008.
    EXPECT_EQ(text(answer, "error_code"),
              text(answer, "error") == "missing_parameter" ? "10016" : "10008");
    EXPECT_NE(text(answer, "error_description").find(c.reason), std::string::npos)
        << text(answer, "error_description");
  }
  for (const LirraPost& refused : peer_.posts()) EXPECT_FALSE(refused.answer.accepted());
}

TEST_F(LirraPeerTest, FollowsNeedATokenAndAreRecorded) {
  // The token is entry 1, which the changed copy below relies on.
  const FormFields follow{{"source", kLirraSource},
                          {"access_token", peer_.tokenFor("mira")},
                          {"uid", "2700000001"},
                          {"screen_name", "Ampvale"}};
  // Both calls send the same fields, so the path alone decides whether the account follows or
  // stops following.
  EXPECT_EQ(text(object(postForm(LirraPeer::kFollowPath, follow)), "following"), "true");
  EXPECT_EQ(text(object(postForm(LirraPeer::kUnfollowPath, follow)), "following"), "false");
  FormFields stranger = follow;
  stranger[1].second = "LT00.11";
  EXPECT_EQ(text(object(postForm(LirraPeer::kFollowPath, stranger)), "error"),
            "invalid_access_token");

  const std::vector<LirraFollow> follows = peer_.follows();
  ASSERT_EQ(follows.size(), 3u);
  // One list holds follows and unfollows in their order, told apart by this flag. The follow
  // refused for its token is the third entry.
  EXPECT_TRUE(follows[0].create);
  EXPECT_FALSE(follows[1].create);
  EXPECT_EQ(follows[1].account, "mira");
  EXPECT_EQ(follows[1].uid, "2700000001");
  EXPECT_EQ(follows[1].screenName, "Ampvale");
  EXPECT_FALSE(follows[2].answer.accepted());
}

TEST_F(LirraPeerTest, AChosenFaultIsPlayedOnTheNextReplyOrOnEvery) {
  // A password grant can be sent again and again, whereas a code is good once. So the same fields
  // serve for each faulted reply and for the sound one after it.
  const FormFields grant{{"client_id", kLirraKey},   {"client_secret", kLirraSecret},
                         {"grant_type", "password"}, {"redirect_uri", peer_.redirectUrl()},
                         {"username", "mira"},       {"password", "lirra"}};
  // The checks are kept as plain function pointers, so the lambdas in the table cannot capture
  // anything and judge by the body alone.
  struct Case {
    const char* name;
    int status;
    // What the body must be: the check.
    bool (*holds)(const std::string& body);
  };
  const Case cases[] = {
      {"empty", 200, [](const std::string& body) { return body.empty(); }},
      {"not-utf8", 200,
       [](const std::string& body) { return !body.empty() && !isValidUtf8(body); }},
      {"not-json", 200,
       [](const std::string& body) { return isValidUtf8(body) && !parseJson(body); }},
      {"array", 200,
       [](const std::string& body) {
         // The body must still be valid JSON, just not the object that a client expects.
         auto value = parseJson(body);
         return value && value->isArray();
       }},
      {"error-code", 400,
       [](const std::string& body) {
         auto value = parseJson(body);
         // The error object also names the path that was asked for, which the check compares with
         // the token path used below.
         return value && value->isDictionary() && value->dictionaryPtr()->contains("error_code") &&
                (*value)["request"].asString() == std::string(LirraPeer::kTokenPath);
       }},
      {"no-uid", 200,
       [](const std::string& body) {
         auto value = parseJson(body);
         return value && value->isDictionary() &&
                value->dictionaryPtr()->contains("access_token") &&
                !value->dictionaryPtr()->contains("uid");
       }},
      {"500", 500, [](const std::string&) { return true; }},
  };
  // Ties the table to the peer's list of faults: one added there without a case here fails at
  // once.
  ASSERT_EQ(std::size(cases), lirraFaults().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fault = lirraFaultNamed(c.name);
    ASSERT_TRUE(fault);
    // The names have to lead to a fault and back to the same name.
    EXPECT_EQ(lirraFaultName(*fault), c.name);
    // The 1 limits the fault to a single reply. Left out, as in the last part of this test, the
    // fault stays until it is cleared.
    peer_.setFault(*fault, 1);
    const HttpResponse faulted = postForm(LirraPeer::kTokenPath, grant);
    EXPECT_EQ(faulted.statusCode, c.status);
    EXPECT_TRUE(c.holds(faulted.bodyString())) << faulted.bodyString();
    // The record tells which fault was played, so a test can tell a spoiled reply from a real
    // refusal.
    EXPECT_EQ(peer_.grants().back().answer.fault, *fault);
    // The next reply is as it should be.
    EXPECT_EQ(text(object(postForm(LirraPeer::kTokenPath, grant)), "uid"), peer_.uidFor("mira"));
  }
  // "none" is no name for a fault, though the enumeration has a None that clears one.
  EXPECT_EQ(lirraFaultNamed("none"), std::nullopt);
  EXPECT_EQ(lirraFaultNamed("501"), std::nullopt);

  // On every reply until cleared, posts too; a post taken under a fault is recorded as taken.
  peer_.setFault(LirraFault::ServerError);
  EXPECT_EQ(postForm(LirraPeer::kTokenPath, grant).statusCode, 500);
  EXPECT_EQ(postForm(LirraPeer::kUpdatePath, postFields(peer_.tokenFor("mira"), "x")).statusCode,
            500);
  // The record keeps two things apart: the post was accepted, yet the client was told 500. A
  // client that sends it again would thus post twice.
  const LirraPost post = peer_.posts().back();
  EXPECT_TRUE(post.answer.accepted());
  EXPECT_EQ(post.answer.fault, LirraFault::ServerError);
  EXPECT_EQ(post.answer.status, 500);
  peer_.setFault(LirraFault::None);
  EXPECT_EQ(postForm(LirraPeer::kTokenPath, grant).statusCode, 200);
}

TEST_F(LirraPeerTest, TheRolesPointAtThePeerAndEachRequestGetsALine) {
  std::string error;
  const auto file = dir_ / "hosts.plist";
  ASSERT_TRUE(peer_.writeHostsPlist(file, &error)) << error;
  // Reads back the file just written, as a program pointed at the peer through such a file would.
  HostRoles roles(file);
  EXPECT_EQ(roles.baseUrl(LirraPeer::kApiRole), peer_.baseUrl());
  // The redirect role holds the whole redirect URL and not just the peer's base, unlike the other
  // two.
  EXPECT_EQ(roles.baseUrl(LirraPeer::kRedirectRole), peer_.redirectUrl());
  EXPECT_EQ(roles.baseUrl(LirraPeer::kWebLoginRole), peer_.baseUrl());
  // Nothing has written this file, so these roles get their addresses from pointRoles alone.
  HostRoles pointed(dir_ / "none.plist");
  peer_.pointRoles(pointed);
  // The role's base and the path must join to exactly the address the peer serves, without a
  // doubled or missing slash.
  EXPECT_EQ(pointed.url(LirraPeer::kApiRole, "/oauth2/authorize"),
            peer_.url(LirraPeer::kAuthorizePath));
  EXPECT_EQ(pointed.baseUrl(LirraPeer::kRedirectRole), peer_.redirectUrl());
  EXPECT_EQ(pointed.url(LirraPeer::kWebLoginRole, "/3/oauth2/authorize"),
            peer_.url(LirraPeer::kWebAuthorizePath));
  LirraPeer::clearRoles(pointed);
  for (std::string_view role :
       {LirraPeer::kApiRole, LirraPeer::kRedirectRole, LirraPeer::kWebLoginRole}) {
    // Clearing takes the addresses away altogether, so that a later test does not go on calling a
    // peer that has ended.
    EXPECT_EQ(pointed.baseUrl(role), std::nullopt) << role;
  }

  CollectedLines collected;
  peer_.setLineSink(collected.sink());
  send(HttpRequest::get(peer_.authorizeUrl()));
  upload(lirraMultipart(postFields(peer_.tokenFor("mira"), "hi"), lirraPng(1, 1)));
  // The request after this one must leave no line, which is why two lines are expected from three
  // requests.
  peer_.setLineSink(nullptr);
  send(HttpRequest::get(peer_.authorizeUrl()));
  const std::vector<std::string> lines = collected.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("GET /oauth2/authorize 200 ?client_id=")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("POST /3/posts/upload.json 200 source=")) << lines[1];
  // The picture is printed as a size and a type, never as its bytes, so the line stays readable.
  EXPECT_NE(lines[1].find("status=hi pic="), std::string::npos) << lines[1];
  EXPECT_TRUE(lines[1].ends_with(" bytes PNG")) << lines[1];
}

// The newer client's side: the web-login host's page, its code exchange and its API call.
class LirraPeerWebLoginTest : public LirraPeerTest {
 protected:
  std::string webPage(const FormFields& query) const {
    return peer_.url(LirraPeer::kWebAuthorizePath) + "?" + encodeForm(query);
  }
  // Unlike the older page's queries in this file, this one has no response_type. The id can be
  // replaced to play another app.
  FormFields loginQuery(const std::string& clientId = kLirraKey) const {
    return {{"client_id", clientId}, {"redirect_uri", peer_.redirectUrl()}, {"display", "mobile"}};
  }
  // The page loaded with `cookie` sent (none when empty).
  HttpResponse loadPage(const std::string& cookie = "") {
    HttpRequest request = HttpRequest::get(webPage(loginQuery()));
    // The peer tells visits apart by this header alone, so leaving it out plays a client that has
    // deleted its cookies.
    if (!cookie.empty()) request.headers.set("Cookie", cookie);
    return send(request);
  }
  HttpResponse answerPage(const std::string& account, const std::string& action) {
    FormFields fields = loginQuery();
    fields.emplace_back("account", account);
    fields.emplace_back("action", action);
    return postForm(LirraPeer::kWebAuthorizePath, fields);
  }
  // Gives the code, or an empty string when the address has none. In a refusal the query begins
  // with "?error=", and its "error_code=" does not match because of the leading "?". From
  // "...?code=ab12&state=s" it takes "ab12".
  static std::string codeIn(const std::string& location) {
    const size_t start = location.find("?code=");
    if (start == std::string::npos) return {};
    return location.substr(start + 6, location.find('&', start + 6) - start - 6);
  }
  // A call as the newer client sends it: every text field in the query, on a POST also a
  // multipart body, typed as a form since it holds no file.
  HttpResponse clientCall(std::string_view method, std::string_view path,
                          const FormFields& fields) {
    const std::string url = peer_.url(path) + "?" + encodeForm(fields);
    // A GET carries its fields in the query alone; what follows builds the body of a POST.
    if (method == "GET") return send(HttpRequest::get(url));
    // Here each part writes its own opening delimiter and the closing line follows the loop, the
    // reverse of lirraMultipart, where each field writes the delimiter after it.
    std::string body;
    for (const auto& [name, value] : fields) {
      body += "--" + std::string(kLirraBoundary) + "\r\nContent-Disposition: form-data; name=\"" +
              name + "\"\r\n\r\n" + value + "\r\n";
    }
    body += "--" + std::string(kLirraBoundary) + "--\r\n";
    return send(
        HttpRequest::post(url, std::string_view(body), "application/x-www-form-urlencoded"));
  }
};

// Each login form's answer prints the account whole, as the other platforms' do: it is no secret,
// and the short form of every field of the form cut it off.
TEST_F(LirraPeerWebLoginTest, ALoginsLineNamesTheAccountWhole) {
  const std::string account = "mira.the-longer-name-of-an-account-42";
  CollectedLines collected;
  peer_.setLineSink(collected.sink());
  answerForm(account, "allow");
  answerPage(account, "refuse");
  peer_.setLineSink(nullptr);
  // Comparing the whole list checks the order and the number of lines too: one for each answer,
  // from the older path and from the newer one.
  EXPECT_EQ(
      collected.lines(),
      (std::vector<std::string>{"POST /oauth2/authorize 302 action=allow account=" + account,
                                "POST /3/oauth2/authorize 302 action=refuse account=" + account}));
}

TEST_F(LirraPeerWebLoginTest, ThePageRemembersAnAllowedUserInACookieUntilItIsDeleted) {
  // First showing: the form, and a cookie of the visit.
  const HttpResponse first = loadPage();
  ASSERT_EQ(first.statusCode, 200);
  EXPECT_NE(first.bodyString().find("action=\"/3/oauth2/authorize\""), std::string::npos);
  EXPECT_TRUE(first.headers.get("Set-Cookie").value_or("").starts_with("lirra_visit=v"));

  // Allowed: the redirect carries a code, and a cookie signs the user in.
  const HttpResponse allowed = answerPage("mira", "allow");
  ASSERT_EQ(allowed.statusCode, 302);
  const std::string location = allowed.headers.get("Location").value_or("");
  EXPECT_TRUE(location.starts_with(peer_.redirectUrl() + "?code=")) << location;
  // The cookie as a client sends it back. It is used both to check what the peer sets and to play
  // the later visit.
  const std::string cookie = "lirra_login=" + peer_.loginCookieFor("mira");
  EXPECT_EQ(allowed.headers.get("Set-Cookie"), cookie + "; Path=/; HttpOnly");
  EXPECT_EQ(peer_.allowed(), 1);

  // With the cookie the page goes on at once with a new code; with another's forged, or
  // without (the client deleted it), the form asks again.
  const HttpResponse remembered = loadPage("lirra_visit=v1; " + cookie);
  // A page load answered with 302 instead of 200 means that the form was skipped.
  ASSERT_EQ(remembered.statusCode, 302);
  const std::string again = codeIn(remembered.headers.get("Location").value_or(""));
  EXPECT_FALSE(again.empty());
  // The remembered login must not hand out the first code again, since each code can be exchanged
  // just once.
  EXPECT_NE(again, codeIn(location));
  EXPECT_EQ(loadPage("lirra_login=" + hexEncode(std::string_view("mira")) + ".00").statusCode, 200);
  EXPECT_EQ(loadPage().statusCode, 200);
  // Going on by cookie is not counted as allowed: the counter follows answers to the form and not
  // codes given.
  EXPECT_EQ(peer_.allowed(), 1);

  // Both codes are mira's.
  for (const std::string& code : {codeIn(location), again}) {
    // The first code is exchanged after the second was given, so a new code must leave an older
    // unused one valid.
    const HttpResponse grant = clientCall("POST", LirraPeer::kWebTokenPath, codeGrant(code));
    EXPECT_EQ(text(object(grant), "uid"), peer_.uidFor("mira")) << grant.bodyString();
  }
}

TEST_F(LirraPeerWebLoginTest, RefusalsAndWrongLoginsGoBackAsErrorCodes) {
  const HttpResponse refused = answerPage("mira", "refuse");
  ASSERT_EQ(refused.statusCode, 302);
  const std::string location = refused.headers.get("Location").value_or("");
  // The error comes first and the number last, so a client that searches for "?code=" finds
  // nothing and one that reads the end finds the number.
  EXPECT_TRUE(location.starts_with(peer_.redirectUrl() + "?error=access_denied&")) << location;
  EXPECT_TRUE(location.ends_with("&error_code=31730")) << location;
  // Refusing must not sign the user in, or the next showing of the page would go on without
  // asking.
  EXPECT_EQ(refused.headers.get("Set-Cookie"), std::nullopt);
  EXPECT_EQ(peer_.refused(), 1);

  // Another app's key goes back to the app with the refusal's code.
  const HttpResponse wrongApp = send(HttpRequest::get(webPage(loginQuery("1111111111"))));
  // Because the redirect URI is the right one, the error can travel to the app; the older page
  // answers the same mistake with a page and status 400.
  ASSERT_EQ(wrongApp.statusCode, 302);
  EXPECT_TRUE(wrongApp.headers.get("Location").value_or("").ends_with("&error_code=21324"));
  // A redirect URI that is not the app's is never followed.
  const HttpResponse wrongRedirect = send(HttpRequest::get(
      webPage({{"client_id", kLirraKey}, {"redirect_uri", "http://elsewhere.invalid/"}})));
  EXPECT_EQ(wrongRedirect.statusCode, 400);
  // Sending even an error there would let whoever wrote the link choose where the browser goes, so
  // the answer is a page without a Location.
  EXPECT_EQ(wrongRedirect.headers.get("Location"), std::nullopt);
  EXPECT_NE(wrongRedirect.bodyString().find("redirect_uri_mismatch"), std::string::npos);
}

TEST_F(LirraPeerWebLoginTest, TheCodeExchangeReadsTheQueryAndTakesACodeOnce) {
  // The login is done before the sink is set, so that the exchange alone leaves a line.
  const std::string code = codeIn(answerPage("mira", "allow").headers.get("Location").value_or(""));
  ASSERT_FALSE(code.empty());
  CollectedLines collected;
  peer_.setLineSink(collected.sink());
  const HttpResponse granted = clientCall("POST", LirraPeer::kWebTokenPath, codeGrant(code));
  peer_.setLineSink(nullptr);
  ASSERT_EQ(granted.statusCode, 200) << granted.bodyString();
  {
    // The printed line shows the fields, secrets and codes cut to six characters.
    const std::vector<std::string> lines = collected.lines();
    // Needed before indexing, and it shows that one call prints one line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].starts_with("POST /3/oauth2/access_token 200 client_id=3876201945 "
                             "client_secret=0f4e2a... grant_type="))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" code=" + code.substr(0, 6) + "...")) << lines[0];
  }
  EXPECT_EQ(text(object(granted), "access_token"), peer_.tokenFor("mira"));
  EXPECT_EQ(text(object(granted), "expires_in"), "157679999");
  const HttpResponse reused = clientCall("POST", LirraPeer::kWebTokenPath, codeGrant(code));
  // The number for a spent code, which has to differ from that for a wrong secret below.
  EXPECT_EQ(text(object(reused), "error_code"), "21325");
  FormFields wrongSecret = codeGrant(code);
  // Entry 1 of codeGrant is the client secret. The code is already spent here, yet the answer must
  // be the number for the secret, so the secret is checked before the code.
  wrongSecret[1].second = "0";
  EXPECT_EQ(text(object(clientCall("POST", LirraPeer::kWebTokenPath, wrongSecret)), "error_code"),
            "21324");
  // A body typed multipart is read strictly.
  const HttpResponse cut = send(
      HttpRequest::post(peer_.url(LirraPeer::kWebTokenPath) + "?" + encodeForm(codeGrant(code)),
                        std::string_view("--" + std::string(kLirraBoundary) + "\r\n"),
                        "multipart/form-data; boundary=" + std::string(kLirraBoundary)));
  // The query holds a full grant, but the body consists of one opening line with no closing one,
  // and that is enough to refuse the call.
  EXPECT_EQ(text(object(cut), "error_code"), "21323");

  const std::vector<LirraGrant> grants = peer_.grants();
  ASSERT_EQ(grants.size(), 3u);
  EXPECT_EQ(grants[0].path, LirraPeer::kWebTokenPath);
  EXPECT_EQ(grants[0].account, "mira");
  EXPECT_TRUE(grants[0].answer.accepted());
  EXPECT_EQ(grants[1].answer.error, "invalid_grant");
}

// Goes through the outcomes of the user call one at a time, then through an expiry that lasts
// until it is taken back.
TEST_F(LirraPeerWebLoginTest, TheUserCallAnswersTokenErrorsAlsoOnDemand) {
  const std::string token = peer_.tokenFor("mira");
  const std::string uid = peer_.uidFor("mira");
  struct Case {
    const char* name;
    const char* method;
    FormFields fields;
    int expire;  // passed to expireTokens first
    int status;
    std::string errorCode;  // "(none)" when taken
  };
  // An expired token and one the peer never gave get different numbers, 31727 and 31732, though
  // both come with status 401. A missing token counts as one it never gave.
  const Case cases[] = {
      {"taken", "GET", {{"uid", uid}, {"access_token", token}}, 0, 200, "(none)"},
      {"taken on a POST", "POST", {{"uid", uid}, {"access_token", token}}, 0, 200, "(none)"},
      {"expired on demand", "GET", {{"uid", uid}, {"access_token", token}}, 1, 401, "31727"},
      {"no token", "GET", {{"uid", uid}}, 0, 401, "31732"},
      {"a token it did not give",
       "GET",
       {{"uid", uid}, {"access_token", token + "0"}},
       0,
       401,
       "31732"},
      {"another's uid", "GET", {{"uid", "1"}, {"access_token", token}}, 0, 400, "20003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case; 0 means that no call is answered as expired, 1 that the next one is.
    peer_.expireTokens(c.expire);
    const HttpResponse answer = clientCall(c.method, LirraPeer::kUserShowPath, c.fields);
    EXPECT_EQ(answer.statusCode, c.status) << answer.bodyString();
    EXPECT_EQ(text(object(answer), "error_code"), c.errorCode);
    if (c.status == 200) {
      EXPECT_EQ(text(object(answer), "screen_name"), "mira");
    }
    // The expiry was for one call only.
    if (c.expire) {
      // The same call with the same token succeeds again, so the expiry is played on the reply and
      // does not spoil the token itself.
      EXPECT_EQ(clientCall(c.method, LirraPeer::kUserShowPath, c.fields).statusCode, 200);
    }
  }
  // Without a number the expiry has no end. Two calls follow, since one alone could not be told
  // from an expiry for a single call.
  peer_.expireTokens();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(text(object(clientCall("GET", LirraPeer::kUserShowPath,
                                     {{"uid", uid}, {"access_token", token}})),
                   "error_code"),
              "31727");
  }
  // Takes the lasting expiry back.
  peer_.expireTokens(0);
  const std::vector<LirraCall> calls = peer_.calls();
  ASSERT_FALSE(calls.empty());
  // The first three entries are the first three cases, as the extra call after an expiry comes
  // only once the third has been recorded. A case put before them would shift these indexes.
  EXPECT_EQ(calls[0].method, "GET");
  EXPECT_EQ(calls[0].path, LirraPeer::kUserShowPath);
  EXPECT_EQ(calls[0].account, "mira");
  EXPECT_EQ(calls[1].method, "POST");
  EXPECT_EQ(calls[2].answer.error, "expired_token");
  // The last call was made while the lasting expiry was still set.
  EXPECT_EQ(calls.back().answer.status, 401);
}

}  // namespace
}  // namespace platform
