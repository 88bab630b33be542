/*
 * Plays the Lirra Microblog service on a local HTTP server. Requests come in on the server's
 * threads, answer() routes them by path and method to a handler, and emit() then passes a line
 * about the exchange to the sink. The login pages hand out codes, tokenGrant() trades a code for a
 * token made from the token key and the account name, and later calls get the account back from
 * the token, so no session is stored. The JSON handlers settle on one refusal or success, take the
 * pending fault, reply through jsonReply() and add a record. mutex_ guards the records, codes and
 * counters.
 */
#include "tools/peers/LirraPeer.h"

#include <fmt/format.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <random>
#include <utility>

#include "platform/crypto/Digest.h"
#include "platform/foundation/ByteCount.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Strings.h"
#include "platform/net/FormEncoding.h"
#include "platform/ui/Image.h"
#include "tools/peers/LocalPeers.h"
#include "tools/peers/MultipartReader.h"
#include "tools/peers/PlayedPages.h"
#include "tools/peers/WholeBodyServer.h"

namespace platform {
namespace {

constexpr std::string_view kFormType = "application/x-www-form-urlencoded";
constexpr std::string_view kMultipartType = "multipart/form-data";
constexpr std::string_view kTokenPrefix = "LT";
// The eight bytes that open a PNG file. The hex escape \x89 ends at "P" because that is no hex
// digit.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// The service's refusals: the "error" name, its "error_code" and the HTTP status.
struct Refusal {
  // The views point at string literals, so a handler can keep a copy of a Refusal for as long as
  // it likes.
  std::string_view error;
  int code;
  int status;
};
constexpr Refusal kInvalidRequest{"invalid_request", 21323, 400};
constexpr Refusal kInvalidClient{"invalid_client", 21324, 401};
constexpr Refusal kInvalidGrant{"invalid_grant", 21325, 400};
constexpr Refusal kRedirectMismatch{"redirect_uri_mismatch", 21322, 400};
constexpr Refusal kUnsupportedGrant{"unsupported_grant_type", 21328, 400};
constexpr Refusal kInvalidToken{"invalid_access_token", 21332, 401};
constexpr Refusal kMissingParameter{"missing_parameter", 10016, 400};
constexpr Refusal kParameterError{"parameter_error", 10008, 400};
constexpr Refusal kBadSource{"source_paramter_error", 10006, 400};
// The web-login host's API refusals; the token errors are those the newer client reads as
// "sign in again".
constexpr Refusal kExpiredToken{"expired_token", LirraPeer::kExpiredTokenCode, 401};
constexpr Refusal kUnknownToken{"invalid_access_token", LirraPeer::kInvalidTokenCode, 401};
constexpr Refusal kNoSuchUser{"user_not_exist", 20003, 400};
// What the ErrorCode fault answers: the service's own trouble.
constexpr Refusal kSystemError{"system_error", 10001, 400};

struct FaultName {
  LirraFault fault;
  std::string_view name;
};
// Lookup by fault, lookup by name and the list of faults all read this table. A new fault needs a
// row here, a larger array size and a case in jsonReply().
constexpr std::array<FaultName, 8> kFaultNames{{
    {LirraFault::None, "none"},
    {LirraFault::Empty, "empty"},
    {LirraFault::NotUtf8, "not-utf8"},
    {LirraFault::NotJson, "not-json"},
    {LirraFault::Array, "array"},
    {LirraFault::ErrorCode, "error-code"},
    {LirraFault::NoUid, "no-uid"},
    {LirraFault::ServerError, "500"},
}};

// Builds the body that the JSON refusals share; `path` goes out as "request", and the HTTP status
// is left to the caller.
Value::Dictionary refusal(const Refusal& refusal, std::string_view path, std::string_view text) {
  return {{"error", Value(refusal.error)},
          {"error_code", Value(refusal.code)},
          {"error_description", Value(text)},
          {"request", Value(path)}};
}

const char kPageStyle[] =
    "body{margin:0;font:15px/1.4 sans-serif;background:#f4f4f4;color:#222}"
    "header{background:#d9472b;color:#fff;padding:10px 14px;font-size:18px;font-weight:bold}"
    "main{padding:14px}p{margin:0 0 12px}"
    "label{display:block;margin:0 0 4px;color:#555}"
    "input{box-sizing:border-box;width:100%;font-size:17px;padding:8px;border:1px solid #bbb;"
    "border-radius:4px;background:#fff}"
    ".buttons{display:flex;margin-top:16px}"
    "button{flex:1;font-size:17px;padding:10px 0;border-radius:4px;border:1px solid #bbb;"
    "background:#fff;color:#222}"
    "#refuse{margin-right:12px}#allow{background:#d9472b;border-color:#b83a22;color:#fff}"
    ".problem{color:#c0281b}.small{color:#777;font-size:13px;margin-top:18px}";

std::string page(std::string_view title, std::string_view content) {
  return playedPage("Lirra Microblog", title, kPageStyle, content, true);
}

std::string withQuery(const std::string& address, std::string_view query) {
  return address + (address.find('?') == std::string::npos ? "?" : "&") + std::string(query);
}

// The login form posting to `action` with the login's parameters as `hidden` fields, the
// account filled in; `askAgain` says the last answer had no account.
std::string loginForm(std::string_view action, const FormFields& hidden, std::string_view account,
                      bool askAgain) {
  std::string inputs;
  for (const auto& [name, value] : hidden) {
    // Values are escaped because some, such as "state", come from the request. Names are inserted
    // as they are, so they have to be plain literals.
    inputs += fmt::format("<input type=\"hidden\" name=\"{}\" value=\"{}\">", name,
                          playedHtmlEscaped(value, true));
  }
  const std::string problemLine =
      askAgain ? "<p class=\"problem\">Enter your account to allow.</p>" : "";
  // Both buttons submit under the name "action", so the one pressed decides whether the answer
  // handlers read "refuse" or "allow".
  return page(
      "Log in to Lirra Microblog",
      fmt::format(
          "<p>An app asks to use your Lirra Microblog account: to post statuses and follow "
          "accounts for you.</p>\n<form method=\"post\" action=\"{}\">{}\n"
          "<label for=\"{}\">Account</label><input type=\"text\" id=\"{}\" name=\"account\" "
          "autocomplete=\"off\" autocapitalize=\"off\" placeholder=\"Your account\" "
          "value=\"{}\">\n{}<div class=\"buttons\"><button type=\"submit\" id=\"{}\" "
          "name=\"action\" value=\"refuse\">Refuse</button><button type=\"submit\" id=\"{}\" "
          "name=\"action\" value=\"allow\">Allow</button></div>\n</form>\n<p "
          "class=\"small\">You can take the permission back in your account's settings.</p>",
          action, inputs, LirraPeer::kAccountFieldId, LirraPeer::kAccountFieldId,
          playedHtmlEscaped(account, true), problemLine, LirraPeer::kRefuseButtonId,
          LirraPeer::kAllowButtonId));
}

// `fields` for a printed line: "name=value" pairs, with tokens, codes and secrets cut short.
std::string shownFields(const FakeRequest::Params& fields) {
  return playedShownFields(fields);
}

// The value of the cookie `name` in a Cookie header; nullopt when it is not there.
std::optional<std::string> cookieValue(std::string_view header, std::string_view name) {
  // Each turn takes the text up to the next semicolon. In "a=1; b=2" a search for "b" skips "a=1",
  // trims " b=2" and returns "2".
  while (!header.empty()) {
    const size_t semicolon = header.find(';');
    const std::string pair = trimWhitespace(header.substr(0, semicolon));
    // With no semicolon left the header becomes empty, which ends the loop.
    header =
        semicolon == std::string_view::npos ? std::string_view{} : header.substr(semicolon + 1);
    // The pair is split at its first "=", so a value may itself contain "=".
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && std::string_view(pair).substr(0, eq) == name) {
      return pair.substr(eq + 1);
    }
  }
  return std::nullopt;
}

}  // namespace

std::string_view lirraFaultName(LirraFault fault) {
  return playedFaultName(kFaultNames, fault);
}

std::optional<LirraFault> lirraFaultNamed(std::string_view name) {
  return playedFaultNamed<LirraFault>(kFaultNames, name);
}

const std::vector<LirraFault>& lirraFaults() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const std::vector<LirraFault> faults = playedFaultsOf<LirraFault>(kFaultNames);
  return faults;
}

LirraPeer::LirraPeer() : LirraPeer(Options{}) {}

LirraPeer::LirraPeer(Options options) : options_(std::move(options)) {
  // The server is made in the constructor's body, after the members are initialised, because its
  // handler may use them from another thread as soon as it runs. `detail` carries extra text from
  // answer() to the printed line and stays empty when a handler has none.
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
LirraPeer::~LirraPeer() {
  // A request under way (one held while the program was stopped) is answered before the server
  // goes: its handler still reaches it.
  server_->stop();
  // reset() clears the pointer before it destroys the server. A handler that called baseUrl() at
  // that point would go through null, which is why stop() has to come first.
  server_.reset();
}

bool LirraPeer::isRunning() const {
  return server_->isRunning();
}

std::string LirraPeer::baseUrl() const {
  return server_->baseUrl();
}

std::string LirraPeer::url(std::string_view path) const {
  return baseUrl() + std::string(path);
}

std::string LirraPeer::redirectUrl() const {
  // Without a configured redirect URI the login ends on this peer's own finished page.
  return options_.redirectURI.empty() ? url(kFinishedPath) : options_.redirectURI;
}

std::string LirraPeer::redirectPath() const {
  const std::string redirect = redirectUrl();
  const std::string base = baseUrl();
  if (!redirect.starts_with(base + "/")) return std::string(kFinishedPath);
  return redirect.substr(base.size(), redirect.find_first_of("?#", base.size()) - base.size());
}

std::string LirraPeer::authorizeUrl(std::string_view state) const {
  FormFields fields{{"client_id", options_.appKey},
                    {"response_type", "code"},
                    {"redirect_uri", redirectUrl()},
                    {"display", "mobile"}};
  // Left out when empty; authorizePage() then makes up a state of its own.
  if (!state.empty()) fields.emplace_back("state", std::string(state));
  return url(kAuthorizePath) + "?" + encodeForm(fields);
}

void LirraPeer::pointRoles(HostRoles& roles) const {
  // The API and the web login share this one server. The redirect role gets the complete address,
  // path included, because the handlers compare "redirect_uri" with redirectUrl() as a whole
  // string. clearRoles() and writeHostsPlist() name the same three roles and have to change
  // together with this list.
  roles.setOverride(std::string(kApiRole), baseUrl());
  roles.setOverride(std::string(kRedirectRole), redirectUrl());
  roles.setOverride(std::string(kWebLoginRole), baseUrl());
}

void LirraPeer::clearRoles(HostRoles& roles) {
  roles.clearOverride(kApiRole);
  roles.clearOverride(kRedirectRole);
  roles.clearOverride(kWebLoginRole);
}

bool LirraPeer::writeHostsPlist(const std::filesystem::path& path, std::string* error,
                                HostsTableFound* found) const {
  return addRolesToHostsTable(path,
                              {{std::string(kApiRole), baseUrl()},
                               {std::string(kRedirectRole), redirectUrl()},
                               {std::string(kWebLoginRole), baseUrl()}},
                              error, found);
}

std::string LirraPeer::tokenFor(std::string_view account) const {
  return tokenFor(options_, account);
}

std::string LirraPeer::uidFor(std::string_view account) const {
  return uidFor(options_, account);
}

std::string LirraPeer::tokenFor(const Options& options, std::string_view account) {
  return playedToken(kTokenPrefix, options.tokenKey, account);
}

// Turns the first 8 bytes of the digest into a number, high byte first, and maps it to 1000000000
// through 9999999999: a remainder of 5 gives "1000000005". The same key and account give the same
// id each time, so userShow() can check an id without a table. The "uid\n" prefix keeps this
// digest apart from the "login\n" one made with the same key.
std::string LirraPeer::uidFor(const Options& options, std::string_view account) {
  const Data digest = hmacSha1(options.tokenKey, "uid\n" + std::string(account));
  unsigned long long number = 0;
  for (size_t i = 0; i < 8; ++i) number = number << 8 | digest[i];
  // Ten decimal digits, as the service's user ids have.
  return std::to_string(1000000000ULL + number % 9000000000ULL);
}

std::optional<std::string> LirraPeer::accountOfToken(std::string_view token) const {
  return playedTokenAccount(kTokenPrefix, options_.tokenKey, token);
}

// The account in hex, a dot, and a keyed digest of the account: "ab" starts as "6162.". Hex holds
// no dot, semicolon or "=", so the value fits in a Cookie header whatever the account name is, and
// webAuthorizePage() can split it at the first dot.
std::string LirraPeer::loginCookieFor(std::string_view account) const {
  return hexEncode(account) + "." +
         hexEncode(hmacSha1(options_.tokenKey, "login\n" + std::string(account)));
}

// A positive count makes that many of the next userShow() calls answer "expired_token", a negative
// one does so until it is changed, and 0 stops it. Token grants, posts and follows do not look at
// it.
void LirraPeer::expireTokens(int count) {
  std::lock_guard lock(mutex_);
  expiredCalls_ = count;
}

// userShow(), tokenGrant(), post() and follow() each take from this fault once per call, refused
// calls included. The login pages and the "no such call" reply neither use it nor use it up.
void LirraPeer::setFault(LirraFault fault, int count) {
  fault_.set(fault, count);
}

void LirraPeer::setLineSink(LineSink sink) {
  sink_.set(std::move(sink));
}

// Like the other record getters, returns a copy made under the lock, so the caller can go through
// it while server threads add more.
std::vector<LirraGrant> LirraPeer::grants() const {
  std::lock_guard lock(mutex_);
  return grants_.all();
}

std::vector<LirraPost> LirraPeer::posts() const {
  std::lock_guard lock(mutex_);
  return posts_.all();
}

std::vector<LirraFollow> LirraPeer::follows() const {
  std::lock_guard lock(mutex_);
  return follows_.all();
}

std::vector<LirraCall> LirraPeer::calls() const {
  std::lock_guard lock(mutex_);
  return calls_.all();
}

int LirraPeer::allowed() const {
  std::lock_guard lock(mutex_);
  return allowed_;
}

int LirraPeer::refused() const {
  std::lock_guard lock(mutex_);
  return refused_;
}

// Clears what the getters report and nothing else: codes already issued can still be traded, the
// counters behind codes and status ids go on, and a pending fault or expiry stays set.
void LirraPeer::clearRecords() {
  std::lock_guard lock(mutex_);
  grants_.clear();
  posts_.clear();
  follows_.clear();
  calls_.clear();
  allowed_ = 0;
  refused_ = 0;
}

void LirraPeer::emit(const FakeRequest& request, const FakeResponse& answer,
                     std::string_view detail) {
  sink_.emit([&] { return describeRequest(request, answer, detail); });
}

// Routes one request. Order matters near the end: the fixed paths are tried before the redirect
// page, whose path depends on the options, and the 404 answers come last.
FakeResponse LirraPeer::answer(const FakeRequest& request, std::string* detail) {
  const std::string& path = request.path;
  const bool get = request.method == "GET";
  const bool post = request.method == "POST";
  if (path == kAuthorizePath && get) return authorizePage(request);
  if (path == kAuthorizePath && post) {
    *detail = playedLoginShown(request.form);
    return authorizeAnswer(request);
  }
  // The last argument says whether the body must be typed as a form. The web token call below
  // passes false, since its fields may come from the query or a multipart body.
  if (path == kTokenPath && post) return tokenGrant(request, request.form, true);
  if (path == kWebAuthorizePath && get) return webAuthorizePage(request);
  if (path == kWebAuthorizePath && post) {
    *detail = playedLoginShown(request.form);
    return webAuthorizeAnswer(request);
  }
  if (path == kWebTokenPath && post) {
    std::string why;
    const auto fields = webFields(request, &why);
    // A body that cannot be read is refused here, before tokenGrant(), so it leaves no grant
    // record and takes no pending fault.
    if (!fields) {
      return jsonReply(path, kInvalidRequest.status, refusal(kInvalidRequest, path, why),
                       LirraFault::None, false);
    }
    *detail = shownFields(*fields);
    return tokenGrant(request, *fields, false);
  }
  if (path == kUserShowPath && (get || post)) {
    FakeResponse response = userShow(request);
    std::string why;
    // The fields are read a second time for the printed line only; the request is const, so this
    // gives what userShow() saw.
    if (const auto fields = webFields(request, &why)) *detail = shownFields(*fields);
    return response;
  }
  // `this->` is needed because the local flag `post` hides the method of that name.
  if ((path == kUpdatePath || path == kUploadPath) && post) return this->post(request, detail);
  if (path == kFollowPath && post) return follow(request, true);
  if (path == kUnfollowPath && post) return follow(request, false);
  // The redirect page, wherever the redirect URI points on this peer.
  if (get && path == redirectPath()) return finishedPage(request);
  // API paths get their 404 as JSON, so a client that parses replies can read the refusal. The
  // token path arrives here when its method is not POST.
  if (path.starts_with("/3/") || path == kTokenPath) {
    return jsonReply(path, 404, refusal(kInvalidRequest, path, "no such call"), LirraFault::None,
                     false);
  }
  return playedHtml(page("Not found", "<p>No such page.</p>"), 404);
}

// Checks the login's parameters in `request.query` and returns the form, or a 400 page for the
// first problem. authorizeAnswer() calls it too, with the posted fields as the query: once to
// check them and again to show the form anew.
FakeResponse LirraPeer::authorizePage(const FakeRequest& request) {
  // The login's parameters, as the client sends them; a page of the refusal otherwise.
  auto check = [&](std::string_view name,
                   const std::string& expected) -> std::optional<std::string> {
    const auto value = playedField(request.query, name);
    if (!value) return fmt::format("The request names no \"{}\".", name);
    if (*value != expected) {
      return fmt::format("\"{}\" is \"{}\", not \"{}\".", name, *value, expected);
    }
    return std::nullopt;
  };
  // Each check runs only while no problem was found, so `refusalKind` belongs to the check that
  // failed. A right client id with a wrong redirect URI ends as "redirect_uri_mismatch", 21322.
  std::optional<std::string> problem = check("client_id", options_.appKey);
  Refusal refusalKind = kInvalidClient;
  if (!problem) {
    problem = check("response_type", "code");
    refusalKind = kInvalidRequest;
  }
  if (!problem) {
    problem = check("redirect_uri", redirectUrl());
    refusalKind = kRedirectMismatch;
  }
  if (!problem) {
    problem = check("display", "mobile");
    refusalKind = kInvalidRequest;
  }
  if (problem) {
    // The problem text quotes values from the request, so it is escaped. The status is 400 for
    // each kind of problem, and authorizeAnswer() relies on it not being 200.
    return playedHtml(
        page("Login error",
             fmt::format("<p class=\"problem\">This login cannot go on: {} ({}, "
                         "error_code {})</p>",
                         playedHtmlEscaped(*problem, true), refusalKind.error, refusalKind.code)),
        400);
  }
  std::string state = playedField(request.query, "state").value_or("");
  // A login without a state gets one such as "st7", which the form carries and the final redirect
  // returns. The counter is shared with codes and visit cookies, so the numbers differ but need
  // not be consecutive.
  if (state.empty()) {
    std::lock_guard lock(mutex_);
    state = fmt::format("st{}", ++issued_);
  }
  // The form has to carry each parameter checked above, because the posted form goes through the
  // same checks.
  const FormFields hidden{{"client_id", options_.appKey},
                          {"redirect_uri", redirectUrl()},
                          {"response_type", "code"},
                          {"display", "mobile"},
                          {"state", state}};
  // On a first load there is no form, so the account is empty and no problem line is shown. The
  // POST method is the sign that an earlier answer lacked an account.
  return playedHtml(loginForm(kAuthorizePath, hidden,
                              playedField(request.form, "account").value_or(""),
                              request.method == "POST"));
}

FakeResponse LirraPeer::authorizeAnswer(const FakeRequest& request) {
  // The form's hidden fields are the login's parameters: checked as on the page's first load.
  FakeRequest asLoaded = request;
  asLoaded.query = request.form;
  const std::string action = playedField(request.form, "action").value_or("");
  const std::string account =
      std::string(trimWhitespace(playedField(request.form, "account").value_or("")));
  const std::string state = playedField(request.form, "state").value_or("");
  // Only the status of this page matters: anything but 200 means a hidden field is wrong, and the
  // error page is returned before the answer is counted.
  FakeResponse checked = authorizePage(asLoaded);
  if (checked.status != 200) return checked;
  if (action == "refuse") {
    {
      std::lock_guard lock(mutex_);
      ++refused_;
    }
    // "error_code" last: a reader that takes what follows the first "code=" still sees the
    // refusal's number alone.
    return FakeResponse::redirect(
        withQuery(redirectUrl(), encodeForm({{"error", "access_denied"},
                                             {"error_description", "the user refused the app"},
                                             {"state", state},
                                             {"error_code", std::to_string(kRefusedCode)}})));
  }
  // An account of nothing but spaces was trimmed to empty above, so it brings the form back, as
  // does an unknown action. Neither counts as allowed or refused.
  if (action != "allow" || account.empty()) {
    FakeRequest again = asLoaded;
    again.method = "POST";
    return authorizePage(again);
  }
  // codeForAccount() locks mutex_ itself, so it is called before the lock below is taken.
  const std::string code = codeForAccount(account);
  {
    std::lock_guard lock(mutex_);
    ++allowed_;
  }
  return FakeResponse::redirect(
      withQuery(redirectUrl(), encodeForm({{"code", code}, {"state", state}})));
}

// Issues a fresh code and remembers whose it is until tokenGrant() finds and erases it. newCode()
// takes mutex_ as well, so it runs before the lock here.
std::string LirraPeer::codeForAccount(const std::string& account) {
  const std::string code = newCode();
  std::lock_guard lock(mutex_);
  Code kept{account, redirectUrl()};
  // Measured before `kept` is moved from; inside the put() call the move could come first and
  // leave empty strings to count.
  const size_t bytes = sizeof kept + code.size() + kept.account.size() + kept.redirectURI.size();
  codes_.put(code, std::move(kept), bytes);
  return code;
}

FakeResponse LirraPeer::webAuthorizePage(const FakeRequest& request) {
  // A wrong redirect URI gets a page: the browser is never sent to an address the app did not
  // register. Any other problem goes back to the app as an "error_code", as the client reads it.
  const std::string redirect = playedField(request.query, "redirect_uri").value_or("");
  if (redirect != redirectUrl()) {
    return playedHtml(
        page("Login error",
             fmt::format("<p class=\"problem\">This login cannot go on: \"redirect_uri\" "
                         "is \"{}\", not the app's ({}, error_code {})</p>",
                         playedHtmlEscaped(redirect, true), kRedirectMismatch.error,
                         kRedirectMismatch.code)),
        400);
  }
  const std::string state = playedField(request.query, "state").value_or("");
  // Doubles as the decision: while it stays empty the form is shown, and once filled it becomes
  // the query of a redirect to the app.
  FormFields back;
  // A missing client id is an empty optional, which compares unequal to the key and is refused
  // like a wrong one.
  if (playedField(request.query, "client_id") != options_.appKey) {
    back = {{"error", std::string(kInvalidClient.error)},
            {"error_uri", std::string(kWebAuthorizePath)},
            {"error_description", "the client id is not the app's"},
            {"error_code", std::to_string(kInvalidClient.code)}};
  } else if (auto remembered =
                 cookieValue(request.headers.get("Cookie").value_or(""), kLoginCookie)) {
    // A user who allowed before is still signed in here: the page goes on at once.
    std::optional<std::string> account;
    // Decodes the account before the dot, then makes the whole cookie again and compares. A
    // changed name or digest does not match, so the cookie is ignored and the form appears.
    if (const size_t dot = remembered->find('.'); dot != std::string::npos) {
      if (auto name = hexDecode(std::string_view(*remembered).substr(0, dot))) {
        const std::string text(name->begin(), name->end());
        if (!text.empty() && loginCookieFor(text) == *remembered) account = text;
      }
    }
    // A remembered login gets its code without a form, and it does not add to allowed(), which
    // counts answered forms.
    if (account) back = {{"code", codeForAccount(*account)}};
  }
  if (!back.empty()) {
    // The state is returned only if the app sent one; unlike authorizePage(), this page makes up
    // none.
    if (!state.empty()) back.emplace_back("state", state);
    return FakeResponse::redirect(withQuery(redirectUrl(), encodeForm(back)));
  }
  FormFields hidden{{"client_id", options_.appKey}, {"redirect_uri", redirectUrl()}};
  if (!state.empty()) hidden.emplace_back("state", state);
  FakeResponse response = playedHtml(loginForm(kWebAuthorizePath, hidden,
                                               playedField(request.form, "account").value_or(""),
                                               request.method == "POST"));
  unsigned long long visit = 0;
  {
    std::lock_guard lock(mutex_);
    visit = ++issued_;
  }
  response.headers.add("Set-Cookie", fmt::format("{}=v{}; Path=/", kVisitCookie, visit));
  return response;
}

FakeResponse LirraPeer::webAuthorizeAnswer(const FakeRequest& request) {
  FakeRequest asLoaded = request;
  asLoaded.query = request.form;
  asLoaded.headers = HttpHeaders();  // the form's answer is the user's, remembered or not
  // A wrong redirect URI gives 400 and a wrong client id a redirect, and both are returned as they
  // are. Had the headers been kept, a login cookie would also cause a redirect here, and the
  // answer just given, perhaps a refusal, would be lost.
  FakeResponse checked = webAuthorizePage(asLoaded);
  if (checked.status != 200) return checked;
  const std::string action = playedField(request.form, "action").value_or("");
  const std::string account =
      std::string(trimWhitespace(playedField(request.form, "account").value_or("")));
  FormFields back;
  if (action == "refuse") {
    {
      std::lock_guard lock(mutex_);
      ++refused_;
    }
    back = {{"error", "access_denied"},
            {"error_uri", std::string(kWebAuthorizePath)},
            {"error_description", "the user refused the app"},
            {"error_code", std::to_string(kRefusedCode)}};
  } else if (action == "allow" && !account.empty()) {
    {
      std::lock_guard lock(mutex_);
      ++allowed_;
    }
    back = {{"code", codeForAccount(account)}};
  } else {
    // An unknown action or an empty account shows the form once more, with the line that asks for
    // an account.
    asLoaded.method = "POST";
    return webAuthorizePage(asLoaded);
  }
  if (auto state = playedField(request.form, "state"); state && !state->empty()) {
    back.emplace_back("state", *state);
  }
  FakeResponse response = FakeResponse::redirect(withQuery(redirectUrl(), encodeForm(back)));
  // Only an allowed login is remembered. The account cannot be empty here, since that case has
  // already returned.
  if (action == "allow") {
    response.headers.add("Set-Cookie", fmt::format("{}={}; Path=/; HttpOnly", kLoginCookie,
                                                   loginCookieFor(account)));
  }
  return response;
}

// Gathers the call's text fields, query first and then the body's. The result is nullopt only when
// a body typed as multipart cannot be read, and `why` is handed to the reader for the reason.
std::optional<FakeRequest::Params> LirraPeer::webFields(const FakeRequest& request,
                                                        std::string* why) {
  // The client puts every text field in the query, on a POST too, and sends a multipart body
  // whether it holds a file or not; it types it multipart only when it does.
  FakeRequest::Params fields = request.query;
  const std::string contentType = request.headers.get("Content-Type").value_or("");
  if (playedTypeIs(contentType, kMultipartType)) {
    auto parts = readStrictMultipart(request.body, contentType, why);
    if (!parts) return std::nullopt;
    for (FakeRequest::Part& part : *parts) {
      // Parts with a filename are files and are left out; the callers need text fields only.
      if (part.filename.empty()) fields.emplace_back(std::move(part.name), std::move(part.content));
    }
  } else if (!request.body.starts_with("--")) {
    // A body that starts with "--" but is not typed multipart adds nothing: it is taken for the
    // untyped multipart body described above, and reading it as a form would yield junk names.
    for (auto& pair : request.form) fields.push_back(std::move(pair));
  }
  return fields;
}

// Answers a profile lookup for the token's own account. Each check runs, but refuse() keeps the
// first refusal, so their order decides the error: unreadable body, expired token, unknown token,
// missing uid, wrong uid.
FakeResponse LirraPeer::userShow(const FakeRequest& request) {
  LirraCall call;
  call.method = request.method;
  call.path = request.path;
  std::optional<std::pair<Refusal, std::string>> refused;
  auto refuse = [&](const Refusal& kind, std::string text) {
    if (refused) return;
    call.answer.error = std::string(kind.error);
    refused = std::make_pair(kind, std::move(text));
  };
  std::string why;
  if (auto fields = webFields(request, &why)) {
    call.fields = std::move(*fields);
  } else {
    refuse(kParameterError, why);
  }
  bool expired = false;
  {
    std::lock_guard lock(mutex_);
    // Counted down before the token is looked at, so a call with a bad token uses up one expiry
    // too. After expireTokens(2) two calls are refused and the third is judged normally.
    if (expiredCalls_ != 0) {
      expired = true;
      if (expiredCalls_ > 0) --expiredCalls_;
    }
  }
  const auto token = playedField(call.fields, "access_token");
  // Looked up for an expired call as well, so its record still names the account.
  if (auto account = accountOfToken(token.value_or(""))) call.account = *account;
  if (expired) {
    refuse(kExpiredToken, "the access token has expired");
  }
  if (call.account.empty()) {
    refuse(kUnknownToken, token ? "the access token is not one the service gave"
                                : "the call carries no access token");
  }
  const std::string uid = playedField(call.fields, "uid").value_or("");
  if (uid.empty()) refuse(kMissingParameter, "the call names no \"uid\"");
  // A missing uid fails this test too, as uidFor() is never empty, but the refusal made just
  // before it stands.
  if (uid != uidFor(call.account)) {
    refuse(kNoSuchUser, "no account has that \"uid\"");
  }
  // Taken even for a refused call, and noted in the record so that a test can tell a planned fault
  // from a plain refusal.
  call.answer.fault = fault_.take();
  // std::stoll() runs only for a call that was not refused, whose uid therefore equals uidFor()
  // and is a ten-digit number.
  const FakeResponse response =
      refused ? jsonReply(request.path, refused->first.status,
                          refusal(refused->first, request.path, refused->second), call.answer.fault,
                          false)
              : jsonReply(request.path, 200,
                          {{"id", Value(std::stoll(uid))},
                           {"idstr", Value(uid)},
                           {"screen_name", Value(call.account)},
                           {"name", Value(call.account)}},
                          call.answer.fault, false);
  // Read from the response, because a fault can change the status: Empty turns a 400 into a 200.
  call.answer.status = response.status;
  std::lock_guard lock(mutex_);
  calls_.add(std::move(call), requestBytes(request));
  return response;
}

FakeResponse LirraPeer::finishedPage(const FakeRequest& request) {
  // Both login pages send "error_code" back when a login fails, so its presence alone picks the
  // text.
  const bool refusedLogin = playedField(request.query, "error_code").has_value();
  return playedHtml(
      page("Login finished", refusedLogin ? "<p>The app was not allowed to use your account.</p>"
                                          : "<p>Login finished: you can go back to the app.</p>"));
}

std::string LirraPeer::newCode() {
  static std::random_device device;
  std::string code;
  {
    std::lock_guard lock(mutex_);
    // SHA-1 gives 40 hex digits, of which 32 are kept. The counter makes the hashed text differ
    // from call to call even if the random numbers repeat.
    code = hexEncode(sha1(fmt::format("{}:{}:{}", device(), device(), ++issued_))).substr(0, 32);
  }
  // Adds characters that must be percent-encoded in a form, where a bare "+" would be read as a
  // space. The second position counts the slash already put in, so "+" follows 13 hex digits, and
  // the code grows from 32 to 36 characters.
  if (options_.escapedCodes) {
    code.insert(4, "/");
    code.insert(14, "+");
    code += "==";
  }
  return code;
}

// Writes `reply` as JSON, or what the fault puts in its place. The handler has done its work by
// now, so a fault changes what the client sees and not what happened: a code stays spent and a
// status keeps its number.
FakeResponse LirraPeer::jsonReply(std::string_view path, int status, const Value::Dictionary& reply,
                                  LirraFault fault, bool tokenReply) const {
  FakeResponse response = FakeResponse::text("", status);
  response.contentType = "application/json; charset=utf-8";
  switch (fault) {
    case LirraFault::None:
      response.body = toJson(Value(reply));
      break;
    case LirraFault::Empty:
      response.status = 200;
      break;
    case LirraFault::NotUtf8:
      response.status = 200;
      // \xE9 opens a three-byte UTF-8 sequence but a space follows it, and \xFF and \xFE never
      // occur in UTF-8, so strict decoding fails.
      response.body = "{\"text\":\"caf\xE9 \xFF\xFE\"}";
      break;
    case LirraFault::NotJson:
      response.status = 200;
      response.body = "<html><body>Service busy, try again</body></html>";
      response.contentType = "text/html; charset=utf-8";
      break;
    case LirraFault::Array:
      response.status = 200;
      // The true reply wrapped in a list: valid JSON whose top level is not the object a client
      // expects.
      response.body = toJson(Value(Value::Array{Value(reply)}));
      break;
    case LirraFault::ErrorCode:
      response.status = kSystemError.status;
      response.body = toJson(Value(refusal(kSystemError, path, "the service failed")));
      break;
    case LirraFault::NoUid: {
      // Only a granted token reply loses its "uid". Refusals and the other calls pass through with
      // body and status unchanged.
      Value::Dictionary without = reply;
      if (tokenReply) without.erase("uid");
      response.body = toJson(Value(without));
      break;
    }
    case LirraFault::ServerError:
      response.status = 500;
      response.body = "<html><body><h1>500 Internal Server Error</h1></body></html>";
      response.contentType = "text/html; charset=utf-8";
      break;
  }
  return response;
}

// Checks a token request step by step and trades a code or a password for a token. Both token
// paths use it; `form` holds the fields to judge, which for the web path are not just the body's.
FakeResponse LirraPeer::tokenGrant(const FakeRequest& request, const FakeRequest::Params& form,
                                   bool formRequired) {
  LirraGrant grant;
  grant.path = request.path;
  grant.fields = form;
  grant.grantType = playedField(form, "grant_type").value_or("");
  // Unlike the lambda of this name in the other handlers, this one does not keep an earlier
  // refusal, so each use below has to test `refused` first.
  auto refuse = [&](const Refusal& kind, std::string text) {
    grant.answer.error = std::string(kind.error);
    return std::make_pair(kind, std::move(text));
  };
  std::optional<std::pair<Refusal, std::string>> refused;
  const std::string contentType = request.headers.get("Content-Type").value_or("");
  if (formRequired && !playedTypeIs(contentType, kFormType)) {
    refused = refuse(kInvalidRequest, fmt::format("the body is {}, not a form",
                                                  contentType.empty() ? "untyped" : contentType));
  }
  std::vector<std::string_view> required{"client_id", "client_secret", "grant_type",
                                         "redirect_uri"};
  if (grant.grantType == "authorization_code") required.push_back("code");
  if (grant.grantType == "password") {
    required.push_back("username");
    required.push_back("password");
  }
  for (std::string_view name : required) {
    // Missing and empty count alike, and the first name in the list wins: a form with neither
    // "client_id" nor "code" is told about "client_id".
    if (!refused && playedField(form, name).value_or("").empty()) {
      refused = refuse(kInvalidRequest, fmt::format("the form has no \"{}\"", name));
    }
  }
  if (!refused && (playedField(form, "client_id") != options_.appKey ||
                   playedField(form, "client_secret") != options_.appSecret)) {
    refused = refuse(kInvalidClient, "the client id or secret is not the app's");
  }
  // Comes after the client check, so an unknown grant type with a wrong secret is reported as
  // "invalid_client". An empty grant type was already refused as a missing field.
  if (!refused && grant.grantType != "authorization_code" && grant.grantType != "password") {
    refused = refuse(kUnsupportedGrant, "the grant type is unknown");
  }
  if (!refused && playedField(form, "redirect_uri") != redirectUrl()) {
    refused = refuse(kRedirectMismatch, "the redirect URI is not the app's");
  }
  if (!refused && grant.grantType == "authorization_code") {
    // The dereference holds because "code" was among the required names for this grant type.
    const std::string code = *playedField(form, "code");
    // Reached only when the checks above passed, so a request with a wrong secret does not spend
    // the code.
    std::lock_guard lock(mutex_);
    // A code is good once, whatever the answer.
    if (const Code* issued = codes_.find(code)) {
      // Copied before the erase, since `issued` points into the store.
      grant.account = issued->account;
      codes_.erase(code);
    } else {
      refused = refuse(kInvalidGrant, "the code is unknown or used");
    }
  }
  if (!refused && grant.grantType == "password") {
    // Any user name goes with the one configured password. The account is set before the password
    // is compared, so the record of a failed attempt names it.
    grant.account = *playedField(form, "username");
    if (playedField(form, "password") != options_.password) {
      refused = refuse(kInvalidGrant, "the user name or password is wrong");
    }
  }

  grant.answer.fault = fault_.take();
  // "expires_in" is sent as a number and "remind_in" as the same number in text. Only the granted
  // reply passes true at the end, which lets the NoUid fault remove its "uid".
  FakeResponse response = refused
                              ? jsonReply(request.path, refused->first.status,
                                          refusal(refused->first, request.path, refused->second),
                                          grant.answer.fault, false)
                              : jsonReply(request.path, 200,
                                          {{"access_token", Value(tokenFor(grant.account))},
                                           {"expires_in", Value(options_.expiresIn)},
                                           {"remind_in", Value(std::to_string(options_.expiresIn))},
                                           {"uid", Value(uidFor(grant.account))}},
                                          grant.answer.fault, true);
  grant.answer.status = response.status;
  std::lock_guard lock(mutex_);
  grants_.add(std::move(grant), requestBytes(request));
  return response;
}

// Takes a plain status update or an upload with a picture. The record is filled in as far as the
// body can be read, even for a refused call, and refuse() keeps the first problem found.
FakeResponse LirraPeer::post(const FakeRequest& request, std::string* detail) {
  LirraPost record;
  record.path = request.path;
  const bool upload = request.path == kUploadPath;
  const std::string contentType = request.headers.get("Content-Type").value_or("");
  std::optional<std::pair<Refusal, std::string>> refused;
  auto refuse = [&](const Refusal& kind, std::string text) {
    if (refused) return;
    record.answer.error = std::string(kind.error);
    refused = std::make_pair(kind, std::move(text));
  };

  // The fields, from the form or the parts (the query carries none on a POST).
  FakeRequest::Params fields;
  const FakeRequest::Part* picture = nullptr;
  // `picture` points into this vector, so it lives at function scope and must not grow or shrink
  // once the loop below has run.
  std::vector<FakeRequest::Part> parts;
  if (upload) {
    std::string why;
    if (auto read = readStrictMultipart(request.body, contentType, &why)) {
      parts = std::move(*read);
      for (const FakeRequest::Part& part : parts) {
        // The filename makes a part a file. A "pic" without one falls through to the text fields,
        // and the upload is then refused for having no picture.
        if (part.name == "pic" && !part.filename.empty()) {
          if (picture) refuse(kParameterError, "the body holds \"pic\" twice");
          picture = &part;
        } else if (part.filename.empty()) {
          fields.emplace_back(part.name, part.content);
        } else {
          refuse(kParameterError, fmt::format("the file part \"{}\" is not \"pic\"", part.name));
        }
      }
      if (!picture) refuse(kMissingParameter, "the upload has no \"pic\" file part");
    } else {
      refuse(kParameterError, why);
    }
  } else if (!playedTypeIs(contentType, kFormType)) {
    refuse(kParameterError, fmt::format("the body is {}, not a form",
                                        contentType.empty() ? "untyped" : contentType));
  } else {
    fields = request.form;
  }
  record.text = playedField(fields, "status").value_or("");
  record.source = playedField(fields, "source").value_or("");
  record.uid = playedField(fields, "uid").value_or("");
  if (picture) {
    record.picture = Data(picture->content.begin(), picture->content.end());
    record.pictureFilename = picture->filename;
    record.pictureType = picture->contentType;
    // Marked as PNG only when the signature is there and the image also decodes, so a file cut off
    // after its first bytes does not count. Another image format keeps its bytes in the record but
    // gets no size.
    if (picture->content.starts_with(kPngSignature)) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(picture->content.data());
      if (auto image = ui::Image::withData(std::span(bytes, picture->content.size()))) {
        record.pictureIsPng = true;
        record.pictureWidth = image->pixelWidth();
        record.pictureHeight = image->pixelHeight();
      }
    }
  }

  const auto token = playedField(fields, "access_token");
  // Skipped when the body was already refused, so such a record has no account.
  if (!refused) {
    if (auto account = accountOfToken(token.value_or(""))) {
      record.account = *account;
    } else {
      refuse(kInvalidToken, token ? "the access token is not one the service gave"
                                  : "the call carries no access token");
    }
  }
  // An empty source key in the options turns this check off.
  if (!options_.sourceKey.empty() && record.source != options_.sourceKey) {
    refuse(kBadSource, "\"source\" is not the app's source key");
  }
  // Only a missing status is refused; an empty one is accepted.
  if (!playedField(fields, "status")) refuse(kMissingParameter, "the call has no \"status\"");
  // A picture sent under another type is taken as it is; the bytes are held against the type only
  // when it claims PNG.
  if (picture && !record.pictureIsPng && picture->contentType == "image/png") {
    refuse(kParameterError, "\"pic\" says image/png but is no PNG");
  }

  record.answer.fault = fault_.take();
  Value::Dictionary status;
  if (!refused) {
    std::lock_guard lock(mutex_);
    // Numbers go to accepted posts only, so refusals leave no gaps. A count of 7 gives
    // "4100000000000007", which fits the signed 64-bit value that std::stoll() returns.
    record.id = std::to_string(4100000000000000ULL + ++statuses_);
    status = {{"id", Value(std::stoll(record.id))},
              {"idstr", Value(record.id)},
              {"text", Value(record.text)},
              {"source", Value(record.source)},
              {"user", Value(Value::Dictionary{{"idstr", Value(uidFor(record.account))},
                                               {"screen_name", Value(record.account)}})}};
    // The first 22 of the 40 hex digits of the picture's SHA-1, so the same bytes get the same id
    // each time.
    if (picture) status["pic_id"] = Value(hexEncode(sha1(picture->content)).substr(0, 22));
  }
  FakeResponse response = refused
                              ? jsonReply(request.path, refused->first.status,
                                          refusal(refused->first, request.path, refused->second),
                                          record.answer.fault, false)
                              : jsonReply(request.path, 200, status, record.answer.fault, false);
  record.answer.status = response.status;
  if (upload) {
    // Uploads describe themselves with their fields, secrets cut short, and the picture's size. If
    // nothing could be read from the body, the reason for the refusal is shown instead.
    std::string shown = shownFields(fields);
    if (picture) {
      shown += fmt::format(" pic={}{}", formatExactByteCount(picture->content.size()),
                           record.pictureIsPng ? " PNG" : "");
    }
    *detail = refused && fields.empty() ? refused->second : shown;
  }
  std::lock_guard lock(mutex_);
  posts_.add(std::move(record), requestBytes(request));
  return response;
}

// Serves both follow and unfollow; `create` tells them apart, is kept in the record and returns as
// "following". The first refusal stands, in the order body type, token, source, missing account.
FakeResponse LirraPeer::follow(const FakeRequest& request, bool create) {
  LirraFollow record;
  record.create = create;
  std::optional<std::pair<Refusal, std::string>> refused;
  auto refuse = [&](const Refusal& kind, std::string text) {
    if (refused) return;
    record.answer.error = std::string(kind.error);
    refused = std::make_pair(kind, std::move(text));
  };
  const std::string contentType = request.headers.get("Content-Type").value_or("");
  if (!playedTypeIs(contentType, kFormType)) {
    refuse(kParameterError, fmt::format("the body is {}, not a form",
                                        contentType.empty() ? "untyped" : contentType));
  }
  // Read even if the body type was refused, so the record shows what the client sent.
  record.uid = playedField(request.form, "uid").value_or("");
  record.screenName = playedField(request.form, "screen_name").value_or("");
  record.source = playedField(request.form, "source").value_or("");
  if (auto account = accountOfToken(playedField(request.form, "access_token").value_or(""))) {
    record.account = *account;
  } else {
    refuse(kInvalidToken, "the access token is not one the service gave");
  }
  if (!options_.sourceKey.empty() && record.source != options_.sourceKey) {
    refuse(kBadSource, "\"source\" is not the app's source key");
  }
  // Either a uid or a screen name is enough to name the account.
  if (record.uid.empty() && record.screenName.empty()) {
    refuse(kMissingParameter, "the call names no account to follow");
  }
  record.answer.fault = fault_.take();
  // The reply repeats the names from the request. No list of who follows whom is kept, so
  // unfollowing an account that was never followed succeeds as well.
  FakeResponse response = refused
                              ? jsonReply(request.path, refused->first.status,
                                          refusal(refused->first, request.path, refused->second),
                                          record.answer.fault, false)
                              : jsonReply(request.path, 200,
                                          {{"idstr", Value(record.uid)},
                                           {"screen_name", Value(record.screenName)},
                                           {"following", Value(create)}},
                                          record.answer.fault, false);
  record.answer.status = response.status;
  std::lock_guard lock(mutex_);
  // Added last, once the status is known, because the record is moved into the store.
  follows_.add(std::move(record), requestBytes(request));
  return response;
}

}  // namespace platform
