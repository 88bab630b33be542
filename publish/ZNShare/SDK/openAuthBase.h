// The common base of the web-login sessions of the social-network clients (the Lirra Microblog
// engine, the Pennon Microblog session): the credentials of one OAuth session, and the hooks
// through which the share framework's account-connect screen drives a login in its own web view
// without knowing which network it talks to. Every hook does nothing here; the sessions
// override what they need.
//
// Every accessor is virtual: a session that keeps some of these fields itself (the Lirra
// Microblog engine keeps its app key, app secret, access token and redirect URI) overrides their
// accessors, so that code holding an openAuthBase reaches the session's own fields, and the
// base's copies stay empty.
//
// Strings may be absent (nullopt), which is not the same as empty: a session is valid only with
// an access token that is present and not empty.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class WebView;
}

namespace tidora {

class openAuthBase {
 public:
  using OptionalString = std::optional<std::string>;

  // A session with every field empty. The key and secret are not stored: each network's
  // session keeps them as it needs.
  static std::shared_ptr<openAuthBase> create(const OptionalString& appKey,
                                              const OptionalString& appSecret);
  virtual ~openAuthBase() = default;
  openAuthBase(const openAuthBase&) = delete;
  openAuthBase& operator=(const openAuthBase&) = delete;

  // True when accessToken() is present and not empty and expireIn() is present.
  virtual bool isSessionValid() const;
  // The web login ended without a token: `oauthType` the session's flavour, `success` and
  // `netNotWork` why. Does nothing here.
  virtual void oauthDidFail(uint16_t oauthType, bool success, bool netNotWork) {}
  // The web login gave these credentials. Does nothing here.
  virtual void oauthDidSuccess(const OptionalString& accessToken,
                               const OptionalString& accessSecret, const OptionalString& openid,
                               const OptionalString& openkey, const OptionalString& expireIn) {}
  // Loads the network's login page into `webView`, which the caller owns and watches. Does
  // nothing here.
  virtual void doWebViewAuthorize(const std::shared_ptr<platform::ui::WebView>& webView) {}
  // The user refused the login on the page at `url`. Does nothing here.
  virtual void refuseOauth(const std::string& url) {}
  // Whether the session's next request result is a login (true) or a post (false). Does
  // nothing here.
  virtual void setOperationType(bool authorizing) {}

  // The client id of the app at the network.
  virtual OptionalString appKey() const { return appKey_; }
  virtual void setAppKey(OptionalString appKey) { appKey_ = std::move(appKey); }
  // The client secret.
  virtual OptionalString appSecret() const { return appSecret_; }
  virtual void setAppSecret(OptionalString appSecret) { appSecret_ = std::move(appSecret); }
  // The redirect URI that the login page returns to.
  virtual OptionalString redirectURI() const { return redirectURI_; }
  virtual void setRedirectURI(OptionalString redirectURI) { redirectURI_ = std::move(redirectURI); }
  // The session's access token.
  virtual OptionalString accessToken() const { return accessToken_; }
  virtual void setAccessToken(OptionalString accessToken) { accessToken_ = std::move(accessToken); }
  // The OAuth 1 access secret (Pennon Microblog).
  virtual OptionalString accessSecret() const { return accessSecret_; }
  virtual void setAccessSecret(OptionalString accessSecret) {
    accessSecret_ = std::move(accessSecret);
  }
  // The token's lifetime in seconds, as text, as the network's redirect gave it.
  virtual OptionalString expireIn() const { return expireIn_; }
  virtual void setExpireIn(OptionalString expireIn) { expireIn_ = std::move(expireIn); }
  // The user's open id and open key (Pennon Microblog).
  virtual OptionalString openid() const { return openid_; }
  virtual void setOpenid(OptionalString openid) { openid_ = std::move(openid); }
  virtual OptionalString openkey() const { return openkey_; }
  virtual void setOpenkey(OptionalString openkey) { openkey_ = std::move(openkey); }
  // The OAuth flavour of the session (Pennon Microblog).
  virtual uint16_t oauthType() const { return oauthType_; }
  virtual void setOauthType(uint16_t oauthType) { oauthType_ = oauthType; }
  // The object told of login results (Pennon Microblog), of whatever class that network's
  // session expects. Not retained.
  virtual std::weak_ptr<void> sessionDelegate() const { return sessionDelegate_; }
  virtual void setSessionDelegate(std::weak_ptr<void> sessionDelegate) {
    sessionDelegate_ = std::move(sessionDelegate);
  }

 protected:
  openAuthBase() = default;

 private:
  OptionalString appKey_;
  OptionalString appSecret_;
  OptionalString redirectURI_;
  OptionalString accessToken_;
  OptionalString accessSecret_;
  OptionalString expireIn_;
  OptionalString openid_;
  OptionalString openkey_;
  uint16_t oauthType_ = 0;
  std::weak_ptr<void> sessionDelegate_;
};

}  // namespace tidora
