/*
 * Runs a login to the Tuno platform and then sends calls with the token and open id it yields. A
 * login starts in authorize and goes out to the browser or to a dialog; its result comes back
 * through handleOpenURL or the dialog's delegate calls, and both routes meet in pennonDialogLogin
 * or pennonDialogNotLogin. A caught token is only half a login: the "me" request must still bring
 * the open id, and until then startAPICall refuses to send. Generic requests go through openUrl,
 * which keeps just the latest one in request_, while API calls live side by side in apiRequests_
 * until routeResponse removes them.
 */
#include "publish/ZNShare/SDK/TunoZone/PennonOAuth.h"

#include <cstdio>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/SystemLog.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "publish/ZNShare/SDK/TunoZone/TunoRegistration.h"

namespace tidora {
namespace {

// Every line this client logs goes through here, so no token or open id reaches the log.
void pennonOAuthLog(std::string_view line) {
  // Tested first so that no masking work is done when logging is off.
  if (!platform::SystemLog::isEnabled()) return;
  platform::SystemLog::write(PennonRequest::maskSecrets(line));
}

// The API host's URL for `path`; the bare path when the role is unknown.
std::string tunoApiURL(std::string_view path) {
  return platform::HostRoles::shared()
      .url(PennonOAuth::kApiHostRole, path)
      .value_or(std::string(path));
}

// The separator depends on the text so far, not on the position: {"a", "b"} gives "a,b" and {"a",
// "", "b"} gives "a,,b", but a leading empty name leaves no mark, so {"", "a"} gives "a". An empty
// list gives an empty text.
std::string joined(const std::vector<std::string>& names, std::string_view separator) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += separator;
    text += name;
  }
  return text;
}

}  // namespace

std::shared_ptr<PennonOAuth> PennonOAuth::initWithAppId(
    std::string appId, std::weak_ptr<PennonSessionDelegate> delegate) {
  // The constructor is private, so std::make_shared cannot reach it and a plain new is used. The
  // shared_ptr must own the object before any login or call starts, because weak_from_this() and
  // shared_from_this() work only from then on.
  return std::shared_ptr<PennonOAuth>(new PennonOAuth(std::move(appId), std::move(delegate)));
}

PennonOAuth::PennonOAuth(std::string appId, std::weak_ptr<PennonSessionDelegate> delegate)
    : appId_(std::move(appId)),
      redirectURI_(TunoRegistration::defaultRedirectURI()),
      sessionDelegate_(std::move(delegate)) {}

// A dialog still on the window holds its client weakly, so it tells a client that is gone
// nothing.
PennonOAuth::~PennonOAuth() = default;

// The one way out for the generic family and for "me". The common parameters are set after the
// caller has filled `params`, and the session's values are read at this moment, so a request made
// before login simply goes without them.
std::shared_ptr<PennonRequest> PennonOAuth::openUrl(std::string url, PennonParams params,
                                                    std::string httpMethod,
                                                    std::weak_ptr<PennonRequestDelegate> delegate) {
  params.set("format", "json");
  params.set("oauth_consumer_key", appId_);
  if (isSessionValid()) params.set("access_token", *accessToken_);
  if (isOpenIdValid()) params.set("openid", *openId_);
  request_ = PennonRequest::getRequestWithParams(std::move(params), std::move(httpMethod),
                                                 std::move(delegate), std::move(url));
  // Connected only after request_ holds it, so request() already names the new request if its
  // delegate is told something during connect().
  request_->connect();
  return request_;
}

std::string PennonOAuth::getOwnBaseUrl() const {
  return "pennon" + appId_ + "://" + redirectURI_;
}

std::string PennonOAuth::loginDialogURL() {
  const std::string path = std::string(kOAuthPathPrefix) + std::string(kLoginDialogMethod);
  return platform::HostRoles::shared().url(kOAuthHostRole, path).value_or(path);
}

PennonParams PennonOAuth::loginParams() const {
  const platform::ui::Device& device = platform::ui::Device::currentDevice();
  char clientOs[64];
  // "%f" writes six decimals, so a version of 7 is sent as "7.000000". snprintf never writes past
  // the buffer and ends the text with a null.
  std::snprintf(clientOs, sizeof clientOs, "%f",
                static_cast<double>(platform::floatValue(device.systemVersion())));
  PennonParams params{
      {"response_type", "token"},
      {"client_id", appId_},
      {"type", "user_agent"},
      {"redirect_uri", redirectURI_},
      {"display", "mobile"},
      {"client_os", std::string(clientOs)},
      {"client_machine", device.name()},
      {"client_version", kClientVersion},
  };
  // Unset permissions leave "scope" out altogether; a set but empty list still sends it, with an
  // empty value.
  if (permissions_) params.set("scope", joined(*permissions_, ","));
  return params;
}

void PennonOAuth::authorizeWithPennonAppAuthInSafari(bool inSafari) {
  PennonParams params = loginParams();
  const std::string loginURL = loginDialogURL();
  pennonOAuthLog("loginDialogURL: " + loginURL);

  if (inSafari && platform::ui::Device::currentDevice().isMultitaskingSupported()) {
    // Only this copy of the parameters gets the app's own address; redirectURI_ stays unchanged,
    // so the next login in the dialog starts from the plain one again.
    params.set("redirect_uri", getOwnBaseUrl());
    const std::string pageURL = PennonRequest::serializeURL(loginURL, params);
    // Leaving here keeps loginDialog_ as it was. The login then goes on in handleOpenURL, once the
    // browser calls the app back.
    if (platform::ui::Application::shared().openURL(pageURL)) return;
  }

  // The client owns the dialog, so the dialog gets only a weak reference back; a strong one would
  // keep both alive for good.
  loginDialog_ = PennonLoginView::initWithURL(loginURL, std::move(params), weak_from_this());
  loginDialog_->show();
}

// For example, "a=1&b=x=y&a=2" gives a = "2" and b = "x=y": each pair is split at its first "=",
// so later ones stay in the value. Names are stored as they come, without decoding. An empty query
// gives an empty map.
std::map<std::string, std::string> PennonOAuth::parseURLParams(std::string_view query) {
  std::map<std::string, std::string> params;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // Without another "&" the rest becomes empty, which ends the loop; the substr above has then
    // already taken the whole remainder as the last pair.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const size_t equals = pair.find('=');
    const std::string name(pair.substr(0, equals));
    const std::string_view raw =
        equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
    std::optional<std::string> value = platform::percentDecode(raw);
    if (value) {
      params[name] = std::move(*value);
    } else {
      // An undecodable value also removes an earlier good one of the same name, so the last
      // occurrence decides in either case.
      params.erase(name);
    }
  }
  return params;
}

void PennonOAuth::authorize(std::optional<std::vector<std::string>> permissions, bool inSafari) {
  authorize(std::move(permissions), std::nullopt, inSafari);
}

void PennonOAuth::authorize(std::optional<std::vector<std::string>> permissions,
                            std::optional<std::string> localAppId, bool inSafari) {
  localAppId_ = std::move(localAppId);
  // Stored before the login starts, since loginParams reads permissions_. They stay stored, so a
  // login restarted from handleOpenURL asks for the same scope.
  permissions_ = std::move(permissions);
  authorizeWithPennonAppAuthInSafari(inSafari);
}

void PennonOAuth::logout(const std::shared_ptr<PennonSessionDelegate>&) {}

std::shared_ptr<PennonRequest> PennonOAuth::requestWithParams(
    PennonParams params, std::weak_ptr<PennonRequestDelegate> delegate) {
  const PennonParamValue* method = params.find("method");
  if (method == nullptr) {
    pennonOAuthLog("API Method must be specified");
    return nullptr;
  }
  const std::string methodName = method->text();
  PennonParams rest;
  // Copies the parameters in their order without "method", which becomes part of the URL instead.
  // `params` is left in place, as `method` points into it.
  for (const auto& [name, value] : params.entries()) {
    if (name != "method") rest.set(name, value);
  }
  return requestWithMethodName(methodName, std::move(rest), "GET", std::move(delegate));
}

std::shared_ptr<PennonRequest> PennonOAuth::requestWithMethodName(
    std::string_view methodName, PennonParams params, std::string httpMethod,
    std::weak_ptr<PennonRequestDelegate> delegate) {
  return openUrl(tunoApiURL(methodName), std::move(params), std::move(httpMethod),
                 std::move(delegate));
}

std::shared_ptr<PennonRequest> PennonOAuth::requestWithGraphPath(
    std::string_view graphPath, std::weak_ptr<PennonRequestDelegate> delegate) {
  return requestWithGraphPath(graphPath, PennonParams(), "GET", std::move(delegate));
}

std::shared_ptr<PennonRequest> PennonOAuth::requestWithGraphPath(
    std::string_view graphPath, PennonParams params,
    std::weak_ptr<PennonRequestDelegate> delegate) {
  return requestWithGraphPath(graphPath, std::move(params), "GET", std::move(delegate));
}

std::shared_ptr<PennonRequest> PennonOAuth::requestWithGraphPath(
    std::string_view graphPath, PennonParams params, std::string httpMethod,
    std::weak_ptr<PennonRequestDelegate> delegate) {
  return openUrl(tunoApiURL(std::string(kOAuthPathPrefix) + std::string(graphPath)),
                 std::move(params), std::move(httpMethod), std::move(delegate));
}

// Takes a token first, then the two requests to log in again, then the failure. A restarted login
// tells the session delegate nothing yet; it hears the result of the new attempt.
bool PennonOAuth::handleOpenURL(const std::string& url) {
  if (!url.starts_with(getOwnBaseUrl())) return false;
  std::string_view text = url;
  // The fragment wins over the query: from "...?a=1#b=2" only "b=2" is read. An address with
  // neither gives no parameters and so ends below as cancelled.
  if (const size_t hash = text.find('#'); hash != std::string_view::npos) {
    text = text.substr(hash + 1);
  } else if (const size_t question = text.find('?'); question != std::string_view::npos) {
    text = text.substr(question + 1);
  } else {
    text = {};
  }
  const std::map<std::string, std::string> params = parseURLParams(text);
  // The pointers it gives refer into `params` and are valid only as long as that map lives.
  const auto find = [&](const char* name) -> const std::string* {
    const auto it = params.find(name);
    return it == params.end() ? nullptr : &it->second;
  };

  if (const std::string* token = find("access_token")) {
    platform::Date expiry = platform::Date::distantFuture();
    if (const std::string* expiresIn = find("expires_in")) {
      // With "3600" the expiry is one hour from now; 0 leaves the distant future set above.
      if (const int64_t seconds = platform::longLongValue(*expiresIn); seconds != 0) {
        expiry = platform::Clock::now().addingTimeInterval(static_cast<double>(seconds));
      }
    }
    pennonDialogLogin(*token, expiry);
    return true;
  }
  const std::string* error = find("error");
  if (error != nullptr && *error == "service_disabled_use_browser") {
    authorizeWithPennonAppAuthInSafari(true);
    return true;
  }
  if (error != nullptr && *error == "service_disabled") {
    authorizeWithPennonAppAuthInSafari(false);
    return true;
  }
  // An "access_denied" alone counts as cancelled, but together with an "error_code" it is a
  // failure, as is any other error text reaching this point.
  const bool cancelled =
      find("error_code") == nullptr && (error == nullptr || *error == "access_denied");
  pennonDialogNotLogin(cancelled);
  return true;
}

// ---- API calls ----

bool PennonOAuth::startAPICall(std::string_view path, std::string httpMethod, PennonParams params,
                               void (PennonOAuth::*answer)(const APIResponse*)) {
  // Both tests are needed: the token and the open id are dereferenced below, and reading an empty
  // optional is undefined.
  if (!isSessionValid() || !isOpenIdValid()) return false;
  // The client keeps the call and the call keeps this callback, so capturing a strong reference
  // would close a cycle. An answer arriving after the client is gone is dropped.
  std::weak_ptr<PennonOAuth> weakSelf = weak_from_this();
  std::shared_ptr<APIBase> call = APIBase::initWithTarget(
      [weakSelf, answer](const APIResponse& response) {
        if (auto self = weakSelf.lock()) ((*self).*answer)(&response);
      },
      std::move(httpMethod));
  // Kept before it is sent, so that an answer given during openUrl finds its entry to remove;
  // stored afterwards, the finished call would stay in the map.
  apiRequests_[std::to_string(call->seq())] = call;
  call->openUrl(tunoApiURL(path), *accessToken_, *openId_, appId_, std::move(params));
  return true;
}

bool PennonOAuth::getUserInfo() {
  return startAPICall("user/read_user_info", "GET", PennonParams(),
                      &PennonOAuth::getUserInfoResponse);
}

bool PennonOAuth::getListAlbum() {
  return startAPICall("pics/list_album", "GET", PennonParams(), &PennonOAuth::getListAlbumResponse);
}

bool PennonOAuth::getListPhotoWithParams(PennonParams params) {
  return startAPICall("pics/list_photo", "GET", std::move(params),
                      &PennonOAuth::getListPhotoResponse);
}

bool PennonOAuth::addShareWithParams(PennonParams params) {
  return startAPICall("share/post_share", "POST", std::move(params),
                      &PennonOAuth::addShareResponse);
}

bool PennonOAuth::uploadPicWithParams(PennonParams params) {
  return startAPICall("pics/upload_pic", "POST", std::move(params),
                      &PennonOAuth::uploadPicResponse);
}

bool PennonOAuth::addAlbumWithParams(PennonParams params) {
  return startAPICall("pics/add_album", "POST", std::move(params), &PennonOAuth::addAlbumResponse);
}

bool PennonOAuth::addOneBlogWithParams(PennonParams params) {
  return startAPICall("note/add_one_note", "POST", std::move(params),
                      &PennonOAuth::addOneBlogResponse);
}

bool PennonOAuth::checkPageFansWithParams(PennonParams params) {
  return startAPICall("user/check_page_follows", "GET", std::move(params),
                      &PennonOAuth::checkPageFansResponse);
}

bool PennonOAuth::addTopicWithParams(PennonParams params) {
  // Posts to the same path as addShareWithParams. What differs is the answer method, so the
  // session delegate can tell the two apart.
  return startAPICall("share/post_share", "POST", std::move(params),
                      &PennonOAuth::addTopicResponse);
}

void PennonOAuth::deleteAPIRequestBySeq(int32_t seq) {
  // The keys are decimal text, so 7 is looked up as "7". A number with no entry is ignored.
  apiRequests_.erase(std::to_string(seq));
}

void PennonOAuth::routeResponse(const APIResponse* response,
                                void (PennonSessionDelegate::*method)(const APIResponse&)) {
  if (response == nullptr) return;
  // The call made the response; keep both until the delegate is done with it.
  const APIResponse answer = *response;
  // The delegate may let go of the last outside reference to this client while it is being told.
  const auto self = shared_from_this();
  // Removed before the delegate hears the answer, so that it no longer sees the finished call in
  // apiRequests() and can start another one from there.
  deleteAPIRequestBySeq(answer.seq);
  // A call through a pointer to a virtual member still reaches the delegate's override.
  if (auto delegate = sessionDelegate_.lock()) ((*delegate).*method)(answer);
}

// This and the eight methods after it only pick the delegate method to tell; the null test, the
// clean-up and the lifetime care are all in routeResponse.
void PennonOAuth::getUserInfoResponse(const APIResponse* response) {
  routeResponse(response, &PennonSessionDelegate::getUserInfoResponse);
}
void PennonOAuth::getListAlbumResponse(const APIResponse* response) {
  routeResponse(response, &PennonSessionDelegate::getListAlbumResponse);
}
void PennonOAuth::getListPhotoResponse(const APIResponse* response) {
  routeResponse(response, &PennonSessionDelegate::getListPhotoResponse);
}
void PennonOAuth::checkPageFansResponse(const APIResponse* response) {
  routeResponse(response, &PennonSessionDelegate::checkPageFansResponse);
}
void PennonOAuth::addShareResponse(const APIResponse* response) {
  routeResponse(response, &PennonSessionDelegate::addShareResponse);
}
void PennonOAuth::addAlbumResponse(const APIResponse* response) {
  routeResponse(response, &PennonSessionDelegate::addAlbumResponse);
}
void PennonOAuth::uploadPicResponse(const APIResponse* response) {
  routeResponse(response, &PennonSessionDelegate::uploadPicResponse);
}
void PennonOAuth::addOneBlogResponse(const APIResponse* response) {
  routeResponse(response, &PennonSessionDelegate::addOneBlogResponse);
}
void PennonOAuth::addTopicResponse(const APIResponse* response) {
  routeResponse(response, &PennonSessionDelegate::addTopicResponse);
}

// ---- The login's results ----

void PennonOAuth::pennonDialogLogin(const std::string& token,
                                    std::optional<platform::Date> expirationDate) {
  accessToken_ = token;
  expirationDate_ = expirationDate;
  // The client is the request's delegate here, so the login continues in requestDidLoad or
  // requestDidFailWithError. Only there is the dialog dismissed and the session delegate told.
  requestWithGraphPath(kMeGraphPath, PennonParams{{"access_token", token}}, weak_from_this());
}

void PennonOAuth::pennonDialogNotLogin(bool cancelled) {
  // Holds the client until the delegate returns, since the delegate may drop it in response.
  const auto self = shared_from_this();
  if (auto delegate = sessionDelegate_.lock()) delegate->pennonDidNotLogin(cancelled);
}

void PennonOAuth::pennonDidNotNetWork() {
  const auto self = shared_from_this();
  if (auto delegate = sessionDelegate_.lock()) delegate->pennonDidNotNetWork();
}

// ---- The "me" request ----

platform::Value PennonOAuth::readMeAnswer(const platform::Data& body) {
  const platform::Value none{platform::Value::Dictionary{}};
  // A view on the body's own bytes, without a copy; `body` must outlive the parsing.
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  if (!platform::isValidUtf8(text)) return none;
  // The answer is JSONP: "callback( {...} );". Its object lies between the outermost
  // parentheses, wherever the service puts its spaces.
  const size_t open = text.find('(');
  const size_t close = text.rfind(')');
  // The order test matters as well: for ")(" the length below would wrap around to a huge unsigned
  // number.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return none;
  }
  // In `callback( {"openid":"A(1)"} );` the first "(" is at 8 and the last ")" at 28, so 28 - 8 -
  // 1 = 19 characters are parsed. The parentheses inside the value do no harm, because the search
  // runs from both ends.
  std::optional<platform::Value> object =
      platform::parseJson(text.substr(open + 1, close - open - 1));
  // Valid JSON of another kind, such as an array, is refused too, so callers can look up keys
  // without testing the type.
  if (!object || !object->isDictionary()) return none;
  return std::move(*object);
}

void PennonOAuth::failMe() {
  // A token whose open id is unknown posts nothing: the account must not look bound.
  accessToken_.reset();
  // Token and date are cleared before anyone is told, so a delegate asking isSessionValid() from
  // pennonDidNotLogin gets false.
  expirationDate_.reset();
  if (loginDialog_) loginDialog_->dismissWithSuccess(false, true);
  pennonDialogNotLogin(false);
}

void PennonOAuth::requestDidFailWithError(PennonRequest&, const platform::Error& error) {
  const auto self = shared_from_this();
  // Logs only the error's domain and code.
  pennonOAuthLog("Failed to expire the session: " + error.domain + " " +
                 std::to_string(error.code));
  failMe();
}

void PennonOAuth::requestDidReceiveResponse(PennonRequest&, const platform::HttpResponse&) {}

// Works from the raw `data` and leaves the parsed value unused, because the JSONP wrapping has to
// be taken off first.
void PennonOAuth::requestDidLoad(PennonRequest&, const platform::Value&,
                                 const platform::Data& data) {
  // The client is still used for the log line after the delegate returns, so it must outlive that
  // call.
  const auto self = shared_from_this();
  const platform::Value answer = readMeAnswer(data);
  const std::string* openId = answer["openid"].stringPtr();
  // An empty open id counts as missing; stored, it would pass isOpenIdValid(), which tests only
  // for presence.
  if (answer.size() == 0 || openId == nullptr || openId->empty()) {
    pennonOAuthLog("me: no open id in the answer");
    failMe();
    return;
  }
  // Set before the delegate is told, so that API calls can be started right from pennonDidLogin.
  openId_ = *openId;
  if (loginDialog_) loginDialog_->dismissWithSuccess(true, true);
  if (auto delegate = sessionDelegate_.lock()) delegate->pennonDidLogin();
  // Read for the log alone; an answer without it is still a successful login.
  const std::string* clientId = answer["client_id"].stringPtr();
  pennonOAuthLog("client_id=" + (clientId ? *clientId : std::string()) +
                 "&openid=" + platform::maskSecret(*openId_));
}

}  // namespace tidora
