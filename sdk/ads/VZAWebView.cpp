/*
 * Wraps the platform web view for ads and keeps its own state in a companion object found by the
 * view's address. Loading a page records its address there, and the load flag, cleared for an HTML
 * string and set by the delegate on finish, decides whether library events may enter the page. The
 * orientation calls all end in one method that ignores repeats. restoreState works only after
 * saveState, and a recognised gesture leads to an alert whose button taps come back to this
 * object.
 */
#include "sdk/ads/VZAWebView.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Touch.h"
#include "sdk/ads/VZABadAdUtil.h"
#include "sdk/ads/VZAIdentifierUtilities.h"
#include "sdk/ads/VZAImpressionTicketGestureRecognizer.h"
#include "sdk/ads/VZANotificationCenter.h"
#include "sdk/ads/VZAPrivateUtilities.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZAWebViewPrivate.h"

namespace tidora {

namespace {

constexpr std::string_view kOrientationEventScript =
    "(function(){var event = document.createEvent('Events');"
    "event.initEvent('orientationchange', true, false);window.dispatchEvent(event);})();";

bool isWebAddress(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace

VZAWebView::VZAWebView(const platform::ui::Rect& frame) : WebView(frame) {
  VZAPrivateUtilities::setPrivateObject(std::make_shared<VZAWebViewPrivate>(), this);
}

// The constructor only registers the companion. attachPage and reset run once a shared_ptr owns
// the view, since shared_from_this cannot be used inside a constructor.
std::shared_ptr<VZAWebView> VZAWebView::create(const platform::ui::Rect& frame) {
  std::shared_ptr<VZAWebView> webView(new VZAWebView(frame));
  webView->attachPage();
  webView->reset();
  return webView;
}

VZAWebView::~VZAWebView() {
  setDelegate({});
  // The companion itself outlives this call by a turn of the loop; the page must leave the
  // stash now, before another view can take its address.
  if (auto companion = privateData()) companion->setURL({}, nullptr);
  VZAPrivateUtilities::removePrivateObjectForKey(this);
}

// Looks the companion up on each call. Callers check for null: without a companion the getters
// answer false or nullopt and the setters do nothing.
std::shared_ptr<VZAWebViewPrivate> VZAWebView::privateData() const {
  return VZAPrivateUtilities::privateObjectForKey<VZAWebViewPrivate>(this);
}

void VZAWebView::reset() {
  setClipsToBounds(true);
  setScalesPageToFit(true);
  setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth |
                      platform::ui::kAutoresizingFlexibleHeight);
  setOpaque(false);
  setBackgroundColor(platform::ui::Color::clear());
  setMediaPlaybackRequiresUserAction(false);
  createGestureRecognizer();
}

void VZAWebView::createGestureRecognizer() {
  auto companion = privateData();
  if (!companion || !companion->gesture()) return;
  auto* self = this;
  // Dropping the earlier target first keeps repeated calls from stacking up handlers, so one
  // gesture calls handleGesture once.
  companion->gesture()->removeTarget(self);
  // The plain pointer does not keep the view alive, as a captured shared_ptr would.
  companion->gesture()->addTarget(self, [self](platform::ui::GestureRecognizer& recognizer) {
    if (recognizer.state() == platform::ui::GestureRecognizerState::Recognized) {
      self->handleGesture();
    }
  });
  addGestureRecognizer(companion->gesture());
}

void VZAWebView::loadHTMLString(std::string_view html, std::string_view baseURL) {
  if (auto companion = privateData()) {
    // The flag is cleared and the address recorded before the engine gets the page, so an event
    // sent while the new page loads is dropped.
    companion->setDidReceiveLoadEvent(false);
    companion->setURL(baseURL, shared_from_this());
  }
  WebView::loadHTMLString(html, baseURL);
}

void VZAWebView::loadRequest(const platform::ui::WebRequest& request) {
  // Any other address, such as "about:blank", still loads but leaves the recorded one as it was.
  if (auto companion = privateData(); companion && isWebAddress(request.url)) {
    companion->setURL(request.url, shared_from_this());
  }
  WebView::loadRequest(request);
}

void VZAWebView::saveState() {
  auto companion = privateData();
  if (!companion) return;
  // There is room for one snapshot: a second call before restoreState overwrites the first.
  companion->setSavedFrame(frame());
  companion->setSavedSuperview(superview());
  companion->setSavedDelegate(delegate());
  companion->setSavedState(true);
}

void VZAWebView::restoreState() {
  auto companion = privateData();
  if (!companion || !companion->savedState()) return;
  // Leaving the superview may drop the last other hold on this view.
  const auto keep = shared_from_this();
  removeFromSuperview();
  // The saved frame is in the old superview's coordinates, so it is set after leaving the present
  // superview and before joining the old one.
  setFrame(companion->savedFrame());
  companion->setSavedFrame(platform::ui::Rect{});
  // With no superview to return to, the view stays out of the tree, but its frame and delegate are
  // still put back.
  if (const auto superview = companion->savedSuperview()) superview->addSubview(keep);
  companion->setSavedSuperview(nullptr);
  setDelegate(companion->savedDelegate());
  companion->setSavedDelegate(nullptr);
  // With the flag cleared, a second restoreState returns early instead of applying the emptied
  // snapshot.
  companion->setSavedState(false);
}

void VZAWebView::notifyOfSdkEvent(const std::string& event) {
  if (!didReceiveLoadEvent()) return;
  VZANotificationCenter::postJSNotification(
      event,
      platform::Value::Dictionary{
          {"version", VZARequest::sdkVersion()},
          {"device", VZAIdentifierUtilities::sharedInstance().deviceSubmodel()}},
      *this);
}

void VZAWebView::setHtmlWindowWithOrientation(int orientation, bool fireEvent) {
  int degrees = 0;
  switch (orientation) {
    case 1:
      degrees = 0;
      break;
    case 2:
      degrees = 180;
      break;
    case 3:
      degrees = 90;
      break;
    case 4:
      degrees = -90;
      break;
    default:
      // Leaves before the companion is touched, so a value outside the range does not replace the
      // stored orientation.
      return;
  }
  auto companion = privateData();
  if (!companion || companion->orientation() == orientation) return;
  companion->setOrientation(orientation);
  // The doubled braces are fmt's escape for single ones: orientation 3 gives a getter whose body
  // is `{return 90;}`.
  std::string script = fmt::format(
      "window.__defineGetter__('orientation',function(){{return {};}});", degrees);
  // The event follows the getter in the same script, so a listener that reads window.orientation
  // already sees the new degrees.
  if (fireEvent) script += kOrientationEventScript;
  stringByEvaluatingJavaScriptFromString(script);
}

void VZAWebView::forceRotateToOrientation(int orientation) {
  setHtmlWindowWithOrientation(orientation, true);
}

void VZAWebView::didRotateToOrientation(int orientation) {
  // The version test decides only about the event. On a newer system the getter is still replaced
  // when the orientation changes.
  setHtmlWindowWithOrientation(orientation, !VZAIdentifierUtilities::isOSAtLeastMajor(5, 0, 0));
}

std::shared_ptr<platform::ui::View> VZAWebView::hitTest(platform::ui::Point point,
                                                        const platform::ui::Event* event) {
  // A hit test without an event, or with another type of event, leaves the flag alone. No hit test
  // clears it; that takes setTouched(false).
  if (event && event->type() == platform::ui::EventType::Touches) setTouched(true);
  return WebView::hitTest(point, event);
}

void VZAWebView::handleGesture() {
  if (!showDebug()) return;
  const auto note = adDebugDialog();
  std::vector<std::string> others;
  // Without a note the dialog has only its "OK" button.
  if (note) others = {"Copy", "Report"};
  auto self = std::static_pointer_cast<VZAWebView>(shared_from_this());
  // The delegate is passed as a weak_ptr tied to the view's own lifetime, so an open alert does
  // not keep the view alive.
  auto alert = std::make_shared<platform::ui::AlertView>(
      "Creative Info", note ? *note : "Creative information is not available",
      std::weak_ptr<platform::ui::AlertViewDelegate>(
          std::shared_ptr<platform::ui::AlertViewDelegate>(self, self.get())),
      "OK", std::move(others));
  alert->show();
}

void VZAWebView::alertViewClickedButtonAtIndex(platform::ui::AlertView&, int buttonIndex) {
  // The note is read again at the tap, so a change made while the dialog was open counts. "OK" is
  // button 0, which puts "Copy" at 1 and "Report" at 2.
  const auto note = adDebugDialog();
  if (!note || note->empty()) return;
  if (buttonIndex == 1) {
    platform::Pasteboard::general()->setString(*note);
  } else if (buttonIndex == 2) {
    reportBadAd(*note);
  }
}

void VZAWebView::reportBadAd(const std::string& note) {
  VZABadAdUtil::sharedInstance().reportBadAd(note);
}

bool VZAWebView::touched() const {
  auto companion = privateData();
  return companion && companion->touched();
}

void VZAWebView::setTouched(bool touched) {
  if (auto companion = privateData()) companion->setTouched(touched);
}

std::optional<std::string> VZAWebView::adDebugDialog() const {
  auto companion = privateData();
  return companion ? companion->adDebugDialog() : std::nullopt;
}

void VZAWebView::setAdDebugDialog(std::optional<std::string> note) {
  if (auto companion = privateData()) companion->setAdDebugDialog(std::move(note));
}

bool VZAWebView::showDebug() const {
  auto companion = privateData();
  return companion && companion->showDebug();
}

void VZAWebView::setShowDebug(bool show) {
  if (auto companion = privateData()) companion->setShowDebug(show);
}

bool VZAWebView::didReceiveLoadEvent() const {
  auto companion = privateData();
  return companion && companion->didReceiveLoadEvent();
}

}  // namespace tidora
