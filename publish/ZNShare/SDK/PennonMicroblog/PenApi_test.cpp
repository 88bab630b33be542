// The Pennon Microblog API against an open platform played on loopback: the picture post as the
// compose page makes it (its URL, headers and parts read back strictly), each outcome it reports,
// a session that may not post, the calls nothing in the app reaches, the answer envelope, and
// the OAuth 1 signature against a vector worked out by hand.
#include "publish/ZNShare/SDK/PennonMicroblog/PenApi.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/net/UrlError.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkBase.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PennonMicroblogTestSupport.h"
#include "publish/ZNShare/SDKReportTestSupport.h"
#include "publish/ZNShare/SDKUtility.h"
#include "tools/peers/MultipartReader.h"
#include "tools/peers/WholeBodyServer.h"

namespace tidora {
namespace {

// The first test searches the captured log for this string and the open id, so both are spelled in
// a way that ordinary log text would not contain.
constexpr const char* kPenToken = "T0KEN5ECRET";
constexpr const char* kPenOpenId = "0PEN1D0F7HEU5ER";
// Serves as the platform's default answer, and is also compared word for word with message boxes,
// because the calls that show an answer show its text unchanged.
constexpr const char* kPenOkEnvelope = R"({"ret":0,"errcode":0,"msg":"ok","data":{"id":"42"}})";

// The open platform's API played on 127.0.0.1: every request recorded with its body exactly as
// it was sent (a multipart body too, which the fake server's library would take apart leniently
// and keep none of), and answered by the test's function.
class PenRecordingPlatform {
 public:
  using Answer = std::function<platform::FakeResponse(const platform::FakeRequest&)>;

  // The callback captures `this`, and the server may call it from its own threads once it starts.
  // `server_` is the last member, so the mutex, the answer and the request list are already
  // constructed by then.
  PenRecordingPlatform()
      : server_(std::make_unique<platform::WholeBodyServer>(
            [this](const platform::FakeRequest& request) { return record(request); })) {}
  // The server goes first: its threads record into the members below until it stops.
  ~PenRecordingPlatform() { server_.reset(); }
  // The server's callback holds this object's address, so a copy or a move would leave the server
  // recording into the wrong object.
  PenRecordingPlatform(const PenRecordingPlatform&) = delete;
  PenRecordingPlatform& operator=(const PenRecordingPlatform&) = delete;

  bool isRunning() const { return server_->isRunning(); }
  int port() const { return server_->port(); }
  std::string baseUrl() const { return server_->baseUrl(); }
  std::string url(std::string_view path) const { return baseUrl() + std::string(path); }

  // Tests swap the answer while the server runs, so the assignment takes the same lock under which
  // record() reads it.
  void answerWith(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  // Returns a copy made under the lock, so that a test can walk the list while a server thread
  // appends to the original.
  std::vector<platform::FakeRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  size_t requestCount() const { return requests().size(); }
  void clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }
  // The last request for `path`; an empty one when none came.
  platform::FakeRequest lastRequest(std::string_view path) const {
    // One copy is kept for the whole search, since both iterators must come from the same vector.
    // Walking it backwards finds the newest match first.
    const std::vector<platform::FakeRequest> all = requests();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->path == path) return *it;
    }
    return {};
  }

 private:
  // Runs on the server's threads. The lock stays held while the test's function works out the
  // answer, so that function must not call requests(), requestCount() or answerWith(): std::mutex
  // is not recursive.
  platform::FakeResponse record(const platform::FakeRequest& request) {
    std::lock_guard lock(mutex_);
    // Recording comes before answering, so once a synchronous call has returned with its answer,
    // its request is already in the list and the tests can count without waiting.
    requests_.push_back(request);
    return answer_ ? answer_(request) : platform::FakeResponse::text(kPenOkEnvelope);
  }

  // Mutable because the const readers have to lock it too.
  mutable std::mutex mutex_;
  Answer answer_;
  std::vector<platform::FakeRequest> requests_;
  // Must stay the last member: it is constructed after everything its callback touches.
  std::unique_ptr<platform::WholeBodyServer> server_;
};

// Gives each test its own sandbox, log capture, platform and report recorder, with a stored login
// and a picture on disk. Tests set an answer, make a call through composeApi(), then compare the
// recorded requests, the reports, the messages shown and the stored login.
class PenApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.isRunning());
    // The space in the file name is deliberate: the name has to come back unchanged as the file
    // name of the "pic" part.
    picture_ = sandbox_.path() / "Library/Caches/share picture.png";
    std::filesystem::create_directories(picture_.parent_path());
    // Bytes a careless body builder would trip on: a NUL, a CRLF and a delimiter's dashes.
    pictureBytes_ = std::string("\x89PNG\r\n\x1a\n\0--Boundary-1\r\n--", 24) + "\xff";
    // The temporary stream closes at the end of the statement, so the bytes are on disk before a
    // test reads the file.
    std::ofstream(picture_, std::ios::binary) << pictureBytes_;
    auto& defaults = platform::UserDefaults::standard();
    // The API under test gets its credentials from composeApi(), not from these keys. They are
    // stored because a lost token must remove all three, which loginKept() and loginGone() check.
    defaults.setString(PenSdkOauth::kTokenKey, kPenToken);
    defaults.setString(PenSdkOauth::kOpenIdKey, kPenOpenId);
    defaults.setString(PenSdkOauth::kExpireDateKey, "8035200");
  }
  // Takes away the boxes a test left unread, so that they do not turn up among the next test's
  // messages.
  void TearDown() override { testing::takePenMessageBoxes(); }

  void answerWith(PenRecordingPlatform::Answer answer) { server_.answerWith(std::move(answer)); }
  // For a fixed answer. The lambda holds its own copy of the response, since the server asks for
  // it after this function has returned.
  void answerWith(platform::FakeResponse response) {
    answerWith([response](const platform::FakeRequest&) { return response; });
  }

  // An API for the stored login, as the compose page makes one.
  static PenApi composeApi(std::optional<std::string> token = kPenToken,
                           std::optional<std::string> openid = kPenOpenId, uint16_t oauthType = 0) {
    // PenApi can be neither copied nor moved, so this has to return a temporary, which is built
    // directly in the caller's variable. The access secret is always absent, which is enough for
    // flavour 0 but leaves a flavour-1 session unauthorised.
    return PenApi(PenSdkBase::getAppKey(), PenSdkBase::getAppSecret(), std::move(token),
                  std::nullopt, std::move(openid), oauthType);
  }
  // The default text mixes Chinese with characters that URL or form escaping would change. It
  // returns intact only if the multipart body carries it as raw UTF-8.
  void postPicture(PenApi& api, const std::string& text = "你好 & =+%") {
    api.publishMicroblogWithImage(picture_.string(), text, "", "", "json", "CLIENTIP", "0");
  }
  static bool loginKept() {
    auto& defaults = platform::UserDefaults::standard();
    return defaults.stringForKey(PenSdkOauth::kTokenKey) &&
           defaults.stringForKey(PenSdkOauth::kOpenIdKey) &&
           defaults.stringForKey(PenSdkOauth::kExpireDateKey);
  }
  // Not the opposite of loginKept(): a login with only some of its keys removed fails both, so a
  // partial clean-up cannot pass for either outcome.
  static bool loginGone() {
    auto& defaults = platform::UserDefaults::standard();
    return !defaults.stringForKey(PenSdkOauth::kTokenKey) &&
           !defaults.stringForKey(PenSdkOauth::kOpenIdKey) &&
           !defaults.stringForKey(PenSdkOauth::kExpireDateKey);
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::CapturedSystemLog log_;
  PenRecordingPlatform server_;
  // Declared after `server_` because its initialiser needs the address the server is listening on.
  testing::PenRolesAtServer roles_{server_.baseUrl()};
  testing::SDKReportRecorder reports_;
  std::filesystem::path picture_;
  std::string pictureBytes_;
};

TEST_F(PenApiTest, ThePicturePostSendsTheLoginInTheUrlAndEveryFieldAndThePictureAsParts) {
  PenApi api = composeApi();
  postPicture(api);

  ASSERT_EQ(server_.requestCount(), 1u);
  const platform::FakeRequest request = server_.lastRequest("/api/p/add_pic");
  EXPECT_EQ(request.method, "POST");
  // The query is compared as a whole, so a post field that slipped into the URL would fail the
  // test just as a missing login parameter would.
  const platform::FakeRequest::Params login = {{"oauth_consumer_key", "801362945"},
                                               {"access_token", kPenToken},
                                               {"openid", kPenOpenId},
                                               {"clientip", "CLIENTIP"},
                                               {"oauth_version", "2.p"},
                                               {"scope", "all"}};
  EXPECT_EQ(request.query, login);

  const std::string contentType = request.headers.get("Content-Type").value_or("");
  const std::string prefix = "multipart/form-data; boundary=Boundary-";
  ASSERT_TRUE(contentType.starts_with(prefix)) << contentType;
  // The boundary number is a random draw modulo 9876599 plus 123400, so it runs from 123400 to
  // 9999998. The next test fixes the draw; this one can only check the range.
  const int64_t boundary = platform::longLongValue(contentType.substr(prefix.size()));
  EXPECT_GE(boundary, 123400);
  EXPECT_LT(boundary, 123400 + 9876599);
  // The header must count bytes, not characters: the text holds Chinese, and the picture holds a
  // NUL and bytes that are no valid UTF-8.
  EXPECT_EQ(request.headers.get("Content-Length"), std::to_string(request.body.size()));
  // Closed by its delimiter, and the file's type written bare.
  EXPECT_TRUE(request.body.ends_with("\r\n--Boundary-" + std::to_string(boundary) + "--\r\n"));
  EXPECT_EQ(request.body.find("\"application/octet-stream\""), std::string::npos);

  std::string why;
  // Reads the body by the boundary announced in the header, so a delimiter that differs from the
  // header, or picture bytes mistaken for a delimiter, would show up here with the reason in
  // `why`.
  const auto parts = platform::readStrictMultipart(request.body, contentType, &why);
  ASSERT_TRUE(parts) << why;
  std::vector<std::string> names;
  for (const auto& part : *parts) names.push_back(part.name);
  // The text fields go out in name order and the file comes last. This list also proves that the
  // empty "lngt" and "latt" are really sent, which the lookup below cannot show.
  EXPECT_EQ(names, (std::vector<std::string>{"appfrom", "clientip", "content", "format", "latt",
                                             "lngt", "seqid", "syncflag", "pic"}));
  // Gives an empty part for an unknown name. A comparison with "" would therefore also hold for a
  // missing field, so presence rests on the list of names checked above.
  const auto field = [&](std::string_view name) {
    for (const auto& part : *parts) {
      if (part.name == name) return part;
    }
    return platform::FakeRequest::Part{};
  };
  EXPECT_EQ(field("appfrom").content, "ios-kit3.4");
  EXPECT_EQ(field("clientip").content, "CLIENTIP");
  EXPECT_EQ(field("content").content, "你好 & =+%");
  EXPECT_EQ(field("format").content, "json");
  EXPECT_EQ(field("lngt").content, "");
  EXPECT_EQ(field("latt").content, "");
  EXPECT_EQ(field("syncflag").content, "0");
  // A text part must carry no file name, or a server would take it for an upload.
  EXPECT_EQ(field("content").filename, "");
  // The draw modulo 9999999 plus 123456 gives 123456 to 10123454, so the upper bound tested is
  // exclusive.
  const int64_t seqid = platform::longLongValue(field("seqid").content);
  EXPECT_GE(seqid, 123456);
  EXPECT_LT(seqid, 123456 + 9999999);
  const auto pic = field("pic");
  EXPECT_EQ(pic.filename, "share picture.png");
  EXPECT_EQ(pic.contentType, "application/octet-stream");
  EXPECT_EQ(pic.content, pictureBytes_);

  EXPECT_EQ(api.retCode(), 1);
  // Compares the whole list, so a second report for the same post would fail as well.
  EXPECT_EQ(reports_.reports(), std::vector<testing::SDKReport>{testing::postReport(true)});
  EXPECT_TRUE(testing::takePenMessages().empty());
  EXPECT_TRUE(loginKept());
  // Nothing logged carries the token, the open id or the app secret.
  ASSERT_FALSE(log_.lines().empty());
  // With nothing logged this loop would check nothing and still pass, which is why the log is
  // first asserted not to be empty.
  for (const std::string& line : log_.lines()) {
    for (const std::string& secret :
         {std::string(kPenToken), std::string(kPenOpenId), PenSdkBase::getAppSecret()}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

// The order of the two draws matters: the first becomes the sequence number, when the parameters
// are built, and the second the boundary, when the body is. 9999999 + 4 leaves 4, giving 123460;
// 9876599 + 5 leaves 5, giving 123405.
TEST_F(PenApiTest, TheSequenceNumberAndTheBoundaryComeFromTheRandomSourceInTheirRanges) {
  // The largest draws wrap round to the bottom of each range.
  testing::PenFixedRandom random({9999999 + 4, 9876599 + 5});
  PenApi api = composeApi();
  postPicture(api);
  const platform::FakeRequest request = server_.lastRequest("/api/p/add_pic");
  EXPECT_EQ(request.headers.get("Content-Type"), "multipart/form-data; boundary=Boundary-123405");
  EXPECT_EQ(api.publishParams().find("seqid")->text(), "123460");
  // The number on the wire must be the one kept in publishParams(), so it is drawn once per call
  // and not again when the body is written.
  EXPECT_NE(request.body.find("name=\"seqid\"\r\n\r\n123460\r\n"), std::string::npos);
}

// Each failure carries the error that says why, for whoever tells a person of it.
TEST_F(PenApiTest, OnlyAnEnvelopeWithRetZeroIsASentPostAndALostTokenClearsTheLogin) {
  const std::string domain(PenSdkRequest::kErrorDomain);
  // The error expected for a refusal carries the envelope's "ret", "errcode" and "msg" but not its
  // "data". The message "m" matches the one that `envelope` below writes.
  const auto refused = [&](int ret, int errcode) {
    return platform::Error(domain, PenSdkRequest::kErrorCodeRefused,
                           platform::Value::Dictionary{
                               {"ret", int64_t{ret}}, {"errcode", int64_t{errcode}}, {"msg", "m"}});
  };
  // The token error, which carries the platform's refusal with its own code.
  const auto lost = [&](int errcode) {
    const platform::Error error = SDKUtility::accessTokenRefusedError(refused(3, errcode));
    // The expected error is made by the same SDKUtility function the API uses, so comparing the
    // two would not notice a changed domain or code. The literal values here pin them.
    EXPECT_EQ(error.domain, "AccessToken 失效");
    EXPECT_EQ(error.code, 10101);
    return error;
  };
  const platform::Error unreadable(domain, PenSdkRequest::kErrorCodeUnreadableAnswer);
  struct Case {
    std::string name;
    platform::FakeResponse answer;
    testing::SDKReport report;
    std::vector<std::string> shown;
    bool cleared;
  };
  // Builds an answer with null data: envelope(3, 36) gives
  // {"ret":3,"errcode":36,"msg":"m","data":null}. That makes envelope(0, 0) a success without
  // data, which must still count as a sent post.
  const auto envelope = [](int ret, int errcode) {
    return platform::FakeResponse::text(R"({"ret":)" + std::to_string(ret) + R"(,"errcode":)" +
                                        std::to_string(errcode) + R"(,"msg":"m","data":null})");
  };
  // The 500 row carries a good envelope, so the status must decide before the body is considered.
  // The 39 row lies between two lost-token codes with the same "ret" 3, which shows that the codes
  // are matched one by one and not as a range.
  const std::vector<Case> cases = {
      {"sent, no data", envelope(0, 0), testing::postReport(true), {}, false},
      {"500",
       platform::FakeResponse::text(kPenOkEnvelope, 500),
       testing::postReport(false, platform::Error(domain, PenSdkRequest::kErrorCodeHttpStatus,
                                                  platform::httpStatusDetails(
                                                      500, server_.baseUrl() + "/api/p/add_pic"))),
       {},
       false},
      {"envelope error", envelope(1, 4), testing::postReport(false, refused(1, 4)), {}, false},
      {"not JSON",
       platform::FakeResponse::text("<html>busy</html>"),
       testing::postReport(false, unreadable),
       {},
       false},
      {"empty",
       platform::FakeResponse::text(""),
       testing::postReport(false, unreadable),
       {},
       false},
      {"token 36", envelope(3, 36), testing::postReport(false, lost(36)), {"Token 失效"}, true},
      {"token 37", envelope(3, 37), testing::postReport(false, lost(37)), {"Token 失效"}, true},
      {"token 38", envelope(3, 38), testing::postReport(false, lost(38)), {"Token 失效"}, true},
      {"token 40", envelope(3, 40), testing::postReport(false, lost(40)), {"Token 失效"}, true},
      {"errcode 39", envelope(3, 39), testing::postReport(false, refused(3, 39)), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A lost-token row removes the login, so it is stored afresh for each row. Otherwise "token
    // 37" would find it gone already and pass whatever the code did, and "errcode 39" would fail
    // without cause.
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString(PenSdkOauth::kTokenKey, kPenToken);
    defaults.setString(PenSdkOauth::kOpenIdKey, kPenOpenId);
    defaults.setString(PenSdkOauth::kExpireDateKey, "8035200");
    reports_.clear();
    answerWith(c.answer);
    PenApi api = composeApi();
    postPicture(api);
    EXPECT_EQ(reports_.reports(), std::vector<testing::SDKReport>{c.report});
    EXPECT_EQ(testing::takePenMessages(), c.shown);
    EXPECT_TRUE(c.cleared ? loginGone() : loginKept());
  }
  // One request per row: no failure, not even the 500, makes the API try again.
  EXPECT_EQ(server_.requestCount(), cases.size());

  // Nobody answers at all.
  reports_.clear();
  // Points the role at a loopback port where nothing is expected to listen, so the connection is
  // refused. That gives -1004, the URL-loading code for a host that cannot be connected to.
  platform::HostRoles::shared().setOverride("pennon", "http://127.0.0.1:1");
  PenApi api = composeApi();
  postPicture(api);
  EXPECT_EQ(api.retCode(), 2);
  ASSERT_EQ(reports_.count(), 1u);
  const std::optional<platform::Error>& silence = reports_.reports()[0].error;
  // Asserted, not just expected, because the lines below dereference the optional.
  ASSERT_TRUE(silence.has_value());
  EXPECT_EQ(silence->domain, "NSURLErrorDomain");
  EXPECT_EQ(silence->code, -1004);
  // The address it failed at, without the query that carries the login.
  EXPECT_EQ(silence->userInfo["NSErrorFailingURLStringKey"],
            platform::Value("http://127.0.0.1:1/api/p/add_pic"));
  EXPECT_TRUE(testing::takePenMessages().empty());
  EXPECT_TRUE(loginKept());
}

TEST_F(PenApiTest, ASessionWithoutTokenOrOpenIdShowsTheAuthorisationMessageAndSendsNothing) {
  struct Case {
    std::optional<std::string> token;
    std::optional<std::string> openid;
  };
  // Absent and empty count alike as missing, for the token and for the open id, so each is tried
  // both ways while the other is good.
  const Case cases[] = {
      {std::nullopt, kPenOpenId}, {"", kPenOpenId}, {kPenToken, std::nullopt}, {kPenToken, ""}};
  for (const Case& c : cases) {
    reports_.clear();
    PenApi api = composeApi(c.token, c.openid);
    postPicture(api);
    EXPECT_EQ(testing::takePenMessages(),
              std::vector<std::string>{"授权失败或没有授权，请重新授权"});
    EXPECT_EQ(
        reports_.reports(),
        std::vector<testing::SDKReport>{testing::postReport(
            false, platform::Error(std::string(PenSdkRequest::kErrorDomain),
                                   PenSdkRequest::kErrorCodeNotAuthorized,
                                   platform::Value::Dictionary{
                                       {"NSLocalizedDescription",
                                        std::string(PenSdkRequest::kNotAuthorizedMessage)}}))});
    // Stays at its initial 0 because the call stops before any request is made.
    EXPECT_EQ(api.retCode(), 0);
  }
  EXPECT_EQ(server_.requestCount(), 0u);
  // An OAuth 1 session needs its access secret instead of the open id.
  PenApi oauth1 = composeApi(kPenToken, kPenOpenId, 1);
  // composeApi() gives no access secret, so this session is refused although it has an open id.
  // Two messages follow: the authorisation one from the refused request, then getUserInfo's own
  // for having got nothing back. The picture post above shows only the first and reports the
  // failure instead.
  oauth1.getUserInfo("json");
  EXPECT_EQ(testing::takePenMessages(),
            (std::vector<std::string>{"授权失败或没有授权，请重新授权", "没有授权或授权失败"}));
  EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(PenApiTest, AnAnswerPastTheBoundIsNoAnswer) {
  // A good envelope that trailing blanks carry past the bound: the service answers a few
  // kilobytes, and such an answer is not read, as if none had come.
  const std::string padded =
      std::string(kPenOkEnvelope) + std::string(PenSdkRequest::kMaxAnswerBytes, ' ');
  const std::vector<std::pair<std::string, std::function<void(PenApi&)>>> calls = {
      {"text post", [](PenApi& a) { a.publishMicroblog("hi", "", "", "json", "CLIENTIP", "0"); }},
      {"profile", [](PenApi& a) { a.getUserInfo("json"); }},
      {"picture post", [this](PenApi& a) { postPicture(a); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    // Each call is first run against an empty 500, to learn which messages it shows on failure.
    // The oversized answer must then lead to the same ones, so the test need not spell them out
    // for each call.
    answerWith(platform::FakeResponse::text("", 500));
    PenApi failed = composeApi();
    call(failed);
    const std::vector<std::string> failedShows = testing::takePenMessages();
    reports_.clear();
    answerWith(platform::FakeResponse::text(padded));
    PenApi api = composeApi();
    call(api);
    // The oversized answer came with status 200, yet it must count as a failed request and not as
    // an outcome of 1.
    EXPECT_EQ(api.retCode(), 2);
    EXPECT_EQ(testing::takePenMessages(), failedShows);
  }
  testing::takePenMessageBoxes();
}

TEST_F(PenApiTest, AnUnreadablePictureSendsNothingAndFails) {
  PenApi api = composeApi();
  api.publishMicroblogWithImage((sandbox_.path() / "gone.png").string(), "x", "", "", "json",
                                "CLIENTIP", "0");
  EXPECT_EQ(server_.requestCount(), 0u);
  // The outcome is 2 although the server saw nothing, unlike a session without a login, whose
  // outcome stays 0.
  EXPECT_EQ(api.retCode(), 2);
  const std::string gone = (sandbox_.path() / "gone.png").string();
  EXPECT_EQ(
      reports_.reports(),
      std::vector<testing::SDKReport>{testing::postReport(
          false,
          platform::Error(std::string(PenSdkRequest::kErrorDomain),
                          PenSdkRequest::kErrorCodeUnreadableFile,
                          platform::Value::Dictionary{{"NSLocalizedDescription",
                                                       "the file " + gone + " cannot be read"}}))});
}

TEST_F(PenApiTest, TheCallsNothingReachesShowTheirAnswerOrTheirMessage) {
  // The pair that getUserInfo() treats as an expired authorisation. Its "errcode" 1 is not one of
  // the lost-token codes of the picture post.
  const std::string expired = R"({"ret":3,"errcode":1,"msg":"expired","data":null})";
  struct Case {
    std::string name;
    std::function<void(PenApi&)> call;
    platform::FakeResponse answer;
    std::string method;
    std::string path;
    std::vector<std::string> shown;
  };
  // The failing rows answer with an empty body, and the message expected is the one for nothing
  // having come back, not the one naming the interface. The expired profile shows three boxes: the
  // answer, the notice, then the answer again.
  const std::vector<Case> cases = {
      {"text post",
       [](PenApi& a) { a.publishMicroblog("hi", "", "", "json", "CLIENTIP", "0"); },
       platform::FakeResponse::text(kPenOkEnvelope),
       "POST",
       "/api/p/add",
       {kPenOkEnvelope}},
      {"text post 500",
       [](PenApi& a) { a.publishMicroblog("hi", "", "", "json", "CLIENTIP", "0"); },
       platform::FakeResponse::text("", 500),
       "POST",
       "/api/p/add",
       {"没有授权或授权失败"}},
      {"profile",
       [](PenApi& a) { a.getUserInfo("json"); },
       platform::FakeResponse::text(kPenOkEnvelope),
       "GET",
       "/api/user/profile",
       {kPenOkEnvelope}},
      {"profile expired",
       [](PenApi& a) { a.getUserInfo("json"); },
       platform::FakeResponse::text(expired),
       "GET",
       "/api/user/profile",
       {expired, "用户授权已失效，需要重新授权", expired}},
      {"fans",
       [](PenApi& a) { a.getMyFanslist("json", "20", "0", "0", std::nullopt); },
       platform::FakeResponse::text(kPenOkEnvelope),
       "GET",
       "/api/friends/followerlist",
       {kPenOkEnvelope}},
      {"fans 404",
       [](PenApi& a) { a.getMyFanslist("json", "20", "0", std::nullopt, "1"); },
       platform::FakeResponse::text("", 404),
       "GET",
       "/api/friends/followerlist",
       {"没有授权或授权失败"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves only this row's request in the list, so the count below is per row and front() is the
    // right one.
    server_.clearRequests();
    answerWith(c.answer);
    PenApi api = composeApi();
    c.call(api);
    EXPECT_EQ(testing::takePenMessages(), c.shown);
    // Has to stop the test on failure, since front() on an empty vector is undefined.
    ASSERT_EQ(server_.requestCount(), 1u);
    const platform::FakeRequest request = server_.requests().front();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.path, c.path);
    // The token travels in the URL for the POST rows as well as for the GET ones.
    EXPECT_EQ(request.queryValue("access_token"), kPenToken);
    EXPECT_EQ(api.retCode(), c.answer.status == 200 ? 1 : 2);
  }

  // The text post's fields travel as a form; the lists' after the login in the URL.
  server_.clearRequests();
  // The last row left an empty 404 in place, so a good answer is set again.
  answerWith(platform::FakeResponse::text(kPenOkEnvelope));
  PenApi api = composeApi();
  // The blank and the "&" have to be escaped in a form body; unescaped, the "&" would cut the
  // content to "a b" and start another field.
  api.publishMicroblog("a b&c", "1.5", "2.5", "json", "10.0.0.1", "1");
  const platform::FakeRequest post = server_.lastRequest("/api/p/add");
  EXPECT_EQ(post.headers.get("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(post.formValue("content"), "a b&c");
  EXPECT_EQ(post.formValue("clientip"), "10.0.0.1");
  EXPECT_EQ(post.formValue("lngt"), "1.5");
  EXPECT_EQ(post.formValue("appfrom"), "ios-kit3.4");
  // Reuses the object that has just posted: each call builds its parameters anew, so nothing of
  // the text post may end up in this query.
  api.getMyFanslist("json", "20", "5", std::nullopt, std::nullopt);
  const platform::FakeRequest fans = server_.lastRequest("/api/friends/followerlist");
  EXPECT_EQ(fans.queryValue("startindex"), "5");
  EXPECT_EQ(fans.queryValue("reqnum"), "20");
  // Searches the raw query because queryValue() gives "" for an absent name, which would not
  // differ from a parameter sent empty.
  EXPECT_EQ(fans.rawQuery.find("mode="), std::string::npos);
  EXPECT_EQ(fans.rawQuery.find("install="), std::string::npos);
  testing::takePenMessageBoxes();
}

TEST_F(PenApiTest, TheIdolListReadsPagesWhileTheyHaveMoreAndUpToTheCountAsked) {
  // Page n (from startindex 20 n) says "hasnext" 1 for the first two pages; page 3 is an error.
  answerWith([](const platform::FakeRequest& request) {
    const std::string start = request.queryValue("startindex");
    if (start == "60") return platform::FakeResponse::text(R"({"ret":1,"errcode":2,"p":"60"})");
    // Only start 40 says there is no more, so a list asked for from "7" is told to go on and can
    // be stopped only by its page count.
    const bool more = start != "40";
    // The marker "p" repeats the start index in the answer itself, so the text shown can be
    // matched to the pages it was put together from.
    return platform::FakeResponse::text(R"({"ret":0,"data":{"curnum":1,"hasnext":)" +
                                        std::string(more ? "1" : "0") + R"(,"info":[{"name":"n)" +
                                        start + R"(","openid":"SECRETID","nick":"k"}]},"p":")" +
                                        start + R"("})");
  });
  struct Case {
    std::string start;
    int pages;
    std::vector<std::string> startsAsked;
  };
  // Each row ends for its own reason. From "0" with 5 pages the starts are 0, 20 x 1 and 20 x 2,
  // and the page at 40 says no more. With 2 pages, and in the "7" row, the count runs out. From
  // "60" the first page is an error, which ends the reading but is still shown.
  const Case cases[] = {
      {"0", 5, {"0", "20", "40"}},
      {"0", 2, {"0", "20"}},
      {"7", 1, {"7"}},
      {"60", 3, {"60"}},
  };
  for (const Case& c : cases) {
    server_.clearRequests();
    PenApi api = composeApi();
    api.getMyIdollist("json", "20", c.start, "0", c.pages);
    std::vector<std::string> asked;
    std::string collected;
    for (const auto& request : server_.requests()) {
      asked.push_back(request.queryValue("startindex"));
      EXPECT_EQ(request.queryValue("install"), "0");
      EXPECT_EQ(request.path, "/api/friends/followlist");
    }
    EXPECT_EQ(asked, c.startsAsked) << c.start << " " << c.pages;
    const std::vector<std::string> shown = testing::takePenMessages();
    // All pages end up in a single box, not one box per page.
    ASSERT_EQ(shown.size(), 1u);
    for (const std::string& start : c.startsAsked) {
      EXPECT_NE(shown[0].find("\"p\":\"" + start + "\""), std::string::npos) << shown[0];
    }
  }
  // The page parser logs the entries it reads, but the value of an entry's open id must not appear
  // in those lines.
  for (const std::string& line : log_.lines()) {
    EXPECT_EQ(line.find("SECRETID"), std::string::npos) << line;
  }
}

TEST(PenSdkResponseTest, ParseDataReadsTheEnvelope) {
  platform::testing::CapturedSystemLog log;
  struct Case {
    std::string answer;
    int code;
    int32_t ret;
    int32_t errcode;
    std::optional<std::string> msg;
    platform::Value data;
  };
  // The code is 0 for "ret" 0 with data, 1 for "ret" 0 with null or absent data, and 2 for the
  // rest. An empty array counts as data and "ret" may be the string "0". A null or absent "ret"
  // still reads as 0 through ret() but gives 2, so callers must go by the code. Data that comes
  // with an error is not kept.
  const std::vector<Case> cases = {
      {R"({"ret":0,"errcode":0,"msg":"ok","data":{"id":"1"}})", 0, 0, 0, "ok",
       platform::Value::Dictionary{{"id", "1"}}},
      {R"({"ret":"0","data":[]})", 0, 0, 0, std::nullopt, platform::Value::Array{}},
      {R"({"ret":0,"errcode":0,"msg":"ok","data":null})", 1, 0, 0, "ok", {}},
      {R"({"ret":0})", 1, 0, 0, std::nullopt, {}},
      {R"({"ret":3,"errcode":36,"msg":"bad token","data":{"x":1}})", 2, 3, 36, "bad token", {}},
      {R"({"ret":null,"data":{}})", 2, 0, 0, std::nullopt, {}},
      {R"({"errcode":0,"data":{}})", 2, 0, 0, std::nullopt, {}},
      {R"([0])", 2, 0, 0, std::nullopt, {}},
      {"not json", 2, 0, 0, std::nullopt, {}},
      {"", 2, 0, 0, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // A fresh object for each row, so that values read from one answer cannot stand in for those
    // missing from the next.
    PenSdkResponse response;
    EXPECT_EQ(response.parseData(c.answer), c.code) << c.answer;
    EXPECT_EQ(response.ret(), c.ret) << c.answer;
    EXPECT_EQ(response.errcode(), c.errcode) << c.answer;
    EXPECT_EQ(response.msg(), c.msg) << c.answer;
    EXPECT_EQ(response.responseDict(), c.data) << c.answer;
  }
}

// The vector, worked out with python3's hmac, hashlib, base64 and urllib.parse.quote(safe="-._~"):
//   query = "content=a%20b&format=json&oauth_consumer_key=801362945&oauth_nonce=123463"
//           "&oauth_signature_method=HMAC-SHA1&oauth_timestamp=1700000000&oauth_token=T0K"
//           "&oauth_version=1.0"                      (sorted by name, values escaped)
//   base  = "GET&" + quote("http://pennon.example:8080/api/user/profile") + "&" + quote(query)
//   key   = "c4891003360cd5e448cf96f90ee34ba4&" + quote("S&1")  ->  "...e852&S%261"
//   b64(hmac_sha1(key, base))                       = "E9DNMJFVfbF3mf+Ogb0gPJsz7EI="
//   the same with key "c4891003360cd5e448cf96f90ee34ba4&" (no access secret)
//                                                   = "ZdECd1DXwaMOpvnSPl24xEYp2IQ="
TEST(PenSdkRequestTest, TheOauth1SignatureMatchesAVectorWorkedOutByHand) {
  const std::string secret = "c4891003360cd5e448cf96f90ee34ba4";
  const std::string query =
      "content=a%20b&format=json&oauth_consumer_key=801362945&oauth_nonce=123463"
      "&oauth_signature_method=HMAC-SHA1&oauth_timestamp=1700000000&oauth_token=T0K"
      "&oauth_version=1.0";
  // Listed out of name order on purpose, so that the expected query appears only if the function
  // sorts the parameters itself.
  const PennonParams signedParams = {
      {"oauth_version", "1.0"},  {"format", "json"},
      {"oauth_nonce", "123463"}, {"oauth_timestamp", "1700000000"},
      {"content", "a b"},        {"oauth_signature_method", "HMAC-SHA1"},
      {"oauth_token", "T0K"},    {"oauth_consumer_key", "801362945"}};
  std::string normalUrl;
  std::string normalQuery;
  // The URL carries user information, a query and a fragment. The normal form drops all three but
  // keeps the port, as it is not the default one. "format" is signed once, from the parameters,
  // and not a second time from the URL.
  EXPECT_EQ(PenSdkRequest::generateRequestSignature(
                "http://user@pennon.example:8080/api/user/profile?format=json#top", secret, "S&1",
                "GET", signedParams, &normalUrl, &normalQuery),
            "E9DNMJFVfbF3mf+Ogb0gPJsz7EI=");
  EXPECT_EQ(normalUrl, "http://pennon.example:8080/api/user/profile");
  EXPECT_EQ(normalQuery, query);
  // Without an access secret the key still ends in "&". The null pointers show that a caller who
  // needs only the signature may leave out both outputs.
  EXPECT_EQ(
      PenSdkRequest::generateRequestSignature("http://pennon.example:8080/api/user/profile", secret,
                                              std::nullopt, "GET", signedParams, nullptr, nullptr),
      "ZdECd1DXwaMOpvnSPl24xEYp2IQ=");

  // The whole OAuth 1 URL: the nonce from the random source, the time from the clock.
  platform::testing::ScopedVirtualClock clock(1700000000.25);
  // A draw of 7 gives the nonce 7 + 123456 = 123463, the one in the vector, and the clock's
  // 1700000000.25 is cut to whole seconds. The signature worked out by hand therefore applies here
  // too.
  testing::PenFixedRandom random({7});
  PenSdkRequest request;
  std::string queryString;
  // Only the call's own parameters: getRequestUrl has to add the six "oauth_" ones that the test
  // above passed in itself.
  const PennonParams call = {{"format", "json"}, {"content", "a b"}};
  EXPECT_EQ(request.getRequestUrl("http://pennon.example:8080/api/user/profile", "GET", "801362945",
                                  secret, "T0K", "S&1", call, &queryString),
            "http://pennon.example:8080/api/user/profile");
  // The signature follows the sorted query, as it cannot be part of what it signs. It is escaped
  // in turn: "+" becomes %2B and "=" becomes %3D.
  EXPECT_EQ(queryString, query + "&oauth_signature=E9DNMJFVfbF3mf%2BOgb0gPJsz7EI%3D");
}

TEST(PenSdkRequestTest, TheMultipartBodyOpensEachPartWithTheBoundaryAndClosesTheLastOne) {
  const auto text = [](const platform::Data& bytes) {
    return std::string(bytes.begin(), bytes.end());
  };
  // The first file ends in its own CRLF, which must survive next to the CRLF that belongs to the
  // following delimiter. The second is empty and must still get its headers and the blank line
  // after them.
  const std::vector<PenSdkRequest::FilePart> files = {{"pic", "a.png", {'P', '\r', '\n'}},
                                                      {"doc", "b.txt", {}}};
  EXPECT_EQ(text(PenSdkRequest::multipartBody("Boundary-9", {{"b", "2"}, {"a", "x y"}}, files)),
            "--Boundary-9\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx y"
            "\r\n--Boundary-9\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2"
            "\r\n--Boundary-9\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"a.png\""
            "\r\nContent-Type: application/octet-stream\r\n\r\nP\r\n"
            "\r\n--Boundary-9\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"b.txt\""
            "\r\nContent-Type: application/octet-stream\r\n\r\n"
            "\r\n--Boundary-9--\r\n");
  // The CRLF before a delimiter belongs to the part it ends, so a body without parts is the
  // closing delimiter alone, with no line break in front.
  EXPECT_EQ(text(PenSdkRequest::multipartBody("B", {}, {})), "--B--\r\n");
}

TEST_F(PenApiTest, AnOauth1SessionSignsItsCallOverPlainHttp) {
  // The role is given https on the port of a server that speaks plain http, so a request reaches
  // it only if the scheme is changed.
  platform::HostRoles::shared().setOverride("pennon",
                                            "https://127.0.0.1:" + std::to_string(server_.port()));
  PenApi oauth2 = composeApi();
  // The flavour-0 session keeps the role's https. Only its URL is worked out here; no call is made
  // with it.
  EXPECT_EQ(oauth2.getApiBaseUrl("p/add_pic"),
            "https://127.0.0.1:" + std::to_string(server_.port()) + "/api/p/add_pic");
  // Here the access secret is given and the open id left out, which is all a flavour-1 session
  // needs to be allowed to send.
  PenApi api(PenSdkBase::getAppKey(), PenSdkBase::getAppSecret(), kPenToken, "S1", std::nullopt, 1);
  EXPECT_EQ(api.getApiBaseUrl("user/profile"), server_.url("/api/user/profile"));
  api.getUserInfo("json");
  const platform::FakeRequest request = server_.lastRequest("/api/user/profile");
  EXPECT_EQ(request.queryValue("format"), "json");
  EXPECT_EQ(request.queryValue("oauth_token"), kPenToken);
  EXPECT_EQ(request.queryValue("oauth_consumer_key"), "801362945");
  EXPECT_EQ(request.queryValue("oauth_signature_method"), "HMAC-SHA1");
  // The nonce and the time are not fixed in this test, so only the length is checked: the 20 bytes
  // of a SHA-1 digest make 7 base64 groups of 4 characters, 28 in all.
  EXPECT_EQ(request.queryValue("oauth_signature").size(), 28u);
  // The token goes out as "oauth_token" only; the parameter name of the other flavour must not
  // appear beside it.
  EXPECT_EQ(request.queryValue("access_token"), "");
  EXPECT_EQ(testing::takePenMessages(), std::vector<std::string>{kPenOkEnvelope});
}

}  // namespace
}  // namespace tidora
