/*
 * These functions hold no state of their own; the screen, its texts, pictures, owner and factories
 * come in as arguments. The share, the milestone card and the guide block touches for the whole
 * application, do their work at once and then schedule the release on the run loop. The result
 * share also leaves a callback behind that shows a toast or records the chosen operation. Pictures
 * and the bar's light are found through view tags, and a missing view or navigation controller
 * means that nothing is shown, changed or pushed.
 */
#include "src/clean/CleanScreenActions.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "publish/ZNCommon/common.h"
#include "publish/ZNCommon/kAppToastView.h"
#include "publish/ZNShare/ForceSharePresenter.h"
#include "publish/ZNShare/ZNShare.h"
#include "src/clean/BoostNowGuideView.h"
#include "src/clean/NewMemoryCleaningViewController.h"
#include "src/device/DeviceInformationViewController.h"

namespace tidora::clean_screen {

namespace {

// Tells the user in Chinese that the chat app is not installed yet.
constexpr char kNatterMissingToast[] = "还没有安装纳特哦";

// The block captures nothing, so it needs no screen to be alive when it fires. Code that cancels
// the owner's delayed requests before then has to balance the begin call itself.
void releaseTouchesAfter(const void* owner, double pause) {
  platform::performAfterDelay(
      owner, pause, [] { platform::ui::Application::shared().endIgnoringInteractionEvents(); });
}

}  // namespace

void withTouchesPaused(const void* owner, double pause, const std::function<void()>& action) {
  platform::ui::Application::shared().beginIgnoringInteractionEvents();
  // Runs to its end before the release is scheduled, so the pause counts from when the action
  // returns and callers may capture their locals by reference.
  action();
  releaseTouchesAfter(owner, pause);
}

void showResultShare(const std::shared_ptr<platform::ui::ViewController>& screen,
                     const std::function<std::string()>& text,
                     const std::function<std::shared_ptr<platform::ui::Image>()>& image,
                     const std::string& statPrefix, const void* owner, double pause) {
  auto& application = platform::ui::Application::shared();
  application.beginIgnoringInteractionEvents();
  // Asked in a statement of its own, so the text is made before the picture; as two arguments of
  // one call their order would be open.
  const std::string body = text();
  ZNShareData data = ForceSharePresenter::sharedInstance().getShareData(body, image());
  auto args = ZNShareShowArgs::argsWithSelectView(application.keyWindow(), screen);
  // The callback copies the prefix and captures neither screen nor owner, so it does not depend on
  // them if it runs after this function has returned.
  ZNShare::exshowWithData(
      std::move(data), args,
      [statPrefix](const ZNShareResult& result) {
        // Returns early, so a share that failed for want of the app is not counted in the
        // statistics.
        if (result.statusCode() == ZNShareResult::kChatAppMissing) {
          kAppToastView::showText(kNatterMissingToast);
          return;
        }
        if (common::isIos7()) {
          platform::ui::Application::shared().setStatusBarStyle(
              platform::ui::StatusBarStyle::LightContent);
        }
        const auto item = result.shareItem();
        // A result without an item still counts: the prefix "Boost" gives "Boost.Kind", while an
        // operation named "copy" gives "Boost.Kindcopy".
        const std::string op = item ? item->opName() : "";
        if (auto recorder = QVStat::sharedInstance()) {
          recorder->trackFuncUsing(fillPlaceholders(statPrefix + ".Kind%@", {op}), "ClickButton");
        }
      },
      nullptr, 2);
  // Scheduled here and not in the callback, so touches come back even when the share is never
  // finished.
  releaseTouchesAfter(owner, pause);
}

void presentMilestoneShare(platform::ui::ViewController& screen,
                           const platform::Notification& notification,
                           std::shared_ptr<platform::ui::Image> image, const void* owner,
                           double pause) {
  withTouchesPaused(owner, pause, [&] {
    ForceSharePresenter::sharedInstance().presentOperationView(notification, std::move(image),
                                                               screen);
  });
}

void showBoostNowGuide(platform::ui::ViewController& screen, const void* owner, double pause) {
  withTouchesPaused(owner, pause, [&] {
    // Without a navigation controller no guide appears, yet touches still pause for the full time.
    if (auto navigation = screen.navigationController()) {
      BoostNowGuideView::showGuide(*navigation->view());
    }
  });
}

std::shared_ptr<platform::ui::Image> snapshot(platform::ui::View& view) {
  return platform::ui::Renderer::snapshot(view, platform::ui::Renderer::kScreenScale, true);
}

void snapshotTagged(platform::ui::ViewController& screen, int tag,
                    std::shared_ptr<platform::ui::Image>& into) {
  if (auto navigation = screen.navigationController()) {
    if (auto card = navigation->view()->viewWithTag(tag)) into = snapshot(*card);
  }
}

std::shared_ptr<platform::ui::ImageView> findNavLight(const platform::ui::ViewController& screen) {
  auto bar = NavigationBarConfig::barOf(screen);
  if (!bar) return nullptr;
  auto holder = bar->viewWithTag(NavigationBarConfig::kLightTag);
  if (!holder || holder->subviews().empty()) return nullptr;
  // The light is known by its position, not by a tag: a view placed ahead of it in the holder's
  // list would be returned in its stead, or null if that is no image view.
  return std::dynamic_pointer_cast<platform::ui::ImageView>(holder->subviews().front());
}

void tiltNavLight(const std::shared_ptr<platform::ui::ImageView>& light, float radians,
                  double seconds) {
  if (!light) return;
  platform::ui::ViewAnimation::animateWithDuration(seconds, [light, radians] {
    // The angle is absolute, so repeated tilts replace each other instead of adding up, and 0 sets
    // the light upright.
    light->setTransform(platform::ui::AffineTransform::rotation(radians));
  });
}

void pushDeviceScreen(platform::ui::ViewController& screen, const ScreenFactory& factory) {
  // Recorded before the navigation controller is looked up, so the tap counts even when no screen
  // can be pushed.
  if (auto recorder = QVStat::sharedInstance()) {
    recorder->trackFuncUsing("DeviceBarButton", "ClickButton");
  }
  auto navigation = screen.navigationController();
  if (!navigation) return;
  // The default screen stands in only for an empty factory; a factory that returns null pushes
  // nothing.
  auto next = factory ? factory() : DeviceInformationViewController::create();
  if (next) navigation->pushViewController(next, true);
}

void pushSettingsScreen(platform::ui::ViewController& screen, const ScreenFactory& factory) {
  auto navigation = screen.navigationController();
  if (!navigation || !factory) return;
  if (auto next = factory()) navigation->pushViewController(next, true);
}

}  // namespace tidora::clean_screen
