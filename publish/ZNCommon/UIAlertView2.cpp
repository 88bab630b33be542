#include "publish/ZNCommon/UIAlertView2.h"

#include <fmt/printf.h>

#include <algorithm>
#include <deque>

namespace tidora {
namespace {

using platform::ui::AlertView;
using platform::ui::AlertViewDelegate;

// The queue state lives for the whole process, as the class's statics did.
int& queuedCount() {
  static int count = 0;
  return count;
}

// Alerts waiting for their turn, oldest first; holding them keeps them alive.
std::deque<std::shared_ptr<UIAlertView2>>& pendingAlerts() {
  static std::deque<std::shared_ptr<UIAlertView2>> pending;
  return pending;
}

const char* selectorFormat(AlertView2Callback callback) {
  switch (callback) {
    case AlertView2Callback::ClickedButtonAtIndex:
      return "%s:clickedButtonAtIndex:";
    case AlertView2Callback::DidDismissWithButtonIndex:
      return "%s:didDismissWithButtonIndex:";
    case AlertView2Callback::WillDismissWithButtonIndex:
      return "%s:willDismissWithButtonIndex:";
    case AlertView2Callback::Cancel:
      return "%sCancel:";
    case AlertView2Callback::DidPresent:
      return "%sDidPresent:";
    case AlertView2Callback::WillPresent:
      return "%sWillPresent:";
  }
  return "%s";
}

// A plain delegate has the standard methods that the default prefix names for the first four
// kinds (the cancel one only when it says it takes cancellations); the present kinds' default
// names are no standard methods, so it never hears those.
void performStandardMethod(AlertViewDelegate& delegate, const std::string& selectorName,
                           AlertView& alert, int buttonIndex) {
  if (selectorName == "alertView:clickedButtonAtIndex:") {
    delegate.alertViewClickedButtonAtIndex(alert, buttonIndex);
  } else if (selectorName == "alertView:didDismissWithButtonIndex:") {
    delegate.alertViewDidDismissWithButtonIndex(alert, buttonIndex);
  } else if (selectorName == "alertView:willDismissWithButtonIndex:") {
    delegate.alertViewWillDismissWithButtonIndex(alert, buttonIndex);
  } else if (selectorName == "alertViewCancel:" && delegate.respondsToAlertViewCancel()) {
    delegate.alertViewCancel(alert);
  }
}

}  // namespace

std::string alertView2SelectorName(const std::optional<std::string>& prefix,
                                   AlertView2Callback callback) {
  const bool presentKind =
      callback == AlertView2Callback::DidPresent || callback == AlertView2Callback::WillPresent;
  const std::string& name =
      prefix ? *prefix : (presentKind ? std::string("AlertView") : std::string("alertView"));
  return fmt::sprintf(selectorFormat(callback), name);
}

// --- AlertView2Owner -------------------------------------------------------------------------

void AlertView2Owner::setAlertHandler(const std::optional<std::string>& prefix,
                                      AlertView2Callback callback, ButtonHandler handler) {
  const std::string name = alertView2SelectorName(prefix, callback);
  if (handler) {
    handlers_[name] = std::move(handler);
  } else {
    handlers_.erase(name);
  }
}

void AlertView2Owner::setAlertHandler(const std::optional<std::string>& prefix,
                                      AlertView2Callback callback, Handler handler) {
  ButtonHandler adapted;
  if (handler) {
    adapted = [handler = std::move(handler)](UIAlertView2& alert, int) { handler(alert); };
  }
  setAlertHandler(prefix, callback, std::move(adapted));
}

bool AlertView2Owner::respondsToAlertSelector(const std::string& selectorName) const {
  return handlers_.count(selectorName) > 0;
}

bool AlertView2Owner::performAlertSelector(const std::string& selectorName, UIAlertView2& alert,
                                           int buttonIndex) {
  auto found = handlers_.find(selectorName);
  if (found == handlers_.end()) return false;
  // A copy: the handler may replace itself (or the owner's other handlers) while it runs.
  ButtonHandler handler = found->second;
  handler(alert, buttonIndex);
  return true;
}

// --- AlertView2Delegate ----------------------------------------------------------------------

void AlertView2Delegate::alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) {
  forward(alert, AlertView2Callback::ClickedButtonAtIndex, buttonIndex);
}

void AlertView2Delegate::willPresentAlertView(AlertView& alert) {
  forward(alert, AlertView2Callback::WillPresent, 0);
}

void AlertView2Delegate::didPresentAlertView(AlertView& alert) {
  forward(alert, AlertView2Callback::DidPresent, 0);
}

void AlertView2Delegate::alertViewWillDismissWithButtonIndex(AlertView& alert, int buttonIndex) {
  forward(alert, AlertView2Callback::WillDismissWithButtonIndex, buttonIndex);
}

void AlertView2Delegate::alertViewDidDismissWithButtonIndex(AlertView& alert, int buttonIndex) {
  forward(alert, AlertView2Callback::DidDismissWithButtonIndex, buttonIndex);
}

void AlertView2Delegate::alertViewCancel(AlertView& alert) {
  forward(alert, AlertView2Callback::Cancel, 0);
}

void AlertView2Delegate::forward(AlertView& alert, AlertView2Callback callback, int buttonIndex) {
  auto* alert2 = dynamic_cast<UIAlertView2*>(&alert);
  if (!alert2) return;
  // The alert lets the proxy go on did-dismiss; it must outlive this call.
  const auto self = shared_from_this();
  // The owner sees itself as the alert's delegate while its method runs.
  alert.setDelegate(delegate2_);
  if (delegate2_) {
    const std::string name = alertView2SelectorName(alert2->selectorPrefix(), callback);
    auto* owner = dynamic_cast<AlertView2Owner*>(delegate2_.get());
    if (!owner || !owner->performAlertSelector(name, *alert2, buttonIndex)) {
      performStandardMethod(*delegate2_, name, alert, buttonIndex);
    }
  }
  if (callback != AlertView2Callback::DidDismissWithButtonIndex) {
    alert.setDelegate(weak_from_this());
    return;
  }
  alert2->releaseProxy(this);
  alertWasDismissed();
}

void AlertView2QueueDelegate::alertWasDismissed() {
  --queuedCount();
  auto& pending = pendingAlerts();
  if (pending.empty()) return;
  std::shared_ptr<UIAlertView2> next = std::move(pending.front());
  pending.pop_front();
  next->showInQueue();
}

// --- UIAlertView2 ----------------------------------------------------------------------------

std::shared_ptr<UIAlertView2> UIAlertView2::create() {
  return std::shared_ptr<UIAlertView2>(new UIAlertView2());
}

std::shared_ptr<UIAlertView2> UIAlertView2::create(std::string title, std::string message,
                                                   std::optional<std::string> cancelButtonTitle,
                                                   std::vector<std::string> otherButtonTitles) {
  return create(std::move(title), std::move(message), {}, std::move(cancelButtonTitle),
                std::move(otherButtonTitles));
}

std::shared_ptr<UIAlertView2> UIAlertView2::create(std::string title, std::string message,
                                                   std::weak_ptr<AlertViewDelegate> delegate,
                                                   std::optional<std::string> cancelButtonTitle,
                                                   std::vector<std::string> otherButtonTitles) {
  return std::shared_ptr<UIAlertView2>(
      new UIAlertView2(std::move(title), std::move(message), std::move(delegate),
                       std::move(cancelButtonTitle), std::move(otherButtonTitles)));
}

UIAlertView2::~UIAlertView2() = default;

void UIAlertView2::show() {
  showWithProxy(std::make_shared<AlertView2Delegate>(delegate()));
}

void UIAlertView2::showInQueue() {
  if (isVisible() && proxy_) {
    // Shown at once (show) while it waited: it stays up, and its dismissal now takes its count
    // away and brings up the next alert, or the queue would wait for it forever.
    if (dynamic_cast<AlertView2QueueDelegate*>(proxy_.get())) return;
    proxy_ = std::make_shared<AlertView2QueueDelegate>(proxy_->delegate2());
    setDelegate(proxy_);
    return;
  }
  showWithProxy(std::make_shared<AlertView2QueueDelegate>(delegate()));
}

void UIAlertView2::showWithProxy(std::shared_ptr<AlertView2Delegate> proxy) {
  if (isVisible()) return;
  proxy_ = std::move(proxy);
  setDelegate(proxy_);
  AlertView::show();
}

void UIAlertView2::releaseProxy(const AlertView2Delegate* proxy) {
  if (proxy_.get() == proxy) proxy_.reset();
}

void UIAlertView2::queue() {
  auto self = std::static_pointer_cast<UIAlertView2>(shared_from_this());
  // An alert already up or waiting is not counted again: an alert shown at once (show) that
  // joined the queue would never take its count away, holding every later alert back.
  auto& pending = pendingAlerts();
  if (isVisible() || std::find(pending.begin(), pending.end(), self) != pending.end()) return;
  if (queuedCount()++ == 0) {
    showInQueue();
  } else {
    pendingAlerts().push_back(std::move(self));
  }
}

int UIAlertView2::queueLength() {
  return queuedCount();
}

}  // namespace tidora
