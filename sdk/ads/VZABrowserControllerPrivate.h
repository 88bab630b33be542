// The state of the in-app browser (VZABrowserController): what it was asked to load before its
// screen was built, its page and the page's delegate, and its toolbar with the items. Main
// thread.
#pragma once

#include <memory>
#include <optional>

#include "platform/net/Url.h"
#include "sdk/ads/VZAViewControllerPrivate.h"

namespace platform::ui {
class ActivityIndicatorView;
class BarButtonItem;
class Toolbar;
}  // namespace platform::ui

namespace tidora {

class VZAWebView;
class VZAWebViewDelegate;

class VZABrowserControllerPrivate : public VZAViewControllerPrivate {
 public:
  // Kept by load until the screen is built, then loaded and forgotten.
  std::optional<platform::Url> urlToLoad;
  std::optional<platform::Url> referringURLToLoad;
  // A VZABrowserWebViewDelegate for the browser.
  std::shared_ptr<VZAWebViewDelegate> webViewDelegate;
  std::shared_ptr<VZAWebView> webView;
  std::shared_ptr<platform::ui::Toolbar> toolbar;
  std::shared_ptr<platform::ui::BarButtonItem> flexibleSpaceButton;
  std::shared_ptr<platform::ui::BarButtonItem> backButton;
  std::shared_ptr<platform::ui::BarButtonItem> forwardButton;
  std::shared_ptr<platform::ui::BarButtonItem> reloadButton;
  std::shared_ptr<platform::ui::BarButtonItem> safariButton;
  std::shared_ptr<platform::ui::BarButtonItem> doneButton;
  std::shared_ptr<platform::ui::BarButtonItem> spinnerContainingButton;
  std::shared_ptr<platform::ui::ActivityIndicatorView> spinner;
};

}  // namespace tidora
