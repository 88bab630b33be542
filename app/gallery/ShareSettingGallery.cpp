// The share-account settings pushed on a navigation stack as the settings screen pushes it, with
// the Chinese texts' account list (the English one offers no account to bind): every account
// unbound, then the first one bound. The accounts' states are the page's own, so the pictures do
// not depend on what this machine has logged in.
#include <memory>
#include <optional>
#include <string>

#include "app/gallery/Gallery.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "publish/ZNShare/ZNShare.h"
#include "publish/ZNShare/ZNShareOperation.h"
#include "publish/ZNShare/ZNShareOperationManager.h"
#include "src/device/ShareSettingViewController.h"

namespace {

// An account the page binds by hand.
class GalleryShareAccount : public tidora::ZNShareOperationBase {
 public:
  explicit GalleryShareAccount(std::string name) : name_(std::move(name)) {}
  std::optional<std::string> getOperationName() const override { return name_; }
  bool isAccountBinded() override { return bound; }
  void bindAccount(bool bind) override { bound = bind; }
  bool bound = false;

 private:
  std::string name_;
};

void renderShareSetting(const std::filesystem::path& dir) {
  const std::string savedLanguage = platform::Bundle::language();
  platform::Bundle::setLanguage("zh-Hans");
  {
    auto window = tidora::app::galleryWindow(568);
    auto root = std::make_shared<platform::ui::ViewController>();
    auto navigation = std::make_shared<platform::ui::NavigationController>(root);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    // The screen under the settings builds the bar's background; the pushed screens keep it.
    tidora::NavigationBarConfig::configNavigationBar(*root, nullptr, nullptr, "");
    auto screen = tidora::ShareSettingViewController::create();
    auto operations = std::make_shared<tidora::ZNShareOperationManager>();
    std::shared_ptr<GalleryShareAccount> first;
    for (const auto& item : screen->_getZNShare()->allItems()) {
      auto account = std::make_shared<GalleryShareAccount>(item->opName());
      if (!first) first = account;
      operations->addOperation(account);
    }
    screen->_getZNShare()->setOperationManager(operations);
    navigation->pushViewController(screen, false);
    platform::RunLoop::main().runFor(0.5);
    tidora::app::writeGalleryPng(*window, dir, "shareSetting-unbound.png");

    if (first) first->bound = true;
    screen->refreshMicroblog();
    platform::RunLoop::main().runFor(0.5);
    tidora::app::writeGalleryPng(*window, dir, "shareSetting-bound.png");
    window->setRootViewController(nullptr);
  }
  platform::RunLoop::main().runFor(1);
  platform::Bundle::setLanguage(savedLanguage);
}

TIDORA_GALLERY_ENTRY(shareSetting, renderShareSetting);

}  // namespace
