// Stands in front of the delegate of a navigation or tab-bar controller to count page views:
// each shown navigation screen and each selected tab counts one (the session decides whether it
// is far enough from the last), and every delegate question goes on to the delegate the
// controller had before, whose answers stay the controller's answers.
//
// Main thread, as the controllers are.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"

namespace tidora {

class WendlePageViewDelegate final : public platform::ui::NavigationControllerDelegate,
                                     public platform::ui::TabBarControllerDelegate {
 public:
  // Puts a proxy in front of the delegate of `target` when it is a navigation or tab-bar
  // controller; any other controller is left alone. Proxies are kept for the life of the
  // process, since the controllers do not retain their delegates.
  static void createDelegateOnTarget(const std::shared_ptr<platform::ui::ViewController>& target);

  // A proxy for the delegates given (either may be null); it keeps them.
  static std::shared_ptr<WendlePageViewDelegate> create(
      std::shared_ptr<platform::ui::NavigationControllerDelegate> navigationDelegate,
      std::shared_ptr<platform::ui::TabBarControllerDelegate> tabBarDelegate);

  void navigationControllerWillShowViewController(platform::ui::NavigationController& navigation,
                                                  platform::ui::ViewController& controller,
                                                  bool animated) override;
  void navigationControllerDidShowViewController(platform::ui::NavigationController& navigation,
                                                 platform::ui::ViewController& controller,
                                                 bool animated) override;
  bool tabBarControllerShouldSelectViewController(
      platform::ui::TabBarController& tabBar, platform::ui::ViewController& controller) override;
  void tabBarControllerDidSelectViewController(platform::ui::TabBarController& tabBar,
                                               platform::ui::ViewController& controller) override;
  void tabBarControllerWillBeginCustomizingViewControllers(
      platform::ui::TabBarController& tabBar,
      const std::vector<std::shared_ptr<platform::ui::ViewController>>& controllers) override;
  void tabBarControllerWillEndCustomizingViewControllers(
      platform::ui::TabBarController& tabBar,
      const std::vector<std::shared_ptr<platform::ui::ViewController>>& controllers,
      bool changed) override;
  void tabBarControllerDidEndCustomizingViewControllers(
      platform::ui::TabBarController& tabBar,
      const std::vector<std::shared_ptr<platform::ui::ViewController>>& controllers,
      bool changed) override;

 private:
  WendlePageViewDelegate(std::shared_ptr<platform::ui::NavigationControllerDelegate> navigation,
                         std::shared_ptr<platform::ui::TabBarControllerDelegate> tabBar);

  const std::shared_ptr<platform::ui::NavigationControllerDelegate> navigationDelegate_;
  const std::shared_ptr<platform::ui::TabBarControllerDelegate> tabBarDelegate_;
};

}  // namespace tidora
