/*
 * Plays the Tuno login portal and its API on one local HTTP server, for programs that are pointed
 * at it instead of the real hosts. Each request enters through the handler given to the server,
 * and answer() sends it by path and method to the login pages, to me() or to apiCall(); the reply
 * is then handed to the line sink. A login redirects with a token made from the account and a key,
 * and later calls get the account back from the token, so no table of issued tokens is kept here.
 * Records, the empty-token switch and the id counter are shared between requests under mutex_.
 * Faults set beforehand change a reply only after the normal answer has been worked out.
 */
#include "tools/peers/TunoPeer.h"

#include <fmt/format.h>
#include <iconv.h>

#include <array>
#include <cerrno>
#include <utility>

#include "platform/foundation/ByteCount.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Strings.h"
#include "platform/net/FormEncoding.h"
#include "tools/peers/LocalPeers.h"
#include "tools/peers/MultipartReader.h"
#include "tools/peers/PlayedPages.h"
#include "tools/peers/WholeBodyServer.h"

namespace platform {
namespace {

constexpr std::string_view kTunoFormType = "application/x-www-form-urlencoded";
// tokenFor and accountOfToken must both use this prefix, or the tokens handed out at login would
// not be recognised later.
constexpr std::string_view kTunoTokenPrefix = "TT";
// What the portal's redirect carries besides the token.
constexpr std::string_view kTunoState = "test";

// The platform's refusals of an API call: "error_code" and "error_msg".
struct TunoRefusal {
  int code;
  // Sent as "error_msg"; a detail, when there is one, follows after a colon and a space.
  std::string_view text;
};
constexpr TunoRefusal kTunoMissing{-9001, "a required parameter is missing"};
constexpr TunoRefusal kTunoUnreadable{-9003, "the request body cannot be read"};
constexpr TunoRefusal kTunoWrongMethod{-9004, "the call does not take this HTTP method"};
constexpr TunoRefusal kTunoBadApp{-9031, "oauth_consumer_key is not an app the platform knows"};
constexpr TunoRefusal kTunoBadOpenId{-9032, "openid does not belong to the access token"};
constexpr TunoRefusal kTunoBadFormat{-9033, "format must be json"};
// Shared by a real token refusal in apiCall and by the Token fault, so both carry the same code.
// Only the real refusal adds a detail to the text.
constexpr TunoRefusal kTunoBadToken{TunoPeer::kRefusedTokenCode,
                                    "the access token is invalid or has expired"};
constexpr TunoRefusal kTunoNoCall{-9000, "no such call"};
// What the error-code fault answers: the platform's own limit.
constexpr TunoRefusal kTunoTooMany{-9021, "too many shares today, try again tomorrow"};

struct TunoFaultEntry {
  TunoFault fault;
  std::string_view name;
};
// The size must match the number of rows: a row too many does not compile, while a row too few
// leaves a last entry with an empty name. A new fault needs a row here and a case in
// tunoFaultReply.
constexpr std::array<TunoFaultEntry, 14> kTunoFaultNames{{
    {TunoFault::None, "none"},
    {TunoFault::Err, "err"},
    {TunoFault::Token, "token"},
    {TunoFault::ErrorCode, "error-code"},
    {TunoFault::ErrorMsg, "error-msg"},
    {TunoFault::ErrorReason, "error-reason"},
    {TunoFault::True, "true"},
    {TunoFault::False, "false"},
    {TunoFault::Array, "array"},
    {TunoFault::EmptyObject, "empty-object"},
    {TunoFault::Gb18030, "gb18030"},
    {TunoFault::BadBytes, "bad-bytes"},
    {TunoFault::Empty, "empty"},
    {TunoFault::ServerError, "500"},
}};

struct TunoMeFaultEntry {
  TunoMeFault fault;
  std::string_view name;
};
constexpr std::array<TunoMeFaultEntry, 4> kTunoMeFaultNames{{
    {TunoMeFault::None, "none"},
    {TunoMeFault::Fail, "fail"},
    {TunoMeFault::EmptyObject, "empty-object"},
    {TunoMeFault::NoParentheses, "no-parentheses"},
}};

// One API path: its HTTP method and the parameters it cannot do without.
struct TunoCallKind {
  std::string_view path;
  std::string_view method;
  // Each name must come with a non-empty value in the query or the body; apiCall treats an empty
  // value as missing.
  std::vector<std::string_view> required;
};

// Built on first use and kept until the program ends, so apiCall can hold a pointer to an entry.
const std::vector<TunoCallKind>& tunoCallKinds() {
  // The upload call lists no required names because its picture arrives as a file part, not a
  // field; apiCall checks for it separately.
  static const std::vector<TunoCallKind> kinds{
      {TunoPeer::kSharePath, "POST", {"title", "url"}},
      {TunoPeer::kUserInfoPath, "GET", {}},
      {TunoPeer::kListAlbumPath, "GET", {}},
      {TunoPeer::kListPhotoPath, "GET", {"albumid"}},
      {TunoPeer::kUploadPicPath, "POST", {}},
      {TunoPeer::kAddAlbumPath, "POST", {"albumname"}},
      {TunoPeer::kAddNotePath, "POST", {"title", "content"}},
      {TunoPeer::kPageFollowsPath, "GET", {"page_id"}},
  };
  return kinds;
}

// `fields` for a printed line: "name=value" pairs, with tokens and open ids cut short.
std::string tunoShown(const FakeRequest::Params& fields) {
  return playedShownFields(fields);
}

// `text` (UTF-8) in GB 18030, through the C library's converter.
std::string tunoGb18030(std::string_view text) {
  // iconv_open takes the target encoding first and the source second.
  iconv_t converter = iconv_open("GB18030", "UTF-8");
  // Without a converter the text comes back unchanged, still in UTF-8.
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  // iconv wants a pointer to non-const input, hence the copy.
  std::string in(text);
  // Four output bytes for each input byte is always enough, since a GB 18030 character takes at
  // most four bytes and a UTF-8 character at least one. Two Chinese characters, 6 bytes of UTF-8,
  // get a 28-byte buffer and fill 4 of it.
  std::string out(in.size() * 4 + 4, '\0');
  char* inPointer = in.data();
  size_t inLeft = in.size();
  char* outPointer = out.data();
  size_t outLeft = out.size();
  const size_t converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(converter);
  if (converted == static_cast<size_t>(-1)) return std::string(text);
  // iconv lowers outLeft by what it writes, so the difference is the length of the result; the
  // unused zero bytes are cut off.
  out.resize(out.size() - outLeft);
  return out;
}

// The login form's look: one column on a phone held upright; in landscape (the dialog sets the
// body's "orientation" to 90) the fields and the buttons sit side by side, so both show in the
// short height without scrolling.
const char kTunoPageStyle[] =
    "body{margin:0;font:15px/1.35 sans-serif;background:#eef3fa;color:#1f2a36}"
    "header{background:#3d7fd1;color:#fff;padding:8px 12px;font-size:17px;font-weight:bold}"
    "main{padding:10px 12px}p{margin:0 0 10px}"
    "label{display:block;margin:0 0 3px;color:#4a5866;font-size:14px}"
    "input[type=text],input[type=password]{box-sizing:border-box;width:100%;font-size:16px;"
    "padding:7px;margin:0 0 10px;border:1px solid #a9b8c8;border-radius:4px;background:#fff}"
    ".buttons{display:flex;margin-top:6px}"
    "button{flex:1;font-size:16px;padding:9px 0;border-radius:4px;border:1px solid #a9b8c8;"
    "background:#fff;color:#1f2a36}"
    "#cancel{margin-right:10px}#authorize{background:#3d7fd1;border-color:#2f68ad;color:#fff}"
    ".problem{color:#c0281b}.small{color:#6b7785;font-size:12px;margin-top:10px}"
    "body[orientation=\"90\"] header{padding:5px 12px;font-size:15px}"
    "body[orientation=\"90\"] main{padding:6px 12px}"
    "body[orientation=\"90\"] form{display:flex;align-items:flex-end}"
    "body[orientation=\"90\"] .fields{flex:3;margin-right:12px}"
    "body[orientation=\"90\"] .buttons{flex:2;margin:0 0 10px}"
    "body[orientation=\"90\"] .small{display:none}";

std::string tunoPage(std::string_view title, std::string_view content) {
  return playedPage("Tuno", title, kTunoPageStyle, content);
}

// Carries the login's own parameters along as hidden inputs, so that the POST brings them back and
// loginAnswer can check them again without remembering the first page load. With askAgain set, a
// line asking for the account is added.
std::string tunoLoginForm(const FakeRequest::Params& hidden, std::string_view account,
                          bool askAgain) {
  std::string inputs;
  for (const auto& [name, value] : hidden) {
    // Names and values come from the request, so they are escaped before going into the
    // attributes.
    inputs += fmt::format("<input type=\"hidden\" name=\"{}\" value=\"{}\">",
                          playedHtmlEscaped(name), playedHtmlEscaped(value));
  }
  const std::string problemLine =
      askAgain ? "<p class=\"problem\">Enter your account to authorize.</p>" : "";
  // The placeholders are filled strictly in order. Each field id is passed twice, once for the
  // label's "for" and once for the input's "id". Both buttons are named "action", and a browser
  // sends only the value of the one pressed, which is how loginAnswer tells them apart.
  return tunoPage(
      TunoPeer::kPageTitle,
      fmt::format(
          "<p>An app asks to read your basic profile and share to your Tuno zone.</p>\n{}"
          "<form method=\"post\" action=\"{}\">{}\n<div class=\"fields\">"
          "<label for=\"{}\">Account</label><input type=\"text\" id=\"{}\" name=\"account\" "
          "autocomplete=\"off\" autocapitalize=\"off\" placeholder=\"Your account\" "
          "value=\"{}\">\n<label for=\"{}\">Password</label><input type=\"password\" id=\"{}\" "
          "name=\"password\" placeholder=\"Your password\" value=\"\"></div>\n"
          "<div class=\"buttons\"><button type=\"submit\" id=\"{}\" name=\"action\" "
          "value=\"cancel\">Cancel</button><button type=\"submit\" id=\"{}\" name=\"action\" "
          "value=\"authorize\">Authorize</button></div>\n</form>\n<p class=\"small\">You can "
          "take the permission back in your Tuno settings.</p>",
          problemLine, TunoPeer::kLoginPath, inputs, TunoPeer::kAccountFieldId,
          TunoPeer::kAccountFieldId, playedHtmlEscaped(account), TunoPeer::kPasswordFieldId,
          TunoPeer::kPasswordFieldId, TunoPeer::kCancelButtonId, TunoPeer::kAuthorizeButtonId));
}

// With a detail, the text and the detail are joined: an unknown path /x gives "no such call: /x".
std::string tunoRefusalBody(const TunoRefusal& refusal, std::string_view detail = {}) {
  return toJson(Value(Value::Dictionary{
      {"error_code", Value(refusal.code)},
      {"error_msg", Value(detail.empty() ? std::string(refusal.text)
                                         : fmt::format("{}: {}", refusal.text, detail))}}));
}

// `reply` (the call's own JSON answer) as `fault` turns it.
FakeResponse tunoFaultReply(TunoFault fault, FakeResponse reply, const Value::Dictionary& answer) {
  // Every fault but None drops `reply`, including one that was already a refusal.
  switch (fault) {
    case TunoFault::None:
      return reply;
    case TunoFault::Err:
      return playedJson(
          "{\"data\":{},\"err\":{\"code\":1004,\"msg\":\"the service is being mended\"}}");
    case TunoFault::Token:
      return playedJson(tunoRefusalBody(kTunoBadToken));
    case TunoFault::ErrorCode:
      return playedJson(tunoRefusalBody(kTunoTooMany));
    case TunoFault::ErrorMsg:
      return playedJson("{\"ret\":-1,\"error_msg\":\"the service is busy, try again later\"}");
    case TunoFault::ErrorReason:
      return playedJson("{\"ret\":-1,\"error_reason\":\"the text was not accepted\"}");
    case TunoFault::True:
      return playedJson("true");
    case TunoFault::False:
      return playedJson("false");
    case TunoFault::Array:
      // Wraps `answer` rather than `reply`, so a refused call gets an array holding only the
      // initial "ret" 0 and empty "msg".
      return playedJson(toJson(Value(Value::Array{Value(answer)})));
    case TunoFault::EmptyObject:
      return playedJson("{}");
    case TunoFault::Gb18030: {
      FakeResponse response = playedJson(
          tunoGb18030("{\"ret\":0,\"msg\":\"分享成功\",\"nickname\":\"图诺用户\",\"share_"
                      "id\":\"20000000000\"}"));
      // Names the encoding the bytes are now in; a reader has to go by this header, as the body is
      // no longer UTF-8.
      response.contentType = "application/json; charset=GB18030";
      return response;
    }
    case TunoFault::BadBytes:
      // 0xFF and 0xFE never occur in UTF-8, and 0x80 cannot start a character, so the body is JSON
      // in shape but not valid text. A hex escape swallows any hex digits after it; here each one
      // is ended by a backslash.
      return playedJson("{\"ret\":0,\"msg\":\"\xFF\xFE\x80\xFF\"}");
    case TunoFault::Empty:
      return playedJson("");
    case TunoFault::ServerError:
      return playedHtml("<html><body><h1>500 Internal Server Error</h1></body></html>", 500);
  }
  // Reached only by a value outside the enum, since each case above returns.
  return reply;
}

}  // namespace

std::string_view tunoFaultName(TunoFault fault) {
  return playedFaultName(kTunoFaultNames, fault);
}

std::optional<TunoFault> tunoFaultNamed(std::string_view name) {
  return playedFaultNamed<TunoFault>(kTunoFaultNames, name);
}

const std::vector<TunoFault>& tunoFaults() {
  static const std::vector<TunoFault> faults = playedFaultsOf<TunoFault>(kTunoFaultNames);
  return faults;
}

std::string_view tunoMeFaultName(TunoMeFault fault) {
  return playedFaultName(kTunoMeFaultNames, fault);
}

std::optional<TunoMeFault> tunoMeFaultNamed(std::string_view name) {
  return playedFaultNamed<TunoMeFault>(kTunoMeFaultNames, name);
}

TunoPeer::TunoPeer() : TunoPeer(Options{}) {}

// The server is created in the body, after the members are initialised, because its handler uses
// them through `this`. The port is read from options_, as the parameter has been moved from by
// then.
TunoPeer::TunoPeer(Options options) : options_(std::move(options)) {
  server_ = std::make_unique<WholeBodyServer>(
      [this](const FakeRequest& request) {
        std::string detail;
        // `this->` is needed: the local variable of the same name hides the method.
        FakeResponse answer = this->answer(request, &detail);
        // The line goes out before the reply is returned to the server, so it precedes the
        // client's receipt of the answer.
        emit(request, answer, detail);
        return answer;
      },
      options_.port);
}

// The server goes first: its threads call into everything else.
TunoPeer::~TunoPeer() {
  // A request under way (one held while the program was stopped) is answered before the server
  // goes: its handler still reaches it.
  server_->stop();
  server_.reset();
}

bool TunoPeer::isRunning() const {
  return server_->isRunning();
}

std::string TunoPeer::baseUrl() const {
  return server_->baseUrl();
}

std::string TunoPeer::url(std::string_view path) const {
  return baseUrl() + std::string(path);
}

std::string TunoPeer::redirectURI() const {
  return "127.0.0.1:" + std::to_string(server_->port());
}

void TunoPeer::pointRoles(HostRoles& roles) const {
  // All three roles get the same address, because one server plays them all and tells them apart
  // by path. clearRoles and writeHostsPlist must name the same three.
  roles.setOverride(std::string(kOAuthRole), baseUrl());
  roles.setOverride(std::string(kApiRole), baseUrl());
  roles.setOverride(std::string(kPortalRole), baseUrl());
}

void TunoPeer::clearRoles(HostRoles& roles) {
  roles.clearOverride(kOAuthRole);
  roles.clearOverride(kApiRole);
  roles.clearOverride(kPortalRole);
}

bool TunoPeer::writeHostsPlist(const std::filesystem::path& path, std::string* error,
                               HostsTableFound* found) const {
  return addRolesToHostsTable(path,
                              {{std::string(kOAuthRole), baseUrl()},
                               {std::string(kApiRole), baseUrl()},
                               {std::string(kPortalRole), baseUrl()}},
                              error, found);
}

std::string TunoPeer::tokenFor(std::string_view account) const {
  return playedToken(kTunoTokenPrefix, options_.tokenKey, account);
}

std::string TunoPeer::openIdFor(std::string_view account) const {
  // Computed anew whenever it is needed. What me() hands out and what apiCall expects agree
  // because both come through here with the same key.
  return playedDigestId(options_.tokenKey, "openid", account);
}

std::optional<std::string> TunoPeer::accountOfToken(std::string_view token) const {
  return playedTokenAccount(kTunoTokenPrefix, options_.tokenKey, token);
}

void TunoPeer::setFault(TunoFault fault, int count) {
  // apiCall takes from this once for each call to a known path, refused calls included; an unknown
  // path uses none up.
  fault_.set(fault, count);
}

void TunoPeer::setMeFault(TunoMeFault fault, int count) {
  meFault_.set(fault, count);
}

void TunoPeer::setEmptyTokens(bool empty) {
  std::lock_guard lock(mutex_);
  // loginAnswer reads the flag under the same mutex, so a change applies to logins that reach that
  // point afterwards.
  emptyTokens_ = empty;
}

void TunoPeer::setLineSink(LineSink sink) {
  sink_.set(std::move(sink));
}

std::vector<TunoLogin> TunoPeer::logins() const {
  std::lock_guard lock(mutex_);
  // Returned by value, so the caller's list does not change as more requests come in.
  return logins_.all();
}

std::vector<TunoMeCall> TunoPeer::meCalls() const {
  std::lock_guard lock(mutex_);
  return meCalls_.all();
}

std::vector<TunoCall> TunoPeer::calls() const {
  std::lock_guard lock(mutex_);
  return calls_.all();
}

void TunoPeer::clearRecords() {
  // One lock covers all three lists, so no reader sees them half cleared. The id counter is left
  // alone, and ids go on rising after a clear.
  std::lock_guard lock(mutex_);
  logins_.clear();
  meCalls_.clear();
  calls_.clear();
}

void TunoPeer::emit(const FakeRequest& request, const FakeResponse& answer,
                    std::string_view detail) {
  // The text is built inside the callable passed to the sink, from references that live for the
  // length of this call.
  sink_.emit([&] { return describeRequest(request, answer, detail); });
}

FakeResponse TunoPeer::answer(const FakeRequest& request, std::string* detail) {
  const std::string& path = request.path;
  // The order of these tests matters: the exact paths come first, then everything outside
  // "/oauth20/" is taken as an API call, and what is left is a 404 page. A login path with another
  // method falls through to those last two steps.
  if (path == kLoginPath && request.method == "GET") {
    *detail = tunoShown(request.query);
    return loginPage(request);
  }
  // This form also holds the account and password, so its line is made by a different helper than
  // the query's.
  if (path == kLoginPath && request.method == "POST") {
    *detail = playedLoginShown(request.form);
    return loginAnswer(request);
  }
  // Takes any HTTP method, but me() reads its parameters from the query alone.
  if (path == kMePath) {
    *detail = tunoShown(request.query);
    return me(request);
  }
  // The address a finished login redirects to; the token stands after "#", which browsers do not
  // send, so it never shows up in this request.
  if (path == "/" && request.method == "GET") {
    return playedHtml(tunoPage("Tuno", "<p>Welcome to Tuno.</p>"));
  }
  if (!path.starts_with("/oauth20/")) return apiCall(request, detail);
  return playedHtml(tunoPage("Not found", "<p>No such page.</p>"), 404);
}

// Returns the first problem found, or an empty string when the login may go on. The page load and
// the form's POST both go through it.
std::string TunoPeer::loginProblem(const FakeRequest::Params& fields) const {
  auto check = [&](std::string_view name, std::string_view expected) -> std::string {
    const auto value = playedField(fields, name);
    if (!value || value->empty()) return fmt::format("the request names no \"{}\"", name);
    // An empty `expected` accepts any non-empty value, as for the three client_ fields.
    if (!expected.empty() && *value != expected) {
      return fmt::format("\"{}\" is \"{}\", not \"{}\"", name, *value, expected);
    }
    return {};
  };
  // A wrong app is reported before anything else. An absent client_id passes this test and is
  // reported as missing by the loop.
  if (auto clientId = playedField(fields, "client_id"); clientId && *clientId != options_.appId) {
    return fmt::format("the app \"{}\" is not one Tuno knows", *clientId);
  }
  // Kept in a variable because the table below holds only a view of it, which has to stay valid
  // throughout the loop.
  const std::string redirect = redirectURI();
  // The order decides which problem is reported when there are several. A response_type of "code"
  // gives: "response_type" is "code", not "token".
  for (const auto& [name, expected] :
       std::vector<std::pair<std::string_view, std::string_view>>{{"client_id", options_.appId},
                                                                  {"response_type", "token"},
                                                                  {"type", "user_agent"},
                                                                  {"redirect_uri", redirect},
                                                                  {"display", "mobile"},
                                                                  {"client_os", {}},
                                                                  {"client_machine", {}},
                                                                  {"client_version", {}}}) {
    if (std::string problem = check(name, expected); !problem.empty()) return problem;
  }
  return {};
}

FakeResponse TunoPeer::loginPage(const FakeRequest& request) {
  TunoLogin login;
  login.fields = request.query;
  login.problem = loginProblem(request.query);
  FakeResponse response =
      login.problem.empty()
          ? playedHtml(tunoLoginForm(request.query, "", false))
          : playedHtml(tunoPage("Tuno login error",
                                fmt::format("<p class=\"problem\">This login cannot go on: {}.</p>",
                                            playedHtmlEscaped(login.problem))),
                       400);
  // The lock is taken only now that the page is built. Refused logins are recorded too, with their
  // problem.
  std::lock_guard lock(mutex_);
  logins_.add(std::move(login), requestBytes(request));
  return response;
}

FakeResponse TunoPeer::loginAnswer(const FakeRequest& request) {
  TunoLogin login;
  // The form's hidden fields are the login's parameters, checked as on the page's first load.
  for (const auto& [name, value] : request.form) {
    // These three belong to the form itself. If they were kept, a form shown again would repeat
    // them as hidden inputs beside its own.
    if (name != "account" && name != "password" && name != "action") {
      login.fields.emplace_back(name, value);
    }
  }
  login.action = playedField(request.form, "action").value_or("");
  // Trimming comes before the empty test, so an account of spaces alone makes the form ask again.
  login.account = trimWhitespace(playedField(request.form, "account").value_or(""));
  login.problem = loginProblem(login.fields);
  FakeResponse response;
  if (!login.problem.empty()) {
    response =
        playedHtml(tunoPage("Tuno login error",
                            fmt::format("<p class=\"problem\">This login cannot go on: {}.</p>",
                                        playedHtmlEscaped(login.problem))),
                   400);
  } else if (login.action == "authorize" && login.account.empty()) {
    response = playedHtml(tunoLoginForm(login.fields, "", true));
  } else if (login.action == "authorize" || login.action == "cancel") {
    // Cancelling needs no account; it redirects like a success, but with an empty access_token.
    // The emptyTokens_ switch makes an authorized login end the same way.
    bool empty = login.action == "cancel";
    {
      // The inner block releases the lock before the method takes it again at the end; one thread
      // must not lock a std::mutex twice.
      std::lock_guard lock(mutex_);
      empty = empty || emptyTokens_;
    }
    const std::string token = empty ? std::string() : tokenFor(login.account);
    login.location =
        fmt::format("http://{}/#access_token={}&expires_in={}&state={}",
                    *playedField(login.fields, "redirect_uri"), token, kExpiresIn, kTunoState);
    response = FakeResponse::redirect(login.location);
  } else {
    // Neither button was named, so the form is shown again with the account filled in.
    response = playedHtml(tunoLoginForm(login.fields, login.account, false));
  }
  std::lock_guard lock(mutex_);
  logins_.add(std::move(login), requestBytes(request));
  return response;
}

FakeResponse TunoPeer::me(const FakeRequest& request) {
  TunoMeCall call;
  call.fields = request.query;
  const auto token = playedField(call.fields, "access_token");
  // A missing token is looked up as an empty one. An account left empty marks the token as
  // refused.
  if (auto account = accountOfToken(token.value_or(""))) call.account = *account;
  Value::Dictionary object;
  if (call.account.empty()) {
    object = {{"error", Value(100016)}, {"error_description", Value("access token check failed")}};
  } else if (playedField(call.fields, "oauth_consumer_key") != options_.appId) {
    object = {{"error", Value(100008)},
              {"error_description", Value("client id is not an app Tuno knows")}};
  } else {
    object = {{"client_id", Value(options_.appId)}, {"openid", Value(openIdFor(call.account))}};
  }
  // Taken on every call, refused ones too, and applied to whatever object was built above.
  call.fault = meFault_.take();
  FakeResponse response = playedHtml("");
  switch (call.fault) {
    case TunoMeFault::None:
      response.body = fmt::format("callback( {} );\n", toJson(Value(object)));
      break;
    case TunoMeFault::Fail:
      // Replaces the whole response, status included; the other cases only set the body.
      response = playedJson(
          "{\"error_code\":100030,\"error_msg\":\"the platform cannot answer now\"}", 500);
      break;
    case TunoMeFault::EmptyObject:
      // A plain literal, so the braces are sent as they stand. In the fmt::format cases beside it,
      // {} is the place of the object.
      response.body = "callback( {} );\n";
      break;
    case TunoMeFault::NoParentheses:
      response.body = fmt::format("callback {} ;\n", toJson(Value(object)));
      break;
  }
  // Copied after the switch, so the record holds the body really sent.
  call.body = response.body;
  std::lock_guard lock(mutex_);
  meCalls_.add(std::move(call), requestBytes(request));
  return response;
}

// Gathers the fields, runs the checks, carries out the call if nothing was refused, then applies
// the fault and records the result. The checks go on after a refusal, but only the first one
// counts.
FakeResponse TunoPeer::apiCall(const FakeRequest& request, std::string* detail) {
  TunoCall call;
  call.method = request.method;
  call.path = request.path;
  std::optional<TunoRefusal> refused;
  auto refuse = [&](const TunoRefusal& kind, std::string text = {}) {
    // The first refusal wins, so the order of the checks below is their priority: body, method,
    // token, app, openid, format, then missing parameters.
    if (refused) return;
    refused = kind;
    call.errorCode = kind.code;
    call.errorMsg = text.empty() ? std::string(kind.text) : fmt::format("{}: {}", kind.text, text);
  };
  const TunoCallKind* kind = nullptr;
  for (const TunoCallKind& candidate : tunoCallKinds()) {
    if (candidate.path == request.path) kind = &candidate;
  }
  // Leaves before a fault is taken or a record added, and with `detail` still empty.
  if (!kind) return playedJson(tunoRefusalBody(kTunoNoCall, request.path), 404);

  // The fields: the query's, then the body's (a form, or an upload's parts).
  call.fields = request.query;
  const std::string contentType = request.headers.get("Content-Type").value_or("");
  if (request.method == "POST") {
    if (kind->path == kUploadPicPath) {
      std::string why;
      if (auto parts = readStrictMultipart(request.body, contentType, &why)) {
        for (FakeRequest::Part& part : *parts) {
          // A part without a filename is an ordinary field; one with a filename is an uploaded
          // file.
          if (part.filename.empty()) {
            call.fields.emplace_back(part.name, part.content);
          } else {
            call.files.push_back(std::move(part));
          }
        }
      } else {
        refuse(kTunoUnreadable, why);
      }
    } else if (playedTypeIs(contentType, kTunoFormType)) {
      for (const auto& pair : request.form) call.fields.push_back(pair);
    } else {
      // Comes before the method check, so a JSON body posted to a GET call is refused with -9003,
      // not -9004.
      refuse(kTunoUnreadable, fmt::format("the body is {}, not a form",
                                          contentType.empty() ? "untyped" : contentType));
    }
  }
  if (request.method != kind->method) {
    refuse(kTunoWrongMethod, fmt::format("{} takes {}", kind->path, kind->method));
  }
  const auto token = playedField(call.fields, "access_token");
  if (auto account = accountOfToken(token.value_or(""))) call.account = *account;
  if (call.account.empty()) {
    // The detail separates a token that was sent but not recognised from no token at all.
    refuse(kTunoBadToken, token ? "not a token Tuno gave" : "the call carries none");
  }
  if (playedField(call.fields, "oauth_consumer_key") != options_.appId) refuse(kTunoBadApp);
  // Without an account there is no open id to compare with, and the token refusal already stands.
  if (!call.account.empty() && playedField(call.fields, "openid") != openIdFor(call.account)) {
    refuse(kTunoBadOpenId);
  }
  if (playedField(call.fields, "format") != "json") refuse(kTunoBadFormat);
  // The names are tried in their listed order: a share with neither title nor url is refused for
  // "title".
  for (std::string_view name : kind->required) {
    if (playedField(call.fields, name).value_or("").empty()) {
      refuse(kTunoMissing, std::string(name));
    }
  }
  const FakeRequest::Part* picture = nullptr;
  for (const FakeRequest::Part& file : call.files) {
    if (file.name == "picture") picture = &file;
  }
  // Only files count: a "picture" part sent without a filename went into the fields and is still
  // missing here.
  if (kind->path == kUploadPicPath && !picture) refuse(kTunoMissing, "picture");

  // Starts out as a success even for a refused call; the refusal is put in its place when the
  // reply is built.
  Value::Dictionary answer{{"ret", Value(0)}, {"msg", Value("")}};
  if (!refused) {
    unsigned long long number = 0;
    {
      std::lock_guard lock(mutex_);
      // Each accepted call uses up a number, reads included, so ids of one kind can have gaps. If
      // a share gets 1 and a profile read 2, the next share gets 3 and the id 20000000003.
      number = ++issued_;
    }
    if (kind->path == kSharePath) {
      call.id = std::to_string(20000000000ULL + number);
      answer["share_id"] = Value(call.id);
    } else if (kind->path == kUserInfoPath) {
      answer["nickname"] = Value(call.account);
      answer["gender"] = Value("-");
      answer["figureurl"] = Value(url("/figure/" + openIdFor(call.account) + "/50"));
    } else if (kind->path == kListAlbumPath) {
      // The album and photo lists are fixed; albums added and pictures uploaded earlier do not
      // appear in them.
      answer["albumnum"] = Value(1);
      answer["album"] = Value(Value::Array{Value(Value::Dictionary{
          {"albumid", Value("A1")}, {"name", Value("Tidora")}, {"picnum", Value(0)}})});
    } else if (kind->path == kListPhotoPath) {
      answer["total"] = Value(0);
      answer["photos"] = Value(Value::Array{});
    } else if (kind->path == kUploadPicPath) {
      call.id = fmt::format("P{}", number);
      // Falls back to the one album that the album list shows.
      answer["albumid"] = Value(playedField(call.fields, "albumid").value_or("A1"));
      answer["lloc"] = Value(call.id);
      answer["sloc"] = Value(call.id);
      answer["large_url"] = Value(url("/photo/" + call.id + "/large"));
      answer["small_url"] = Value(url("/photo/" + call.id + "/small"));
    } else if (kind->path == kAddAlbumPath) {
      call.id = fmt::format("A{}", number);
      answer["albumid"] = Value(call.id);
      // The required-parameter check has already made sure that albumname is there.
      answer["name"] = Value(*playedField(call.fields, "albumname"));
    } else if (kind->path == kAddNotePath) {
      call.id = fmt::format("{}", 3000000000ULL + number);
      answer["blogid"] = Value(call.id);
    } else if (kind->path == kPageFollowsPath) {
      answer["isfans"] = Value(0);
    }
  }
  // Taken after the call was carried out: a faulted reply still uses up a number, and the record
  // keeps the id and the call's own error code.
  call.fault = fault_.take();
  FakeResponse reply =
      playedJson(refused ? toJson(Value(Value::Dictionary{{"error_code", Value(refused->code)},
                                                          {"error_msg", Value(call.errorMsg)}}))
                         : toJson(Value(answer)));
  reply = tunoFaultReply(call.fault, std::move(reply), answer);
  // Read after the fault, so a ServerError is recorded as 500.
  call.status = reply.status;
  std::string shown = tunoShown(call.fields);
  for (const FakeRequest::Part& file : call.files) {
    // A file is shown as its part name and size, never its content. This has to happen before
    // `call` is moved into the records.
    shown += fmt::format(" {}={}", file.name, formatExactByteCount(file.content.size()));
  }
  *detail = shown;
  std::lock_guard lock(mutex_);
  // Recorded before the reply is returned, so a client that has its answer can already find the
  // call in calls().
  calls_.add(std::move(call), requestBytes(request));
  return reply;
}

}  // namespace platform
