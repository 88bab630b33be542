// The newer Lirra Microblog client, on its own beside LMEngine: it signs a user in through the
// Lirra Microblog client app (single sign-on: the app is opened by its URL scheme and answers on
// this app's callback scheme) or through a code from the authorize page exchanged on the
// web-login host, keeps the token in memory only, and makes API calls on the web-login host
// (LirraMicroblogRequest.h). Its delegate hears log-ins, log-outs, cancels, failures and tokens
// that went bad.
//
// The app's delegate forwards the URLs it is opened with (handleOpenURL) and its activation
// (applicationDidBecomeActive), so that the client hears the client app's answer, or learns that
// the user came back without one.
//
// Log lines of the client never show a token, a code or a secret: their values are masked.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMParams.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblogAuthorizeView.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblogRequest.h"

namespace tidora {

class LirraMicroblog;

// What the client tells its owner. Every method is optional (the defaults do nothing). Main
// thread.
class LirraMicroblogDelegate {
 public:
  virtual ~LirraMicroblogDelegate() = default;
  virtual void lirramicroblogDidLogIn(LirraMicroblog& client) {}
  virtual void lirramicroblogDidLogOut(LirraMicroblog& client) {}
  // The user cancelled in the client app, refused on the authorize page ("31730"), or came back
  // to this app without an answer.
  virtual void lirramicroblogLogInDidCancel(LirraMicroblog& client) {}
  // The log-in failed: error 202 (the client app found the parameters invalid), 203 (an answer
  // without a lifetime), the refusal's own "error_code", or the token exchange's error.
  virtual void lirramicroblogLogInDidFailWithError(LirraMicroblog& client,
                                                   const platform::Error& error) {}
  // An API call found no valid token (31715 "Token expired"), or the server said the token is
  // bad (its "error_code"): the user must sign in again.
  virtual void lirramicroblogAccessTokenInvalidOrExpired(LirraMicroblog& client,
                                                         const platform::Error& error) {}
};

class LirraMicroblog : public LirraMicroblogRequestDelegate,
                       public LirraMicroblogAuthorizeViewDelegate,
                       public std::enable_shared_from_this<LirraMicroblog> {
 public:
  // The host role of the web-login host: the authorize page, the code exchange and the API.
  static constexpr std::string_view kWebLoginHostRole = "lirralogin";
  // The client app's schemes: the tablet app's and the phone app's.
  static constexpr std::string_view kPadClientURL = "lirramicrobloghdsso://login";
  static constexpr std::string_view kPhoneClientURL = "lirramicroblogsso://login";
  // The callback scheme without one given, filled with the app key.
  static constexpr std::string_view kDefaultCallbackSchemeFormat = "lirramicroblogsso.{}://";
  // The refusal on the authorize page, which counts as a cancel.
  static constexpr std::string_view kUserRefusedCode = "31730";
  // Errors of LirraMicroblogRequest::kErrorDomain made here.
  static constexpr int64_t kErrorCodeInvalidSSOParams = 202;
  static constexpr int64_t kErrorCodeNoLifetime = 203;
  static constexpr int64_t kErrorCodeTokenExpired = 31715;

  // A client for the app `appKey` / `appSecret` whose authorize page returns to
  // `appRedirectURI`; the client app answers on `ssoCallbackScheme`, or without one (empty) on
  // "lirramicroblogsso.<appKey>://". No token is held. The delegate is not retained.
  static std::shared_ptr<LirraMicroblog> create(std::string appKey, std::string appSecret,
                                                std::string appRedirectURI,
                                                std::weak_ptr<LirraMicroblogDelegate> delegate);
  static std::shared_ptr<LirraMicroblog> create(std::string appKey, std::string appSecret,
                                                std::string appRedirectURI,
                                                std::string ssoCallbackScheme,
                                                std::weak_ptr<LirraMicroblogDelegate> delegate);
  // Clears the delegate and every running request's back reference, and drops the token
  // exchange; API calls in flight still end for their own delegates.
  ~LirraMicroblog() override;
  LirraMicroblog(const LirraMicroblog&) = delete;
  LirraMicroblog& operator=(const LirraMicroblog&) = delete;

  // ---- Signing in ----

  // With a valid token, lirramicroblogDidLogIn at once. Otherwise forgets the token
  // (removeAuthData) and, on a device with multitasking (platform/ui/Device.h; without it this
  // app could not come back to hear the answer), opens the client app with the query
  // "client_id", "redirect_uri", "callback_uri": on a tablet the tablet app first, then the phone
  // app. When one opens, a hand-over is under way until the answer (handleOpenURL) or the user's
  // return (applicationDidBecomeActive); when none opens, or without multitasking, nothing
  // further happens.
  void logIn();
  // removeAuthData, then lirramicroblogDidLogOut.
  void logOut();
  // True with a valid token, false without multitasking, otherwise whether a client app's
  // scheme opens (the tablet app's only on a tablet).
  bool isCanLogInWithLirraClient() const;
  // A URL this app was opened with. Always true. Ignored unless it begins with the callback
  // scheme while a hand-over is under way; then the hand-over ends with the answer: a cancel
  // ("lmx_error_user_cancelled"), error 202 ("lmx_error_invalid_params"), a refusal
  // ("error_code", logInDidFailWithErrorInfo) or the token (logInDidFinishWithAuthInfo).
  bool handleOpenURL(const std::string& url);
  // The app became active: a hand-over still under way means the user came back without an
  // answer, a cancel.
  void applicationDidBecomeActive();
  // Exchanges an authorize page's `code` on the web-login host ("/3/oauth2/access_token"),
  // dropping any exchange under way. Its token finishes the log-in; its failure is
  // lirramicroblogLogInDidFailWithError with the request's error.
  void requestAccessTokenWithAuthorizationCode(const std::string& code);

  // Ends a log-in with `authInfo` (texts, or numbers read as texts): without "access_token" or
  // "uid" nothing happens. The lifetime is "prompt_in" seconds, else "expires_in" seconds (0:
  // the distant future); with neither the log-in fails (error 203) and nothing is kept.
  // Otherwise stores token, user id, expiry and "refresh_token" and sends
  // lirramicroblogDidLogIn.
  void logInDidFinishWithAuthInfo(const platform::Value& authInfo);
  // Ends a log-in refused with `errorInfo` ({"error", "error_uri", "error_code",
  // "error_description"}): "error_code" "31730" is a cancel, any other a failure with the
  // integer of "error_code" as its code, {"error": errorInfo} and the description.
  void logInDidFailWithErrorInfo(const platform::Value& errorInfo);
  // lirramicroblogLogInDidCancel.
  void logInDidCancel();

  // ---- Token state ----

  // User id, token and expiry are all set.
  bool isLoggedIn() const;
  // The clock is past the expiry (true without one).
  bool isAuthorizeExpired() const;
  // Logged in and not expired.
  bool isAuthValid() const;
  // Forgets user id, token and expiry, and deletes every cookie of the web-login host
  // (platform/ui/HTTPCookieStorage.h) so that the authorize page asks again.
  void removeAuthData();

  // ---- API calls ----

  // Calls `path` ("statuses/update.json") on the web-login host under "/3/" with `params` and
  // the token as "access_token", with `httpMethod` ("GET" or "POST"), and answers the running
  // request, which `delegate` (not retained) hears. Without a valid token answers null and, on
  // a later turn of the main loop, sends lirramicroblogAccessTokenInvalidOrExpired and then the
  // delegate's requestDidFailWithError (no request), both with error 31715 "Token expired".
  std::shared_ptr<LirraMicroblogRequest> requestWithURL(
      const std::string& path, std::optional<LMParams> params, const std::string& httpMethod,
      std::weak_ptr<LirraMicroblogRequestDelegate> delegate);
  // A request of this client ended: it leaves the running set and forgets its client.
  void requestDidFinish(LirraMicroblogRequest& request);
  // A request of this client was told the token is bad.
  void requestDidFailWithInvalidToken(const platform::Error& error);
  // Tells the delegate, then `delegate`, of error 31715.
  void notifyTokenExpired(const std::weak_ptr<LirraMicroblogRequestDelegate>& delegate);

  // ---- LirraMicroblogRequestDelegate (the token exchange) ----
  void requestDidFailWithError(LirraMicroblogRequest* request,
                               const platform::Error& error) override;
  void requestDidFinishLoadingWithResult(LirraMicroblogRequest& request,
                                         const platform::Value& result) override;

  // ---- LirraMicroblogAuthorizeViewDelegate ----
  // A code starts the exchange; error information fails the log-in ("31730" a cancel); a
  // closed dialog is a cancel.
  void authorizeViewDidRecieveAuthorizationCode(LirraMicroblogAuthorizeView& view,
                                                const std::string& code) override;
  void authorizeViewDidFailWithErrorInfo(LirraMicroblogAuthorizeView& view,
                                         const platform::Value& errorInfo) override;
  void authorizeViewDidCancel(LirraMicroblogAuthorizeView& view) override;

  // ---- Masking for log lines ----

  // `url` with the value of every credential it names ("access_token", "refresh_token", "code",
  // "client_secret" and the others platform::maskSecrets knows) cut to its first characters,
  // wherever it stands (query or fragment).
  static std::string maskedURL(std::string_view url);
  // `value` with those keys' values cut the same way at any depth, and every text in it masked
  // as maskedURL masks.
  static platform::Value maskedValue(const platform::Value& value);

  // ---- Accessors ----

  const std::optional<std::string>& userID() const { return userID_; }
  void setUserID(std::optional<std::string> value) { userID_ = std::move(value); }
  const std::optional<std::string>& accessToken() const { return accessToken_; }
  void setAccessToken(std::optional<std::string> value) { accessToken_ = std::move(value); }
  const std::optional<platform::Date>& expirationDate() const { return expirationDate_; }
  void setExpirationDate(std::optional<platform::Date> value) { expirationDate_ = value; }
  const std::optional<std::string>& refreshToken() const { return refreshToken_; }
  void setRefreshToken(std::optional<std::string> value) { refreshToken_ = std::move(value); }
  std::shared_ptr<LirraMicroblogDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LirraMicroblogDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::string& appKey() const { return appKey_; }
  const std::string& appSecret() const { return appSecret_; }
  const std::string& appRedirectURI() const { return appRedirectURI_; }
  const std::string& ssoCallbackScheme() const { return ssoCallbackScheme_; }
  bool ssoLoggingIn() const { return ssoLoggingIn_; }
  // The token exchange under way, or null.
  const std::shared_ptr<LirraMicroblogRequest>& request() const { return request_; }
  // The API calls under way.
  const std::set<std::shared_ptr<LirraMicroblogRequest>>& requests() const { return requests_; }

  // The web-login host's base URL joined to `path`; `path` alone without the role.
  static std::string webLoginURL(std::string_view path);

 protected:
  LirraMicroblog(std::string appKey, std::string appSecret, std::string appRedirectURI,
                 std::string ssoCallbackScheme, std::weak_ptr<LirraMicroblogDelegate> delegate);

 private:
  // Calls `call` on the delegate, if there is one.
  void tell(const std::function<void(LirraMicroblogDelegate&)>& call);
  // The token exchange ended: it is let go.
  void releaseTokenRequest();

  std::optional<std::string> userID_;
  std::optional<std::string> accessToken_;
  std::optional<platform::Date> expirationDate_;
  std::optional<std::string> refreshToken_;
  std::weak_ptr<LirraMicroblogDelegate> delegate_;
  std::string appKey_;
  std::string appSecret_;
  std::string appRedirectURI_;
  std::string ssoCallbackScheme_;
  std::shared_ptr<LirraMicroblogRequest> request_;
  std::set<std::shared_ptr<LirraMicroblogRequest>> requests_;
  bool ssoLoggingIn_ = false;
};

}  // namespace tidora
