// The in-app browser: the page an ad's click leads to, shown full screen over the app with a
// toolbar along the bottom (back, forward, reload or a spinner while a page loads, "View in
// Safari" which leaves the app for the page, and Done which gives the screen back). It is a
// full-screen ad controller (VZAViewController): a browser opened from a full-screen web app
// sits over it without telling the publisher again.
//
// Identities held by std::shared_ptr: make them with std::make_shared. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/Url.h"
#include "sdk/ads/VZABrowserControllerPrivate.h"
#include "sdk/ads/VZAViewController.h"

namespace platform::ui {
class BarButtonItem;
class Image;
class Toolbar;
}  // namespace platform::ui

namespace tidora {

class VZAWebView;

class VZABrowserController : public VZAViewController {
 public:
  // A white screen; built (page, toolbar) when it first appears.
  VZABrowserController();
  ~VZABrowserController() override;

  // Loads `url` with the host of `referringURL` (only the host) as its "Referer" header: at once
  // when the screen is built, else when it is. A later call before then replaces the kept one.
  void load(const platform::Url& url);
  void load(const platform::Url& url, const std::optional<platform::Url>& referringURL);

  // The toolbar's actions. Back and forward act only when the page can go there; stop and
  // reload act on the page; all do nothing before the screen is built.
  void back();
  void forward();
  void stop();
  void reload();
  // Leaves the app for the page shown, through a new opener that has this controller's
  // delegate manager (which hears willLeaveApplication); the slot's statistics note the break
  // out. Nothing without a page.
  void openInSafari();

  // Sets the items' states from the page: back and forward where it can go, the spinner
  // (spinning) in the reload item's place while loading, the action item enabled only when not
  // loading. Order: back, space, forward, space, spinner or reload, space, action, space, done.
  void refreshToolbar();

  // Null until the screen is built.
  std::shared_ptr<VZAWebView> webView() const;
  std::shared_ptr<platform::ui::Toolbar> toolbar() const;
  // The companion, with the toolbar's items.
  VZABrowserControllerPrivate& browserVars() const;

  // ---- ViewController ----
  // Builds the screen once: the page above a toolbar of 44 points (30 on a phone in landscape).
  void viewWillAppear(bool animated) override;
  // The page hears the new orientation.
  void didRotateFromInterfaceOrientation(platform::ui::InterfaceOrientation from) override;
  void loadView() override;

 private:
  void createToolbarButtons();
  // A plain item with `image` whose accessibility label is `name`.
  std::shared_ptr<platform::ui::BarButtonItem> buttonWithImage(
      std::shared_ptr<platform::ui::Image> image, const std::string& name, double width,
      bool enabled, void (VZABrowserController::*action)());
  // `action` on this controller while it lives.
  std::function<void(platform::ui::BarButtonItem&)> bind(void (VZABrowserController::*action)());
  void startLoad(const platform::Url& url, const std::optional<platform::Url>& referringURL);
};

}  // namespace tidora
