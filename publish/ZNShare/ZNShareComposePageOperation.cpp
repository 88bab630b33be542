#include "publish/ZNShare/ZNShareComposePageOperation.h"

#include <utility>

#include "platform/foundation/SystemLog.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/UIView+ZNExtension.h"
#include "publish/ZNShare/SDKUtility.h"
#include "publish/ZNShare/ZNShareOperationUtility.h"

namespace tidora {

void ZNShareComposePageOperation::openSharePage(const ZNShareData& data, const std::string& title,
                                                int classType, ZNShareOperationCallback callback,
                                                std::shared_ptr<void> tag) {
  // The page goes on the key window, else on the application's first window. Without any window
  // it could never be seen nor answer: the share fails at once instead of waiting for ever.
  const std::shared_ptr<platform::ui::Window> window = root();
  if (!window) {
    platform::SystemLog::write("Share page not shown: the app has no window");
    if (callback) callback(kDailyAppSharePageViewController::kStatusFailed, tag);
    return;
  }
  kDailyAppSharePageUserInfo userInfo;
  ZNShareOperationUtility::assignDictForDailyAppShare(userInfo, data, title, classType);

  const uint64_t serial = nextSerial_++;
  std::weak_ptr<ZNShareComposePageOperation> weakSelf = shared_from_this();
  // The page reports from its own removal, which keeps it alive meanwhile, so letting go of it
  // right after its answer is safe.
  auto report = [weakSelf, serial, callback = std::move(callback)](
                    int statusCode, const std::shared_ptr<void>& reportedTag) {
    if (callback) callback(statusCode, reportedTag);
    if (auto self = weakSelf.lock()) self->forgetPage(serial);
  };
  auto page = kDailyAppSharePageViewController::create(std::move(userInfo), std::move(report),
                                                       std::move(tag));
  // A page replaced by this share answers on its own; it no longer tells this operation.
  if (sharePageViewController_) sharePageViewController_->setDelegate({});
  page->setDelegate(shared_from_this());
  sharePageViewController_ = page;
  openPages_.emplace(serial, page);
  window->addSubview(page->view());
  // The page slides in as it appears; nothing else tells it, since it is no window's root.
  page->beginAppearanceTransition(true, true);
  page->endAppearanceTransition();
}

void ZNShareComposePageOperation::openConnectScreen(int channel) {
  if (connectOpener_) {
    connectOpener_(channel);
  } else {
    SDKUtility::connect2OpenPlatform(channel);
  }
}

void ZNShareComposePageOperation::kDailyAppSharePageViewControllerRemoveSelfView() {
  if (!sharePageViewController_) return;
  sharePageViewController_->setDelegate({});
  sharePageViewController_.reset();
}

void ZNShareComposePageOperation::forgetPage(uint64_t serial) {
  openPages_.erase(serial);
}

}  // namespace tidora
