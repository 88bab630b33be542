// The state of one full-screen web app (VZAWebAppViewController), kept apart from the
// controller: whether the screen is built, whether it shows an ad's existing web view (an
// expansion) and is putting it back, the banner's screenshot left in the web view's place, the
// load kept until the screen is built, the web view with its delegate, and the close button.
// The controller's accessors forward here; its web view's delegate holds it without retaining
// it. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/net/Url.h"
#include "sdk/ads/VZAViewControllerPrivate.h"

namespace platform::ui {
class Button;
class ImageView;
}  // namespace platform::ui

namespace tidora {

class VZAWebAppWebViewDelegate;
class VZAWebView;

class VZAWebAppViewControllerPrivate : public VZAViewControllerPrivate {
 public:
  // The screen was built (the first viewWillAppear).
  bool viewHasAppeared = false;
  // The controller shows an existing ad web view: an expanded banner or an interstitial.
  bool isExpandable = false;
  // An expansion that gave the screen back and waits for its dismissal to end.
  bool isCollapsing = false;
  // Left in the banner in place of an expansion's web view; the controller takes it out when
  // it goes.
  std::shared_ptr<platform::ui::ImageView> bannerScreenshot;
  bool allowFileAccess = false;
  // The load asked for before the screen was built: a URL, or HTML with its base URL.
  std::optional<platform::Url> urlToLoad;
  std::optional<std::string> htmlToLoad;
  std::optional<platform::Url> htmlBaseURLToLoad;
  std::shared_ptr<VZAWebAppWebViewDelegate> webViewDelegate;
  std::shared_ptr<VZAWebView> webView;
  std::shared_ptr<platform::ui::Button> closeButton;
  bool useCustomClose = false;
  // The screen was given back once; a second close does nothing.
  bool relinquished = false;
};

}  // namespace tidora
