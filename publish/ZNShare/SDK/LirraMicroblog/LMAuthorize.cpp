/*
 * Runs an OAuth 2 login from the login page to the access token. Both ways in, a code handed over
 * by the web view or a user name with a password, build a grant and meet in requestToken, which
 * adds the client's key and secret and keeps the request in request_. The reply comes back through
 * the LMRequestDelegate methods and goes out as one call on the weakly held delegate. Key, secret
 * and redirect URI are read when a URL or request is built, so they must be set before the login
 * starts.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LMAuthorize.h"

#include <algorithm>
#include <utility>

#include "platform/net/HostRoles.h"
#include "platform/ui/ViewController.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMTokenReply.h"

namespace tidora {

// A parameter named error_code, even with an empty value, makes this the service's own error. So
// error_code=5 gives the interface error with that entry among its details, while code=a&code=b
// has no such name and gives the parse error.
platform::Error authorizeRedirectError(const LMAuthorizeRedirect& redirect) {
  const bool answeredError = std::any_of(redirect.parameters.begin(), redirect.parameters.end(),
                                         [](const auto& p) { return p.first == "error_code"; });
  // The answer came, but not as a code that can be sent whole.
  if (!answeredError) return lmSDKError(LMRequest::kSDKErrorParseError);
  // The service's error, with what it said, as an error reply of the API carries it.
  platform::Value::Dictionary details;
  for (const auto& [name, value] : redirect.parameters) details.emplace(name, value);
  return LMRequest::errorWithCode(LMRequest::kErrorCodeInterface, std::move(details));
}

std::shared_ptr<LMAuthorize> LMAuthorize::create(const OptionalString& appKey,
                                                 const OptionalString& appSecret) {
  // The constructor is protected, so std::make_shared cannot reach it; the shared_ptr is needed
  // because weak_from_this() hands this object out as a delegate.
  std::shared_ptr<LMAuthorize> authorize(new LMAuthorize());
  authorize->setAppKey(appKey);
  authorize->setAppSecret(appSecret);
  return authorize;
}

LMAuthorize::~LMAuthorize() {
  if (!request_) return;
  // The delegate goes first, so that nothing the disconnect sets off can reach an object being
  // destroyed.
  request_->setDelegate({});
  request_->disconnect();
}

std::string LMAuthorize::hostURL(std::string_view path) {
  // Without the role the URL has no host, and the request fails as any unreachable one.
  return platform::HostRoles::shared().url(kHostRole, path).value_or(std::string(path));
}

std::string LMAuthorize::authorizeURL() const {
  const LMParams params{{"client_id", appKey_.value_or("")},
                        {"response_type", "code"},
                        {"redirect_uri", redirectURI_.value_or("")},
                        {"display", "mobile"}};
  return LMRequest::serializeURL(hostURL("/oauth2/authorize"), params, "GET");
}

// ---- The web login ----

void LMAuthorize::startAuthorize() {
  const std::shared_ptr<LMAuthorizeWebView> view = LMAuthorizeWebView::create();
  // Set before the load, since the answer is found while the page loads. The view gets only a weak
  // reference, so the login's owner must keep this object until the answer comes.
  view->setDelegate(weak_from_this());
  view->loadRequestWithURL(authorizeURL());
  // The window keeps the view while it shows.
  view->show(true);
}

void LMAuthorize::endPage(LMAuthorizeWebView& view) {
  // The page goes on loading the redirect URI; only its first answer counts.
  view.setDelegate({});
  view.hide(true);
}

void LMAuthorize::authorizeWebViewDidReceiveAuthorizeCode(LMAuthorizeWebView& view,
                                                          const std::string& code) {
  endPage(view);
  if (code == kRefusedCode) return;
  requestAccessTokenWithAuthorizeCode(code);
}

void LMAuthorize::authorizeWebViewDidRefuse(LMAuthorizeWebView& view) {
  endPage(view);
}

void LMAuthorize::authorizeWebViewDidFailWithRedirect(LMAuthorizeWebView& view,
                                                      const LMAuthorizeRedirect& redirect) {
  endPage(view);
  fail(authorizeRedirectError(redirect));
}

// ---- Token requests ----

void LMAuthorize::startAuthorizeUsingUserID(const std::string& userID,
                                            const std::string& password) {
  requestAccessTokenWithUserID(userID, password);
}

void LMAuthorize::requestAccessTokenWithAuthorizeCode(const std::string& code) {
  requestToken({{"grant_type", "authorization_code"},
                {"redirect_uri", redirectURI_.value_or("")},
                {"code", code}});
}

void LMAuthorize::requestAccessTokenWithUserID(const std::string& userID,
                                               const std::string& password) {
  requestToken({{"grant_type", "password"},
                {"redirect_uri", redirectURI_.value_or("")},
                {"username", userID},
                {"password", password}});
}

void LMAuthorize::requestToken(LMParams grant) {
  LMParams params{{"client_id", appKey_.value_or("")}, {"client_secret", appSecret_.value_or("")}};
  for (auto& [name, value] : grant.entries()) params.set(name, value);
  // One token request at a time: the earlier one is dropped before its pointer is replaced, so its
  // reply is not taken for the new one's. The new request gets a weak reference back, which avoids
  // an ownership cycle through request_.
  if (request_) request_->disconnect();
  request_ = LMRequest::requestWithURL(hostURL("/oauth2/access_token"), "POST", std::move(params),
                                       LMRequest::kPostDataForm, {}, weak_from_this());
  request_->connect();
}

void LMAuthorize::requestDidFinishLoadingWithResult(LMRequest&, const platform::Value& result) {
  // A reply that loaded can still be a failure: readLMTokenReply decides that from its content,
  // and its error takes the same way out as a request that failed.
  const LMTokenReply reply = readLMTokenReply(result);
  if (reply.error) {
    fail(*reply.error);
    return;
  }
  if (auto delegate = delegate_.lock()) {
    delegate->authorizeDidSucceedWithAccessToken(this, reply.accessToken, reply.userID,
                                                 reply.expiresIn);
  }
}

void LMAuthorize::requestDidFailWithError(LMRequest&, const platform::Error& error) {
  fail(error);
}

void LMAuthorize::fail(const platform::Error& error) {
  if (auto delegate = delegate_.lock()) delegate->authorizeDidFailWithError(this, error);
}

void LMAuthorize::dismissModalViewController() {
  if (auto root = rootViewController_.lock()) root->dismissModalViewControllerAnimated(true);
}

}  // namespace tidora
