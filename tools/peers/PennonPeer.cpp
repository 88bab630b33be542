/*
 * Plays a microblog platform on a local HTTP server: a login form that ends in a redirect, a page
 * of the maker's site to land on, and an API that answers in JSON envelopes. The server's handler
 * gives each request to answer(), which routes it by path and method, and then emits a line about
 * it. Tokens, open ids and open keys are derived from the account and the peer's key, so an API
 * call is checked by its token alone, without looking up a login. The records, the post counter
 * and the empty-token switch are shared with the server's threads under one mutex.
 */
#include "tools/peers/PennonPeer.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/foundation/ByteCount.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/Strings.h"
#include "platform/net/FormEncoding.h"
#include "tools/peers/LocalPeers.h"
#include "tools/peers/MultipartReader.h"
#include "tools/peers/PlayedPages.h"
#include "tools/peers/WholeBodyServer.h"

namespace platform {
namespace {

constexpr std::string_view kPennonFormType = "application/x-www-form-urlencoded";
// Used both to make a token and to read its account back, so the two always agree.
constexpr std::string_view kPennonTokenPrefix = "PT";
// Paths that start like this are answered in JSON even when the call is unknown; other unknown
// paths get an HTML page.
constexpr std::string_view kPennonApiPrefix = "/api/";
// A time the answers give their posts, counted on from here so that answers stay the same from
// run to run.
constexpr long long kPennonFirstTime = 1700000000;

// The platform's refusals of an API call: the envelope's "ret", "errcode" and "msg".
struct PennonRefusal {
  // What a call is refused with. It is also used for the envelopes of the faults, so a fault can
  // repeat one of the peer's own refusals exactly.
  int ret;
  int errcode;
  // The beginning of "msg"; apiCall adds ": " and the details where it has some.
  std::string_view text;
};
constexpr PennonRefusal kPennonNoCall{1, 1, "no such call"};
constexpr PennonRefusal kPennonWrongMethod{1, 2, "the call does not take this HTTP method"};
constexpr PennonRefusal kPennonUnreadable{1, 3, "the request body cannot be read"};
constexpr PennonRefusal kPennonMissing{1, 4, "a required parameter is missing"};
constexpr PennonRefusal kPennonBadParameter{1, 5, "a parameter has a value the platform refuses"};
constexpr PennonRefusal kPennonBadApp{3, 2, "oauth_consumer_key is not an app Pennon knows"};
// Takes its numbers from the class's own constants, so that code which compares with those
// constants matches what the peer really sends.
constexpr PennonRefusal kPennonBadToken{PennonPeer::kAuthRet, PennonPeer::kUnknownTokenCode,
                                        "the access token is not one Pennon gave"};
// Also the answer of the fault "token-40", which sends it for a call whose openid is right.
constexpr PennonRefusal kPennonBadOpenId{3, 40, "openid does not belong to the access token"};

// Ties a fault to its name and to the envelope it answers.
struct PennonFaultEntry {
  PennonFault fault;
  std::string_view name;
  // The envelope the fault answers, for those that answer one.
  PennonRefusal envelope;
};
// The one table behind the fault names, the list of faults and their envelopes. The envelopes of
// None, ServerError and NotJson are not read, since pennonFaultReply handles those three before it
// looks here. A new fault needs an entry here, a larger array size and a case in pennonFaultReply.
constexpr std::array<PennonFaultEntry, 8> kPennonFaultNames{{
    {PennonFault::None, "none", {0, 0, "ok"}},
    {PennonFault::ServerError, "500", {0, 0, ""}},
    {PennonFault::Ret, "ret", {4, 13, "the same text was posted a moment ago"}},
    {PennonFault::Token36, "token", kPennonBadToken},
    {PennonFault::Token37, "token-37", {3, 37, "the access token has run out"}},
    {PennonFault::Token38, "token-38", {3, 38, "the user took the permission back"}},
    {PennonFault::Token40, "token-40", kPennonBadOpenId},
    {PennonFault::NotJson, "not-json", {0, 0, ""}},
}};

// The six authentication parameters every call carries in its URL, with the value each must
// have ("" where it depends on the app or the account).
constexpr std::array<std::string_view, 6> kPennonAuthNames{
    "oauth_consumer_key", "access_token", "openid", "clientip", "oauth_version", "scope"};

// One API path: its HTTP method, the parameters it cannot do without, and the file part a
// picture post needs.
struct PennonCallKind {
  std::string_view path;
  std::string_view method;
  // Looked for in the call's own fields; a parameter that is there but empty counts as missing.
  std::vector<std::string_view> required;
  // Empty for a call without a picture. When set, the body is read as multipart, and a file part
  // of this name with some content must be in it.
  std::string_view file;
};

// Built once, on first use, and never changed after, so the server's threads can read it without
// the mutex and apiCall can keep a pointer to an entry.
const std::vector<PennonCallKind>& pennonCallKinds() {
  static const std::vector<PennonCallKind> kinds{
      {PennonPeer::kAddPicPath, "POST", {"format", "content"}, "pic"},
      {PennonPeer::kAddPath, "POST", {"format", "content"}, {}},
      {PennonPeer::kProfilePath, "GET", {"format"}, {}},
      {PennonPeer::kFollowListPath, "GET", {"format", "reqnum", "startindex"}, {}},
      {PennonPeer::kFollowerListPath, "GET", {"format", "reqnum", "startindex"}, {}},
  };
  return kinds;
}

// `fields` for a printed line: "name=value" pairs, with tokens, open ids and open keys cut
// short.
std::string pennonShown(const FakeRequest::Params& fields) {
  return playedShownFields(fields);
}

// The login form's look: one column, sized for a phone held upright.
const char kPennonPageStyle[] =
    "body{margin:0;font:15px/1.35 sans-serif;background:#f4f1ea;color:#2b2620}"
    "header{background:#d8642a;color:#fff;padding:8px 12px;font-size:17px;font-weight:bold}"
    "main{padding:10px 12px}p{margin:0 0 10px}"
    "label{display:block;margin:0 0 3px;color:#5b5247;font-size:14px}"
    "input[type=text],input[type=password]{box-sizing:border-box;width:100%;font-size:16px;"
    "padding:7px;margin:0 0 10px;border:1px solid #c2b8aa;border-radius:4px;background:#fff}"
    ".buttons{display:flex;margin-top:6px}"
    "button{flex:1;font-size:16px;padding:9px 0;border-radius:4px;border:1px solid #c2b8aa;"
    "background:#fff;color:#2b2620}"
    "#refuse{margin-right:10px}#allow{background:#d8642a;border-color:#b24f1f;color:#fff}"
    ".problem{color:#c0281b}.small{color:#7a7064;font-size:12px;margin-top:10px}";

// `content` is taken as HTML, so whoever builds it escapes what came from the request first.
std::string pennonPage(std::string_view header, std::string_view title, std::string_view content) {
  return playedPage(header, title, kPennonPageStyle, content);
}

// Builds the form with the login's parameters as hidden fields. The peer keeps no session between
// the page and its answer, so these fields are the only way loginAnswer learns which login it is
// finishing.
std::string pennonLoginForm(const FakeRequest::Params& hidden, std::string_view account,
                            bool askAgain) {
  std::string inputs;
  for (const auto& [name, value] : hidden) {
    // Names and values come from the request and stand inside quoted attributes, where an
    // unescaped quote would end the attribute early.
    inputs += fmt::format("<input type=\"hidden\" name=\"{}\" value=\"{}\">",
                          playedHtmlEscaped(name), playedHtmlEscaped(value));
  }
  const std::string problemLine =
      askAgain ? "<p class=\"problem\">Enter your account to allow the app in.</p>" : "";
  // Both buttons are named "action", and a browser sends only the one that was pressed, so
  // loginAnswer sees either "refuse" or "allow".
  return pennonPage(
      "Pennon Microblog", PennonPeer::kPageTitle,
      fmt::format(
          "<p>An app asks to post to your Pennon Microblog and read your profile.</p>\n{}"
          "<form method=\"post\" action=\"{}\">{}\n<div class=\"fields\">"
          "<label for=\"{}\">Account</label><input type=\"text\" id=\"{}\" name=\"account\" "
          "autocomplete=\"off\" autocapitalize=\"off\" placeholder=\"Your account\" "
          "value=\"{}\">\n<label for=\"{}\">Password</label><input type=\"password\" id=\"{}\" "
          "name=\"password\" placeholder=\"Your password\" value=\"\"></div>\n"
          "<div class=\"buttons\"><button type=\"submit\" id=\"{}\" name=\"action\" "
          "value=\"refuse\">Refuse</button><button type=\"submit\" id=\"{}\" name=\"action\" "
          "value=\"allow\">Allow</button></div>\n</form>\n<p class=\"small\">You can take the "
          "permission back in your Pennon settings.</p>",
          problemLine, PennonPeer::kLoginPath, inputs, PennonPeer::kAccountFieldId,
          PennonPeer::kAccountFieldId, playedHtmlEscaped(account), PennonPeer::kPasswordFieldId,
          PennonPeer::kPasswordFieldId, PennonPeer::kRefuseButtonId, PennonPeer::kAllowButtonId));
}

// The one shape of all API answers, good or refused; a refusal passes an empty Value as its data.
std::string pennonEnvelope(int ret, int errcode, std::string_view msg, Value data) {
  return toJson(Value(Value::Dictionary{{"ret", Value(ret)},
                                        {"errcode", Value(errcode)},
                                        {"msg", Value(std::string(msg))},
                                        {"data", std::move(data)}}));
}

// `reply` (the call's own envelope) as `fault` turns it.
FakeResponse pennonFaultReply(PennonFault fault, FakeResponse reply) {
  // Replaces the whole reply, a refusal included, and gives back the call's own reply where there
  // is no fault to play.
  switch (fault) {
    case PennonFault::None:
      return reply;
    case PennonFault::ServerError:
      return playedHtml("<html><body><h1>500 Internal Server Error</h1></body></html>", 500);
    case PennonFault::NotJson:
      return playedHtml("<html><body><p>The service is being mended.</p></body></html>");
    case PennonFault::Ret:
    case PennonFault::Token36:
    case PennonFault::Token37:
    case PennonFault::Token38:
    case PennonFault::Token40:
      // Finds the envelope by the fault's value, not by its position, so the table's order does
      // not matter. A fault without an entry falls through to the call's own reply.
      for (const PennonFaultEntry& entry : kPennonFaultNames) {
        if (entry.fault == fault) {
          return playedJson(pennonEnvelope(entry.envelope.ret, entry.envelope.errcode,
                                           entry.envelope.text, Value()));
        }
      }
      break;
  }
  return reply;
}

// A page of `count` people named `prefix` + number, from `start`, `wanted` at most.
Value pennonPeoplePage(const PennonPeer& peer, std::string_view prefix, int count, int start,
                       int wanted) {
  // A start before the first or past the last person, or a request for nobody, gives an empty
  // Value instead of a page with no people in it.
  if (start < 0 || start >= count || wanted <= 0) return Value();
  // With 45 people, a start of 20 and 30 wanted, the page ends at 45: it holds 25 people and
  // "hasnext" is 0. With 10 wanted it would end at 30 and "hasnext" would be 1.
  const int end = std::min(count, start + wanted);
  Value::Array info;
  for (int i = start; i < end; ++i) {
    // Numbers count from 1 while `start` counts from 0, so a start of 0 begins with "idol1". The
    // open id is the one an account of that name would get by logging in.
    const std::string name = fmt::format("{}{}", prefix, i + 1);
    info.push_back(Value(Value::Dictionary{{"name", Value(name)},
                                           {"openid", Value(peer.openIdFor(name))},
                                           {"nick", Value(fmt::format("{} {}", prefix, i + 1))}}));
  }
  return Value(Value::Dictionary{{"hasnext", Value(end < count ? 1 : 0)},
                                 {"curnum", Value(end - start)},
                                 {"info", Value(std::move(info))},
                                 {"timestamp", Value(kPennonFirstTime)}});
}

std::optional<int> pennonNumber(std::string_view text) {
  // Takes whole numbers from 0 to 999999, so the cast to int cannot overflow; anything else gives
  // no number, and the caller chooses what that means.
  const auto number = platform::numberIn(text, {.whole = true, .low = 0, .high = 999999});
  if (!number) return std::nullopt;
  return static_cast<int>(*number);
}

}  // namespace

std::string_view pennonFaultName(PennonFault fault) {
  return playedFaultName(kPennonFaultNames, fault);
}

std::optional<PennonFault> pennonFaultNamed(std::string_view name) {
  return playedFaultNamed<PennonFault>(kPennonFaultNames, name);
}

const std::vector<PennonFault>& pennonFaults() {
  // Built once from the table and kept for the program's life, so the returned reference stays
  // valid.
  static const std::vector<PennonFault> faults = playedFaultsOf<PennonFault>(kPennonFaultNames);
  return faults;
}

PennonPeer::PennonPeer() : PennonPeer(Options{}) {}

// On the whole-body server because a picture post's body must arrive whole, to be read strictly.
PennonPeer::PennonPeer(Options options) : options_(std::move(options)) {
  // Created in the constructor's body, when all other members exist, because a request may come in
  // as soon as the server runs. The port is read from `options_`, as `options` has been moved
  // from. The handler captures `this`, so the peer must stay at its address while the server
  // lives.
  server_ = std::make_unique<WholeBodyServer>(
      [this](const FakeRequest& request) {
        std::string detail;
        FakeResponse answer = this->answer(request, &detail);
        emit(request, answer, detail);
        return answer;
      },
      options_.port);
}

// The server goes first: its threads call into everything else.
PennonPeer::~PennonPeer() {
  // A request under way (one held while the program was stopped) is answered before the server
  // goes: its handler still reaches it.
  server_->stop();
  // reset() empties the pointer before it destroys the server, and a handler in the middle of a
  // login check calls baseUrl() through that pointer. The stop before it makes sure none is still
  // running.
  server_.reset();
}

bool PennonPeer::isRunning() const {
  return server_->isRunning();
}

std::string PennonPeer::baseUrl() const {
  return server_->baseUrl();
}

std::string PennonPeer::url(std::string_view path) const {
  return baseUrl() + std::string(path);
}

// Both roles lead to the same server, which tells platform and site apart by path. The login
// relies on this: loginProblem accepts a redirect only if it begins with this same base URL.
void PennonPeer::pointRoles(HostRoles& roles) const {
  roles.setOverride(std::string(kPlatformRole), baseUrl());
  roles.setOverride(std::string(kMakerSiteRole), baseUrl());
}

void PennonPeer::clearRoles(HostRoles& roles) {
  roles.clearOverride(kPlatformRole);
  roles.clearOverride(kMakerSiteRole);
}

bool PennonPeer::writeHostsPlist(const std::filesystem::path& path, std::string* error,
                                 HostsTableFound* found) const {
  // Keep these two roles the same as those in pointRoles and clearRoles.
  return addRolesToHostsTable(
      path, {{std::string(kPlatformRole), baseUrl()}, {std::string(kMakerSiteRole), baseUrl()}},
      error, found);
}

// Depends only on the key and the account, so the same account gets the same token at each login
// and the peer has no list of tokens to keep.
std::string PennonPeer::tokenFor(std::string_view account) const {
  return playedToken(kPennonTokenPrefix, options_.tokenKey, account);
}

std::string PennonPeer::openIdFor(std::string_view account) const {
  // The label "openid" keeps this id different from the open key, which is made from the same key
  // and account.
  return playedDigestId(options_.tokenKey, "openid", account);
}

std::string PennonPeer::openKeyFor(std::string_view account) const {
  return playedDigestId(options_.tokenKey, "openkey", account);
}

// Gives nothing for a token the peer did not make; apiCall takes that as an unknown token.
std::optional<std::string> PennonPeer::accountOfToken(std::string_view token) const {
  return playedTokenAccount(kPennonTokenPrefix, options_.tokenKey, token);
}

void PennonPeer::setFault(PennonFault fault, int count) {
  // apiCall takes the faults, one for each call to a known path, whether the call is accepted or
  // refused. Login pages, site pages and unknown calls do not use any up.
  fault_.set(fault, count);
}

void PennonPeer::setEmptyTokens(bool empty) {
  // Locked because loginAnswer reads the switch on a server thread.
  std::lock_guard lock(mutex_);
  emptyTokens_ = empty;
}

void PennonPeer::setLineSink(LineSink sink) {
  sink_.set(std::move(sink));
}

// Returns a list of its own, made under the lock, so the caller can go through it while new
// requests are being recorded.
std::vector<PennonLogin> PennonPeer::logins() const {
  std::lock_guard lock(mutex_);
  return logins_.all();
}

std::vector<PennonCall> PennonPeer::calls() const {
  std::lock_guard lock(mutex_);
  return calls_.all();
}

// Leaves the post counter as it is, so ids given after clearing go on from the earlier ones and do
// not repeat.
void PennonPeer::clearRecords() {
  std::lock_guard lock(mutex_);
  logins_.clear();
  calls_.clear();
}

void PennonPeer::emit(const FakeRequest& request, const FakeResponse& answer,
                      std::string_view detail) {
  // Hands over a function instead of a finished line, so describing the request costs nothing
  // unless the sink calls it.
  sink_.emit([&] { return describeRequest(request, answer, detail); });
}

// Tries the exact paths first, then the API's prefix, and ends in an HTML 404 page. `detail` is
// what the printed line says about the request, and stays empty where no branch fills it. The
// login path with a method other than GET or POST also ends in the 404.
FakeResponse PennonPeer::answer(const FakeRequest& request, std::string* detail) {
  const std::string& path = request.path;
  if (path == kLoginPath && request.method == "GET") {
    *detail = pennonShown(request.query);
    return loginPage(request);
  }
  if (path == kLoginPath && request.method == "POST") {
    *detail = playedLoginShown(request.form);
    return loginAnswer(request);
  }
  // The maker's site: where the browser lands after a refusal; the query is the platform's.
  if ((path == kSitePath || path == kSitePennonPath) && request.method == "GET") {
    *detail = pennonShown(request.query);
    return playedHtml(pennonPage(kSiteTitle, kSiteTitle,
                                 "<p>Tidora keeps your phone tidy.</p>\n<p class=\"small\">You "
                                 "can close this page.</p>"));
  }
  if (path.starts_with(kPennonApiPrefix)) return apiCall(request, detail);
  return playedHtml(pennonPage("Pennon Microblog", "Not found", "<p>No such page.</p>"), 404);
}

// Returns the first thing wrong with a login's parameters as a text, or an empty string. It checks
// the query when the page loads and the hidden fields when the form comes back, so both are held
// to the same rules.
std::string PennonPeer::loginProblem(const FakeRequest::Params& fields) const {
  auto check = [&](std::string_view name, std::string_view expected) -> std::string {
    const auto value = playedField(fields, name);
    // An absent parameter and an empty one get the same message.
    if (!value || value->empty()) return fmt::format("the request names no \"{}\"", name);
    if (*value != expected) {
      return fmt::format("\"{}\" is \"{}\", not \"{}\"", name, *value, expected);
    }
    return {};
  };
  // A client_id of another app gets its own message. An absent or empty one is left to the loop
  // below, which says that the request names none.
  if (auto key = playedField(fields, "client_id");
      key && !key->empty() && *key != options_.appKey) {
    return fmt::format("the app \"{}\" is not one Pennon knows", *key);
  }
  // Goes through the parameters in a fixed order, so a request with several mistakes always
  // reports the same one first.
  for (const auto& [name, expected] :
       std::vector<std::pair<std::string_view, std::string_view>>{{"client_id", options_.appKey},
                                                                  {"response_type", "token"},
                                                                  {"wap", "2"},
                                                                  {"appfrom", "ios"}}) {
    if (std::string problem = check(name, expected); !problem.empty()) return problem;
  }
  // The redirect must lead to the maker's site: its bare address, or a page of it.
  const std::string redirect = playedField(fields, "redirect_uri").value_or("");
  const std::string site = baseUrl();
  if (redirect.empty()) return "the request names no \"redirect_uri\"";
  // A base address ending in port 80 is also how one with port 801 begins, so the character after
  // it must be a slash. The base alone passes, and so does the base with "/page"; the base
  // followed directly by "?x=1" does not. The size is compared first so that the index stays
  // within the string.
  if (!redirect.starts_with(site) ||
      (redirect.size() > site.size() && redirect[site.size()] != '/')) {
    return fmt::format("\"redirect_uri\" \"{}\" is not on the app's site {}", redirect, site);
  }
  return {};
}

FakeResponse PennonPeer::loginPage(const FakeRequest& request) {
  PennonLogin login;
  login.fields = request.query;
  login.problem = loginProblem(request.query);
  // Made before the record is stored, because the page still needs `login.problem` and add() is
  // given the moved login.
  FakeResponse response =
      login.problem.empty()
          ? playedHtml(pennonLoginForm(request.query, "", false))
          : playedHtml(pennonPage("Pennon Microblog", "Pennon login error",
                                  fmt::format("<p class=\"problem\">This login cannot go on: "
                                              "{}.</p>",
                                              playedHtmlEscaped(login.problem))),
                       400);
  std::lock_guard lock(mutex_);
  logins_.add(std::move(login), requestBytes(request));
  return response;
}

FakeResponse PennonPeer::loginAnswer(const FakeRequest& request) {
  PennonLogin login;
  // The form's hidden fields are the login's parameters, checked as on the page's first load.
  for (const auto& [name, value] : request.form) {
    // Leaves out the three fields that the form itself adds. What remains is what the login page
    // was asked with, in the same order.
    if (name != "account" && name != "password" && name != "action") {
      login.fields.emplace_back(name, value);
    }
  }
  login.action = playedField(request.form, "action").value_or("");
  // Trimmed, so an account of nothing but spaces counts as empty and the form asks again.
  login.account = trimWhitespace(playedField(request.form, "account").value_or(""));
  // Checked again because the fields come back from the browser and may have changed. The branches
  // below rely on it: they read redirect_uri without testing that it is there.
  login.problem = loginProblem(login.fields);
  FakeResponse response;
  if (!login.problem.empty()) {
    response = playedHtml(pennonPage("Pennon Microblog", "Pennon login error",
                                     fmt::format("<p class=\"problem\">This login cannot go on: "
                                                 "{}.</p>",
                                                 playedHtmlEscaped(login.problem))),
                          400);
  } else if (login.action == "allow" && login.account.empty()) {
    // Allowed without an account: the same form again, now with the line that asks for one.
    response = playedHtml(pennonLoginForm(login.fields, "", true));
  } else if (login.action == "allow") {
    // The locked account gets an empty token at each login, the other accounts only while the
    // switch is on. The rest of the answer is filled in as usual.
    bool empty = login.account == options_.lockedAccount;
    {
      std::lock_guard lock(mutex_);
      // Read in a scope of its own, so the mutex is free again before the lock at the end of the
      // method.
      empty = empty || emptyTokens_;
    }
    // The answer goes behind a "#", a part of the address that browsers do not send on, so the
    // maker's site is not told the token when the browser follows the redirect. The app has to
    // read it from the address itself.
    login.location = fmt::format("{}#access_token={}&expire_in={}&openid={}&openkey={}&state=",
                                 *playedField(login.fields, "redirect_uri"),
                                 empty ? "" : tokenFor(login.account), kExpireIn,
                                 openIdFor(login.account), openKeyFor(login.account));
    response = FakeResponse::redirect(login.location);
  } else if (login.action == "refuse") {
    const std::string redirect = *playedField(login.fields, "redirect_uri");
    // A refusal goes into the query instead, so it does reach the site. A redirect to "/page"
    // becomes "/page?code=101&checkType=error", and one to "/page?a=1" becomes
    // "/page?a=1&code=101&checkType=error".
    login.location = fmt::format("{}{}code=101&checkType=error", redirect,
                                 redirect.find('?') == std::string::npos ? "?" : "&");
    response = FakeResponse::redirect(login.location);
  } else {
    // With no action or an unknown one, the form is shown again with the account already typed in.
    response = playedHtml(pennonLoginForm(login.fields, login.account, false));
  }
  std::lock_guard lock(mutex_);
  logins_.add(std::move(login), requestBytes(request));
  return response;
}

// Reads the call, runs all the checks, makes the data if none refused it, lets a fault replace the
// reply, and records the call. The checks do not stop at a refusal, so the record is as full as
// the request allows, but only the first refusal is answered. The order of the checks therefore
// decides what a call with several mistakes is told.
FakeResponse PennonPeer::apiCall(const FakeRequest& request, std::string* detail) {
  PennonCall call;
  call.method = request.method;
  call.path = request.path;
  call.auth = request.query;
  std::optional<PennonRefusal> refused;
  auto refuse = [&](const PennonRefusal& kind, std::string text = {}) {
    // Keeps the first refusal and ignores later ones. With a text, the message reads for example
    // "a required parameter is missing: content".
    if (refused) return;
    refused = kind;
    call.ret = kind.ret;
    call.errcode = kind.errcode;
    call.msg = text.empty() ? std::string(kind.text) : fmt::format("{}: {}", kind.text, text);
  };
  const PennonCallKind* kind = nullptr;
  for (const PennonCallKind& candidate : pennonCallKinds()) {
    if (candidate.path == request.path) kind = &candidate;
  }
  if (!kind) {
    // An unknown path ends here: it is not recorded among the calls, uses up no fault and gets no
    // detail in its printed line.
    return playedJson(
        pennonEnvelope(kPennonNoCall.ret, kPennonNoCall.errcode,
                       fmt::format("{}: {}", kPennonNoCall.text, request.path), Value()),
        404);
  }

  // The call's own fields: the body's (a form, or a picture post's parts), or a GET's query.
  const std::string contentType = request.headers.get("Content-Type").value_or("");
  if (request.method == "GET") {
    // A GET has one query for everything, so its fields include the authentication parameters as
    // well.
    call.fields = request.query;
  } else if (!kind->file.empty()) {
    std::string why;
    if (auto parts = readStrictMultipart(request.body, contentType, &why)) {
      // Not const, because file parts are moved into the record.
      for (FakeRequest::Part& part : *parts) {
        // A part's type is a bare media type; one in quotes is not a type at all.
        if (part.contentType.starts_with('"')) {
          refuse(kPennonUnreadable, fmt::format("the part \"{}\" has the quoted type {}", part.name,
                                                part.contentType));
        }
        // The filename decides: a part without one is a plain field. A picture sent without a
        // filename is therefore not found among the files, and the call is refused for missing its
        // "pic".
        if (part.filename.empty()) {
          call.fields.emplace_back(part.name, part.content);
        } else {
          call.files.push_back(std::move(part));
        }
      }
    } else {
      refuse(kPennonUnreadable, why);
    }
  } else if (playedTypeIs(contentType, kPennonFormType)) {
    call.fields = request.form;
  } else {
    refuse(kPennonUnreadable, fmt::format("the body is {}, not a form",
                                          contentType.empty() ? "untyped" : contentType));
  }
  // Comes after the body is read, so a body that cannot be read is reported before a wrong method.
  if (request.method != kind->method) {
    refuse(kPennonWrongMethod, fmt::format("{} takes {}", kind->path, kind->method));
  }

  // The authentication, from the URL whatever the method.
  const auto key = playedField(call.auth, "oauth_consumer_key");
  const auto token = playedField(call.auth, "access_token");
  // The account stays empty for a token the peer does not know, and the checks below go by that.
  if (auto account = accountOfToken(token.value_or(""))) call.account = *account;
  for (std::string_view name : kPennonAuthNames) {
    // Asks only whether the name is there. An empty value passes here and is refused further down,
    // where each value is checked.
    if (!playedField(call.auth, name)) refuse(kPennonMissing, fmt::format("{} in the URL", name));
  }
  // An absent key differs from the app's too, but was already refused as missing, and the first
  // refusal stands.
  if (key != options_.appKey) refuse(kPennonBadApp);
  if (call.account.empty()) {
    // An empty access_token, as the login gives for the locked account, gets the same codes as an
    // unknown one, with a message saying the call carries none.
    refuse(kPennonBadToken, token && !token->empty() ? "" : "the call carries none");
  }
  // Skipped without an account, since there is then no open id to compare with; the call has
  // already been refused for its token.
  if (!call.account.empty() && playedField(call.auth, "openid") != openIdFor(call.account)) {
    refuse(kPennonBadOpenId);
  }
  // These three must be sent exactly as written here, "CLIENTIP" included: the peer wants that
  // very word, not an address.
  for (const auto& [name, expected] : std::vector<std::pair<std::string_view, std::string_view>>{
           {"clientip", "CLIENTIP"}, {"oauth_version", "2.p"}, {"scope", "all"}}) {
    const std::string value = playedField(call.auth, name).value_or("");
    if (value != expected) {
      refuse(kPennonBadParameter, fmt::format("{} is \"{}\", not \"{}\"", name, value, expected));
    }
  }
  for (std::string_view name : kind->required) {
    if (playedField(call.fields, name).value_or("").empty()) {
      refuse(kPennonMissing, std::string(name));
    }
  }
  // Only a format that is there and not "json" is refused here; an empty one was caught by the
  // loop above, as all calls require it.
  if (const auto format = playedField(call.fields, "format"); format && *format != "json") {
    refuse(kPennonBadParameter, fmt::format("format is \"{}\", not \"json\"", *format));
  }
  if (!kind->file.empty()) {
    // A file of the right name with no bytes in it counts as missing.
    const bool hasFile = std::any_of(call.files.begin(), call.files.end(), [&](const auto& file) {
      return file.name == kind->file && !file.content.empty();
    });
    if (!hasFile) refuse(kPennonMissing, std::string(kind->file));
  }

  Value data;
  if (!refused) {
    unsigned long long number = 0;
    {
      std::lock_guard lock(mutex_);
      // Only accepted calls take a number, those that just read included, so the ids of two posts
      // may lie apart. Counting under the lock keeps them distinct when calls run at the same
      // time.
      number = ++issued_;
    }
    if (kind->path == kAddPicPath || kind->path == kAddPath) {
      // The number 1 gives the id 90000000000001 and the time 1700000001, so later posts have
      // higher ids and later times.
      call.id = std::to_string(90000000000000ULL + number);
      data = Value(
          Value::Dictionary{{"id", Value(call.id)},
                            {"time", Value(kPennonFirstTime + static_cast<long long>(number))}});
    } else if (kind->path == kProfilePath) {
      data = Value(Value::Dictionary{{"name", Value(call.account)},
                                     {"nick", Value(call.account)},
                                     {"openid", Value(openIdFor(call.account))},
                                     {"idolnum", Value(kIdolCount)},
                                     {"fansnum", Value(kFanCount)}});
    } else {
      const bool idols = kind->path == kFollowListPath;
      // A count that cannot be read becomes 0 and a start becomes -1; either makes
      // pennonPeoplePage answer an empty Value instead of guessing a page.
      const int wanted = pennonNumber(playedField(call.fields, "reqnum").value_or("")).value_or(0);
      const int start =
          pennonNumber(playedField(call.fields, "startindex").value_or("")).value_or(-1);
      // Gives 30 people at most: a reqnum of 50 from start 0 is answered as if it had asked for
      // 30.
      data = pennonPeoplePage(*this, idols ? "idol" : "fan", idols ? kIdolCount : kFanCount, start,
                              std::min(wanted, 30));
    }
  }
  // Taken after the call has done its work, so a post that a fault turns into an error still has
  // its id in the record. `ret` and `errcode` there keep the peer's own verdict, and `fault` tells
  // what was sent in its place.
  call.fault = fault_.take();
  FakeResponse reply =
      playedJson(refused ? pennonEnvelope(call.ret, call.errcode, call.msg, Value())
                         : pennonEnvelope(0, 0, "ok", std::move(data)));
  reply = pennonFaultReply(call.fault, std::move(reply));
  // Read after the fault has been applied, so the record shows the status really sent, such as
  // 500.
  call.status = reply.status;
  std::string shown = pennonShown(call.auth);
  // A GET's fields are the same query that has just been printed, so they are not repeated.
  if (request.method != "GET") {
    const std::string body = pennonShown(call.fields);
    if (!body.empty()) shown += " | " + body;
  }
  for (const FakeRequest::Part& file : call.files) {
    // Shows a file by its name and size, never its bytes.
    shown += fmt::format(" {}={} ({})", file.name, file.filename,
                         formatExactByteCount(file.content.size()));
  }
  *detail = shown;
  std::lock_guard lock(mutex_);
  // Last, because the call is moved into the record and the printed line above still needed its
  // fields and files.
  calls_.add(std::move(call), requestBytes(request));
  return reply;
}

}  // namespace platform
