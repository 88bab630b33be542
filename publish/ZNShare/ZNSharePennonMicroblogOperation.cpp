/*
 * Shares to the microblog channel through the app's compose page and manages the login session for
 * it. Account checks, binding and unbinding all go through _getAuth, which reloads the stored
 * login into one cached session object before they use it.
 */
#include "publish/ZNShare/ZNSharePennonMicroblogOperation.h"

#include <utility>

#include "platform/foundation/UserDefaults.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkBase.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkOauth.h"

namespace tidora {

std::shared_ptr<ZNSharePennonMicroblogOperation> ZNSharePennonMicroblogOperation::create() {
  return std::shared_ptr<ZNSharePennonMicroblogOperation>(new ZNSharePennonMicroblogOperation());
}

void ZNSharePennonMicroblogOperation::shareWithData(
    const ZNShareData& data, const std::shared_ptr<platform::ui::ViewController>& /*controller*/,
    ZNShareOperationCallback callback, std::shared_ptr<void> tag) {
  openSharePage(data, kPageTitle, kDailyAppSharePageViewController::kChannelPennonMicroblog,
                std::move(callback), std::move(tag));
}

std::shared_ptr<PenSdkOauth> ZNSharePennonMicroblogOperation::_getAuth() {
  if (!auth_) auth_ = PenSdkOauth::create();
  kDailyAppSharePageViewController::restorePennonMicroblogLogin(*auth_);
  auth_->setAppKey(PenSdkBase::getAppKey());
  auth_->setAppSecret(PenSdkBase::getAppSecret());
  return auth_;
}

bool ZNSharePennonMicroblogOperation::isAccountBinded() {
  return _getAuth()->isSessionValid();
}

void ZNSharePennonMicroblogOperation::bindAccount(bool bind) {
  if (!bind) {
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // The stored keys have to go before _getAuth() is called, because it would otherwise load the
    // old login back. Clearing the three fields afterwards is still needed: the cached session may
    // hold values from an earlier call.
    defaults.remove(PenSdkOauth::kTokenKey);
    defaults.remove(PenSdkOauth::kOpenIdKey);
    defaults.remove(PenSdkOauth::kExpireDateKey);
    const std::shared_ptr<PenSdkOauth> auth = _getAuth();
    auth->setOpenid(std::nullopt);
    auth->setAccessToken(std::nullopt);
    auth->setExpireIn(std::nullopt);
    return;
  }
  // With a valid session there is nothing to bind, so no screen opens.
  if (_getAuth()->isSessionValid()) return;
  openConnectScreen(kDailyAppSharePageViewController::kChannelPennonMicroblog);
}

}  // namespace tidora
