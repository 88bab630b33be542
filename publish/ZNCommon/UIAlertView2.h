// An alert for owners that raise several at once. It carries a context for its owner; it sends its
// answers to methods named after a selector prefix, so that one owner tells its alerts apart (the
// push message's answer reaches "alertReceiveRemoteNotification:clickedButtonAtIndex:", the live
// message's "alertLiveMessage:clickedButtonAtIndex:"); and it can wait in a process-wide queue, so
// that alerts raised at the same moment come up one after another instead of on top of each other.
//
// The phone looked the owner's methods up by name. Here an owner registers a handler per prefix
// and kind of callback (AlertView2Owner); a name it has no handler for is a method it does not
// have, and that callback is simply not delivered. A plain AlertViewDelegate as owner still hears
// the four standard callbacks that the default prefix names.
//
// While the alert is up its delegate is a forwarding proxy (AlertView2Delegate, or
// AlertView2QueueDelegate for a queued alert) that retains the owner; each callback hands the
// alert back to the owner while the owner's method runs, and after the dismissal the owner stays
// the alert's delegate and the proxy is gone.
//
// Main thread only: the queue has no lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/AlertView.h"

namespace tidora {

class UIAlertView2;

// The six callbacks an alert forwards, with the format of the owner's method name for each.
enum class AlertView2Callback {
  ClickedButtonAtIndex,        // "%s:clickedButtonAtIndex:" (alert, button index)
  DidDismissWithButtonIndex,   // "%s:didDismissWithButtonIndex:" (alert, button index)
  WillDismissWithButtonIndex,  // "%s:willDismissWithButtonIndex:" (alert, button index)
  Cancel,                      // "%sCancel:" (alert)
  DidPresent,                  // "%sDidPresent:" (alert)
  WillPresent,                 // "%sWillPresent:" (alert)
};

// The name of the owner's method for `callback`: the kind's format with `prefix` put in, or,
// without a prefix, with "alertView" for the first four kinds and "AlertView" for the two present
// ones (so "alertView:clickedButtonAtIndex:", but "AlertViewDidPresent:").
std::string alertView2SelectorName(const std::optional<std::string>& prefix,
                                   AlertView2Callback callback);

// An owner of prefixed alerts: the methods the alerts' answers are sent to, by name.
class AlertView2Owner : public platform::ui::AlertViewDelegate {
 public:
  // For the three kinds with a button index.
  using ButtonHandler = std::function<void(UIAlertView2& alert, int buttonIndex)>;
  // For the cancel and present kinds.
  using Handler = std::function<void(UIAlertView2& alert)>;

  // Gives the owner the method alertView2SelectorName(prefix, callback). A later handler for the
  // same name replaces the earlier one; an empty one removes it. A Handler given for a kind with
  // a button index ignores the index; a ButtonHandler given for a kind without one gets 0.
  void setAlertHandler(const std::optional<std::string>& prefix, AlertView2Callback callback,
                       ButtonHandler handler);
  void setAlertHandler(const std::optional<std::string>& prefix, AlertView2Callback callback,
                       Handler handler);

  // Whether the owner has the method `selectorName`.
  bool respondsToAlertSelector(const std::string& selectorName) const;
  // Calls the method `selectorName` with the alert and the button index; false, and nothing
  // happens, when the owner does not have it.
  bool performAlertSelector(const std::string& selectorName, UIAlertView2& alert, int buttonIndex);

 private:
  std::map<std::string, ButtonHandler> handlers_;
};

// The proxy that stands as a shown alert's delegate and forwards each callback to the owner
// under the prefixed name. It retains the owner (possibly null) until the alert is dismissed;
// then the alert lets it go. Made by UIAlertView2::show; not meant for other alerts.
class AlertView2Delegate : public platform::ui::AlertViewDelegate,
                           public std::enable_shared_from_this<AlertView2Delegate> {
 public:
  explicit AlertView2Delegate(std::shared_ptr<platform::ui::AlertViewDelegate> delegate)
      : delegate2_(std::move(delegate)) {}
  AlertView2Delegate(const AlertView2Delegate&) = delete;
  AlertView2Delegate& operator=(const AlertView2Delegate&) = delete;

  // The owner the callbacks go to; null for an alert shown without a delegate.
  const std::shared_ptr<platform::ui::AlertViewDelegate>& delegate2() const { return delegate2_; }

  void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;
  void willPresentAlertView(platform::ui::AlertView& alert) override;
  void didPresentAlertView(platform::ui::AlertView& alert) override;
  void alertViewWillDismissWithButtonIndex(platform::ui::AlertView& alert,
                                           int buttonIndex) override;
  void alertViewDidDismissWithButtonIndex(platform::ui::AlertView& alert, int buttonIndex) override;
  // The proxy takes the system's cancellation itself, to forward it under the prefixed name.
  bool respondsToAlertViewCancel() const override { return true; }
  void alertViewCancel(platform::ui::AlertView& alert) override;

 protected:
  // After the owner has heard the dismissal and the alert has let the proxy go.
  virtual void alertWasDismissed() {}

 private:
  void forward(platform::ui::AlertView& alert, AlertView2Callback callback, int buttonIndex);

  std::shared_ptr<platform::ui::AlertViewDelegate> delegate2_;
};

// The proxy of a queued alert: its dismissal also brings up the next alert of the queue.
class AlertView2QueueDelegate : public AlertView2Delegate {
 public:
  using AlertView2Delegate::AlertView2Delegate;

 private:
  void alertWasDismissed() override;
};

class UIAlertView2 : public platform::ui::AlertView {
 public:
  // An empty alert: no title, message, buttons, delegate, prefix or context.
  static std::shared_ptr<UIAlertView2> create();
  // Texts only, no delegate: the cancel button (when given) is button 0, the others follow in
  // order.
  static std::shared_ptr<UIAlertView2> create(std::string title, std::string message,
                                              std::optional<std::string> cancelButtonTitle,
                                              std::vector<std::string> otherButtonTitles = {});
  // The same with the owner as delegate (not retained until the alert is shown).
  static std::shared_ptr<UIAlertView2> create(
      std::string title, std::string message,
      std::weak_ptr<platform::ui::AlertViewDelegate> delegate,
      std::optional<std::string> cancelButtonTitle,
      std::vector<std::string> otherButtonTitles = {});
  ~UIAlertView2() override;

  // Null selects the default names (alertView2SelectorName).
  const std::optional<std::string>& selectorPrefix() const { return selectorPrefix_; }
  void setSelectorPrefix(std::optional<std::string> prefix) { selectorPrefix_ = std::move(prefix); }
  // The owner's context; null at first. Kept as long as the alert.
  const platform::Value& userContext() const { return userContext_; }
  void setUserContext(platform::Value context) { userContext_ = std::move(context); }

  // Wraps the current delegate in a new forwarding proxy, makes the proxy the delegate and shows
  // the alert. Does nothing for an alert that is already visible.
  void show() override;

  // Hands the alert to the process-wide queue: shown at once when no queued alert is waiting or
  // up, else after every alert queued before it has been dismissed. The queue keeps the alert
  // alive, so the caller may let it go at once. Nothing happens for an alert that is already
  // visible or waiting in the queue.
  void queue();

  // How many alerts were handed to queue() and are not yet dismissed, the one on screen included.
  static int queueLength();

 protected:
  UIAlertView2() = default;
  UIAlertView2(std::string title, std::string message,
               std::weak_ptr<platform::ui::AlertViewDelegate> delegate,
               std::optional<std::string> cancelButtonTitle,
               std::vector<std::string> otherButtonTitles)
      : AlertView(std::move(title), std::move(message), std::move(delegate),
                  std::move(cancelButtonTitle), std::move(otherButtonTitles)) {}

 private:
  friend class AlertView2Delegate;
  friend class AlertView2QueueDelegate;

  void showWithProxy(std::shared_ptr<AlertView2Delegate> proxy);
  // Shows the alert with a queue proxy; for queue() and the queue's own advance.
  void showInQueue();
  // The proxy's dismissal: the alert lets it go.
  void releaseProxy(const AlertView2Delegate* proxy);

  std::optional<std::string> selectorPrefix_;
  platform::Value userContext_;
  std::shared_ptr<AlertView2Delegate> proxy_;
};

}  // namespace tidora
