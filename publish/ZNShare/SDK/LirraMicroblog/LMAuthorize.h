// A whole Lirra Microblog OAuth 2 login run by one object: it shows the network's login page
// over the app (LMAuthorizeWebView), takes the authorization code from the redirect, exchanges
// it for a token and tells its delegate the token, the user id and the token's lifetime; or it
// makes the same exchange with a user name and a password (the password grant). Its delegate is
// the engine (LMEngine::logIn), which stores the token.
//
// A login ends with exactly one delegate message, except when the user refuses on the page: then
// it ends silently. A redirect that answers with another error, or with a code that cannot be
// used whole (empty, given twice differently, badly escaped), ends the login as failed without
// any request.
//
// Make it with create(); it must live in a std::shared_ptr. Destroying it drops its request
// without callbacks. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMAuthorizeDelegate.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMAuthorizeWebView.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRequest.h"

namespace platform::ui {
class ViewController;
}

namespace tidora {

// The error a login ends with when its redirect fails (`redirect.kind` kFailed): the service's
// own error, with what the redirect said as its details (MicroblogSDKErrorDomain 100), or, for a
// code that cannot be used, the reply-not-read error (101). Pure.
platform::Error authorizeRedirectError(const LMAuthorizeRedirect& redirect);

class LMAuthorize : public LMAuthorizeWebViewDelegate,
                    public LMRequestDelegate,
                    public std::enable_shared_from_this<LMAuthorize> {
 public:
  using OptionalString = std::optional<std::string>;

  // The host-table role of the Microblog API host.
  static constexpr std::string_view kHostRole = "lirra";
  // The code the page's refusal once came as; a code of exactly this text is a refusal too.
  static constexpr std::string_view kRefusedCode = LMAuthorizeRedirect::kRefusedErrorCode;

  // An authorize object for the app's key and secret, without a redirect URI or a delegate.
  static std::shared_ptr<LMAuthorize> create(const OptionalString& appKey,
                                             const OptionalString& appSecret);
  ~LMAuthorize() override;
  LMAuthorize(const LMAuthorize&) = delete;
  LMAuthorize& operator=(const LMAuthorize&) = delete;

  // The login page (HTTPS "/oauth2/authorize" on the API host with the query client_id,
  // response_type=code, redirect_uri, display=mobile) in a new LMAuthorizeWebView, loaded
  // without the cache, giving up after 60 seconds, shown animated. The page's answer ends the
  // login: the view hides (animated) and the code is exchanged (a refusal stops there; any
  // other answer fails with authorizeDidFailWithError: error 100 with the redirect's parameters
  // as details for an "error_code", 101 / "200" for a code that cannot be used).
  void startAuthorize();
  // The password grant: requestAccessTokenWithUserID.
  void startAuthorizeUsingUserID(const std::string& userID, const std::string& password);
  // POSTs client_id, client_secret, grant_type=authorization_code, redirect_uri and `code` as a
  // form to "/oauth2/access_token", dropping the request in flight.
  void requestAccessTokenWithAuthorizeCode(const std::string& code);
  // The same with grant_type=password, username and password in place of the code.
  void requestAccessTokenWithUserID(const std::string& userID, const std::string& password);
  // Dismisses, animated, whatever the root view controller presents.
  void dismissModalViewController();

  // The login page's URL, as the engine builds it.
  std::string authorizeURL() const;

  const OptionalString& appKey() const { return appKey_; }
  void setAppKey(OptionalString appKey) { appKey_ = std::move(appKey); }
  const OptionalString& appSecret() const { return appSecret_; }
  void setAppSecret(OptionalString appSecret) { appSecret_ = std::move(appSecret); }
  const OptionalString& redirectURI() const { return redirectURI_; }
  void setRedirectURI(OptionalString redirectURI) { redirectURI_ = std::move(redirectURI); }
  // The token request in flight, or the last one.
  const std::shared_ptr<LMRequest>& request() const { return request_; }
  // Not retained.
  std::shared_ptr<platform::ui::ViewController> rootViewController() const {
    return rootViewController_.lock();
  }
  void setRootViewController(std::weak_ptr<platform::ui::ViewController> controller) {
    rootViewController_ = std::move(controller);
  }
  // Not retained.
  std::shared_ptr<LMAuthorizeDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LMAuthorizeDelegate> delegate) { delegate_ = std::move(delegate); }

  // ---- LMAuthorizeWebViewDelegate: the page's answer ----
  void authorizeWebViewDidReceiveAuthorizeCode(LMAuthorizeWebView& view,
                                               const std::string& code) override;
  void authorizeWebViewDidRefuse(LMAuthorizeWebView& view) override;
  void authorizeWebViewDidFailWithRedirect(LMAuthorizeWebView& view,
                                           const LMAuthorizeRedirect& redirect) override;

  // ---- LMRequestDelegate: the token reply ----
  // A dictionary with "access_token" and "uid" (each a non-empty text or an integer): success
  // with "expires_in" as a whole number of seconds (0 when absent or unreadable). Anything else:
  // error 101 / "203".
  void requestDidFinishLoadingWithResult(LMRequest& request,
                                         const platform::Value& result) override;
  void requestDidFailWithError(LMRequest& request, const platform::Error& error) override;

 protected:
  LMAuthorize() = default;

 private:
  // The API host's URL of `path`.
  static std::string hostURL(std::string_view path);
  // The page answered: the view hides, animated, and hears no more.
  static void endPage(LMAuthorizeWebView& view);
  // Sends a token request with the client's fields and `grant`'s.
  void requestToken(LMParams grant);
  void fail(const platform::Error& error);

  OptionalString appKey_;
  OptionalString appSecret_;
  OptionalString redirectURI_;
  std::shared_ptr<LMRequest> request_;
  std::weak_ptr<platform::ui::ViewController> rootViewController_;
  std::weak_ptr<LMAuthorizeDelegate> delegate_;
};

}  // namespace tidora
