// The Pennon Microblog session of the share framework: the app key and secret, the redirect URI
// and, once the user granted access, the access token, open id, open key and token lifetime.
// It loads the open platform's login page (an OAuth 2.0 implicit grant, response type "token")
// into the web view of the account-connect screen, takes the outcome that screen reads out of
// the redirect, and keeps the login between runs in three user-defaults keys.
//
// A stored login is taken into a new session by its readers when "token_pennon_microblog" is
// present and not empty and "open_id_pennon_microblog" is present; "expire_date_pennon_microblog"
// holds the lifetime text as received (seconds, not a date), never compared with the clock.
// Nothing else of the session is stored.
//
// Main thread only (web-view callbacks and alerts).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "publish/ZNShare/SDK/openAuthBase.h"

namespace tidora {

class PenSdkOauth : public openAuthBase {
 public:
  static constexpr std::string_view kTokenKey = "token_pennon_microblog";
  static constexpr std::string_view kOpenIdKey = "open_id_pennon_microblog";
  static constexpr std::string_view kExpireDateKey = "expire_date_pennon_microblog";
  // The login page, under the "pennon" role.
  static constexpr std::string_view kAuthorizePath = "api-gw/oauth2/authorize";

  // What a failed or refused grant shows (see oauthDidFail and refuseOauth).
  static constexpr std::string_view kNoTicketMessage =
      "未获取到票据，授权失败，请认真检查keyWord是否正确";
  static constexpr std::string_view kNoNetworkMessage = "无网络连接，请设置网络";
  static constexpr std::string_view kBadAppKeyMessage = "授权失败，请认真检查appKey是否正确";
  static constexpr std::string_view kRefusedMessage = "用户拒绝webView授权";

  // A session with every field empty (the share operation and the compose page set the
  // built-in key and secret on it afterwards).
  static std::shared_ptr<PenSdkOauth> create();
  // A session holding `appKey`, `appSecret` and redirectURI() = PenSdkBase::getRedirectUri().
  static std::shared_ptr<PenSdkOauth> initAppKey(const OptionalString& appKey,
                                                 const OptionalString& appSecret);

  // The login page's URL for this session: the "pennon" role + "/api-gw/oauth2/authorize" with
  // "client_id" = appKey, "response_type" = "token", "wap" = "2", "redirect_uri" = redirectURI
  // and "appfrom" = "ios", serialised by PenSdkBase::generateURL (missing values as empty).
  std::string authorizeURL() const;
  // Logs "appkey is <key>" and "request url is <url>" and loads authorizeURL() into `webView`
  // with a plain request (default cache policy and time-out). A null web view loads nothing and
  // logs "webView is nil".
  void doWebViewAuthorize(const std::shared_ptr<platform::ui::WebView>& webView) override;
  // True when accessToken() is present and not empty; the lifetime is not examined.
  bool isSessionValid() const override;
  // The grant: sets accessToken, accessSecret, openid, openkey and expireIn in that order, then
  // writes "token_pennon_microblog", "open_id_pennon_microblog" and
  // "expire_date_pennon_microblog" to the standard user defaults (and saves them); a missing value
  // removes its key.
  void oauthDidSuccess(const OptionalString& accessToken, const OptionalString& accessSecret,
                       const OptionalString& openid, const OptionalString& openkey,
                       const OptionalString& expireIn) override;
  // A failed grant: logs "oauth type is <kind>", then shows kNoTicketMessage for kind 1 or 3
  // with `success`, kNoNetworkMessage for kind 3 without `success` and with `netNotWork`,
  // kBadAppKeyMessage for kind 3 without either, and nothing otherwise. No key changes.
  void oauthDidFail(uint16_t oauthType, bool success, bool netNotWork) override;
  // Does nothing unless `url` contains "code="; then logs "code is <code>, type is <type>"
  // (from "code=" and "checkType="), and for code "101" with check type "error" logs "refuse to
  // authorize" and shows kRefusedMessage. Nothing else changes.
  void refuseOauth(const std::string& url) override;

 protected:
  PenSdkOauth() = default;
};

}  // namespace tidora
