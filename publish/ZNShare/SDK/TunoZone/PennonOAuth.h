// The client of the Tuno open platform: one app's identity (its app id) and one user's session
// (access token, expiry, open id). It logs in through the platform's mobile login page in a
// PennonLoginView (the implicit "token" flow), asks the platform for the user's open id once a
// token is caught (the "me" request), and offers the platform's API calls, each made by a
// one-shot APIBase whose answer comes back to the session delegate.
//
// A login ends with exactly one of pennonDidLogin, pennonDidNotLogin or pennonDidNotNetWork to
// the session delegate. pennonDidLogin comes only with an open id: a "me" answer without one, or
// a "me" request that fails, clears the token and ends the login as not logged in.
//
// Host roles: "tunooauth" (the login page "oauth20/m_grant") and "tunoapi" (the API calls and
// "oauth20/me"). Nothing this client logs carries a token or an open id.
//
// Make it with initWithAppId; it must live in a std::shared_ptr. The session delegate is not
// retained. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"
#include "publish/ZNShare/SDK/TunoZone/APIBase.h"
#include "publish/ZNShare/SDK/TunoZone/APIResponse.h"
#include "publish/ZNShare/SDK/TunoZone/PennonLoginView.h"
#include "publish/ZNShare/SDK/TunoZone/PennonRequest.h"

namespace tidora {

// Hears a client's logins and the answers of its API calls. Every method is optional (the
// defaults do nothing). Main thread.
class PennonSessionDelegate {
 public:
  virtual ~PennonSessionDelegate() = default;
  // Logged in: the client has a token and an open id.
  virtual void pennonDidLogin() {}
  // Not logged in; `cancelled` when the user closed the dialog.
  virtual void pennonDidNotLogin(bool cancelled) {}
  // The login page could not be loaded.
  virtual void pennonDidNotNetWork() {}
  virtual void pennonDidLogout() {}
  // The answers of the API calls, one method per call.
  virtual void getUserInfoResponse(const APIResponse& response) {}
  virtual void getListAlbumResponse(const APIResponse& response) {}
  virtual void getListPhotoResponse(const APIResponse& response) {}
  virtual void checkPageFansResponse(const APIResponse& response) {}
  virtual void addShareResponse(const APIResponse& response) {}
  virtual void addAlbumResponse(const APIResponse& response) {}
  virtual void uploadPicResponse(const APIResponse& response) {}
  virtual void addOneBlogResponse(const APIResponse& response) {}
  virtual void addTopicResponse(const APIResponse& response) {}
};

class PennonOAuth : public PennonLoginViewDelegate,
                    public PennonRequestDelegate,
                    public std::enable_shared_from_this<PennonOAuth> {
 public:
  // The host role of the mobile login page, and of the API host.
  static constexpr std::string_view kOAuthHostRole = "tunooauth";
  static constexpr std::string_view kApiHostRole = "tunoapi";
  // The paths under "oauth20/" of the login page and of the open id question.
  static constexpr std::string_view kOAuthPathPrefix = "oauth20/";
  static constexpr std::string_view kLoginDialogMethod = "m_grant";
  static constexpr std::string_view kMeGraphPath = "me";
  static constexpr std::string_view kClientVersion = "v2.0";

  // A client for `appId` telling `delegate` (not retained); redirectURI() is
  // TunoRegistration::defaultRedirectURI(), apiRequests() empty.
  static std::shared_ptr<PennonOAuth> initWithAppId(std::string appId,
                                                    std::weak_ptr<PennonSessionDelegate> delegate);
  ~PennonOAuth() override;
  PennonOAuth(const PennonOAuth&) = delete;
  PennonOAuth& operator=(const PennonOAuth&) = delete;

  // Sets "format" = "json", "oauth_consumer_key" = the app id, "access_token" when
  // isSessionValid() and "openid" when isOpenIdValid() in `params`, replaces request() with a
  // new request of `httpMethod` to `url` telling `delegate`, and connects it. Answers it.
  std::shared_ptr<PennonRequest> openUrl(std::string url, PennonParams params,
                                         std::string httpMethod,
                                         std::weak_ptr<PennonRequestDelegate> delegate);
  // "pennon" + app id + "://" + redirectURI(): the return address of a login in the browser.
  std::string getOwnBaseUrl() const;
  // Starts a login. In the dialog (`inSafari` false): a new PennonLoginView on the login page
  // with loginParams(), shown; the previous dialog is let go. In the browser: when the device
  // multitasks, the page with the redirect URI getOwnBaseUrl() is opened by the application and,
  // when it opens, that is all; otherwise the dialog shows with that redirect URI.
  void authorizeWithPennonAppAuthInSafari(bool inSafari);
  // "name=value" pairs split at "&" and "=", the values percent-decoded as UTF-8 (a value that
  // does not decode is dropped, as a nil value was); a later name replaces an earlier one. Pure.
  static std::map<std::string, std::string> parseURLParams(std::string_view query);
  // authorize(permissions, nullopt, inSafari).
  void authorize(std::optional<std::vector<std::string>> permissions, bool inSafari);
  // Keeps the local app id and the permissions, then authorizeWithPennonAppAuthInSafari.
  void authorize(std::optional<std::vector<std::string>> permissions,
                 std::optional<std::string> localAppId, bool inSafari);
  // Does nothing: the session is the owner's to forget.
  void logout(const std::shared_ptr<PennonSessionDelegate>& delegate);

  // The generic request family. requestWithParams takes the method name from "method" (removed
  // from the parameters) and answers null, logging "API Method must be specified", without it.
  std::shared_ptr<PennonRequest> requestWithParams(PennonParams params,
                                                   std::weak_ptr<PennonRequestDelegate> delegate);
  // The API host's root + `methodName`.
  std::shared_ptr<PennonRequest> requestWithMethodName(
      std::string_view methodName, PennonParams params, std::string httpMethod,
      std::weak_ptr<PennonRequestDelegate> delegate);
  // The API host's "oauth20/" + `graphPath`; "GET" and empty parameters unless given.
  std::shared_ptr<PennonRequest> requestWithGraphPath(
      std::string_view graphPath, std::weak_ptr<PennonRequestDelegate> delegate);
  std::shared_ptr<PennonRequest> requestWithGraphPath(
      std::string_view graphPath, PennonParams params,
      std::weak_ptr<PennonRequestDelegate> delegate);
  std::shared_ptr<PennonRequest> requestWithGraphPath(
      std::string_view graphPath, PennonParams params, std::string httpMethod,
      std::weak_ptr<PennonRequestDelegate> delegate);

  // A token is held (there is no expiry test).
  bool isSessionValid() const { return accessToken_.has_value(); }
  // An open id is held.
  bool isOpenIdValid() const { return openId_.has_value(); }
  // The browser's return leg. False when `url` does not begin with getOwnBaseUrl(); otherwise
  // true, having read the fragment (or the query without one): a token logs in (expiry: now +
  // "expires_in" seconds, or the distant future without one or with 0);
  // "service_disabled_use_browser" logs in in the browser again, "service_disabled" in the
  // dialog; anything else is pennonDialogNotLogin, cancelled when there is no "error_code" and
  // the "error" is absent or "access_denied".
  bool handleOpenURL(const std::string& url);

  // The API calls. Each answers false and sends nothing without a session and an open id;
  // otherwise it starts an APIBase on the API host's path, keeps it in apiRequests() under its
  // sequence number and answers true. The answer goes to the session delegate's method of the
  // call's name.
  bool getUserInfo();
  bool getListAlbum();
  bool getListPhotoWithParams(PennonParams params);
  bool addShareWithParams(PennonParams params);
  bool uploadPicWithParams(PennonParams params);
  bool addAlbumWithParams(PennonParams params);
  bool addOneBlogWithParams(PennonParams params);
  bool checkPageFansWithParams(PennonParams params);
  bool addTopicWithParams(PennonParams params);
  // Forgets the call kept under `seq`.
  void deleteAPIRequestBySeq(int32_t seq);

  // The calls' answers: each ignores a null response; otherwise it forgets the call of the
  // response's seq and passes the response to the session delegate.
  void getUserInfoResponse(const APIResponse* response);
  void getListAlbumResponse(const APIResponse* response);
  void getListPhotoResponse(const APIResponse* response);
  void checkPageFansResponse(const APIResponse* response);
  void addShareResponse(const APIResponse* response);
  void addAlbumResponse(const APIResponse* response);
  void uploadPicResponse(const APIResponse* response);
  void addOneBlogResponse(const APIResponse* response);
  void addTopicResponse(const APIResponse* response);

  // ---- PennonLoginViewDelegate ----
  // Keeps the token and the date and asks "me" for the open id; the dialog stays meanwhile.
  void pennonDialogLogin(const std::string& token,
                         std::optional<platform::Date> expirationDate) override;
  // Tells the session delegate pennonDidNotLogin(cancelled).
  void pennonDialogNotLogin(bool cancelled) override;
  void pennonDidNotNetWork() override;

  // ---- PennonRequestDelegate (the "me" request) ----
  // A failed "me": the token and expiry are cleared, the dialog is dismissed as a failure and
  // the session delegate hears pennonDidNotLogin(false).
  void requestDidFailWithError(PennonRequest& request, const platform::Error& error) override;
  void requestDidReceiveResponse(PennonRequest& request,
                                 const platform::HttpResponse& response) override;
  // The "me" answer (readMeAnswer): with keys, the open id is kept, the dialog dismissed as a
  // success and the session delegate hears pennonDidLogin; without, the token and expiry are
  // cleared, the dialog dismissed as a failure and pennonDidNotLogin(false) follows.
  void requestDidLoad(PennonRequest& request, const platform::Value& result,
                      const platform::Data& data) override;

  // The "me" answer's object: the body decoded as UTF-8, the text between its first "(" and its
  // last ")" parsed as JSON. An empty dictionary when the body is no UTF-8, has no such pair or
  // holds no JSON object there. Pure.
  static platform::Value readMeAnswer(const platform::Data& body);

  // The login page's parameters, in order: "response_type", "client_id", "type",
  // "redirect_uri", "display", "client_os" (the system version as a number, "%f"),
  // "client_machine" (the device's name), "client_version", then "scope" (the permissions
  // joined with ",") when permissions are set.
  PennonParams loginParams() const;
  // The login page: the "tunooauth" role's "oauth20/m_grant".
  static std::string loginDialogURL();

  const std::string& appId() const { return appId_; }
  const std::string& redirectURI() const { return redirectURI_; }
  void setRedirectURI(std::string value) { redirectURI_ = std::move(value); }
  const std::optional<std::string>& accessToken() const { return accessToken_; }
  void setAccessToken(std::optional<std::string> value) { accessToken_ = std::move(value); }
  const std::optional<platform::Date>& expirationDate() const { return expirationDate_; }
  void setExpirationDate(std::optional<platform::Date> value) { expirationDate_ = value; }
  const std::optional<std::string>& openId() const { return openId_; }
  void setOpenId(std::optional<std::string> value) { openId_ = std::move(value); }
  const std::optional<std::vector<std::string>>& permissions() const { return permissions_; }
  void setPermissions(std::optional<std::vector<std::string>> value) {
    permissions_ = std::move(value);
  }
  const std::optional<std::string>& localAppId() const { return localAppId_; }
  void setLocalAppId(std::optional<std::string> value) { localAppId_ = std::move(value); }
  std::shared_ptr<PennonSessionDelegate> sessionDelegate() const { return sessionDelegate_.lock(); }
  void setSessionDelegate(std::weak_ptr<PennonSessionDelegate> delegate) {
    sessionDelegate_ = std::move(delegate);
  }
  const std::shared_ptr<PennonRequest>& request() const { return request_; }
  const std::shared_ptr<PennonLoginView>& loginDialog() const { return loginDialog_; }
  // The calls in flight under the decimal text of their sequence numbers.
  const std::map<std::string, std::shared_ptr<APIBase>>& apiRequests() const {
    return apiRequests_;
  }

 private:
  PennonOAuth(std::string appId, std::weak_ptr<PennonSessionDelegate> delegate);
  // Starts the call, keeps it and answers true; false without session and open id.
  bool startAPICall(std::string_view path, std::string httpMethod, PennonParams params,
                    void (PennonOAuth::*answer)(const APIResponse*));
  // Forgets the call of `response` and hands it to the session delegate's `method`.
  void routeResponse(const APIResponse* response,
                     void (PennonSessionDelegate::*method)(const APIResponse&));
  // The failed end of a login whose "me" gave no open id.
  void failMe();

  std::string appId_;
  std::string redirectURI_;
  std::optional<std::string> accessToken_;
  std::optional<platform::Date> expirationDate_;
  std::optional<std::string> openId_;
  std::optional<std::vector<std::string>> permissions_;
  std::optional<std::string> localAppId_;
  std::weak_ptr<PennonSessionDelegate> sessionDelegate_;
  std::shared_ptr<PennonRequest> request_;
  std::shared_ptr<PennonLoginView> loginDialog_;
  std::map<std::string, std::shared_ptr<APIBase>> apiRequests_;
};

}  // namespace tidora
