// The state of one ad web view (VZAWebView), kept apart from the public view in the ads
// library's side table (VZAPrivateUtilities) under the web view's address: the touched flag,
// the orientation last announced to the page, the place in the view tree saved while the ad is
// expanded, the zig-zag recogniser with its delegate, the creative note the dialog shows, and
// the page address the web view holds in the ad-page stash. The web view's accessors forward
// here; the slot and the web-view delegates reach it through VZAWebView::privateData. Main
// thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Geometry.h"
#include "sdk/ads/VZAAdURLStash.h"

namespace platform::ui {
class View;
class WebViewDelegate;
}  // namespace platform::ui

namespace tidora {

class VZAImpressionTicketGestureRecognizer;
class VZAUIWebViewGestureDelgate;

class VZAWebViewPrivate {
 public:
  // A companion with its zig-zag recogniser and the recogniser's delegate, and the dialog on.
  VZAWebViewPrivate();
  // Takes its address out of the ad-page stash and detaches the recogniser's delegate.
  ~VZAWebViewPrivate();
  VZAWebViewPrivate(const VZAWebViewPrivate&) = delete;
  VZAWebViewPrivate& operator=(const VZAWebViewPrivate&) = delete;

  // A real touch reached the web view since the slot last showed its ad.
  bool touched() const { return touched_; }
  void setTouched(bool touched) { touched_ = touched; }
  // The interface orientation last announced to the page (1 to 4); 0 before the first.
  int orientation() const { return orientation_; }
  void setOrientation(int orientation) { orientation_ = orientation; }

  // The place saved by VZAWebView::saveState: whether one is saved, the frame, the superview
  // and the delegate (both held until restored).
  bool savedState() const { return savedState_; }
  void setSavedState(bool saved) { savedState_ = saved; }
  const platform::ui::Rect& savedFrame() const { return savedFrame_; }
  void setSavedFrame(const platform::ui::Rect& frame) { savedFrame_ = frame; }
  const std::shared_ptr<platform::ui::View>& savedSuperview() const { return savedSuperview_; }
  void setSavedSuperview(std::shared_ptr<platform::ui::View> view) {
    savedSuperview_ = std::move(view);
  }
  const std::shared_ptr<platform::ui::WebViewDelegate>& savedDelegate() const {
    return savedDelegate_;
  }
  void setSavedDelegate(std::shared_ptr<platform::ui::WebViewDelegate> delegate) {
    savedDelegate_ = std::move(delegate);
  }

  const std::shared_ptr<VZAUIWebViewGestureDelgate>& gestureDelegate() const {
    return gestureDelegate_;
  }
  const std::shared_ptr<VZAImpressionTicketGestureRecognizer>& gesture() const {
    return gesture_;
  }

  // The creative note the dialog shows, as the ad's response gave it; nullopt without one.
  const std::optional<std::string>& adDebugDialog() const { return adDebugDialog_; }
  void setAdDebugDialog(std::optional<std::string> note) { adDebugDialog_ = std::move(note); }
  // Whether the zig-zag opens the dialog; on from creation.
  bool showDebug() const { return showDebug_; }
  void setShowDebug(bool show) { showDebug_ = show; }

  // The page address held in the ad-page stash; empty when none.
  const std::string& url() const { return url_; }
  // Replaces the held address: the old one leaves the stash, and `url`, when not empty, is
  // stashed for `view`. An empty address or no view holds nothing. Main thread.
  void setURL(std::string_view url, const std::shared_ptr<platform::ui::View>& view);
  // How the rich-media interceptor picks the script for this web view's pages: a slot's web view
  // gets its slot's chooser (banner or interstitial script); without one the page is served the
  // expanded-banner script. Stashed with every address the web view holds from now on.
  const VZAMRAIDScriptChooser& scriptChooser() const { return scriptChooser_; }
  void setScriptChooser(VZAMRAIDScriptChooser chooser);

  // The current page has finished loading at least once; set by the web view's delegate when a
  // load finishes, cleared when a new page is loaded.
  bool didReceiveLoadEvent() const { return didReceiveLoadEvent_; }
  void setDidReceiveLoadEvent(bool received) { didReceiveLoadEvent_ = received; }

 private:
  bool touched_ = false;
  int orientation_ = 0;
  bool savedState_ = false;
  platform::ui::Rect savedFrame_{};
  std::shared_ptr<platform::ui::View> savedSuperview_;
  std::shared_ptr<platform::ui::WebViewDelegate> savedDelegate_;
  std::shared_ptr<VZAUIWebViewGestureDelgate> gestureDelegate_;
  std::shared_ptr<VZAImpressionTicketGestureRecognizer> gesture_;
  std::optional<std::string> adDebugDialog_;
  bool showDebug_ = true;
  std::string url_;
  VZAMRAIDScriptChooser scriptChooser_;
  bool didReceiveLoadEvent_ = false;
};

}  // namespace tidora
