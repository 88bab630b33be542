// The Tuno open platform played on 127.0.0.1, met over HTTP as the client meets it: the login
// page's checks and its two buttons, the "me" answers, the API calls' checks and records, the
// strict reading of uploads, the faults a caller chooses, tokens a later peer takes, and the
// roles and printed lines.
#include "tools/peers/TunoPeer.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HttpClient.h"
#include "tools/peers/PeerAnswerTestSupport.h"

namespace platform {
namespace {

// The same text as the default Options::appId that peer_ is built with. The two must stay equal,
// and the "me" bodies below spell the id out as well, so a new id has to be changed in each of
// these places.
constexpr char kTunoTestAppId[] = "100372915";
// Used twice for each upload: in the Content-Type that upload() sends and in the delimiters that
// tunoUploadBody() writes. The reader finds the parts only when the two agree.
constexpr char kTunoTestBoundary[] = "yj1ML9egamo994SN88fa6d17i2E1xVo9gR61PSE0";

// GoogleTest builds a new fixture for each test, so every test starts with its own peer, empty
// records and no fault set. Checks such as "exactly one call" or logins()[0] rest on that.
class TunoPeerTest : public ::testing::Test {
 protected:
  // A redirect comes back as the answer itself, which lets the login test read the 302 and its
  // Location instead of the page behind it.
  HttpResponse send(HttpRequest request) { return sendWithoutFollowing(std::move(request)); }
  // The login's nine parameters as the client sends them.
  FormFields loginQuery() const {
    // The order matters to the tests: one alters the pair at index 1 as "client_id", another drops
    // the last pair as "scope". No "state" is sent, yet the redirects expected below end in
    // "state=test".
    return {{"response_type", "token"},
            {"client_id", kTunoTestAppId},
            {"type", "user_agent"},
            {"redirect_uri", peer_.redirectURI()},
            {"display", "mobile"},
            {"client_os", "12.000000"},
            {"client_machine", "tidora"},
            {"client_version", "v2.0"},
            {"scope", "read_basic_user_info,post_share"}};
  }
  HttpResponse loadLoginPage(const FormFields& query) {
    return send(HttpRequest::get(peer_.url(TunoPeer::kLoginPath) + "?" + encodeForm(query)));
  }
  // The form answered with `action` for `account`; the redirect's Location, or "" when none.
  HttpResponse answerLogin(const std::string& account, const std::string& action) {
    // The nine login fields go first, standing for the page's hidden copy of its query, then what
    // the user would type and the button tapped. The peer can therefore check the login's
    // parameters again on the answer.
    FormFields fields = loginQuery();
    fields.emplace_back("account", account);
    fields.emplace_back("password", "secret");
    fields.emplace_back("action", action);
    return send(HttpRequest::postForm(peer_.url(TunoPeer::kLoginPath), fields));
  }
  // The four parameters every call carries, for `account`.
  FormFields common(const std::string& account) const {
    // The token and the open id are asked of the peer for the same account, so they match. A test
    // that wants a mismatch replaces one of them afterwards.
    return {{"format", "json"},
            {"oauth_consumer_key", kTunoTestAppId},
            {"access_token", peer_.tokenFor(account)},
            {"openid", peer_.openIdFor(account)}};
  }
  // A share as the compose page sends it: its fields, then the four common ones.
  FormFields shareFields(const std::string& account) const {
    FormFields fields{{"title", "Tidora"},
                      {"url", "http://tidora.invalid/app"},
                      {"comment", "hello & 你好"},
                      {"summary", "Tidora"},
                      {"images", ""},
                      {"format", "json"},
                      {"type", "4"},
                      {"site", "Tidora"},
                      {"fromurl", "http://tidora.invalid/"},
                      {"nsmb", "1"}};
    // "format" already stands among the share's own fields, so the common one is skipped and the
    // form names it once: ten fields and three common ones make thirteen.
    for (auto& pair : common(account)) {
      if (pair.first != "format") fields.push_back(pair);
    }
    return fields;
  }
  HttpResponse share(const FormFields& fields) {
    return send(HttpRequest::postForm(peer_.url(TunoPeer::kSharePath), fields));
  }
  // The default type names the boundary the hand-made bodies use; a caller passes another type to
  // make header and body disagree.
  HttpResponse upload(const std::string& body,
                      const std::string& type = std::string("multipart/form-data; boundary=") +
                                                kTunoTestBoundary) {
    return send(
        HttpRequest::post(peer_.url(TunoPeer::kUploadPicPath), std::string_view(body), type));
  }
  static Value::Dictionary object(const HttpResponse& response) { return answerObject(response); }
  // Gives a member as text, so numbers are compared as "0" or "-9001". The tests expect "(none)"
  // for a member that is absent, which keeps it apart from one that is present but empty, such as
  // "msg" of a share that was taken.
  static std::string member(const Value::Dictionary& object, const std::string& key) {
    return memberText(object, key);
  }

  // Declared before peer_, so the directory outlives the peer. Only the roles test writes into it.
  testing::ScopedTempDir dir_;
  TunoPeer peer_;
};

TEST_F(TunoPeerTest, TheLoginPageServesTheFormOnlyForTheAppsLogin) {
  ASSERT_TRUE(peer_.isRunning());
  const HttpResponse page = loadLoginPage(loginQuery());
  ASSERT_EQ(page.statusCode, 200);
  const std::string html = page.bodyString();
  for (const char* piece : {"<title>Tuno login</title>", "id=\"account\"", "id=\"password\"",
                            "type=\"password\"", ">Authorize</button>", ">Cancel</button>",
                            "id=\"authorize\"", "id=\"cancel\"", "body[orientation=\"90\"]",
                            "width=device-width", "value=\"read_basic_user_info,post_share\""}) {
    EXPECT_NE(html.find(piece), std::string::npos) << piece;
  }
  // An assertion rather than an expectation, because the next checks index the first record. It
  // also shows that loading the page once leaves one record.
  ASSERT_EQ(peer_.logins().size(), 1u);
  const FormFields query = loginQuery();
  EXPECT_EQ(peer_.logins()[0].fields, FakeRequest::Params(query.begin(), query.end()));
  EXPECT_EQ(peer_.logins()[0].problem, "");

  // Each parameter the page needs, wrong or missing: an error page naming it.
  struct Case {
    std::string name;
    std::string value;  // "" drops the parameter
    std::string problem;
  };
  const std::vector<Case> cases{
      {"client_id", "999999999", "the app \"999999999\" is not one Tuno knows"},
      {"client_id", "", "the request names no \"client_id\""},
      {"response_type", "code", "\"response_type\" is \"code\", not \"token\""},
      {"type", "", "the request names no \"type\""},
      {"redirect_uri", "tuno.tidora.invalid", "\"redirect_uri\" is \"tuno.tidora.invalid\""},
      {"display", "pc", "\"display\" is \"pc\", not \"mobile\""},
      {"client_os", "", "the request names no \"client_os\""},
      {"client_machine", "", "the request names no \"client_machine\""},
      {"client_version", "", "the request names no \"client_version\""},
  };
  for (const Case& c : cases) {
    FormFields query;
    // Rebuilds the query with one parameter changed in its own place. For "client_id" with
    // "999999999" the second pair gets the new value and nine remain; with "" neither line adds it
    // and eight remain.
    for (const auto& [name, value] : loginQuery()) {
      if (name != c.name) query.emplace_back(name, value);
      if (name == c.name && !c.value.empty()) query.emplace_back(name, c.value);
    }
    const HttpResponse refused = loadLoginPage(query);
    EXPECT_EQ(refused.statusCode, 400) << c.name;
    // The error page must not offer the button, or a user could still go on with a login that was
    // refused.
    EXPECT_EQ(refused.bodyString().find("id=\"authorize\""), std::string::npos) << c.name;
    // Only the start of the reason is compared, so the peer may say more after it. The refused
    // login is recorded too, which is why the last record is the one to read.
    EXPECT_TRUE(peer_.logins().back().problem.starts_with(c.problem))
        << c.name << ": " << peer_.logins().back().problem;
  }
  // Without "scope" the login still goes on.
  FormFields noScope = loginQuery();
  // Relies on "scope" being the last pair of loginQuery(); a parameter added after it would be
  // dropped in its stead.
  noScope.pop_back();
  EXPECT_EQ(loadLoginPage(noScope).statusCode, 200);
}

TEST_F(TunoPeerTest, AuthorizeAndCancelSendTheBrowserToThePortalWithTheTokenInTheFragment) {
  // redirectURI() is a bare host and port, so the scheme is added here. The token follows "#", in
  // the fragment, which a browser keeps to itself and does not send to the portal.
  const std::string portal = "http://" + peer_.redirectURI() + "/#access_token=";
  struct Case {
    std::string account;
    std::string action;
    bool emptyTokens;
    std::string location;  // after the portal's address and "#access_token="
  };
  // Spaces around the typed account are ignored: "  mira " gets the token of "mira". Cancel and
  // the empty-token switch lead to the same address,
  // "#access_token=&expires_in=7776000&state=test", so a client can tell a refusal only by the
  // empty token; the record's action still tells the two apart.
  const std::vector<Case> cases{
      {"mira", "authorize", false, peer_.tokenFor("mira") + "&expires_in=7776000&state=test"},
      {"  mira ", "authorize", false, peer_.tokenFor("mira") + "&expires_in=7776000&state=test"},
      {"mira", "cancel", false, "&expires_in=7776000&state=test"},
      {"", "cancel", false, "&expires_in=7776000&state=test"},
      {"mira", "authorize", true, "&expires_in=7776000&state=test"},
  };
  for (const Case& c : cases) {
    // Set in each round, so a case does not depend on what the one before it left.
    peer_.setEmptyTokens(c.emptyTokens);
    const HttpResponse answer = answerLogin(c.account, c.action);
    EXPECT_EQ(answer.statusCode, 302) << c.account << " " << c.action;
    EXPECT_EQ(answer.headers.get("Location").value_or(""), portal + c.location)
        << c.account << " " << c.action;
    EXPECT_EQ(peer_.logins().back().action, c.action);
  }
  // The last case left empty tokens on; the checks that follow run with the switch off again.
  peer_.setEmptyTokens(false);

  // Authorize without an account asks again; a form whose hidden fields were altered is refused.
  const HttpResponse again = answerLogin("", "authorize");
  // A missing account is the user's slip and not a bad request, so the form comes back with 200
  // and a prompt, where altered parameters get 400.
  EXPECT_EQ(again.statusCode, 200);
  EXPECT_NE(again.bodyString().find("Enter your account"), std::string::npos);
  FormFields altered = loginQuery();
  // Index 1 is "client_id". Account and action are valid, so the changed app id is what the 400
  // answers, and the empty location shows that no redirect was made.
  altered[1].second = "123456789";
  altered.emplace_back("account", "mira");
  altered.emplace_back("action", "authorize");
  EXPECT_EQ(send(HttpRequest::postForm(peer_.url(TunoPeer::kLoginPath), altered)).statusCode, 400);
  EXPECT_EQ(peer_.logins().back().location, "");

  // The portal answers its own page, though the client never asks for it.
  EXPECT_EQ(send(HttpRequest::get(peer_.url("/"))).statusCode, 200);
}

TEST_F(TunoPeerTest, MeAnswersJsonpWithTheAppIdAndTheOpenIdOrItsChosenFault) {
  const std::string openId = peer_.openIdFor("mira");
  ASSERT_EQ(openId.size(), 32u);
  // The client compares and sends the open id as text, so its shape is pinned: 32 characters,
  // upper case, hexadecimal digits only. Another account must get another id.
  EXPECT_EQ(openId, toUpper(openId));
  EXPECT_EQ(openId.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(openId, peer_.openIdFor("noor"));

  // Asks for "me" as the client does; the app id can be replaced to test a key the platform does
  // not know.
  auto me = [&](const std::string& token, const std::string& key = kTunoTestAppId) {
    return send(HttpRequest::get(
        peer_.url(TunoPeer::kMePath) + "?" +
        encodeForm({{"access_token", token}, {"format", "json"}, {"oauth_consumer_key", key}})));
  };
  struct Case {
    TunoMeFault fault;
    std::string token;
    std::string key;
    int status;
    std::string body;
  };
  // Bodies are compared whole, with the spaces inside the parentheses and the final newline.
  // Ordinary refusals still come as 200 and inside "callback( ... );", so a client must read the
  // object to see them; the Fail fault alone gives 500 and a bare object.
  const std::vector<Case> cases{
      {TunoMeFault::None, peer_.tokenFor("mira"), kTunoTestAppId, 200,
       "callback( {\"client_id\":\"100372915\",\"openid\":\"" + openId + "\"} );\n"},
      {TunoMeFault::None, "TT6d.00", kTunoTestAppId, 200,
       "callback( {\"error\":100016,\"error_description\":\"access token check failed\"} );\n"},
      {TunoMeFault::None, peer_.tokenFor("mira"), "1", 200,
       "callback( {\"error\":100008,\"error_description\":\"client id is not an app Tuno "
       "knows\"} );\n"},
      {TunoMeFault::EmptyObject, peer_.tokenFor("mira"), kTunoTestAppId, 200, "callback( {} );\n"},
      {TunoMeFault::NoParentheses, peer_.tokenFor("mira"), kTunoTestAppId, 200,
       "callback {\"client_id\":\"100372915\",\"openid\":\"" + openId + "\"} ;\n"},
      {TunoMeFault::Fail, peer_.tokenFor("mira"), kTunoTestAppId, 500,
       "{\"error_code\":100030,\"error_msg\":\"the platform cannot answer now\"}"},
  };
  for (const Case& c : cases) {
    // A count of 1 is used up by the request right below, so no fault reaches the next case. With
    // None the request is answered as usual.
    peer_.setMeFault(c.fault, 1);
    const HttpResponse answer = me(c.token, c.key);
    EXPECT_EQ(answer.statusCode, c.status) << tunoMeFaultName(c.fault);
    EXPECT_EQ(answer.bodyString(), c.body) << tunoMeFaultName(c.fault);
    EXPECT_EQ(peer_.meCalls().back().fault, c.fault);
  }
  // One each: the next is as it should be again.
  EXPECT_TRUE(me(peer_.tokenFor("mira")).bodyString().starts_with("callback( {\"client_id\""));
  EXPECT_EQ(peer_.meCalls().back().account, "mira");
  // Names must survive the way there and back, since a caller picks a fault by name. "none" is a
  // name for printing only and does not parse.
  for (TunoMeFault fault :
       {TunoMeFault::Fail, TunoMeFault::EmptyObject, TunoMeFault::NoParentheses}) {
    EXPECT_EQ(tunoMeFaultNamed(tunoMeFaultName(fault)), fault);
  }
  EXPECT_EQ(tunoMeFaultNamed("none"), std::nullopt);
}

TEST_F(TunoPeerTest, AShareNeedsTheTokenTheOpenIdAndTheAppAndIsRecorded) {
  const HttpResponse taken = share(shareFields("mira"));
  EXPECT_EQ(taken.statusCode, 200);
  const Value::Dictionary answer = object(taken);
  EXPECT_EQ(member(answer, "ret"), "0");
  EXPECT_EQ(member(answer, "msg"), "");
  ASSERT_EQ(peer_.calls().size(), 1u);
  // calls() returns its list by value, so the record is copied out; a reference into that
  // temporary would dangle after this line.
  const TunoCall call = peer_.calls()[0];
  // The id in the answer and the id in the record are the same, so a caller can find the call that
  // belongs to an answer.
  EXPECT_EQ(member(answer, "share_id"), call.id);
  EXPECT_FALSE(call.id.empty());
  EXPECT_EQ(call.path, "/share/post_share");
  EXPECT_EQ(call.account, "mira");
  EXPECT_EQ(call.errorCode, 0);
  const FormFields sent = shareFields("mira");
  // The record keeps the fields unshortened, the token and open id included, unlike the printed
  // lines checked in the last test.
  EXPECT_EQ(call.fields, FakeRequest::Params(sent.begin(), sent.end()));

  // Each check, one field changed: the refusal's code and nothing shared.
  struct Case {
    std::string name;
    std::string value;  // "" drops the field
    int code;
  };
  // Each case spoils one field and leaves the rest valid, so the code points to a single check.
  // The open id of "noor" is genuine but belongs to another account than the token, and gets the
  // same -9032 as a missing one. A missing "title" or "url" gives -9001.
  const std::vector<Case> cases{
      {"access_token", "", TunoPeer::kRefusedTokenCode},
      {"access_token", "TT6d6972.0000", TunoPeer::kRefusedTokenCode},
      {"openid", peer_.openIdFor("noor"), -9032},
      {"openid", "", -9032},
      {"oauth_consumer_key", "100000000", -9031},
      {"format", "xml", -9033},
      {"title", "", -9001},
      {"url", "", -9001},
  };
  for (const Case& c : cases) {
    FormFields fields;
    // As with the login query, the changed field keeps its place, and an empty value leaves it
    // out.
    for (const auto& [name, value] : shareFields("mira")) {
      if (name != c.name) fields.emplace_back(name, value);
      if (name == c.name && !c.value.empty()) fields.emplace_back(name, c.value);
    }
    const Value::Dictionary refused = object(share(fields));
    EXPECT_EQ(member(refused, "error_code"), std::to_string(c.code)) << c.name << "=" << c.value;
    EXPECT_NE(member(refused, "error_msg"), "(none)") << c.name;
    // A refusal must carry no "share_id", or a client looking for that member first would take it
    // for a success.
    EXPECT_EQ(member(refused, "share_id"), "(none)") << c.name;
    EXPECT_EQ(peer_.calls().back().errorCode, c.code) << c.name;
    EXPECT_EQ(peer_.calls().back().id, "") << c.name;
  }
  // A body that is not a form, and a GET, are refused too.
  EXPECT_EQ(member(object(send(HttpRequest::post(peer_.url(TunoPeer::kSharePath),
                                                 std::string_view("{}"), "application/json"))),
                   "error_code"),
            "-9003");
  // The query holds every field a valid share needs, so the method alone is what -9004 refuses.
  EXPECT_EQ(member(object(send(HttpRequest::get(peer_.url(TunoPeer::kSharePath) + "?" +
                                                encodeForm(shareFields("mira"))))),
                   "error_code"),
            "-9004");
}

// The platform takes a long comment as it takes a short one: 3,000 CJK characters escape to
// 27 KiB, past the 8 KiB the server library would take.
TEST_F(TunoPeerTest, ALongCommentIsSharedAndRecorded) {
  std::string comment;
  // The character takes three bytes in UTF-8 and each byte is sent as "%XX", nine characters in
  // all; 3,000 of them make 27,000 bytes of form body.
  for (int i = 0; i < 3000; ++i) comment += "字";
  FormFields fields = shareFields("mira");
  for (auto& [name, value] : fields) {
    if (name == "comment") value = comment;
  }
  const HttpResponse taken = share(fields);
  EXPECT_EQ(taken.statusCode, 200);
  EXPECT_EQ(member(object(taken), "ret"), "0");
  ASSERT_EQ(peer_.calls().size(), 1u);
  EXPECT_EQ(peer_.calls()[0].account, "mira");
  // Compared inside EXPECT_TRUE, so a failure does not print both field lists with the long
  // comment in them.
  EXPECT_TRUE(peer_.calls()[0].fields == FakeRequest::Params(fields.begin(), fields.end()));
}

TEST_F(TunoPeerTest, TheOtherCallsAnswerSmallObjectsAndCheckTheirParameters) {
  struct Case {
    std::string_view path;
    std::string method;
    FormFields fields;
    std::string key;  // a member of the answer; "error_code" for a refusal
    std::string value;
  };
  // Calls that need a parameter appear with and without it: "albumid" gives a total of 0, and
  // leaving it out gives -9001. The last two rows use a wrong method and an unknown path.
  const std::vector<Case> cases{
      {TunoPeer::kUserInfoPath, "GET", {}, "nickname", "mira"},
      {TunoPeer::kListAlbumPath, "GET", {}, "albumnum", "1"},
      {TunoPeer::kListPhotoPath, "GET", {{"albumid", "A1"}}, "total", "0"},
      {TunoPeer::kListPhotoPath, "GET", {}, "error_code", "-9001"},
      {TunoPeer::kAddAlbumPath, "POST", {{"albumname", "Trips"}}, "name", "Trips"},
      {TunoPeer::kAddAlbumPath, "POST", {}, "error_code", "-9001"},
      {TunoPeer::kAddNotePath, "POST", {{"title", "T"}, {"content", "C"}}, "ret", "0"},
      {TunoPeer::kAddNotePath, "POST", {{"title", "T"}}, "error_code", "-9001"},
      {TunoPeer::kPageFollowsPath, "GET", {{"page_id", "42"}}, "isfans", "0"},
      {TunoPeer::kUserInfoPath, "POST", {}, "error_code", "-9004"},
      {"/pics/nothing", "GET", {}, "error_code", "-9000"},
  };
  for (const Case& c : cases) {
    FormFields fields = c.fields;
    for (auto& pair : common("mira")) fields.push_back(pair);
    const std::string address = peer_.url(c.path);
    // The same fields travel in the query for a GET and in a form body for a POST; the peer must
    // read the common parameters from either.
    const HttpResponse answer = c.method == "GET"
                                    ? send(HttpRequest::get(address + "?" + encodeForm(fields)))
                                    : send(HttpRequest::postForm(address, fields));
    EXPECT_EQ(member(object(answer), c.key), c.value) << c.path << " " << c.method;
    // Every call checks the token: the same call with a token it did not give is refused.
    for (auto& pair : fields) {
      if (pair.first == "access_token") pair.second = "x";
    }
    const HttpResponse refused = c.method == "GET"
                                     ? send(HttpRequest::get(address + "?" + encodeForm(fields)))
                                     : send(HttpRequest::postForm(address, fields));
    // (A wrong method or path is refused before the token is read.)
    const std::string expected = c.value == "-9004" || c.value == "-9000"
                                     ? c.value
                                     : std::to_string(TunoPeer::kRefusedTokenCode);
    EXPECT_EQ(member(object(refused), "error_code"), expected) << c.path << " " << c.method;
  }
}

// A multipart body laid out by hand: the text fields, then the file parts, then `ending`.
std::string tunoUploadBody(const FormFields& fields, const std::string& fileHeader,
                           const std::string& ending = std::string("\r\n--") + kTunoTestBoundary +
                                                       "--\r\n") {
  // Each text part ends with the delimiter that opens the next, so one already stands before the
  // file part: with five fields, six delimiters precede it. An added field keeps the layout right
  // by itself.
  std::string body = std::string("--") + kTunoTestBoundary + "\r\n";
  for (const auto& [name, value] : fields) {
    body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n--" +
            kTunoTestBoundary + "\r\n";
  }
  // `fileHeader` must end with a line break, since Content-Type follows directly and the empty
  // line after it closes the headers. The first content byte, 0x89, is not valid UTF-8 on its own,
  // so the upload is checked with binary data.
  return body + fileHeader + "Content-Type: image/png\r\n\r\n\x89PNG-bytes" + ending;
}

TEST_F(TunoPeerTest, AnUploadIsReadStrictly) {
  const FormFields fields = [&] {
    FormFields all{{"photodesc", "a walk"}};
    for (auto& pair : common("mira")) all.push_back(pair);
    return all;
  }();
  const std::string named =
      "Content-Disposition: form-data; name=\"picture\"; filename=\"picture\"\r\n";
  const HttpResponse taken = upload(tunoUploadBody(fields, named));
  EXPECT_EQ(member(object(taken), "ret"), "0") << taken.bodyString();
  const TunoCall call = peer_.calls().back();
  EXPECT_EQ(call.account, "mira");
  ASSERT_EQ(call.files.size(), 1u);
  EXPECT_EQ(call.files[0].name, "picture");
  EXPECT_EQ(call.files[0].contentType, "image/png");
  EXPECT_EQ(call.files[0].content, "\x89PNG-bytes");
  // For an upload the recorded id is the answer's "lloc", where a share gives "share_id".
  EXPECT_EQ(member(object(taken), "lloc"), call.id);

  struct Case {
    std::string what;
    std::string body;
    std::string type;
    int code;
  };
  const std::string boundaryType =
      std::string("multipart/form-data; boundary=") + kTunoTestBoundary;
  // Three bodies cannot be read as multipart and get -9003: the final delimiter lacks its closing
  // "--", the file part has no name, or the header names another boundary. The last one reads
  // well, but without a filename its part counts as text, so the picture is missing and the code
  // is -9001.
  const std::vector<Case> cases{
      {"no closing delimiter",
       tunoUploadBody(fields, named, std::string("\r\n--") + kTunoTestBoundary + "\r\n"),
       boundaryType, -9003},
      {"a file part without a name",
       tunoUploadBody(fields, "Content-Disposition: form-data; filename=\"picture\"\r\n"),
       boundaryType, -9003},
      {"another boundary", tunoUploadBody(fields, named), "multipart/form-data; boundary=other",
       -9003},
      {"no file part", tunoUploadBody(fields, "Content-Disposition: form-data; name=\"note\"\r\n"),
       boundaryType, -9001},
  };
  for (const Case& c : cases) {
    const HttpResponse refused = upload(c.body, c.type);
    EXPECT_EQ(member(object(refused), "error_code"), std::to_string(c.code)) << c.what;
    EXPECT_EQ(peer_.calls().back().id, "") << c.what;
  }
}

TEST_F(TunoPeerTest, EachFaultAnswersItsShapeInsteadOfTheAnswer) {
  struct Case {
    TunoFault fault;
    std::string name;
    int status;
    // The body, or a test of it.
    std::function<bool(const std::string&)> body;
  };
  // The inner lambda captures its text by value because it is stored in a Case and called long
  // after this one has returned.
  auto is = [](std::string expected) {
    return [expected](const std::string& body) { return body == expected; };
  };
  // Returns false for a body that is not a JSON object, so a malformed answer fails the check
  // instead of being dereferenced. `member` is a static method, so the stored lambda needs no
  // `this`.
  auto objectWith = [](std::string key, std::string value) {
    return [key, value](const std::string& body) {
      auto parsed = parseJson(body);
      if (!parsed || !parsed->isDictionary()) return false;
      return member(*parsed->dictionaryPtr(), key) == value;
    };
  };
  // Kept in the order of tunoFaults(), as the loop compares the two lists index by index.
  const std::vector<Case> cases{
      {TunoFault::Err, "err", 200,
       [](const std::string& body) {
         auto parsed = parseJson(body);
         return parsed && parsed->isDictionary() &&
                body.find("\"err\":{\"code\":1004") != std::string::npos;
       }},
      {TunoFault::Token, "token", 200, objectWith("error_code", "-9035")},
      {TunoFault::ErrorCode, "error-code", 200, objectWith("error_code", "-9021")},
      {TunoFault::ErrorMsg, "error-msg", 200,
       [](const std::string& body) {
         // The absent code matters as much as the message: with an "error_code" this would be the
         // shape of another fault.
         return body.find("\"error_msg\"") != std::string::npos &&
                body.find("error_code") == std::string::npos;
       }},
      {TunoFault::ErrorReason, "error-reason", 200,
       [](const std::string& body) {
         return body.find("\"error_reason\"") != std::string::npos &&
                body.find("error_code") == std::string::npos &&
                body.find("error_msg") == std::string::npos;
       }},
      {TunoFault::True, "true", 200, is("true")},
      {TunoFault::False, "false", 200, is("false")},
      {TunoFault::Array, "array", 200,
       [](const std::string& body) {
         return body.starts_with("[{") && body.find("share_id") != std::string::npos;
       }},
      {TunoFault::EmptyObject, "empty-object", 200, is("{}")},
      {TunoFault::Gb18030, "gb18030", 200,
       [](const std::string& body) {
         // Both halves are needed. The body must fail as UTF-8, so a client has to fall back, and
         // must then decode as GB 18030 to the Chinese message.
         const auto text = decodeGB18030(body);
         return !isValidUtf8(body) && text &&
                text->find("\"msg\":\"分享成功\"") != std::string::npos;
       }},
      {TunoFault::BadBytes, "bad-bytes", 200,
       [](const std::string& body) {
         // Non-empty keeps this apart from the Empty fault; failing both decoders means that no
         // fallback can rescue the text.
         return !body.empty() && !isValidUtf8(body) && !decodeGB18030(body);
       }},
      {TunoFault::Empty, "empty", 200, is("")},
      {TunoFault::ServerError, "500", 500,
       [](const std::string& body) { return body.find("500") != std::string::npos; }},
  };
  // Stops the test when a fault is added to the list without a case here, and keeps the index into
  // tunoFaults() within range.
  ASSERT_EQ(cases.size(), tunoFaults().size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(tunoFaults()[i], c.fault) << c.name;
    EXPECT_EQ(tunoFaultName(c.fault), c.name);
    EXPECT_EQ(tunoFaultNamed(c.name), c.fault);
    peer_.setFault(c.fault, 1);
    const HttpResponse answer = share(shareFields("mira"));
    EXPECT_EQ(answer.statusCode, c.status) << c.name;
    EXPECT_TRUE(c.body(answer.bodyString())) << c.name << ": " << answer.bodyString();
    // The share was taken all the same, and recorded with the fault played.
    EXPECT_EQ(peer_.calls().back().fault, c.fault) << c.name;
    EXPECT_EQ(peer_.calls().back().errorCode, 0) << c.name;
  }
  // Played once: the next share is answered as it should be.
  EXPECT_EQ(member(object(share(shareFields("mira"))), "ret"), "0");
  EXPECT_EQ(tunoFaultNamed("none"), std::nullopt);
  EXPECT_EQ(tunoFaultNamed("501"), std::nullopt);
  // Until cleared with a negative count.
  peer_.setFault(TunoFault::ServerError);
  EXPECT_EQ(share(shareFields("mira")).statusCode, 500);
  EXPECT_EQ(share(shareFields("mira")).statusCode, 500);
  peer_.setFault(TunoFault::None);
  EXPECT_EQ(share(shareFields("mira")).statusCode, 200);
}

TEST(TunoPeerTokens, ALaterPeerWithTheSameKeyTakesAnEarlierToken) {
  std::string token;
  std::string openId;
  {
    // The first peer is gone before the next one starts, so the token can be recognised only from
    // the key and its own text, not from anything remembered.
    TunoPeer first;
    token = first.tokenFor("mira");
    openId = first.openIdFor("mira");
  }
  TunoPeer later;
  EXPECT_EQ(later.accountOfToken(token), "mira");
  EXPECT_EQ(later.openIdFor("mira"), openId);
  TunoPeer::Options otherKey;
  // The token's digest depends on the key, so a peer with another key must not know the account.
  otherKey.tokenKey = "another";
  TunoPeer other(otherKey);
  EXPECT_EQ(other.accountOfToken(token), std::nullopt);
  // Texts of the wrong shape: empty, the prefix alone, no dot, nothing after the dot, letters that
  // are not hexadecimal, and another prefix. Each must give nullopt.
  for (const char* forged : {"", "TT", "TT6d697261", "TT6d697261.", "TTzz.00", "LT6d697261.00"}) {
    EXPECT_EQ(later.accountOfToken(forged), std::nullopt) << forged;
  }
}

TEST_F(TunoPeerTest, TheRolesPointAtThePeerAndEachRequestGetsALineWithoutSecrets) {
  std::string error;
  const auto file = dir_.path() / "hosts.plist";
  ASSERT_TRUE(peer_.writeHostsPlist(file, &error)) << error;
  HostRoles roles(file);
  // No file is written at this path, so whatever `pointed` answers comes from pointRoles(), while
  // `roles` reads the written table. This tests the two ways apart.
  HostRoles pointed(dir_.path() / "none.plist");
  peer_.pointRoles(pointed);
  for (std::string_view role : {TunoPeer::kOAuthRole, TunoPeer::kApiRole, TunoPeer::kPortalRole}) {
    EXPECT_EQ(roles.baseUrl(role), peer_.baseUrl()) << role;
    EXPECT_EQ(pointed.baseUrl(role), peer_.baseUrl()) << role;
  }
  // HostRoles takes the path without a leading slash and the peer's url() takes it with one; both
  // must give the same address.
  EXPECT_EQ(pointed.url(TunoPeer::kApiRole, "share/post_share"), peer_.url(TunoPeer::kSharePath));
  TunoPeer::clearRoles(pointed);
  for (std::string_view role : {TunoPeer::kOAuthRole, TunoPeer::kApiRole, TunoPeer::kPortalRole}) {
    EXPECT_EQ(pointed.baseUrl(role), std::nullopt) << role;
  }

  CollectedLines collected;
  peer_.setLineSink(collected.sink());
  share(shareFields("mira"));
  // Removing the sink is part of the test: the share after it must add no line. It also matters
  // for lifetime, since `collected` is destroyed at the end of this body, before the fixture's
  // peer_ stops serving.
  peer_.setLineSink(nullptr);
  share(shareFields("mira"));
  const std::vector<std::string> lines = collected.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("POST /share/post_share 200 title=Tidora")) << lines[0];
  // The share carried both values in full, so finding neither whole in the line shows that they
  // were shortened before printing.
  EXPECT_EQ(lines[0].find(peer_.tokenFor("mira")), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find(peer_.openIdFor("mira")), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace platform
