/*
 * Sends the user to the platform's login page and records how that ends. authorizeURL builds the
 * address from the session's key and redirect URI, doWebViewAuthorize loads it, and the outcome
 * comes back through one of three calls: oauthDidSuccess fills the session and stores part of it,
 * while oauthDidFail and refuseOauth only log and show a message. The access secret and open key
 * stay in memory, so a login read back from the user defaults lacks them.
 */
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkOauth.h"

#include "platform/foundation/SecretMask.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/WebView.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenRegistration.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkBase.h"

namespace tidora {
namespace {

void storeOrRemove(platform::UserDefaults& defaults, std::string_view key,
                   const openAuthBase::OptionalString& value) {
  // An empty Value is what removes the key, so a missing value also clears what an earlier login
  // stored. A present but empty string is still written.
  defaults.setObject(key, value ? platform::Value(*value) : platform::Value());
}

}  // namespace

std::shared_ptr<PenSdkOauth> PenSdkOauth::create() {
  // The constructor is protected, which std::make_shared cannot reach, hence the plain new.
  return std::shared_ptr<PenSdkOauth>(new PenSdkOauth());
}

std::shared_ptr<PenSdkOauth> PenSdkOauth::initAppKey(const OptionalString& appKey,
                                                     const OptionalString& appSecret) {
  std::shared_ptr<PenSdkOauth> session = create();
  session->setAppKey(appKey);
  session->setAppSecret(appSecret);
  session->setRedirectURI(PenSdkBase::getRedirectUri());
  return session;
}

std::string PenSdkOauth::authorizeURL() const {
  const std::string page = platform::HostRoles::shared()
                               .url(PenRegistration::kPlatformHostRole, kAuthorizePath)
                               .value_or(std::string(kAuthorizePath));
  const PennonParams params = {
      {"client_id", appKey().value_or("")},         {"response_type", "token"}, {"wap", "2"},
      {"redirect_uri", redirectURI().value_or("")}, {"appfrom", "ios"},
  };
  return PenSdkBase::generateURL(page, params);
}

void PenSdkOauth::doWebViewAuthorize(const std::shared_ptr<platform::ui::WebView>& webView) {
  // Built and logged before the null test, so the log shows the request even when there is no view
  // to load it.
  const std::string url = authorizeURL();
  PenSdkBase::log("appkey is " + appKey().value_or("(null)"));
  PenSdkBase::log("request url is " + url);
  if (!webView) {
    PenSdkBase::log("webView is nil");
    return;
  }
  platform::ui::WebRequest request;
  request.url = url;
  webView->loadRequest(request);
}

bool PenSdkOauth::isSessionValid() const {
  const OptionalString token = accessToken();
  return token && !token->empty();
}

void PenSdkOauth::oauthDidSuccess(const OptionalString& accessToken,
                                  const OptionalString& accessSecret, const OptionalString& openid,
                                  const OptionalString& openkey, const OptionalString& expireIn) {
  setAccessToken(accessToken);
  setAccessSecret(accessSecret);
  setOpenid(openid);
  setOpenkey(openkey);
  setExpireIn(expireIn);
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  // The parameters hide the getters of the same names, so "this->" is needed to read back what the
  // session now holds.
  storeOrRemove(defaults, kTokenKey, this->accessToken());
  storeOrRemove(defaults, kOpenIdKey, this->openid());
  storeOrRemove(defaults, kExpireDateKey, this->expireIn());
  // The next run's share operation and compose page read the login from here.
  defaults.synchronize();
}

void PenSdkOauth::oauthDidFail(uint16_t oauthType, bool success, bool netNotWork) {
  PenSdkBase::log("oauth type is " + std::to_string(oauthType));
  // Tested before the network flag, so kind 3 with both flags set reports the missing ticket. Kind
  // 1 without success shows nothing.
  if ((oauthType == 1 || oauthType == 3) && success) {
    PenSdkBase::showMessageBox(kNoTicketMessage);
  } else if (oauthType == 3) {
    PenSdkBase::showMessageBox(netNotWork ? kNoNetworkMessage : kBadAppKeyMessage);
  }
}

void PenSdkOauth::refuseOauth(const std::string& url) {
  if (url.find("code=") == std::string::npos) return;
  const std::optional<std::string> code = PenSdkBase::getStringFromUrl(url, "code=");
  const std::optional<std::string> checkType = PenSdkBase::getStringFromUrl(url, "checkType=");
  // The code is masked because in a login redirect it can be a credential; the check type is
  // written as it is.
  PenSdkBase::log("code is " + (code ? platform::maskSecret(*code) : "(null)") + ", type is " +
                  checkType.value_or("(null)"));
  // A nullopt equals no text, so a missing or undecodable value ends here without a message.
  // "code=101&checkType=error" matches, in either order.
  if (code == "101" && checkType == "error") {
    PenSdkBase::log("refuse to authorize");
    PenSdkBase::showMessageBox(kRefusedMessage);
  }
}

}  // namespace tidora
