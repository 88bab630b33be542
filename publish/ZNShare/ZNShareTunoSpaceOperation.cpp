/*
 * Runs shares through the compose page and manages one login session for the account. Each account
 * question goes through _getAuth, which makes the session on first use and reloads the stored
 * login every time; a login ends in pennonDidLogin, which writes it to the defaults. Unbinding
 * therefore has to empty the stored keys, the session and the portal's cookies alike.
 */
#include "publish/ZNShare/ZNShareTunoSpaceOperation.h"

#include <strings.h>

#include <utility>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/HTTPCookieStorage.h"
#include "publish/ZNShare/SDK/TunoZone/TunoRegistration.h"
#include "publish/ZNShare/SDKUtility.h"

namespace tidora {

std::shared_ptr<ZNShareTunoSpaceOperation> ZNShareTunoSpaceOperation::create() {
  return std::shared_ptr<ZNShareTunoSpaceOperation>(new ZNShareTunoSpaceOperation());
}

ZNShareTunoSpaceOperation::~ZNShareTunoSpaceOperation() {
  // The session may outlive this operation inside a login still under way.
  if (auth_) auth_->setSessionDelegate({});
}

void ZNShareTunoSpaceOperation::shareWithData(
    const ZNShareData& data, const std::shared_ptr<platform::ui::ViewController>& /*controller*/,
    ZNShareOperationCallback callback, std::shared_ptr<void> tag) {
  openSharePage(data, kPageTitle, kDailyAppSharePageViewController::kChannelTuno,
                std::move(callback), std::move(tag));
}

std::shared_ptr<PennonOAuth> ZNShareTunoSpaceOperation::_getAuth() {
  if (!auth_) {
    const std::optional<TunoRegistration> registration = TunoRegistration::fromBundle();
    auth_ = PennonOAuth::initWithAppId(
        registration ? registration->appId : std::string(),
        std::static_pointer_cast<ZNShareTunoSpaceOperation>(shared_from_this()));
    auth_->setRedirectURI(TunoRegistration::defaultRedirectURI());
  }
  kDailyAppSharePageViewController::restoreTunoLogin(*auth_);
  return auth_;
}

bool ZNShareTunoSpaceOperation::isAccountBinded() {
  return _getAuth()->isSessionValid();
}

std::vector<std::string> ZNShareTunoSpaceOperation::loginPermissions() {
  return {"read_basic_user_info", "post_share"};
}

std::string ZNShareTunoSpaceOperation::cookieDomain() {
  std::string host = TunoRegistration::defaultRedirectURI();
  // A bracketed address keeps its colons; otherwise a trailing ":port" goes.
  const size_t bracket = host.rfind(']');
  const size_t colon = host.rfind(':');
  // portal:8080 is cut at colon 6 and gives portal; in a bracketed host without a port the last
  // colon comes before the bracket, so nothing is cut.
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    host.erase(colon);
  }
  return host;
}

void ZNShareTunoSpaceOperation::bindAccount(bool bind) {
  if (bind) {
    _getAuth()->authorize(loginPermissions(), false);
    return;
  }
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  // Removed before _getAuth runs, since it would load them into the session again. The session
  // keeps what it already held, so its three values are cleared separately below.
  defaults.remove(kTokenKey);
  defaults.remove(kOpenIdKey);
  defaults.remove(kExpireDateKey);
  const std::shared_ptr<PennonOAuth> auth = _getAuth();
  auth->setOpenId(std::nullopt);
  auth->setExpirationDate(std::nullopt);
  auth->setAccessToken(std::nullopt);

  const std::string domain = cookieDomain();
  platform::ui::HTTPCookieStorage& store =
      platform::ui::HTTPCookieStorage::sharedHTTPCookieStorage();
  for (const platform::ui::HTTPCookie& cookie : store.cookies()) {
    // The whole domain must match apart from case, so a cookie for .portal stays when the domain
    // is portal.
    if (strcasecmp(cookie.domain.c_str(), domain.c_str()) == 0) store.deleteCookie(cookie);
  }
}

void ZNShareTunoSpaceOperation::pennonDidLogin() {
  if (!auth_) return;
  kDailyAppSharePageViewController::storeTunoLogin(auth_.get());
  // The login is saved before success is announced, so whoever reacts can already read it.
  platform::UserDefaults::standard().synchronize();
  SDKUtility::authMicroblogSuccessWithData(SDKUtility::identity(auth_.get()));
}

}  // namespace tidora
