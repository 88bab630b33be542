// The base of the screens that edit something and may refuse to be left (the reminder-plan
// editors): a close operation that asks a delegate first, a pool that owns the objects the screen
// makes, text buttons for the navigation bar, and the app's dark background.
//
// Make one with create<T>(...): as the phone's init did, it loads the view (viewDidLoad runs)
// and then paints it RGB 48, 50, 58, so the dark background wins over a colour set in
// viewDidLoad. Identities held by std::shared_ptr. Main thread only, except the pool calls.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "publish/ZNCommon/Extensions/ZNAutoReleasePoolProtocol.h"
#include "publish/ZNCommon/ZNAutoReleasePool.h"

namespace tidora {

class UIViewControllerBase;

class UIViewControllerBaseDelegate {
 public:
  virtual ~UIViewControllerBaseDelegate() = default;
  // Asked before `controller` closes with `args`: false keeps it open. A delegate that does not
  // take part answers nullopt (the default), which lets the screen close.
  virtual std::optional<bool> controllerWillCloseWithArgs(UIViewControllerBase& controller,
                                                          const platform::Value& args) {
    return std::nullopt;
  }
};

class UIViewControllerBase : public platform::ui::ViewController, public ZNAutoReleasePoolProtocol {
 public:
  // The background every such screen starts with.
  static platform::ui::Color defaultBackgroundColor() {
    return platform::ui::Color::rgb(48, 50, 58);
  }

  // Makes a T (a UIViewControllerBase) with `args`, loads its view and gives it the default
  // background. Never null.
  template <typename T = UIViewControllerBase, typename... Args>
  static std::shared_ptr<T> create(Args&&... args) {
    static_assert(std::is_base_of_v<UIViewControllerBase, T>);
    auto controller = std::make_shared<T>(std::forward<Args>(args)...);
    controller->view()->setBackgroundColor(defaultBackgroundColor());
    return controller;
  }

  UIViewControllerBase() = default;

  // Not retained.
  std::shared_ptr<UIViewControllerBaseDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<UIViewControllerBaseDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // When this controller is the top of its navigation controller and
  // _doControllWillCloseWithArgs(args) allows it, pops it (animated) and answers true; otherwise
  // answers false and nothing happens (the delegate is not asked when the controller is not on
  // top).
  bool close(const platform::Value& args);
  // close() with no argument.
  bool close() { return close(platform::Value()); }
  // Asks whether the screen may be left (_doControllWillCloseWithArgs with no argument) without
  // popping it.
  bool whenBackButtonPressed() { return _doControllWillCloseWithArgs(platform::Value()); }

  // A custom 60 x 30 button with the stretchable "kNavigationButton.png" background (and
  // "kNavigationButton1.png" while highlighted) showing `title` in white system font 15; it
  // becomes the custom view of the right bar button item. Never null.
  std::shared_ptr<platform::ui::Button> initNavigationRightButton(const std::string& title);
  // The normal-state title of the left (right) bar button item's custom view, when that is a
  // button; nothing otherwise.
  void setNavigationLeftButtonText(const std::string& title);
  void setNavigationRightButtonText(const std::string& title);

  // Passed to the screen's pool. Any thread.
  void addObjectToPool(std::shared_ptr<void> object,
                       const std::shared_ptr<void>& replaceObj) override;
  void drain() override;
  const ZNAutoReleasePool& pool() const { return pool_; }

 protected:
  // True without a delegate or when the delegate does not take part; else its answer. Subclasses
  // override it to add their own conditions.
  virtual bool _doControllWillCloseWithArgs(const platform::Value& args);

 private:
  ZNAutoReleasePool pool_;
  std::weak_ptr<UIViewControllerBaseDelegate> delegate_;
};

}  // namespace tidora
