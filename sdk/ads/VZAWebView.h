// The web view in which the ads library shows a creative: a slot's banner or interstitial, an
// expanded ad, the in-app browser's page. On top of the platform web view it keeps its page's
// address in the ad-page stash (so the rich-media interceptor knows the page's requests for
// an ad's), tells the page its orientation the way a phone page reads it (`window.orientation`
// and its "orientationchange" event), sends the library's events into the page once the page
// has loaded, notes whether a real finger touched it (a click from a person, not a script),
// saves and restores its place in the view tree while an ad is expanded, and opens the
// creative-information dialog on a hidden zig-zag gesture. Its state lives in its companion,
// VZAWebViewPrivate. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/AlertView.h"
#include "platform/ui/WebView.h"

namespace tidora {

class VZAWebViewPrivate;

class VZAWebView : public platform::ui::WebView, public platform::ui::AlertViewDelegate {
 public:
  // A web view with its companion, set up by reset().
  static std::shared_ptr<VZAWebView> create(const platform::ui::Rect& frame = {});
  // Leaves no delegate behind, takes the page out of the stash and drops the companion.
  ~VZAWebView() override;

  // The look and behaviour an ad needs: clipped to its bounds, pages scaled to fit, resized with
  // its superview in width and height, transparent, media playing inline without a tap, and the
  // zig-zag recogniser attached.
  void reset();
  // Attaches the companion's zig-zag recogniser, whose recognition opens the dialog.
  void createGestureRecognizer();

  // Loads `html` against `baseURL`: the page has not loaded yet, and `baseURL` becomes its
  // address in the ad-page stash (none for an empty one).
  void loadHTMLString(std::string_view html, std::string_view baseURL);
  // Loads `request`; an http or https address becomes the page's address in the stash.
  void loadRequest(const platform::ui::WebRequest& request);

  // Remembers the frame, superview and delegate, so that restoreState can put the web view back
  // after it was moved into a full-screen ad.
  void saveState();
  // Puts the web view back where saveState found it and hands it its old delegate; nothing
  // without a saved state.
  void restoreState();

  // Sends the library's event `event` ("onshow", "onhide", "expanding", "collapsed") into the
  // page with the library's version and the device's model. A page that has not finished
  // loading yet could not take it: the event is dropped, not kept for later.
  void notifyOfSdkEvent(const std::string& event);

  // Makes the page's `window.orientation` answer the degrees of interface orientation
  // `orientation` (1 portrait 0, 2 upside down 180, 3 landscape right 90, 4 landscape left -90)
  // and, with `fireEvent`, fires "orientationchange" in the page. Only a change of orientation
  // reaches the page; a value outside 1 to 4 does nothing.
  void setHtmlWindowWithOrientation(int orientation, bool fireEvent);
  // The same, with the event.
  void forceRotateToOrientation(int orientation);
  // After the screen turned: the event fires only on a system older than 5.0, whose pages did not
  // see the rotation themselves.
  void didRotateToOrientation(int orientation);

  // The creative-information dialog, on a recognised zig-zag: nothing when showDebug is off.
  void handleGesture();
  // Hands `note` to the bad-ad reporter.
  void reportBadAd(const std::string& note);

  bool touched() const;
  void setTouched(bool touched);
  std::optional<std::string> adDebugDialog() const;
  void setAdDebugDialog(std::optional<std::string> note);
  bool showDebug() const;
  void setShowDebug(bool show);
  bool didReceiveLoadEvent() const;
  // The companion, for the slot and the web-view delegates.
  std::shared_ptr<VZAWebViewPrivate> privateData() const;

  // ---- View ----
  // A touch event sets the touched flag; the answer is the platform web view's.
  std::shared_ptr<platform::ui::View> hitTest(platform::ui::Point point,
                                              const platform::ui::Event* event) override;

  // ---- AlertViewDelegate ----
  // "Copy" puts the creative note on the general pasteboard, "Report" reports it; "OK", or a
  // dialog without a note, does nothing.
  void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;

 protected:
  explicit VZAWebView(const platform::ui::Rect& frame);
};

}  // namespace tidora
