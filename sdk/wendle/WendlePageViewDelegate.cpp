/*
 * Counts page views by placing a proxy between a navigation or tab bar controller and its
 * delegate. createDelegateOnTarget takes the controller's present delegate, wraps it and installs
 * the proxy in its place. From then on the controller's calls arrive here, are logged, and are
 * passed to the wrapped delegate if there is one. The two calls that report a finished change of
 * page also go to WendleImpl for counting. A proxy wraps either a navigation delegate or a tab bar
 * delegate when it is made this way, and the other pointer stays null.
 */
#include "sdk/wendle/WendlePageViewDelegate.h"

#include <fmt/format.h>

#include <mutex>

#include "sdk/wendle/WendleImpl.h"
#include "sdk/wendle/WendleUtil.h"

namespace tidora {
namespace {

using platform::ui::NavigationController;
using platform::ui::TabBarController;
using platform::ui::ViewController;
using Controllers = std::vector<std::shared_ptr<ViewController>>;

// Guards the creation of the proxy list and the additions to it, not the proxies themselves.
std::mutex gMutex;
// Every proxy made, kept for the process.
std::vector<std::shared_ptr<WendlePageViewDelegate>>* gProxies = nullptr;

void log2(std::string_view line) {
  WendleUtil::log(WendleUtil::kLevel2, line);
}

// Converts an object pointer to const void*, the form fmt accepts for printing an address; it
// rejects other object pointers.
const void* address(const void* object) {
  return object;
}

}  // namespace

WendlePageViewDelegate::WendlePageViewDelegate(
    std::shared_ptr<platform::ui::NavigationControllerDelegate> navigation,
    std::shared_ptr<platform::ui::TabBarControllerDelegate> tabBar)
    : navigationDelegate_(std::move(navigation)), tabBarDelegate_(std::move(tabBar)) {}

std::shared_ptr<WendlePageViewDelegate> WendlePageViewDelegate::create(
    std::shared_ptr<platform::ui::NavigationControllerDelegate> navigationDelegate,
    std::shared_ptr<platform::ui::TabBarControllerDelegate> tabBarDelegate) {
  // The address is logged before the pointers are moved into the new proxy, since a moved-from
  // shared_ptr is null. With no delegate of either kind, a null address is printed.
  log2(fmt::format(
      "WendlePageViewDelegate: delegate[{}] created",
      navigationDelegate ? address(navigationDelegate.get()) : address(tabBarDelegate.get())));
  return std::shared_ptr<WendlePageViewDelegate>(
      new WendlePageViewDelegate(std::move(navigationDelegate), std::move(tabBarDelegate)));
}

void WendlePageViewDelegate::createDelegateOnTarget(const std::shared_ptr<ViewController>& target) {
  std::shared_ptr<WendlePageViewDelegate> proxy;
  // The casts pick the kind of controller. A null target or a controller of another kind fails
  // both and is left untouched, with no proxy made.
  if (auto navigation = std::dynamic_pointer_cast<NavigationController>(target)) {
    // The present delegate has to be read before setDelegate replaces it, or the proxy would have
    // nothing to pass calls on to.
    proxy = create(navigation->delegate(), nullptr);
    navigation->setDelegate(proxy);
  } else if (auto tabBar = std::dynamic_pointer_cast<TabBarController>(target)) {
    proxy = create(nullptr, tabBar->delegate());
    tabBar->setDelegate(proxy);
  } else {
    return;
  }
  std::lock_guard lock(gMutex);
  if (gProxies == nullptr) gProxies = new std::vector<std::shared_ptr<WendlePageViewDelegate>>();
  // The list shares ownership of the proxy, and the proxy shares ownership of the delegate it
  // wraps, so both stay alive even if the app drops its own reference to the delegate.
  gProxies->push_back(std::move(proxy));
}

// Each operation runs inside the SDK's guard: a fault of the wrapped delegate never reaches the
// controller. The wrapped delegate's defaults do what an operation it does not have did (YES
// for the selection question, nothing for the rest), so every question goes on to it.

void WendlePageViewDelegate::navigationControllerWillShowViewController(
    NavigationController& navigation, ViewController& controller, bool animated) {
  // This call is logged and forwarded but not counted; the count waits for the did-show call, so
  // one transition that makes both calls is not counted twice.
  WendleUtil::guarded([&] {
    log2(
        fmt::format("WendlePageViewDelegate: navigation controller [{}], view controller [{}], "
                    "animated [{}]",
                    address(&navigation), address(&controller), animated ? 1 : 0));
    // Null when the controller had no delegate at the time of wrapping; the call then ends with
    // the log line.
    if (navigationDelegate_) {
      navigationDelegate_->navigationControllerWillShowViewController(navigation, controller,
                                                                      animated);
    }
  });
}

void WendlePageViewDelegate::navigationControllerDidShowViewController(
    NavigationController& navigation, ViewController& controller, bool animated) {
  WendleUtil::guarded([&] {
    // The wrapped delegate runs before the counting. If it throws, the rest of the lambda is
    // skipped, so the page view is not counted.
    if (navigationDelegate_) {
      navigationDelegate_->navigationControllerDidShowViewController(navigation, controller,
                                                                     animated);
    }
    log2(fmt::format("WendlePageViewDelegate: Navigation View [{}], incremented pageViewCount",
                     address(&navigation)));
    WendleImpl::instance().maybeIncrementPageView();
  });
}

bool WendlePageViewDelegate::tabBarControllerShouldSelectViewController(
    TabBarController& tabBar, ViewController& controller) {
  // Set before the guard so that there is an answer in every case: without a wrapped delegate, or
  // when it throws before the assignment, the result stays true and the tab can be selected.
  bool answer = true;
  WendleUtil::guarded([&] {
    log2(fmt::format("WendlePageViewDelegate: tabbar controller [{}] view controller [{}]",
                     address(&tabBar), address(&controller)));
    if (tabBarDelegate_) {
      // The wrapped delegate's answer is returned unchanged, so a false from the app still blocks
      // the selection. Nothing is counted here, as the selection has not happened yet.
      answer = tabBarDelegate_->tabBarControllerShouldSelectViewController(tabBar, controller);
    }
  });
  return answer;
}

void WendlePageViewDelegate::tabBarControllerDidSelectViewController(TabBarController& tabBar,
                                                                     ViewController& controller) {
  WendleUtil::guarded([&] {
    log2(
        fmt::format("WendlePageViewDelegate:  tabBarController [{}], viewController [{}], "
                    "incremented pageViewCount",
                    address(&tabBar), address(&controller)));
    // As in the did-show call, an exception thrown here would skip the counting that follows.
    if (tabBarDelegate_)
      tabBarDelegate_->tabBarControllerDidSelectViewController(tabBar, controller);
    WendleImpl::instance().maybeIncrementPageView();
  });
}

void WendlePageViewDelegate::tabBarControllerWillBeginCustomizingViewControllers(
    TabBarController& tabBar, const Controllers& controllers) {
  WendleUtil::guarded([&] {
    // The second value is the number of controllers, not an address: five tabs are logged as
    // "viewController [5]".
    log2(fmt::format("WendlePageViewDelegate: tabBarController [{}], viewController [{}]",
                     address(&tabBar), controllers.size()));
    if (tabBarDelegate_) {
      tabBarDelegate_->tabBarControllerWillBeginCustomizingViewControllers(tabBar, controllers);
    }
  });
}

void WendlePageViewDelegate::tabBarControllerWillEndCustomizingViewControllers(
    TabBarController& tabBar, const Controllers& controllers, bool changed) {
  // The three customizing calls change no page, so they are passed on without touching the page
  // view count.
  WendleUtil::guarded([&] {
    log2(
        fmt::format("WendlePageViewDelegate: tabBarController [{}], viewController [{}], "
                    "changed [{}]",
                    address(&tabBar), controllers.size(), changed ? 1 : 0));
    if (tabBarDelegate_) {
      tabBarDelegate_->tabBarControllerWillEndCustomizingViewControllers(tabBar, controllers,
                                                                         changed);
    }
  });
}

void WendlePageViewDelegate::tabBarControllerDidEndCustomizingViewControllers(
    TabBarController& tabBar, const Controllers& controllers, bool changed) {
  WendleUtil::guarded([&] {
    log2(
        fmt::format("WendlePageViewDelegate: tabBarController [{}], viewControllers [{}], "
                    "changed [{}]",
                    address(&tabBar), controllers.size(), changed ? 1 : 0));
    // The list and the changed flag go on as received; the 1 or 0 made from the flag is for the
    // log alone.
    if (tabBarDelegate_) {
      tabBarDelegate_->tabBarControllerDidEndCustomizingViewControllers(tabBar, controllers,
                                                                        changed);
    }
  });
}

}  // namespace tidora
