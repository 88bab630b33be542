/*
 * Binds an account by exchanging an authorize code for a token, keeps that token in the fields and
 * the keychain, and sends API calls with it. Requests go out through start(), which holds one at a
 * time, and their results come back through the two request callbacks. There nType_ alone decides
 * whether a result is read as a token reply or as the answer to a post, so it must be right when
 * the result arrives. Token replies end in the stored token and a login report, other answers in a
 * post report through SDKUtility.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/crypto/Keychain.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/Strings.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/WebView.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMTokenReply.h"
#include "publish/ZNShare/SDKUtility.h"

namespace tidora {
namespace {

constexpr double kAuthorizePageTimeoutSeconds = 60;

// A keychain item as text; absent when it is missing or not UTF-8.
std::optional<std::string> readItem(const platform::Keychain& keychain, std::string_view service,
                                    std::string_view account) {
  // A missing item and one that is not UTF-8 both come back as nullopt, so callers cannot tell
  // them apart. An item with no bytes is different: it comes back as an empty string that is
  // present.
  const std::optional<platform::Data> bytes = keychain.get(service, account);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!platform::isValidUtf8(text)) return std::nullopt;
  return text;
}

void writeItem(platform::Keychain& keychain, std::string_view service, std::string_view account,
               std::string_view text) {
  keychain.set(service, account, platform::Data(text.begin(), text.end()));
}

void showAlert(std::string message) {
  // The delegate is an empty weak pointer, so the engine never learns that the alert was closed;
  // nothing here waits for it.
  auto alert = std::make_shared<platform::ui::AlertView>(
      "", std::move(message), std::weak_ptr<platform::ui::AlertViewDelegate>(), "确定");
  alert->show();
}

}  // namespace

std::shared_ptr<LMEngine> LMEngine::create(const OptionalString& appKey,
                                           const OptionalString& appSecret) {
  // The constructor is protected, which rules out std::make_shared here. The shared_ptr must own
  // the engine all the same, because requests are given weak_from_this() as their delegate.
  std::shared_ptr<LMEngine> engine(new LMEngine());
  // The key has to be set before the keychain is read: the service name is built from it, and
  // without it the lookup would go to the "LM_(null)" service.
  engine->setAppKey(appKey);
  engine->setAppSecret(appSecret);
  engine->setIsUserExclusive(false);
  engine->readAuthorizeDataFromKeychain();
  return engine;
}

LMEngine::~LMEngine() {
  if (request_) request_->disconnect();
}

// --- The session ------------------------------------------------------------------------------

bool LMEngine::isSessionValid() const {
  // The 0.001 threshold treats an expiry of 0, the value for no token, as no session. An expiry
  // that has passed still counts as valid here; only isAuthorizeExpired compares it with the
  // clock.
  return userID_.has_value() && accessToken_.has_value() && expireTime_ > 0.001;
}

bool LMEngine::isAuthorizeExpired() {
  // The token still holds at the exact second of its expiry: with expireTime_ 1000, a clock of
  // 1000 gives false and 1000.5 gives true. An engine without a token has expireTime_ 0 and so
  // counts as expired, which is why loadRequestWithMethodName tests isSessionValid first.
  if (platform::Clock::current().seconds() <= expireTime_) return false;
  deleteAuthorizeDataInKeychain();
  return true;
}

void LMEngine::logOut() {
  deleteAuthorizeDataInKeychain();
}

// --- Binding an account -----------------------------------------------------------------------

std::string LMEngine::authorizeURL() const {
  // An absent key or redirect address is sent as an empty parameter, not left out. The response
  // type "code" makes the page answer with a code, which requestAccessTokenWithAuthorizeCode then
  // exchanges.
  const LMParams params{{"client_id", appKey_.value_or("")},
                        {"response_type", "code"},
                        {"redirect_uri", redirectURI_.value_or("")},
                        {"display", "mobile"}};
  return LMRequest::serializeURL(hostURL("/oauth2/authorize"), params, "GET");
}

void LMEngine::doWebViewAuthorize(const std::shared_ptr<platform::ui::WebView>& webView) {
  if (isSessionValid() && isUserExclusive_) return;
  if (!webView) return;
  platform::ui::WebRequest request;
  request.url = authorizeURL();
  request.cachePolicy = platform::ui::WebRequestCachePolicy::ReloadIgnoringLocalCacheData;
  request.timeoutSeconds = kAuthorizePageTimeoutSeconds;
  webView->loadRequest(request);
}

void LMEngine::requestAccessTokenWithAuthorizeCode(const std::string& code) {
  // OAuth 2 expects the redirect_uri here to equal the one the authorize page was opened with, so
  // redirectURI_ must not change between authorizeURL() and this call.
  LMParams params{{"client_id", appKey_.value_or("")},
                  {"client_secret", appSecret_.value_or("")},
                  {"grant_type", "authorization_code"},
                  {"redirect_uri", redirectURI_.value_or("")},
                  {"code", code}};
  // The request gets only a weak reference to the engine. The engine owns the request through
  // request_, so a strong one would form a cycle and keep both alive.
  start(LMRequest::requestWithURL(hostURL("/oauth2/access_token"), "POST", std::move(params),
                                  LMRequest::kPostDataForm, {}, weak_from_this()));
}

void LMEngine::setOperationType(bool authorizing) {
  nType_ = authorizing ? kOperationAuthorize : kOperationPost;
}

// --- API calls --------------------------------------------------------------------------------

void LMEngine::loadRequestWithMethodName(const std::string& methodName,
                                         const std::string& httpMethod, LMParams params,
                                         int32_t postDataType,
                                         platform::HttpHeaders httpHeaderFields) {
  // This test comes first because isAuthorizeExpired deletes the stored token as a side effect,
  // and because it guarantees that accessToken_ has a value when it is dereferenced below.
  if (!isSessionValid()) {
    engineNotAuthorized(*this);
    return;
  }
  if (isAuthorizeExpired()) {
    engineAuthorizeExpired(*this);
    return;
  }
  // The method name is joined to the version path, so "posts/update.json" is requested as
  // "/3/posts/update.json".
  start(LMRequest::requestWithAccessToken(*accessToken_, hostURL("/3/" + methodName), httpMethod,
                                          std::move(params), postDataType,
                                          std::move(httpHeaderFields), weak_from_this()));
}

void LMEngine::sendMicroblogWithText(const OptionalString& text,
                                     const std::shared_ptr<const platform::ui::Image>& image) {
  // Without a registration in the bundle a default-constructed one stands in, and the call still
  // goes ahead with that one's field values.
  const LMRegistration registration = LMRegistration::fromBundle().value_or(LMRegistration{});
  // The session is not checked until loadRequestWithMethodName, so the token may be absent here;
  // "" then fills the field and the call stops there before anything is sent. The operation type
  // is not touched either: kOperationAuthorize must not be in force when the answer arrives, or it
  // would be read as a token reply.
  LMParams params{{"source", registration.sourceKey},
                  {"uid", registration.makerAccountId},
                  {"access_token", accessToken_.value_or("")},
                  {"status", text.value_or("")}};
  if (image) {
    // The picture travels as a parameter of its own beside the text fields, which is why this
    // branch uses the multipart body and the other a plain form.
    params.set("pic", image);
    loadRequestWithMethodName("posts/upload.json", "POST", std::move(params),
                              LMRequest::kPostDataMultipart, {});
  } else {
    loadRequestWithMethodName("posts/update.json", "POST", std::move(params),
                              LMRequest::kPostDataForm, {});
  }
}

void LMEngine::payAttentionLirraMicroblog(bool follow) {
  // The token test makes the dereference below valid. Expiry is still checked in
  // loadRequestWithMethodName, so an expired token ends in the alert and a login failure report
  // instead of a follow.
  if (!follow || !accessToken_) return;
  const LMRegistration registration = LMRegistration::fromBundle().value_or(LMRegistration{});
  loadRequestWithMethodName("follows/create.json", "POST",
                            {{"source", registration.sourceKey},
                             {"access_token", *accessToken_},
                             {"uid", registration.makerAccountId},
                             {"screen_name", kMakerScreenName}},
                            LMRequest::kPostDataForm, {});
}

void LMEngine::destoryFollowToLirraMicroblog() {
  if (!accessToken_) return;
  const LMRegistration registration = LMRegistration::fromBundle().value_or(LMRegistration{});
  loadRequestWithMethodName("follows/destroy.json", "POST",
                            {{"source", registration.sourceKey},
                             {"access_token", *accessToken_},
                             {"uid", registration.makerAccountId},
                             {"screen_name", kMakerScreenName}},
                            LMRequest::kPostDataForm, {});
}

// --- The stored token -------------------------------------------------------------------------

std::string LMEngine::urlSchemeString() const {
  // Formatted with "%@%@" on the phone, where a missing key printed as "(null)".
  return "LM_" + appKey_.value_or("(null)");
}

// The name depends on the app key, so engines with different keys keep separate tokens: key "123"
// gives "LM_123_MicroblogServiceName". Changing the key on a live engine makes later reads, writes
// and deletes go to another service, while the fields keep the old token.
std::string LMEngine::keychainService() const {
  return urlSchemeString() + "_MicroblogServiceName";
}

void LMEngine::saveAuthorizeDataToKeychain() {
  const std::shared_ptr<platform::Keychain> keychain = platform::Keychain::shared();
  const std::string service = keychainService();
  writeItem(*keychain, service, kKeychainUserID, userID_.value_or(""));
  writeItem(*keychain, service, kKeychainAccessToken, accessToken_.value_or(""));
  // "%lf" writes six decimals, so 1500.25 is stored as "1500.250000", and
  // readAuthorizeDataFromKeychain parses that text back into a double.
  writeItem(*keychain, service, kKeychainExpireTime, fmt::sprintf("%lf", expireTime_));
}

void LMEngine::readAuthorizeDataFromKeychain() {
  const std::shared_ptr<platform::Keychain> keychain = platform::Keychain::shared();
  const std::string service = keychainService();
  userID_ = readItem(*keychain, service, kKeychainUserID);
  accessToken_ = readItem(*keychain, service, kKeychainAccessToken);
  const std::optional<std::string> expiry = readItem(*keychain, service, kKeychainExpireTime);
  const double seconds = expiry ? platform::doubleValue(*expiry) : 0;
  // An infinite expiry would never be passed by the clock and the token would last for good, so a
  // value that is not finite becomes 0, which isSessionValid takes as no session.
  expireTime_ = std::isfinite(seconds) ? seconds : 0;
}

// appKey_ is left alone, since keychainService() needs it to find the items and a later login
// needs it again.
void LMEngine::deleteAuthorizeDataInKeychain() {
  userID_.reset();
  accessToken_.reset();
  expireTime_ = 0;
  const std::shared_ptr<platform::Keychain> keychain = platform::Keychain::shared();
  const std::string service = keychainService();
  for (std::string_view account : {kKeychainUserID, kKeychainAccessToken, kKeychainExpireTime}) {
    keychain->remove(service, account);
  }
}

// --- Events -----------------------------------------------------------------------------------

void LMEngine::engineAlreadyLoggedIn(LMEngine& engine) {
  if (engine.isUserExclusive()) showAlert("请先登出！");
}

// A login report names the engine, so that only the screen that holds it takes it as its own.
void LMEngine::engineDidLogIn(LMEngine& engine) {
  SDKUtility::authMicroblogSuccessWithData(SDKUtility::identity(&engine));
}

void LMEngine::engineDidFailToLogInWithError(LMEngine& engine, const platform::Error& error) {
  SDKUtility::authMicroblogFailedWithError(SDKUtility::identity(&engine), error);
}

void LMEngine::engineAuthorizeExpired(LMEngine& engine) {
  // When loadRequestWithMethodName sends this event, isAuthorizeExpired has already cleared the
  // token. The next call therefore stops at the isSessionValid test, and the alert is not repeated
  // until another token has expired. A post stopped this way is reported as a failed login, not as
  // a failed post.
  showAlert("请重新登录！");
  SDKUtility::authMicroblogFailedWithError(SDKUtility::identity(&engine));
}

void LMEngine::engineRequestDidFailWithError(LMEngine& /*engine*/, const platform::Error& error) {
  // A failed call is a failed post, not a failed login: the session may be fine.
  SDKUtility::sendMicroblogFailedWithError(nullptr, error);
}

void LMEngine::engineRequestDidSucceedWithResult(LMEngine& /*engine*/,
                                                 const platform::Value& result) {
  if (result.isDictionary()) {
    SDKUtility::sendMicroblogSuccessWithData();
    return;
  }
  // The API answers with objects only; anything else is no answer the caller can wait on.
  SDKUtility::sendMicroblogFailedWithError(nullptr, lmSDKError(LMRequest::kSDKErrorParseError));
}

// --- Results ----------------------------------------------------------------------------------

void LMEngine::requestDidFailWithError(LMRequest& /*request*/, const platform::Error& error) {
  // The type is read when the result arrives, not when the request was started, so changing it
  // while a request is in flight changes how that request's result is reported.
  if (nType_ == kOperationAuthorize) {
    authorizeDidFailWithError(nullptr, error);
  } else {
    engineRequestDidFailWithError(*this, error);
  }
}

void LMEngine::requestDidFinishLoadingWithResult(LMRequest& /*request*/,
                                                 const platform::Value& result) {
  if (nType_ == kOperationAuthorize) {
    readTokenReply(result);
  } else {
    engineRequestDidSucceedWithResult(*this, result);
  }
}

void LMEngine::readTokenReply(const platform::Value& result) {
  const LMTokenReply reply = readLMTokenReply(result);
  // An error in the reply takes precedence: the token fields are used only when there is none, so
  // a failed login leaves the stored token as it was.
  if (reply.error) {
    authorizeDidFailWithError(nullptr, *reply.error);
    return;
  }
  authorizeDidSucceedWithAccessToken(nullptr, reply.accessToken, reply.userID, reply.expiresIn);
}

void LMEngine::authorizeDidSucceedWithAccessToken(LMAuthorize* /*authorize*/,
                                                  const std::string& accessToken,
                                                  const std::string& userID, int32_t expiresIn) {
  accessToken_ = accessToken;
  userID_ = userID;
  // The reply gives a lifetime, while the field holds a moment: at clock 1000 a lifetime of 3600
  // gives 4600. A negative lifetime gives 1000, which counts as expired as soon as the clock moves
  // on.
  expireTime_ = platform::Clock::current().seconds() + std::max<int32_t>(expiresIn, 0);
  // The token is stored before the report goes out, so a listener that makes a new engine with the
  // same key in response can already read it from the keychain.
  saveAuthorizeDataToKeychain();
  engineDidLogIn(*this);
}

void LMEngine::authorizeDidFailWithError(LMAuthorize* /*authorize*/, const platform::Error& error) {
  engineDidFailToLogInWithError(*this, error);
}

// Takes the lifetime as a number or as text: 3600 and "3600" both give 3600, while null or a list
// gives 0.
int32_t LMEngine::lifetimeOf(const platform::Value& expiresIn) {
  int64_t seconds = 0;
  if (expiresIn.isNumber()) {
    seconds = *expiresIn.asInteger();
  } else if (const std::string* text = expiresIn.stringPtr()) {
    seconds = platform::longLongValue(*text);
  }
  // Clamping is done in 64 bits before the cast: 5000000000 becomes 2147483647, where a bare cast
  // would wrap to 705032704. A negative value becomes 0.
  return static_cast<int32_t>(std::clamp<int64_t>(seconds, 0, std::numeric_limits<int32_t>::max()));
}

// --- Helpers ----------------------------------------------------------------------------------

std::string LMEngine::hostURL(std::string_view path) {
  // Without the role the URL has no host, and the request fails as any unreachable one.
  return platform::HostRoles::shared().url(kHostRole, path).value_or(std::string(path));
}

void LMEngine::start(std::shared_ptr<LMRequest> request) {
  // The old request is disconnected before its pointer is replaced, so its late result cannot be
  // taken for that of the new one. request_ is not cleared when a request finishes, so this may
  // also reach one that is already done.
  if (request_) request_->disconnect();
  request_ = std::move(request);
  request_->connect();
}

}  // namespace tidora
