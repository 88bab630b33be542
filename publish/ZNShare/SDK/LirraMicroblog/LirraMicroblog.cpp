/*
 * Signs a user in and makes API calls with the resulting token. A log-in arrives either as a URL
 * from the client app or as a code exchanged over the network, and both paths end in the same
 * finish, fail and cancel methods, which store the session and inform the delegate. One flag marks
 * a hand-over to the client app, one pointer holds the token exchange, and a set owns the API
 * calls in flight. State is changed before the delegate is called, because the delegate may call
 * straight back in. The object must be owned by a shared_ptr, since requests receive weak
 * references to it.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblog.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretMask.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/ValueDescription.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/HTTPCookieStorage.h"

namespace tidora {
namespace {

// The device as the client asks it: a tablet tries the tablet app's scheme first.
bool deviceIsPad() {
  return platform::ui::Device::currentDevice().userInterfaceIdiom() ==
         platform::ui::UserInterfaceIdiom::Pad;
}

bool deviceSupportsMultitasking() {
  return platform::ui::Device::currentDevice().isMultitaskingSupported();
}

// A value of an answer as the phone's string fields held it: a text as it is, a number as its
// text; nullopt for anything else.
std::optional<std::string> textOf(const platform::Value& value) {
  // Servers and callback URLs differ in whether ids and lifetimes are numbers or texts; reading
  // both as text lets the callers treat 31730 and "31730" alike.
  if (const std::string* text = value.stringPtr()) return *text;
  if (value.isNumber()) return platform::description(value);
  return std::nullopt;
}

// True when `name` stands in `url` as a parameter (at the start, or after "?", "&" or "#"),
// with a value or bare.
bool carriesParam(std::string_view url, std::string_view name) {
  // A hit inside a longer name is skipped and the search goes on one character later. Looking for
  // "code" in "?xcode=1&code", the hit at 2 follows "x" and is rejected; the one at 9 follows "&"
  // and ends the text, so the answer is true.
  for (size_t at = url.find(name); at != std::string_view::npos; at = url.find(name, at + 1)) {
    const bool starts = at == 0 || url[at - 1] == '?' || url[at - 1] == '&' || url[at - 1] == '#';
    const size_t end = at + name.size();
    const bool ends = end == url.size() || url[end] == '=' || url[end] == '&' || url[end] == '#';
    if (starts && ends) return true;
  }
  return false;
}

// The query the client app is opened with.
std::string clientAppURL(std::string_view base, const LMParams& params) {
  return LirraMicroblogRequest::serializeURL(base, params, "GET");
}

// The host of `url` in lower case, without port; empty when it has none.
std::string hostOf(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  const std::string_view rest = url.substr(scheme + 3);
  // The host ends at the first port, path, query or fragment mark; with none of them find_first_of
  // gives npos and substr takes the whole rest. Lower case is needed because cookieGoesTo compares
  // exactly.
  return platform::toLower(rest.substr(0, rest.find_first_of(":/?#")));
}

// Whether a request to `host` carries `cookie`, its path aside: the cookie's own host, or a
// domain ("." first) that `host` lies in.
bool cookieGoesTo(const platform::ui::HTTPCookie& cookie, const std::string& host) {
  const std::string domain = platform::toLower(cookie.domain);
  if (!domain.starts_with('.')) return domain == host;
  // The suffix is compared with its leading dot, so that only whole labels match: ".b.c" covers
  // "b.c" and "a.b.c" but not "xb.c".
  return host == domain.substr(1) || host.ends_with(domain);
}

}  // namespace

std::shared_ptr<LirraMicroblog> LirraMicroblog::create(
    std::string appKey, std::string appSecret, std::string appRedirectURI,
    std::weak_ptr<LirraMicroblogDelegate> delegate) {
  return create(std::move(appKey), std::move(appSecret), std::move(appRedirectURI), {},
                std::move(delegate));
}

std::shared_ptr<LirraMicroblog> LirraMicroblog::create(
    std::string appKey, std::string appSecret, std::string appRedirectURI,
    std::string ssoCallbackScheme, std::weak_ptr<LirraMicroblogDelegate> delegate) {
  // The constructor is protected, which std::make_shared cannot reach, hence the plain new. Shared
  // ownership from the start is what makes weak_from_this usable later.
  return std::shared_ptr<LirraMicroblog>(
      new LirraMicroblog(std::move(appKey), std::move(appSecret), std::move(appRedirectURI),
                         std::move(ssoCallbackScheme), std::move(delegate)));
}

LirraMicroblog::LirraMicroblog(std::string appKey, std::string appSecret,
                               std::string appRedirectURI, std::string ssoCallbackScheme,
                               std::weak_ptr<LirraMicroblogDelegate> delegate)
    : delegate_(std::move(delegate)),
      appKey_(std::move(appKey)),
      appSecret_(std::move(appSecret)),
      appRedirectURI_(std::move(appRedirectURI)),
      ssoCallbackScheme_(std::move(ssoCallbackScheme)) {
  if (ssoCallbackScheme_.empty()) {
    ssoCallbackScheme_ = fmt::format(fmt::runtime(kDefaultCallbackSchemeFormat), appKey_);
  }
}

LirraMicroblog::~LirraMicroblog() {
  delegate_.reset();
  // API requests may outlive the client when others hold them, so they are only detached from it.
  // The token exchange has this client as its delegate and is disconnected instead.
  for (const auto& running : requests_) running->setLirramicroblog({});
  if (request_) request_->disconnect();
}

// ---- Signing in ----

void LirraMicroblog::logIn() {
  if (isAuthValid()) {
    tell([this](LirraMicroblogDelegate& d) { d.lirramicroblogDidLogIn(*this); });
    return;
  }
  removeAuthData();
  // An earlier hand-over is dropped before a new one is tried, so on a device without multitasking
  // the flag is left false and later activations report no cancel.
  ssoLoggingIn_ = false;
  if (!deviceSupportsMultitasking()) return;
  const LMParams params{{"client_id", appKey_},
                        {"redirect_uri", appRedirectURI_},
                        {"callback_uri", ssoCallbackScheme_}};
  platform::ui::Application& application = platform::ui::Application::shared();
  if (deviceIsPad()) ssoLoggingIn_ = application.openURL(clientAppURL(kPadClientURL, params));
  // Reached on a phone, and on a tablet whose tablet app did not open. The flag takes the result
  // of the last attempt, so it is true exactly when one of the apps was opened.
  if (!ssoLoggingIn_) ssoLoggingIn_ = application.openURL(clientAppURL(kPhoneClientURL, params));
}

void LirraMicroblog::logOut() {
  removeAuthData();
  tell([this](LirraMicroblogDelegate& d) { d.lirramicroblogDidLogOut(*this); });
}

// Follows the same order of checks as logIn but only asks whether a scheme could be opened; it
// starts no hand-over and changes no state.
bool LirraMicroblog::isCanLogInWithLirraClient() const {
  if (isAuthValid()) return true;
  if (!deviceSupportsMultitasking()) return false;
  const platform::ui::Application& application = platform::ui::Application::shared();
  if (deviceIsPad() && application.canOpenURL(std::string(kPadClientURL))) return true;
  return application.canOpenURL(std::string(kPhoneClientURL));
}

bool LirraMicroblog::handleOpenURL(const std::string& url) {
  if (!url.starts_with(ssoCallbackScheme_) || !ssoLoggingIn_) return true;
  // Cleared before any callback: the activation that goes with the opened URL must not be taken
  // for a cancel, and a delegate that calls logIn from its callback must keep the flag that call
  // sets.
  ssoLoggingIn_ = false;
  // The order decides when a URL carries several markers: cancel wins over invalid parameters, and
  // both over "error_code". A URL with none of them is read as a success, and
  // logInDidFinishWithAuthInfo then judges whether it holds a token.
  if (carriesParam(url, "lmx_error_user_cancelled")) {
    logInDidCancel();
  } else if (carriesParam(url, "lmx_error_invalid_params")) {
    const platform::Error error = LirraMicroblogRequest::errorWithCode(
        kErrorCodeInvalidSSOParams,
        platform::Value::Dictionary{
            {std::string(LirraMicroblogRequest::kLocalizedDescriptionKey), "Invalid sso params"}});
    tell([&](LirraMicroblogDelegate& d) { d.lirramicroblogLogInDidFailWithError(*this, error); });
  } else if (carriesParam(url, "error_code")) {
    platform::Value::Dictionary info;
    for (const char* key : {"error", "error_uri", "error_code", "error_description"}) {
      // Parameters absent from the URL are left out of the dictionary rather than stored empty, so
      // that textOf later reports them as missing and fallbacks can apply.
      if (auto value = LirraMicroblogRequest::getParamValueFromUrl(url, key)) info[key] = *value;
    }
    logInDidFailWithErrorInfo(platform::Value(std::move(info)));
  } else {
    platform::Value::Dictionary info;
    for (const char* key : {"access_token", "expires_in", "prompt_in", "refresh_token", "uid"}) {
      if (auto value = LirraMicroblogRequest::getParamValueFromUrl(url, key)) info[key] = *value;
    }
    logInDidFinishWithAuthInfo(platform::Value(std::move(info)));
  }
  return true;
}

void LirraMicroblog::applicationDidBecomeActive() {
  if (!ssoLoggingIn_) return;
  // Cleared first, so that each hand-over yields at most one cancel however often the app is
  // activated afterwards.
  ssoLoggingIn_ = false;
  logInDidCancel();
}

void LirraMicroblog::requestAccessTokenWithAuthorizationCode(const std::string& code) {
  LMParams params{{"client_id", appKey_},
                  {"client_secret", appSecret_},
                  {"grant_type", "authorization_code"},
                  {"redirect_uri", appRedirectURI_},
                  {"code", code}};
  releaseTokenRequest();
  // The request is stored before it is connected, because the result callbacks accept only the
  // request that request_ points to. Replacing it also makes any late answer of an older exchange
  // fail that comparison.
  request_ = LirraMicroblogRequest::requestWithURL(webLoginURL("/3/oauth2/access_token"), "POST",
                                                   std::move(params), weak_from_this());
  request_->connect();
}

void LirraMicroblog::logInDidFinishWithAuthInfo(const platform::Value& authInfo) {
  const std::optional<std::string> token = textOf(authInfo["access_token"]);
  const std::optional<std::string> uid = textOf(authInfo["uid"]);
  // Nothing is stored and the delegate hears nothing; a session that was already held stays as it
  // was.
  if (!token || !uid) return;
  // The client app names the lifetime "prompt_in"; the token endpoint, like any OAuth 2 server,
  // "expires_in". An answer with neither cannot make a usable session: it is a failure, rather
  // than a log-in that leaves isLoggedIn false.
  std::optional<std::string> lifetime = textOf(authInfo["prompt_in"]);
  if (!lifetime) lifetime = textOf(authInfo["expires_in"]);
  if (!lifetime) {
    const platform::Error error = LirraMicroblogRequest::errorWithCode(
        kErrorCodeNoLifetime,
        platform::Value::Dictionary{{std::string(LirraMicroblogRequest::kLocalizedDescriptionKey),
                                     "Token without lifetime"}});
    tell([&](LirraMicroblogDelegate& d) { d.lirramicroblogLogInDidFailWithError(*this, error); });
    return;
  }
  const int64_t seconds = platform::longLongValue(*lifetime);
  // The server sends a duration, which is turned into a point in time here, counted from the
  // moment the answer is handled. A lifetime of "3600" expires one hour from now; zero means no
  // practical end.
  expirationDate_ = seconds == 0
                        ? platform::Date::distantFuture()
                        : platform::Clock::now().addingTimeInterval(static_cast<double>(seconds));
  accessToken_ = token;
  userID_ = uid;
  refreshToken_ = textOf(authInfo["refresh_token"]);
  // Sent last, when all fields are set, so the delegate can make API calls from within this
  // callback.
  tell([this](LirraMicroblogDelegate& d) { d.lirramicroblogDidLogIn(*this); });
}

void LirraMicroblog::logInDidFailWithErrorInfo(const platform::Value& errorInfo) {
  const std::string code = textOf(errorInfo["error_code"]).value_or("");
  // The code is compared as text, so a numeric 31730 from a server and a textual one from a URL
  // both become a cancel and never reach the error path.
  if (code == kUserRefusedCode) {
    logInDidCancel();
    return;
  }
  // The full answer travels under "error", so a delegate can read fields that the error code and
  // description do not carry.
  platform::Value::Dictionary details{{"error", errorInfo}};
  if (auto description = textOf(errorInfo["error_description"])) {
    details.emplace(LirraMicroblogRequest::kLocalizedDescriptionKey, *description);
  }
  const platform::Error error =
      LirraMicroblogRequest::errorWithCode(platform::longLongValue(code), std::move(details));
  tell([&](LirraMicroblogDelegate& d) { d.lirramicroblogLogInDidFailWithError(*this, error); });
}

void LirraMicroblog::logInDidCancel() {
  tell([this](LirraMicroblogDelegate& d) { d.lirramicroblogLogInDidCancel(*this); });
}

// ---- Token state ----

bool LirraMicroblog::isLoggedIn() const {
  // Tests presence only; an expired session still counts as logged in. Callers that need a usable
  // token ask isAuthValid.
  return userID_ && accessToken_ && expirationDate_;
}

bool LirraMicroblog::isAuthorizeExpired() const {
  // The comparison is strict: at the exact moment of expiry the token still counts as valid. A
  // missing date counts as expired.
  return !expirationDate_ || platform::Clock::now() > *expirationDate_;
}

bool LirraMicroblog::isAuthValid() const {
  return isLoggedIn() && !isAuthorizeExpired();
}

void LirraMicroblog::removeAuthData() {
  userID_.reset();
  accessToken_.reset();
  expirationDate_.reset();
  // Every cookie the host would be sent, at any of its paths and secure ones included, so that
  // no part of the authorize page remembers the user.
  const std::string host = hostOf(webLoginURL("/"));
  platform::ui::HTTPCookieStorage& store =
      platform::ui::HTTPCookieStorage::sharedHTTPCookieStorage();
  for (const platform::ui::HTTPCookie& cookie : store.cookies()) {
    // Without a configured host, hostOf gives an empty text and no cookie is deleted; the check
    // keeps a cookie with an empty domain from matching that empty host.
    if (!host.empty() && cookieGoesTo(cookie, host)) store.deleteCookie(cookie);
  }
}

// ---- API calls ----

std::shared_ptr<LirraMicroblogRequest> LirraMicroblog::requestWithURL(
    const std::string& path, std::optional<LMParams> params, const std::string& httpMethod,
    std::weak_ptr<LirraMicroblogRequestDelegate> delegate) {
  if (!isAuthValid()) {
    // The caller first sees the null answer, then hears why.
    platform::RunLoop::main().post([weakSelf = weak_from_this(), delegate = std::move(delegate)] {
      if (auto self = weakSelf.lock()) self->notifyTokenExpired(delegate);
    });
    return nullptr;
  }
  auto request = LirraMicroblogRequest::requestWithAccessToken(
      *accessToken_, webLoginURL("/3/" + path), httpMethod, params.value_or(LMParams{}),
      std::move(delegate));
  request->setLirramicroblog(weak_from_this());
  // The set keeps the request alive while it runs, even if the caller drops the returned pointer.
  // Insertion comes before connect so that a request that ends at once is found and removed by
  // requestDidFinish.
  requests_.insert(request);
  request->connect();
  return request;
}

void LirraMicroblog::requestDidFinish(LirraMicroblogRequest& request) {
  // The back reference is cleared before the erase, because the set may hold the last reference
  // and the request could be destroyed with it. A caller that touches the request afterwards needs
  // a reference of its own.
  request.setLirramicroblog({});
  requests_.erase(request.shared_from_this());
}

void LirraMicroblog::requestDidFailWithInvalidToken(const platform::Error& error) {
  // Only passes the error on: the stored token and expiry stay until removeAuthData runs.
  tell([&](LirraMicroblogDelegate& d) {
    d.lirramicroblogAccessTokenInvalidOrExpired(*this, error);
  });
}

void LirraMicroblog::notifyTokenExpired(
    const std::weak_ptr<LirraMicroblogRequestDelegate>& delegate) {
  const platform::Error error = LirraMicroblogRequest::errorWithCode(
      kErrorCodeTokenExpired,
      platform::Value::Dictionary{
          {std::string(LirraMicroblogRequest::kLocalizedDescriptionKey), "Token expired"}});
  tell([&](LirraMicroblogDelegate& d) {
    d.lirramicroblogAccessTokenInvalidOrExpired(*this, error);
  });
  if (auto requestDelegate = delegate.lock())
    requestDelegate->requestDidFailWithError(nullptr, error);
}

// ---- The token exchange ----

void LirraMicroblog::requestDidFailWithError(LirraMicroblogRequest* request,
                                             const platform::Error& error) {
  // Errors that name no request, or one other than the current exchange, are ignored, so a
  // replaced exchange cannot fail the new one.
  if (!request || request != request_.get()) return;
  // Released before the delegate is told, so that a new exchange started from the callback is not
  // the one torn down.
  releaseTokenRequest();
  tell([&](LirraMicroblogDelegate& d) { d.lirramicroblogLogInDidFailWithError(*this, error); });
}

void LirraMicroblog::requestDidFinishLoadingWithResult(LirraMicroblogRequest& request,
                                                       const platform::Value& result) {
  if (&request != request_.get()) return;
  // Masking walks the whole answer, so it is done only when the log is on. The answer holds the
  // token itself and must not be written unmasked.
  if (platform::SystemLog::isEnabled()) {
    platform::SystemLog::write("access token result = " +
                               platform::description(maskedValue(result)));
  }
  // Let go first: the delegate may start another exchange from its callback.
  const std::shared_ptr<LirraMicroblogRequest> held = std::exchange(request_, nullptr);
  logInDidFinishWithAuthInfo(result);
}

void LirraMicroblog::releaseTokenRequest() {
  if (!request_) return;
  request_->disconnect();
  request_.reset();
}

// ---- The authorize dialog ----

void LirraMicroblog::authorizeViewDidRecieveAuthorizationCode(LirraMicroblogAuthorizeView&,
                                                              const std::string& code) {
  // From here the dialog's path joins the shared one: the code goes through the exchange and ends
  // in logInDidFinishWithAuthInfo, as the client app's answer does.
  requestAccessTokenWithAuthorizationCode(code);
}

void LirraMicroblog::authorizeViewDidFailWithErrorInfo(LirraMicroblogAuthorizeView&,
                                                       const platform::Value& errorInfo) {
  logInDidFailWithErrorInfo(errorInfo);
}

void LirraMicroblog::authorizeViewDidCancel(LirraMicroblogAuthorizeView&) {
  logInDidCancel();
}

// ---- Masking ----

std::string LirraMicroblog::maskedURL(std::string_view url) {
  return platform::maskSecrets(url);
}

platform::Value LirraMicroblog::maskedValue(const platform::Value& value) {
  if (const auto* dictionary = value.dictionaryPtr()) {
    platform::Value::Dictionary masked;
    for (const auto& [key, item] : *dictionary) {
      // The key decides first: a secret name hides its value whatever its type, while other values
      // are descended into, so a token nested in an inner dictionary is still found.
      if (!platform::isSecretName(key)) {
        masked.emplace(key, maskedValue(item));
      } else if (const std::string* text = item.stringPtr()) {
        masked.emplace(key, platform::Value(platform::maskSecret(*text)));
      } else {
        // A number, array or dictionary under a secret name has no leading characters to keep, so
        // the mark replaces it whole.
        masked.emplace(key, platform::Value(std::string(platform::kSecretCutMark)));
      }
    }
    return platform::Value(std::move(masked));
  }
  if (const auto* array = value.arrayPtr()) {
    platform::Value::Array masked;
    for (const auto& item : *array) masked.push_back(maskedValue(item));
    return platform::Value(std::move(masked));
  }
  // Texts under harmless keys may themselves be URLs or form bodies with credentials in them, so
  // they are masked too. Numbers and other plain values pass unchanged.
  if (const std::string* text = value.stringPtr()) return platform::Value(maskedURL(*text));
  return value;
}

// ---- Helpers ----

std::string LirraMicroblog::webLoginURL(std::string_view path) {
  // Without the role the URL has no host, and the request fails as any unreachable one.
  return platform::HostRoles::shared().url(kWebLoginHostRole, path).value_or(std::string(path));
}

void LirraMicroblog::tell(const std::function<void(LirraMicroblogDelegate&)>& call) {
  // The lock holds the delegate for the length of the call, so it cannot be destroyed in the
  // middle of its own callback. With no delegate left the event is dropped.
  if (auto delegate = delegate_.lock()) call(*delegate);
}

}  // namespace tidora
