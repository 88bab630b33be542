// The navigation page: the bar with a title and the back button, the main screens' bar with the
// device and settings buttons over its strips (the memory screen's colours too), and a toast over
// a screen.
#include <memory>
#include <string>

#include "app/gallery/Gallery.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "publish/ZNCommon/UIViewControllerBase.h"
#include "publish/ZNCommon/kAppToastView.h"

namespace {

using platform::ui::Color;
using platform::ui::Rect;

// The memory-boost screen's bar has red, orange and green strips; the bar tells it by its class.
class NewMemoryCleaningViewController : public platform::ui::ViewController {};

// A window showing `root` under a navigation controller, its bar configured by `configure`.
template <typename Configure>
std::shared_ptr<platform::ui::Window> screenWith(std::shared_ptr<platform::ui::ViewController> root,
                                                 Configure configure) {
  auto window = tidora::app::galleryWindow(480);
  auto navigation = std::make_shared<platform::ui::NavigationController>(root);
  window->setRootViewController(navigation);
  window->makeKeyAndVisible();
  configure(*root);
  window->layoutIfNeeded();
  return window;
}

void renderNavigation(const std::filesystem::path& dir) {
  {
    // An inner screen pushed over a main screen shares the bar the main screen dressed.
    auto main = std::make_shared<platform::ui::ViewController>();
    auto window = screenWith(main, [](platform::ui::ViewController& screen) {
      tidora::NavigationBarConfig::configNavigationBar(
          screen, [] {}, [] {}, "Storage");
    });
    auto editor = tidora::UIViewControllerBase::create();
    main->navigationController()->pushViewController(editor, false);
    tidora::NavigationBarConfig::configNavigationBar(
        *editor, [] {}, "Charge plan");
    window->layoutIfNeeded();
    tidora::app::writeGalleryPng(*window, dir, "navigation-back.png");
  }
  {
    auto window = screenWith(std::make_shared<platform::ui::ViewController>(),
                             [](platform::ui::ViewController& screen) {
                               tidora::NavigationBarConfig::configNavigationBar(
                                   screen, [] {}, [] {}, "Storage");
                             });
    tidora::app::writeGalleryPng(*window, dir, "navigation-main.png");
  }
  {
    auto window = screenWith(std::make_shared<NewMemoryCleaningViewController>(),
                             [](platform::ui::ViewController& screen) {
                               tidora::NavigationBarConfig::configNavigationBar(
                                   screen, [] {}, [] {}, "Memory");
                             });
    tidora::app::writeGalleryPng(*window, dir, "navigation-memory.png");
  }
  {
    auto window = screenWith(std::make_shared<platform::ui::ViewController>(),
                             [](platform::ui::ViewController& screen) {
                               tidora::NavigationBarConfig::configNavigationBar(
                                   screen, [] {}, [] {}, "Memory");
                             });
    // The overlay as a run shows it, without the display thread: in the window, faded in.
    auto toast = tidora::kAppToastView::create();
    const auto& overlay = toast->view();
    window->addSubview(overlay);
    overlay->showText("Released 128 MB of memory\nYour phone runs faster now");
    overlay->setAlpha(1);
    tidora::app::writeGalleryPng(*window, dir, "navigation-toast.png");
    overlay->removeFromSuperview();
  }
}

TIDORA_GALLERY_ENTRY(navigation, renderNavigation);

}  // namespace
