// The Pennon Microblog platform and the maker's site played on 127.0.0.1, met over HTTP as the
// client and its browser meet them: the login page's checks and its two buttons, the API calls'
// authentication and records, the strict reading of a picture post, the pages of the follow
// lists, the faults a caller chooses, tokens a later peer takes, and the roles and printed lines.
#include "tools/peers/PennonPeer.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HttpClient.h"
#include "tools/peers/PeerAnswerTestSupport.h"

namespace platform {
namespace {

// Helpers here build login queries, form answers and picture bodies by hand and send them to a
// live peer over HTTP, mostly through a fixture that owns the peer. A test then checks both sides
// of each exchange: the response, often boiled down to a "ret/errcode" text, and the record the
// peer kept of the request. Refusals run from tables of cases that alter one thing in an otherwise
// good request, so a failure points at the check that broke. Records, the fault and the
// empty-token switch belong to the peer and outlast a request, so the order of steps within a test
// matters.
constexpr char kPennonTestAppKey[] = "801362945";
// The default body and the default "Content-Type" both take the boundary from here; a test of a
// mismatch passes a type that names another one.
constexpr char kPennonTestBoundary[] = "Boundary-4081127";

// A multipart body laid out by hand: the text parts, then the file part's headers and bytes,
// then `ending`.
std::string pennonUploadBody(const FormFields& fields, const std::string& fileHeaders,
                             const std::string& ending = std::string("\r\n--") +
                                                         kPennonTestBoundary + "--\r\n") {
  std::string body;
  // Values go in raw, since a multipart body has no URL encoding: the "&" and the Chinese text of
  // "content" must come back unchanged in the peer's record.
  for (const auto& [name, value] : fields) {
    body += std::string("--") + kPennonTestBoundary +
            "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  }
  // `fileHeaders` must end with its own line break: the "\r\n" added after it makes the blank line
  // that ends a part's headers. The "\x89" escape stops at "P", which is no hexadecimal digit, so
  // the content is 1 + 9 = 10 bytes, the size a printed line is later expected to give. The line
  // break before the closing delimiter comes from `ending` and belongs to the delimiter, not to
  // the picture.
  return body + "--" + kPennonTestBoundary + "\r\n" + fileHeaders + "\r\n\x89PNG-bytes" + ending;
}

// GoogleTest makes a new fixture for each test, so each one starts with a peer of its own, with
// empty records, no fault played and empty tokens off. That is why tests may count records from
// zero.
class PennonPeerTest : public ::testing::Test {
 protected:
  // Redirects have to stay unfollowed: the login's answer is a 302 whose "Location" the tests
  // compare, and following it would show the maker's page instead.
  HttpResponse send(HttpRequest request) { return sendWithoutFollowing(std::move(request)); }
  // The login's five parameters as the client sends them, the redirect the maker's bare site.
  FormFields loginQuery() const {
    // The order matters in two ways: tests change entries by position (0 is "client_id", 3 is
    // "redirect_uri"), and the peer's record is compared with this list in order.
    return {{"client_id", kPennonTestAppKey},
            {"response_type", "token"},
            {"wap", "2"},
            {"redirect_uri", peer_.baseUrl()},
            {"appfrom", "ios"}};
  }
  HttpResponse loadLoginPage(const FormFields& query) {
    return send(HttpRequest::get(peer_.url(PennonPeer::kLoginPath) + "?" + encodeForm(query)));
  }
  HttpResponse answerLogin(const std::string& account, const std::string& action,
                           FormFields fields = {}) {
    // An empty list stands for the normal login, so this helper cannot send an answer that lacks
    // all the login's parameters. A caller that passes fields must pass the whole set, as nothing
    // is merged in.
    if (fields.empty()) fields = loginQuery();
    fields.emplace_back("account", account);
    fields.emplace_back("password", "secret");
    // The form's own three fields follow the login's parameters, which travel again as the page's
    // hidden copies; "action" says which button was tapped.
    fields.emplace_back("action", action);
    return send(HttpRequest::postForm(peer_.url(PennonPeer::kLoginPath), fields));
  }
  // The six authentication parameters of the URL, for `account`.
  FormFields auth(const std::string& account) const {
    // The token and the open id are made for the same account, so they match each other. A test
    // that wants a mismatch replaces one of them with another account's.
    return {{"oauth_consumer_key", kPennonTestAppKey},
            {"access_token", peer_.tokenFor(account)},
            {"openid", peer_.openIdFor(account)},
            {"clientip", "CLIENTIP"},
            {"oauth_version", "2.p"},
            {"scope", "all"}};
  }
  // The text parts of a picture post as the compose page sends them.
  static FormFields postFields() {
    // "lngt" and "latt" are empty on purpose: the recorded fields are compared with this whole
    // list, so the peer has to keep parts that have no value.
    return {{"appfrom", "ios-kit3.4"},
            {"seqid", "4567890"},
            {"clientip", "CLIENTIP"},
            {"content", "hello & 你好"},
            {"format", "json"},
            {"lngt", ""},
            {"latt", ""},
            {"syncflag", "0"}};
  }
  static std::string picHeaders(const std::string& type = "application/octet-stream") {
    // Each header line ends in "\r\n", the last one too, as pennonUploadBody needs. `type` goes in
    // as given, which lets a test put quotes around it.
    return "Content-Disposition: form-data; name=\"pic\"; filename=\"share.png\"\r\n"
           "Content-Type: " +
           type + "\r\n";
  }
  HttpResponse postPicture(const FormFields& authFields, const std::string& body,
                           const std::string& type = std::string("multipart/form-data; boundary=") +
                                                     kPennonTestBoundary) {
    // The authentication goes into the URL and the rest into the body. `type` is the request's own
    // header and is independent of `body`, so the two can be made to disagree.
    return send(HttpRequest::post(peer_.url(PennonPeer::kAddPicPath) + "?" + encodeForm(authFields),
                                  std::string_view(body), type));
  }
  HttpResponse call(std::string_view path, const std::string& method, const FormFields& fields,
                    const std::string& account = "mira") {
    // The six authentication parameters are in the URL for either method; only `fields` move, to
    // the end of the query for GET and into a form body otherwise.
    const std::string address = peer_.url(path) + "?" + encodeForm(auth(account));
    return method == "GET" ? send(HttpRequest::get(address + "&" + encodeForm(fields)))
                           : send(HttpRequest::postForm(address, fields));
  }
  // "ret/errcode" of an envelope.
  static std::string outcome(const HttpResponse& response) {
    // A member that is not there reads as "(none)", so an HTML page gives "(none)/(none)" rather
    // than a failure inside this helper.
    const Value::Dictionary envelope = answerObject(response);
    return memberText(envelope, "ret") + "/" + memberText(envelope, "errcode");
  }

  testing::ScopedTempDir dir_;
  // Built with the default options: a free port, and the app key that kPennonTestAppKey repeats.
  // If the default key changes, the constant has to change with it.
  PennonPeer peer_;
};

TEST_F(PennonPeerTest, TheLoginPageServesTheFormOnlyForTheAppsLogin) {
  // The peer reports a port it could not bind only through isRunning(), so the test stops here
  // instead of failing on every request after it.
  ASSERT_TRUE(peer_.isRunning());
  const HttpResponse page = loadLoginPage(loginQuery());
  ASSERT_EQ(page.statusCode, 200);
  const std::string html = page.bodyString();
  // The last piece shows that the query was copied into the form: without the hidden "wap" field,
  // the answer would come back without a parameter the login requires.
  for (const char* piece :
       {"<title>Pennon login</title>", "id=\"account\"", "id=\"password\"", "type=\"password\"",
        ">Allow</button>", ">Refuse</button>", "id=\"allow\"", "id=\"refuse\"",
        "width=device-width", "name=\"wap\" value=\"2\""}) {
    EXPECT_NE(html.find(piece), std::string::npos) << piece;
  }
  ASSERT_EQ(peer_.logins().size(), 1u);
  const FormFields query = loginQuery();
  EXPECT_EQ(peer_.logins()[0].fields, FakeRequest::Params(query.begin(), query.end()));
  EXPECT_EQ(peer_.logins()[0].problem, "");
  // A page of the maker's site is a redirect the login takes too.
  FormFields sitePage = loginQuery();
  // Position 3 is "redirect_uri" in loginQuery().
  sitePage[3].second = peer_.url("/pennon");
  EXPECT_EQ(loadLoginPage(sitePage).statusCode, 200);

  // Each parameter the page needs, wrong or missing: an error page naming it.
  struct Case {
    std::string name;
    std::string value;  // "" drops the parameter
    std::string problem;
  };
  // The last case guards against a bare prefix test. Adding "9" to the base address turns port
  // 5000 into 50009, which still starts with the accepted text but is a different server, so it
  // must be refused.
  const std::vector<Case> cases{
      {"client_id", "999999999", "the app \"999999999\" is not one Pennon knows"},
      {"client_id", "", "the request names no \"client_id\""},
      {"response_type", "code", "\"response_type\" is \"code\", not \"token\""},
      {"wap", "1", "\"wap\" is \"1\", not \"2\""},
      {"appfrom", "android", "\"appfrom\" is \"android\", not \"ios\""},
      {"appfrom", "", "the request names no \"appfrom\""},
      {"redirect_uri", "", "the request names no \"redirect_uri\""},
      {"redirect_uri", "http://www.tidora.invalid", "\"redirect_uri\" \"http://www.tidora"},
      {"redirect_uri", peer_.baseUrl() + "9", "\"redirect_uri\" \"" + peer_.baseUrl() + "9\""},
  };
  for (const Case& c : cases) {
    FormFields query;
    // Rebuilds the query with one parameter changed in its place. For "wap" with "1", the first
    // line skips the old pair and the second adds the new one; with an empty value neither adds
    // anything, so the parameter is gone.
    for (const auto& [name, value] : loginQuery()) {
      if (name != c.name) query.emplace_back(name, value);
      if (name == c.name && !c.value.empty()) query.emplace_back(name, c.value);
    }
    const HttpResponse refused = loadLoginPage(query);
    EXPECT_EQ(refused.statusCode, 400) << c.name << "=" << c.value;
    EXPECT_EQ(refused.bodyString().find("id=\"allow\""), std::string::npos) << c.name;
    // Compared by its start only, since the "redirect_uri" cases give just the beginning of the
    // message.
    EXPECT_TRUE(peer_.logins().back().problem.starts_with(c.problem))
        << c.name << ": " << peer_.logins().back().problem;
  }
}

TEST_F(PennonPeerTest, AllowAndRefuseSendTheBrowserToTheMakersSite) {
  const std::string site = peer_.baseUrl();
  // The part of the fragment after the token, which is the same whether or not the token is empty.
  // "expire_in" is PennonPeer::kExpireIn written out (8035200 seconds, 93 days), and "state" is
  // empty here, where the login query carries none.
  auto grant = [&](const std::string& account) {
    return "&expire_in=8035200&openid=" + peer_.openIdFor(account) +
           "&openkey=" + peer_.openKeyFor(account) + "&state=";
  };
  struct Case {
    std::string account;
    std::string action;
    bool emptyTokens;
    std::string location;
  };
  // The second case shows that spaces around the account are trimmed before the digests are made.
  // In the two empty-token cases the open id and open key are still given, so a client cannot tell
  // the failure by their absence. Refusing needs no account.
  const std::vector<Case> cases{
      {"mira", "allow", false, site + "#access_token=" + peer_.tokenFor("mira") + grant("mira")},
      {"  mira ", "allow", false, site + "#access_token=" + peer_.tokenFor("mira") + grant("mira")},
      {"mira", "allow", true, site + "#access_token=" + grant("mira")},
      {"locked", "allow", false, site + "#access_token=" + grant("locked")},
      {"mira", "refuse", false, site + "?code=101&checkType=error"},
      {"", "refuse", false, site + "?code=101&checkType=error"},
  };
  for (const Case& c : cases) {
    // Set for every case, not just the one that turns it on: the "locked" account comes right
    // after it and must get its empty token by its name alone.
    peer_.setEmptyTokens(c.emptyTokens);
    const HttpResponse answer = answerLogin(c.account, c.action);
    EXPECT_EQ(answer.statusCode, 302) << c.account << " " << c.action;
    EXPECT_EQ(answer.headers.get("Location").value_or(""), c.location)
        << c.account << " " << c.action;
    EXPECT_EQ(peer_.logins().back().action, c.action);
    EXPECT_EQ(peer_.logins().back().location, c.location);
  }
  peer_.setEmptyTokens(false);
  const std::string openKey = peer_.openKeyFor("mira");
  EXPECT_EQ(openKey.size(), 32u);
  EXPECT_EQ(openKey.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // The two values have the same length and alphabet, so only this check would notice one being
  // given in place of the other.
  EXPECT_NE(openKey, peer_.openIdFor("mira"));

  // A redirect with a query of its own gets the refusal after "&".
  FormFields withQuery = loginQuery();
  // The address already holds a "?", so a second one would make "code" part of the value of
  // "from".
  withQuery[3].second = site + "/pennon?from=app";
  EXPECT_EQ(answerLogin("mira", "refuse", withQuery).headers.get("Location").value_or(""),
            site + "/pennon?from=app&code=101&checkType=error");

  // Allow without an account asks again; a form whose hidden fields were altered is refused.
  const HttpResponse again = answerLogin("", "allow");
  EXPECT_EQ(again.statusCode, 200);
  EXPECT_NE(again.bodyString().find("Enter your account"), std::string::npos);
  FormFields altered = loginQuery();
  // The page itself was never asked for with this app key; the answer has to run the login's
  // checks again on the fields it brings, and a refused one records no redirect.
  altered[0].second = "123456789";
  EXPECT_EQ(answerLogin("mira", "allow", altered).statusCode, 400);
  EXPECT_EQ(peer_.logins().back().location, "");

  // The maker's site answers the pages the browser lands on.
  for (const std::string path : {"/", "/?code=101&checkType=error", "/pennon"}) {
    const HttpResponse landed = send(HttpRequest::get(peer_.url(path)));
    EXPECT_EQ(landed.statusCode, 200) << path;
    EXPECT_NE(landed.bodyString().find("<title>Tidora</title>"), std::string::npos) << path;
  }
  EXPECT_EQ(send(HttpRequest::get(peer_.url("/elsewhere"))).statusCode, 404);
}

TEST_F(PennonPeerTest, APicturePostNeedsTheSixAuthenticationParametersAndIsRecorded) {
  const HttpResponse taken =
      postPicture(auth("mira"), pennonUploadBody(postFields(), picHeaders()));
  EXPECT_EQ(taken.statusCode, 200);
  const Value::Dictionary envelope = answerObject(taken);
  EXPECT_EQ(outcome(taken), "0/0") << taken.bodyString();
  EXPECT_EQ(memberText(envelope, "msg"), "ok");
  ASSERT_EQ(peer_.calls().size(), 1u);
  // A copy, not a reference: calls() returns its vector by value, and that vector is gone at the
  // end of this statement. The name also hides the fixture's call() for the rest of the test.
  const PennonCall call = peer_.calls()[0];
  EXPECT_EQ(call.path, "/api/p/add_pic");
  EXPECT_EQ(call.account, "mira");
  EXPECT_FALSE(call.id.empty());
  // The text of "data" is parsed again as JSON of its own, so that the id the client reads can be
  // held against the one in the record.
  const auto data = parseJson(memberText(envelope, "data"));
  ASSERT_TRUE(data && data->isDictionary());
  EXPECT_EQ(memberText(*data->dictionaryPtr(), "id"), call.id);
  EXPECT_NE(memberText(*data->dictionaryPtr(), "time"), "(none)");
  const FormFields sent = postFields();
  EXPECT_EQ(call.fields, FakeRequest::Params(sent.begin(), sent.end()));
  const FormFields sentAuth = auth("mira");
  EXPECT_EQ(call.auth, FakeRequest::Params(sentAuth.begin(), sentAuth.end()));
  ASSERT_EQ(call.files.size(), 1u);
  EXPECT_EQ(call.files[0].name, "pic");
  EXPECT_EQ(call.files[0].filename, "share.png");
  EXPECT_EQ(call.files[0].contentType, "application/octet-stream");
  EXPECT_EQ(call.files[0].content, "\x89PNG-bytes");

  // Each authentication parameter wrong or missing: the refusal's envelope, with HTTP 200, and
  // nothing posted.
  struct Case {
    std::string name;
    std::string value;  // "" drops the parameter
    std::string outcome;
  };
  // The codes fall into groups: 1/4 for a parameter that is missing, 1/5 for a fixed one with
  // another value, and "ret" 3 for credentials that are present but refused. Another account's
  // open id gives 3/40, not 3/36, because the token itself is known and only the pair does not
  // match.
  const std::vector<Case> cases{
      {"oauth_consumer_key", "", "1/4"},
      {"oauth_consumer_key", "100000000", "3/2"},
      {"access_token", "", "1/4"},
      {"access_token", "PT6d697261.0000", "3/36"},
      {"openid", peer_.openIdFor("noor"), "3/40"},
      {"openid", "", "1/4"},
      {"clientip", "127.0.0.1", "1/5"},
      {"oauth_version", "2.a", "1/5"},
      {"scope", "", "1/4"},
      {"scope", "read", "1/5"},
  };
  for (const Case& c : cases) {
    // Works like the login's cases: the pair is replaced in place, or dropped when the value is
    // empty.
    FormFields fields;
    for (const auto& [name, value] : auth("mira")) {
      if (name != c.name) fields.emplace_back(name, value);
      if (name == c.name && !c.value.empty()) fields.emplace_back(name, c.value);
    }
    const HttpResponse refused = postPicture(fields, pennonUploadBody(postFields(), picHeaders()));
    EXPECT_EQ(refused.statusCode, 200) << c.name;
    EXPECT_EQ(outcome(refused), c.outcome) << c.name << "=" << c.value;
    EXPECT_EQ(memberText(answerObject(refused), "data"), "null") << c.name;
    EXPECT_NE(memberText(answerObject(refused), "msg"), "ok") << c.name;
    // Refused calls are recorded too, so back() is the call just made; its empty id shows that
    // nothing was posted.
    EXPECT_EQ(peer_.calls().back().id, "") << c.name;
  }
  // The authentication belongs in the URL: carried in the body it does not count.
  FormFields inBody = postFields();
  // All six are present and correct, just in the wrong place. The answer is therefore 1/4, as for
  // a request that has none.
  for (auto& pair : auth("mira")) inBody.push_back(pair);
  EXPECT_EQ(outcome(postPicture({}, pennonUploadBody(inBody, picHeaders()))), "1/4");
}

TEST_F(PennonPeerTest, APicturePostsBodyIsReadStrictly) {
  const std::string boundaryType =
      std::string("multipart/form-data; boundary=") + kPennonTestBoundary;
  struct Case {
    std::string what;
    std::string body;
    std::string type;
    std::string outcome;
  };
  // Authentication is good in every case, so each refusal comes from the body. Bodies that cannot
  // be read as multipart give 1/3; readable ones give 1/4 for a missing part and 1/5 for a wrong
  // "format". The first body ends in a delimiter without the final "--", which announces another
  // part instead of closing the body.
  const std::vector<Case> cases{
      {"no closing delimiter",
       pennonUploadBody(postFields(), picHeaders(),
                        std::string("\r\n--") + kPennonTestBoundary + "\r\n"),
       boundaryType, "1/3"},
      {"a quoted content type",
       pennonUploadBody(postFields(), picHeaders("\"application/octet-stream\"")), boundaryType,
       "1/3"},
      {"another boundary", pennonUploadBody(postFields(), picHeaders()),
       "multipart/form-data; boundary=Boundary-1", "1/3"},
      {"a form instead", "content=hello&format=json", "application/x-www-form-urlencoded", "1/3"},
      {"no picture part",
       pennonUploadBody(postFields(), "Content-Disposition: form-data; name=\"note\"\r\n"),
       boundaryType, "1/4"},
      {"no content", pennonUploadBody({{"format", "json"}, {"lngt", ""}}, picHeaders()),
       boundaryType, "1/4"},
      {"another format", pennonUploadBody({{"format", "xml"}, {"content", "hi"}}, picHeaders()),
       boundaryType, "1/5"},
  };
  for (const Case& c : cases) {
    const HttpResponse refused = postPicture(auth("mira"), c.body, c.type);
    EXPECT_EQ(outcome(refused), c.outcome) << c.what << ": " << refused.bodyString();
    EXPECT_EQ(peer_.calls().back().id, "") << c.what;
  }
  // The same body well formed is taken.
  EXPECT_EQ(outcome(postPicture(auth("mira"), pennonUploadBody(postFields(), picHeaders()))),
            "0/0");
}

TEST_F(PennonPeerTest, TheOtherCallsAnswerTheirDataAndTheFollowListsComeInPages) {
  EXPECT_EQ(outcome(call(PennonPeer::kAddPath, "POST", {{"content", "hi"}, {"format", "json"}})),
            "0/0");
  EXPECT_FALSE(peer_.calls().back().id.empty());
  EXPECT_EQ(outcome(call(PennonPeer::kAddPath, "POST", {{"format", "json"}})), "1/4");
  // The same fields that were taken by POST: only the method differs, and it has a code of its
  // own, 1/2.
  EXPECT_EQ(outcome(call(PennonPeer::kAddPath, "GET", {{"content", "hi"}, {"format", "json"}})),
            "1/2");
  const HttpResponse profile = call(PennonPeer::kProfilePath, "GET", {{"format", "json"}});
  EXPECT_EQ(outcome(profile), "0/0");
  EXPECT_NE(memberText(answerObject(profile), "data").find("\"name\":\"mira\""), std::string::npos);
  // tokenFor("") still returns a text, but the platform does not count it as an account's token,
  // so the call ends as one with an unknown token.
  EXPECT_EQ(outcome(call(PennonPeer::kProfilePath, "GET", {{"format", "json"}}, "")), "3/36");
  EXPECT_EQ(outcome(call("/api/t/nothing", "GET", {{"format", "json"}})), "1/1");

  // The idols read three at a time: pages until "hasnext" is 0, then no data past the end.
  struct Page {
    std::string path;
    std::string start;
    std::string hasnext;  // "(none)" when the page has no data
    std::string curnum;
    std::string first;  // the first entry's name
  };
  // "startindex" counts from 0 and names count from 1, so start 3 begins with "idol4". With 7
  // idols, starts 0 and 3 give three entries each and leave more; start 6 gives the one that
  // remains, and start 7 is past the end. The 3 fans fill a page of 3 exactly, and "hasnext" must
  // still be 0.
  const std::vector<Page> pages{
      {std::string(PennonPeer::kFollowListPath), "0", "1", "3", "idol1"},
      {std::string(PennonPeer::kFollowListPath), "3", "1", "3", "idol4"},
      {std::string(PennonPeer::kFollowListPath), "6", "0", "1", "idol7"},
      {std::string(PennonPeer::kFollowListPath), "7", "(none)", "(none)", ""},
      {std::string(PennonPeer::kFollowerListPath), "0", "0", "3", "fan1"},
  };
  for (const Page& p : pages) {
    const HttpResponse answer =
        call(p.path, "GET", {{"format", "json"}, {"reqnum", "3"}, {"startindex", p.start}});
    EXPECT_EQ(outcome(answer), "0/0") << p.path << " " << p.start;
    const std::string dataText = memberText(answerObject(answer), "data");
    const auto data = parseJson(dataText);
    ASSERT_TRUE(data) << dataText;
    // Past the end "data" is no object, and only the case that expects "(none)" may come here. An
    // ordinary page that lost its data fails this check instead of being skipped.
    if (!data->isDictionary()) {
      EXPECT_EQ(p.hasnext, "(none)") << p.start << ": " << dataText;
      continue;
    }
    const Value::Dictionary& page = *data->dictionaryPtr();
    EXPECT_EQ(memberText(page, "hasnext"), p.hasnext) << p.path << " " << p.start;
    EXPECT_EQ(memberText(page, "curnum"), p.curnum) << p.path << " " << p.start;
    const Value::Array* info = page.at("info").arrayPtr();
    // Stops the test before the first entry is read from a missing or empty list.
    ASSERT_TRUE(info && !info->empty());
    const Value::Dictionary& first = *(*info)[0].dictionaryPtr();
    EXPECT_EQ(memberText(first, "name"), p.first);
    EXPECT_EQ(memberText(first, "openid"), peer_.openIdFor(p.first));
    EXPECT_NE(memberText(first, "nick"), "(none)");
  }
  // The paging parameters are required; there is no default page.
  EXPECT_EQ(outcome(call(PennonPeer::kFollowListPath, "GET", {{"format", "json"}})), "1/4");
}

TEST_F(PennonPeerTest, EachFaultAnswersItsShapeInsteadOfTheAnswer) {
  struct Case {
    PennonFault fault;
    std::string name;
    int status;
    std::string outcome;  // "ret/errcode"; "(none)/(none)" for a body that is no envelope
    std::string body;     // a piece of the body
  };
  // In the order of pennonFaults(), since the two lists are compared index by index.
  const std::vector<Case> cases{
      {PennonFault::ServerError, "500", 500, "(none)/(none)", "500 Internal Server Error"},
      {PennonFault::Ret, "ret", 200, "4/13", "\"data\":null"},
      {PennonFault::Token36, "token", 200, "3/36", "\"msg\":\"the access token is not"},
      {PennonFault::Token37, "token-37", 200, "3/37", "\"msg\":\"the access token has run out"},
      {PennonFault::Token38, "token-38", 200, "3/38", "\"msg\":\"the user took"},
      {PennonFault::Token40, "token-40", 200, "3/40", "\"msg\":\"openid does not"},
      {PennonFault::NotJson, "not-json", 200, "(none)/(none)", "<html>"},
  };
  // An assertion that stops the test, because the loop indexes pennonFaults() by the positions of
  // `cases`. It also makes a fault added to that list fail here until it has a case.
  ASSERT_EQ(cases.size(), pennonFaults().size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(pennonFaults()[i], c.fault) << c.name;
    EXPECT_EQ(pennonFaultName(c.fault), c.name);
    EXPECT_EQ(pennonFaultNamed(c.name), c.fault);
    // A count of 1 is used up by the post below, so each fault is gone before the next case sets
    // its own.
    peer_.setFault(c.fault, 1);
    const HttpResponse answer =
        postPicture(auth("mira"), pennonUploadBody(postFields(), picHeaders()));
    EXPECT_EQ(answer.statusCode, c.status) << c.name;
    EXPECT_EQ(outcome(answer), c.outcome) << c.name << ": " << answer.bodyString();
    EXPECT_NE(answer.bodyString().find(c.body), std::string::npos)
        << c.name << ": " << answer.bodyString();
    // "(none)" alone could also come from a JSON object without those members; this makes sure the
    // body is no JSON at all.
    if (c.outcome.starts_with("(none)")) {
      EXPECT_FALSE(parseJson(answer.bodyString())) << c.name;
    }
    // The post was taken all the same, and recorded with the fault played.
    EXPECT_EQ(peer_.calls().back().fault, c.fault) << c.name;
    // For the token faults the envelope sent says "ret" 3 while the record says 0. That difference
    // is how a test tells a played refusal from an earned one.
    EXPECT_EQ(peer_.calls().back().ret, 0) << c.name;
    EXPECT_EQ(peer_.calls().back().files.size(), 1u) << c.name;
  }
  // Played once: the next post is answered as it should be.
  EXPECT_EQ(outcome(postPicture(auth("mira"), pennonUploadBody(postFields(), picHeaders()))),
            "0/0");
  EXPECT_EQ(pennonFaultNamed("none"), std::nullopt);
  EXPECT_EQ(pennonFaultNamed("token-39"), std::nullopt);
  // Until cleared when played without a count.
  peer_.setFault(PennonFault::ServerError);
  // Asked twice, since a single 500 would look the same as a fault with a count of 1.
  EXPECT_EQ(call(PennonPeer::kProfilePath, "GET", {{"format", "json"}}).statusCode, 500);
  EXPECT_EQ(call(PennonPeer::kProfilePath, "GET", {{"format", "json"}}).statusCode, 500);
  peer_.setFault(PennonFault::None);
  EXPECT_EQ(call(PennonPeer::kProfilePath, "GET", {{"format", "json"}}).statusCode, 200);
}

TEST(PennonPeerTokens, ALaterPeerWithTheSameKeyTakesAnEarlierToken) {
  std::string token;
  std::string openId;
  {
    // This peer is destroyed at the end of the block, before the later one starts, so nothing but
    // the shared default `tokenKey` can make the token valid again.
    PennonPeer first;
    token = first.tokenFor("mira");
    openId = first.openIdFor("mira");
  }
  PennonPeer later;
  EXPECT_EQ(later.accountOfToken(token), "mira");
  EXPECT_EQ(later.openIdFor("mira"), openId);
  EXPECT_EQ(openId.size(), 32u);
  EXPECT_EQ(openId.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // The later peer takes a post with it.
  const std::string address = later.url(PennonPeer::kProfilePath) + "?" +
                              encodeForm({{"oauth_consumer_key", "801362945"},
                                          {"access_token", token},
                                          {"openid", openId},
                                          {"clientip", "CLIENTIP"},
                                          {"oauth_version", "2.p"},
                                          {"scope", "all"},
                                          {"format", "json"}});
  // There is no fixture in this test, so the request is sent directly, with a limit of 5 seconds
  // so that a peer that does not answer cannot hang the run.
  HttpRequest request = HttpRequest::get(address);
  request.timeoutSeconds = 5;
  EXPECT_NE(HttpClient::sendSync(request).bodyString().find("\"ret\":0"), std::string::npos);
  // The request names no account; the peer worked it out from the token.
  EXPECT_EQ(later.calls().back().account, "mira");

  PennonPeer::Options otherKey;
  // Only the digest key differs from the other peers, so the refusal of the token can come from
  // nothing else.
  otherKey.tokenKey = "another";
  PennonPeer other(otherKey);
  EXPECT_EQ(other.accountOfToken(token), std::nullopt);
  // Near misses of a token's form: nothing at all, texts that stop after the prefix, before the
  // dot or right after it, one with "zz" where hexadecimal digits are expected, and one with
  // another prefix. Each must give nullopt.
  for (const char* forged : {"", "PT", "PT6d697261", "PT6d697261.", "PTzz.00", "TT6d697261.00"}) {
    EXPECT_EQ(later.accountOfToken(forged), std::nullopt) << forged;
  }
}

TEST_F(PennonPeerTest, TheRolesPointAtThePeerAndEachRequestGetsALineWithoutSecrets) {
  std::string error;
  const auto file = dir_.path() / "hosts.plist";
  ASSERT_TRUE(peer_.writeHostsPlist(file, &error)) << error;
  // Two ways to reach the peer are compared: `roles` reads the table just written, while `pointed`
  // names a file this test never writes and gets its addresses from overrides alone.
  HostRoles roles(file);
  HostRoles pointed(dir_.path() / "none.plist");
  peer_.pointRoles(pointed);
  for (std::string_view role : {PennonPeer::kPlatformRole, PennonPeer::kMakerSiteRole}) {
    EXPECT_EQ(roles.baseUrl(role), peer_.baseUrl()) << role;
    EXPECT_EQ(pointed.baseUrl(role), peer_.baseUrl()) << role;
  }
  // HostRoles takes the path without its leading slash and the peer takes it with one; both must
  // give the same URL.
  EXPECT_EQ(pointed.url(PennonPeer::kPlatformRole, "api/p/add_pic"),
            peer_.url(PennonPeer::kAddPicPath));
  PennonPeer::clearRoles(pointed);
  for (std::string_view role : {PennonPeer::kPlatformRole, PennonPeer::kMakerSiteRole}) {
    // With the overrides gone and no table behind them, the roles have no address left. A peer's
    // address still showing here would mean that an override survived.
    EXPECT_EQ(pointed.baseUrl(role), std::nullopt) << role;
  }

  CollectedLines collected;
  peer_.setLineSink(collected.sink());
  postPicture(auth("mira"), pennonUploadBody(postFields(), picHeaders()));
  peer_.setEmptyTokens(false);
  answerLogin("mira", "allow");
  // The sink must be taken out before the test ends: `collected` is a local and dies before the
  // fixture's peer, whose threads call the sink. The post after this line checks that it is really
  // silent, as the count below stays at 2.
  peer_.setLineSink(nullptr);
  postPicture(auth("mira"), pennonUploadBody(postFields(), picHeaders()));
  const std::vector<std::string> lines = collected.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("POST /api/p/add_pic 200 oauth_consumer_key=801362945"))
      << lines[0];
  EXPECT_NE(lines[0].find("pic=share.png (10 bytes)"), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("POST /api-gw/oauth2/authorize 302 action=allow")) << lines[1];
  // The first request carries the token and the open id in its URL and the second gets them in its
  // redirect. Shortened pieces may be printed, but neither value may appear whole.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(peer_.tokenFor("mira")), std::string::npos) << line;
    EXPECT_EQ(line.find(peer_.openIdFor("mira")), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace platform
