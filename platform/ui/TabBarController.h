// The least tab-bar container: a list of controllers of which one, the selected one, fills the
// view. The user picks a tab (userSelect), which the delegate may refuse; the user may also
// rearrange the tabs, which the delegate hears begin and end. The tab bar itself is not drawn
// and selections change no appearance callbacks: nothing here shows one yet, and the SDK that
// watches tab selections needs only the delegate's questions.
//
// Identities held by std::shared_ptr (std::make_shared). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

class TabBarController;

class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  // Whether the user's tap on the tab of `controller` selects it.
  virtual bool tabBarControllerShouldSelectViewController(TabBarController& tabBar,
                                                          ViewController& controller) {
    return true;
  }
  virtual void tabBarControllerDidSelectViewController(TabBarController& tabBar,
                                                       ViewController& controller) {}
  virtual void tabBarControllerWillBeginCustomizingViewControllers(
      TabBarController& tabBar, const std::vector<std::shared_ptr<ViewController>>& controllers) {}
  virtual void tabBarControllerWillEndCustomizingViewControllers(
      TabBarController& tabBar, const std::vector<std::shared_ptr<ViewController>>& controllers,
      bool changed) {}
  virtual void tabBarControllerDidEndCustomizingViewControllers(
      TabBarController& tabBar, const std::vector<std::shared_ptr<ViewController>>& controllers,
      bool changed) {}
};

class TabBarController : public ViewController {
 public:
  TabBarController() = default;

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const {
    return controllers_;
  }
  // Replaces the tabs and selects the first. False, and nothing changes, when an entry is null,
  // repeated, this controller or owned by another parent.
  bool setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);

  // The selected tab; nullopt without tabs.
  std::optional<size_t> selectedIndex() const;
  std::shared_ptr<ViewController> selectedViewController() const;
  // Selects a tab by program: the delegate is not asked. False for an index out of range.
  bool setSelectedIndex(size_t index);

  // The user taps tab `index`: the delegate may refuse; a tab it lets through is selected and
  // the delegate hears so. True when the tab was selected.
  bool userSelect(size_t index);
  // The user starts rearranging the tabs, and ends (`changed`: the order changed).
  void beginCustomizing();
  void endCustomizing(bool changed);

  // Not retained.
  std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // Makes the container view holding the selected controller's view.
  void loadView() override;

 protected:
  std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

 private:
  void placeSelectedView();

  std::vector<std::shared_ptr<ViewController>> controllers_;
  size_t selected_ = 0;
  std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace platform::ui
