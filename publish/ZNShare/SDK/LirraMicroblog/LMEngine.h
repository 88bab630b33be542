// The Lirra Microblog client that the share framework uses for everything it does with Lirra
// Microblog: binding an account (the connect screen loads the engine's authorize page into its
// own web view and hands the code in the redirect back to the engine, which exchanges it for a
// token), telling whether an account is bound, unbinding it, posting a status with or without a
// picture, and following the app maker's own account.
//
// The bound account's token lives in the keychain (platform::Keychain::shared()) as three
// generic-password items of the service urlSchemeString() + "_MicroblogServiceName": the user
// id, the access token and the expiry time. They are the only state engines share: an engine
// reads them when it is made, so it learns of a login elsewhere only when made again.
//
// The engine is its own delegate: its eight LMEngineDelegate events, sent only to itself, turn
// its results into SDKUtility's reports ("kDailyAppSharePageNotificationForMicroblog"). After
// requestAccessTokenWithAuthorizeCode exactly one login report follows (on success the token is
// stored first); after sendMicroblogWithText on a valid, unexpired session exactly one post
// report follows. A call without a valid session is dropped silently; callers test
// isSessionValid and isAuthorizeExpired first.
//
// At most one request is in flight per engine: a new one drops the one before without its
// callbacks, and so does destroying the engine.
//
// Main thread only. Make engines with create(): the engine must live in a std::shared_ptr.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpHeaders.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMAuthorizeDelegate.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMParams.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRequest.h"
#include "publish/ZNShare/SDK/openAuthBase.h"

namespace platform::ui {
class Image;
class ViewController;
class WebView;
}  // namespace platform::ui

namespace tidora {

class LMEngine;

// What an engine does with its results. Every event is optional; the engine sends them only to
// itself, and its own overrides report to the share framework. Main thread.
class LMEngineDelegate {
 public:
  virtual ~LMEngineDelegate() = default;
  virtual void engineAlreadyLoggedIn(LMEngine& engine) {}
  virtual void engineDidLogIn(LMEngine& engine) {}
  virtual void engineDidFailToLogInWithError(LMEngine& engine, const platform::Error& error) {}
  virtual void engineDidLogOut(LMEngine& engine) {}
  virtual void engineNotAuthorized(LMEngine& engine) {}
  virtual void engineAuthorizeExpired(LMEngine& engine) {}
  virtual void engineRequestDidFailWithError(LMEngine& engine, const platform::Error& error) {}
  virtual void engineRequestDidSucceedWithResult(LMEngine& engine, const platform::Value& result) {}
};

class LMEngine : public openAuthBase,
                 public LMEngineDelegate,
                 public LMRequestDelegate,
                 public LMAuthorizeDelegate,
                 public std::enable_shared_from_this<LMEngine> {
 public:
  // The host-table role of the Microblog API host (platform/net/HostRoles.h).
  static constexpr std::string_view kHostRole = "lirra";
  // Operation types: the next request result is a token reply, or an API answer.
  static constexpr int32_t kOperationAuthorize = 101;
  static constexpr int32_t kOperationPost = 102;
  // The keychain accounts of the stored token.
  static constexpr std::string_view kKeychainUserID = "MicroblogUserID";
  static constexpr std::string_view kKeychainAccessToken = "MicroblogAccessToken";
  static constexpr std::string_view kKeychainExpireTime = "MicroblogExpireTime";
  // Who the follow calls name, beside the maker's account id.
  static constexpr std::string_view kMakerScreenName = "Ampvale";

  // An engine for the app's key and secret, with the token stored in the keychain read in
  // (readAuthorizeDataFromKeychain), not exclusive, operation type 0 (read as posting).
  static std::shared_ptr<LMEngine> create(const OptionalString& appKey,
                                          const OptionalString& appSecret);
  // Drops the request in flight without its callbacks.
  ~LMEngine() override;

  // --- The session --------------------------------------------------------------------------

  // True when the user id and the access token are present and expireTime() is above 0.001.
  // The clock is not asked.
  bool isSessionValid() const override;
  // True, after deleting the stored token (deleteAuthorizeDataInKeychain), when the clock
  // (platform::Clock) is past expireTime(); false otherwise.
  bool isAuthorizeExpired();
  // Forgets the token here and in the keychain. No request, no report.
  void logOut();

  // --- Binding an account -------------------------------------------------------------------

  // Loads the authorize page (HTTPS "/oauth2/authorize" on the API host with the query
  // client_id, response_type=code, redirect_uri, display=mobile) into `webView`, ignoring its
  // cache, timing out after 60 seconds. Nothing when the session is valid and the engine is
  // exclusive, or without a web view.
  void doWebViewAuthorize(const std::shared_ptr<platform::ui::WebView>& webView) override;
  // The URL doWebViewAuthorize loads.
  std::string authorizeURL() const;
  // Exchanges `code` for a token: POSTs client_id, client_secret, grant_type=
  // authorization_code, redirect_uri and code as a form to "/oauth2/access_token", dropping the
  // request in flight. Its reply is read by the operation type in force when it arrives (the
  // callers set kOperationAuthorize first).
  void requestAccessTokenWithAuthorizeCode(const std::string& code);
  // YES: the next results are token replies (kOperationAuthorize); NO: API answers
  // (kOperationPost).
  void setOperationType(bool authorizing) override;
  int32_t operationType() const { return nType_; }

  // Logs in through an authorize object of its own: its web page, or the password grant of
  // `userID` (which becomes userID()) and `password`. Nothing when the session is valid and the
  // engine is exclusive. The result arrives through authorizeDidSucceedWithAccessToken or
  // authorizeDidFailWithError, and is reported as any login.
  void logIn();
  void logInUsingUserID(const std::string& userID, const std::string& password);

  // --- API calls ----------------------------------------------------------------------------

  // Calls the API method `methodName` (a path under "/3/" on the API host) with `params`, the
  // access token added as "access_token". Without a valid session: engineNotAuthorized, nothing
  // sent. On an expired token (which is then deleted): engineAuthorizeExpired, nothing sent.
  // Otherwise the request in flight is dropped and this one started.
  void loadRequestWithMethodName(const std::string& methodName, const std::string& httpMethod,
                                 LMParams params, int32_t postDataType,
                                 platform::HttpHeaders httpHeaderFields);
  // Posts a status: "source" (the registration's source key), "uid" (the maker's account id),
  // "access_token", "status" (`text`, or "" for none), and with a picture "pic" as a multipart
  // POST to "posts/upload.json"; without, a form POST to "posts/update.json".
  void sendMicroblogWithText(const OptionalString& text,
                             const std::shared_ptr<const platform::ui::Image>& image);
  // With YES and an access token, follows the maker's account ("follows/create.json"); with NO
  // does nothing.
  void payAttentionLirraMicroblog(bool follow);
  // With an access token, stops following the maker's account ("follows/destroy.json").
  void destoryFollowToLirraMicroblog();

  // --- The stored token ---------------------------------------------------------------------

  // Writes the user id, the access token and the expiry ("%lf") in that order, each replacing
  // an item of its account; failures are ignored. An absent field is written as "".
  void saveAuthorizeDataToKeychain();
  // Reads the three items: absent or unreadable (not UTF-8) items leave userID() and
  // accessToken() absent, and an expiry that is absent, unreadable or no finite number reads
  // as 0.
  void readAuthorizeDataFromKeychain();
  // Clears userID(), accessToken() and expireTime(), then deletes the three items.
  void deleteAuthorizeDataInKeychain();
  // "LM_" and the app key ("LM_(null)" without one): the keychain service's stem.
  std::string urlSchemeString() const;
  // The keychain service of the stored token.
  std::string keychainService() const;

  // --- Fields -------------------------------------------------------------------------------

  // The engine's own credentials, in place of openAuthBase's copies.
  OptionalString appKey() const override { return appKey_; }
  void setAppKey(OptionalString appKey) override { appKey_ = std::move(appKey); }
  OptionalString appSecret() const override { return appSecret_; }
  void setAppSecret(OptionalString appSecret) override { appSecret_ = std::move(appSecret); }
  OptionalString accessToken() const override { return accessToken_; }
  void setAccessToken(OptionalString accessToken) override {
    accessToken_ = std::move(accessToken);
  }
  OptionalString redirectURI() const override { return redirectURI_; }
  void setRedirectURI(OptionalString redirectURI) override {
    redirectURI_ = std::move(redirectURI);
  }

  // The bound account's user id ("uid").
  const OptionalString& userID() const { return userID_; }
  void setUserID(OptionalString userID) { userID_ = std::move(userID); }
  // When true, a valid session blocks a new login. False after creation.
  bool isUserExclusive() const { return isUserExclusive_; }
  void setIsUserExclusive(bool exclusive) { isUserExclusive_ = exclusive; }
  // When the token expires, in seconds since 1970; 0 without one.
  double expireTime() const { return expireTime_; }
  void setExpireTime(double expireTime) { expireTime_ = expireTime; }
  // The request in flight, or the last one.
  const std::shared_ptr<LMRequest>& request() const { return request_; }
  // The authorize object of logIn.
  const std::shared_ptr<LMAuthorize>& authorize() const { return authorize_; }
  // Handed on to the authorize object. Not retained.
  std::shared_ptr<platform::ui::ViewController> rootViewController() const {
    return rootViewController_.lock();
  }
  void setRootViewController(std::weak_ptr<platform::ui::ViewController> controller) {
    rootViewController_ = std::move(controller);
  }

  // --- Events (LMEngineDelegate, sent to itself) ----------------------------------------------

  // When `engine` is exclusive: an alert "请先登出！" with the button "确定".
  void engineAlreadyLoggedIn(LMEngine& engine) override;
  // The login report, success.
  void engineDidLogIn(LMEngine& engine) override;
  // The login report, failure, with `error` for whoever asks SDKUtility::loginErrorOf while it
  // is delivered.
  void engineDidFailToLogInWithError(LMEngine& engine, const platform::Error& error) override;
  // An alert "请重新登录！" with the button "确定", then the login report, failure.
  void engineAuthorizeExpired(LMEngine& engine) override;
  // The post report, failure, with `error`.
  void engineRequestDidFailWithError(LMEngine& engine, const platform::Error& error) override;
  // The post report: success for an object; failure (101 / "200") for any other answer, which
  // is no answer the API gives.
  void engineRequestDidSucceedWithResult(LMEngine& engine, const platform::Value& result) override;

  // --- Results of its requests and of its authorize object -----------------------------------

  void requestDidFailWithError(LMRequest& request, const platform::Error& error) override;
  void requestDidFinishLoadingWithResult(LMRequest& request,
                                         const platform::Value& result) override;
  // Stores the token (expiring `expiresIn` seconds from now; a negative lifetime counts as 0)
  // and sends engineDidLogIn.
  void authorizeDidSucceedWithAccessToken(LMAuthorize* authorize, const std::string& accessToken,
                                          const std::string& userID, int32_t expiresIn) override;
  // Sends engineDidFailToLogInWithError.
  void authorizeDidFailWithError(LMAuthorize* authorize, const platform::Error& error) override;

  // The lifetime in a token reply's "expires_in", as the phone read it: a number's integer
  // value, a text's leading integer, anything else (absent included) 0; clamped to 0 ..
  // INT32_MAX. Pure.
  static int32_t lifetimeOf(const platform::Value& expiresIn);

 protected:
  LMEngine() = default;

 private:
  // The API host's URL of `path`.
  static std::string hostURL(std::string_view path);
  // Drops the request in flight and starts `request` in its place.
  void start(std::shared_ptr<LMRequest> request);
  // A token reply: the login's success or failure.
  void readTokenReply(const platform::Value& result);

  OptionalString appKey_;
  OptionalString appSecret_;
  OptionalString accessToken_;
  OptionalString redirectURI_;
  OptionalString userID_;
  bool isUserExclusive_ = false;
  double expireTime_ = 0;
  int32_t nType_ = 0;
  std::shared_ptr<LMRequest> request_;
  std::shared_ptr<LMAuthorize> authorize_;
  std::weak_ptr<platform::ui::ViewController> rootViewController_;
};

}  // namespace tidora
