// The account-connect screen over the app, opened through SDKUtility's slot as the share-account
// settings open it, for Lirra Microblog and for Pennon Microblog: each shows the login page of
// the network played on loopback, so the drawing is what a user binding an account would see.
#include <fmt/core.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/gallery/Gallery.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenRegistration.h"
#include "publish/ZNShare/SDKUtility.h"
#include "publish/ZNShare/kAppConnectViewController.h"
#include "tools/peers/LirraPeer.h"
#include "tools/peers/PennonPeer.h"

namespace {

// Opens the screen for `type` on a window of its own and draws it once the page's "Allow"
// button is there.
void writeConnectScreen(const std::filesystem::path& dir, int type, const char* file) {
  auto window = tidora::app::galleryWindow(568);
  window->makeKeyAndVisible();
  tidora::SDKUtility::connect2OpenPlatform(type);
  const auto screen = tidora::SDKUtility::openPlatformScreen();
  const auto web = screen->webView();
  const bool loaded = platform::RunLoop::main().runUntil(
      [&] {
        return !web->isLoading() &&
               web->stringByEvaluatingJavaScriptFromString("document.readyState") == "complete" &&
               web->stringByEvaluatingJavaScriptFromString(
                   "document.getElementById('allow') ? 1 : 0") == "1";
      },
      20);
  if (loaded) {
    tidora::app::writeGalleryPng(*window, dir, file);
  } else {
    platform::print(stderr, "tidora: the login page did not load for the gallery page {}\n", file);
  }
  tidora::SDKUtility::closeOpenPlatform();
  platform::ui::Application::shared().setKeyWindow(nullptr);
}

void renderAccountConnect(const std::filesystem::path& dir) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) {
    platform::print(stderr, "tidora: the gallery page accountConnect needs the web engine: {}\n",
                    why);
    return;
  }
  tidora::app::GalleryScratchHome home;
  const std::optional<tidora::LMRegistration> lirra = tidora::LMRegistration::fromBundle();
  const std::optional<tidora::PenRegistration> pennon = tidora::PenRegistration::fromBundle();
  if (!home.ready() || !lirra || !pennon) {
    platform::print(stderr,
                    "tidora: the gallery page accountConnect needs the app's registrations\n");
    return;
  }
  {
    platform::LirraPeer::Options options;
    options.appKey = lirra->appKey;
    options.appSecret = lirra->appSecret;
    options.sourceKey = lirra->sourceKey;
    platform::LirraPeer peer(options);
    if (peer.isRunning()) {
      peer.pointRoles(platform::HostRoles::shared());
      writeConnectScreen(dir, tidora::kAppConnectViewController::kTypeLirraMicroblog,
                         "accountConnect-lirra.png");
      platform::LirraPeer::clearRoles(platform::HostRoles::shared());
    }
  }
  platform::PennonPeer::Options options;
  options.appKey = pennon->appKey;
  platform::PennonPeer peer(options);
  if (peer.isRunning()) {
    peer.pointRoles(platform::HostRoles::shared());
    writeConnectScreen(dir, tidora::kAppConnectViewController::kTypePennonMicroblog,
                       "accountConnect-pennon.png");
    platform::PennonPeer::clearRoles(platform::HostRoles::shared());
  }
}

TIDORA_GALLERY_ENTRY(accountConnect, renderAccountConnect);

}  // namespace
