/*
 * Connects the Lirra channel to the shared compose page and connect screen, and keeps one engine
 * for the account questions. Sharing goes straight to the page without touching that engine;
 * isAccountBinded and logging out both go through _getEngine.
 */
#include "publish/ZNShare/ZNShareLirraMicroblogOperation.h"

#include <utility>

#include "platform/ui/Application.h"
#include "publish/ZNCommon/common.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"

namespace tidora {

std::shared_ptr<ZNShareLirraMicroblogOperation> ZNShareLirraMicroblogOperation::create() {
  return std::shared_ptr<ZNShareLirraMicroblogOperation>(new ZNShareLirraMicroblogOperation());
}

void ZNShareLirraMicroblogOperation::shareWithData(
    const ZNShareData& data, const std::shared_ptr<platform::ui::ViewController>& /*controller*/,
    ZNShareOperationCallback callback, std::shared_ptr<void> tag) {
  if (common::isIos7()) {
    platform::ui::Application::shared().setStatusBarStyle(platform::ui::StatusBarStyle::Default);
  }
  openSharePage(data, kPageTitle, kDailyAppSharePageViewController::kChannelLirra,
                std::move(callback), std::move(tag));
}

std::shared_ptr<LMEngine> ZNShareLirraMicroblogOperation::_getEngine() {
  // While no session is valid this test fails each time, so every call makes another engine from
  // the bundle's registration; don't expect the same pointer from two calls.
  if (engine_ && engine_->isSessionValid()) return engine_;
  engine_ =
      kDailyAppSharePageViewController::makeLirraMicroblogEngine(LMRegistration::fromBundle());
  engine_->setOperationType(true);
  return engine_;
}

bool ZNShareLirraMicroblogOperation::isAccountBinded() {
  // Not a plain read: it may replace engine_ with a new one first.
  return _getEngine()->isSessionValid();
}

void ZNShareLirraMicroblogOperation::bindAccount(bool bind) {
  if (!bind) {
    _getEngine()->logOut();
    return;
  }
  openConnectScreen(kDailyAppSharePageViewController::kChannelLirra);
}

}  // namespace tidora
