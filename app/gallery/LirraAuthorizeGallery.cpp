// The newer Lirra Microblog client's login dialog on a phone and on a tablet, showing the login
// page of the Microblog service played on loopback: the page is the service's own, so the
// drawing shows what a user signing in would see.
#include <fmt/core.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/gallery/Gallery.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblogAuthorizeView.h"
#include "tools/peers/LirraPeer.h"

namespace {

// The dialog's delegate: the gallery only draws the page, so the answers go nowhere.
class IgnoredAnswers : public tidora::LirraMicroblogAuthorizeViewDelegate {
 public:
  void authorizeViewDidRecieveAuthorizationCode(tidora::LirraMicroblogAuthorizeView&,
                                                const std::string&) override {}
  void authorizeViewDidFailWithErrorInfo(tidora::LirraMicroblogAuthorizeView&,
                                         const platform::Value&) override {}
  void authorizeViewDidCancel(tidora::LirraMicroblogAuthorizeView&) override {}
};

void writeDialog(const std::filesystem::path& dir, const platform::LirraPeer& peer, bool tablet,
                 const char* file) {
  const platform::DeviceProfile saved = platform::DeviceProfile::current();
  platform::DeviceProfile profile = saved;
  profile.tablet = tablet;
  platform::DeviceProfile::setCurrent(profile);

  auto window = tidora::app::galleryWindow(568);
  window->makeKeyAndVisible();
  auto answers = std::make_shared<IgnoredAnswers>();
  auto dialog = tidora::LirraMicroblogAuthorizeView::create(
      platform::Value::Dictionary{{"client_id", peer.options().appKey},
                                  {"redirect_uri", peer.redirectUrl()},
                                  {"display", "mobile"}},
      answers);
  dialog->show();
  auto& web = dialog->webView();
  const bool loaded = platform::RunLoop::main().runUntil(
      [&] {
        return !dialog->indicatorView().isAnimating() &&
               web.stringByEvaluatingJavaScriptFromString("document.readyState") == "complete" &&
               web.stringByEvaluatingJavaScriptFromString(
                   "document.getElementById('allow') ? 1 : 0") == "1";
      },
      20);
  // The scale-in's steps end well within this.
  platform::RunLoop::main().runFor(0.6);
  if (loaded) {
    tidora::app::writeGalleryPng(*window, dir, file);
  } else {
    platform::print(stderr, "tidora: the login page did not load for the gallery page {}\n", file);
  }
  dialog->hide();
  platform::RunLoop::main().runFor(0.1);
  platform::DeviceProfile::setCurrent(saved);
}

void renderLirraAuthorize(const std::filesystem::path& dir) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) {
    platform::print(stderr, "tidora: the gallery page lirraAuthorize needs the web engine: {}\n",
                    why);
    return;
  }
  platform::LirraPeer peer(platform::LirraPeer::Options{});
  if (!peer.isRunning()) {
    platform::print(stderr, "tidora: the Microblog service could not start for the gallery\n");
    return;
  }
  peer.pointRoles(platform::HostRoles::shared());
  writeDialog(dir, peer, false, "lirraAuthorize-phone.png");
  writeDialog(dir, peer, true, "lirraAuthorize-tablet.png");
  platform::LirraPeer::clearRoles(platform::HostRoles::shared());
}

TIDORA_GALLERY_ENTRY(lirraAuthorize, renderLirraAuthorize);

}  // namespace
