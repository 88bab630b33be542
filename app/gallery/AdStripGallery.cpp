// The ad strip page: a sample main screen with the strip slid in above its bottom panel, for the
// banner kind (an ad the ad server peer serves through the ads library, in the strip's colours)
// on system versions 7 and 6, and for the maker's own ad page, drawn by the web engine from the
// maker's peer; both peers run in the process on 127.0.0.1.
//
// The strips read the close list and the device's identifiers from the sandbox, and the ads
// library keeps its script there, so each is drawn in a scratch home of its own: the gallery
// never writes into the user's.
#include <fmt/core.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/AdSampleScreen.h"
#include "app/gallery/Gallery.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Window.h"
#include "sdk/ads/VZAJavaScriptController.h"
#include "src/common/KAdMgrHelper.h"
#include "src/common/kADView.h"
#include "tools/peers/AdServerPeer.h"
#include "tools/peers/MakerServicePeer.h"

namespace {

using platform::ui::Rect;

// The strip of `kind` made the way the ad helper makes it, without the configuration and the
// switch that decide whether a screen gets one (and that live in the app's home).
void slideIn(tidora::app::AdSampleScreen& screen, int64_t kind) {
  const Rect frame = screen.view()->frame();
  auto strip = tidora::kADView::create(Rect::make(0, frame.origin.y + frame.size.height, 320, 20));
  strip->InitViewWithStyle(kind, screen.shared_from_this());
  strip->setDelegate(std::dynamic_pointer_cast<tidora::kADViewDelegate>(screen.shared_from_this()));
  screen.view()->addSubview(strip);
  strip->setHidden(true);
  screen.setAdView(strip);
  platform::RunLoop::main().runUntil([&strip] { return strip->isSettled(); }, 40);
  platform::RunLoop::main().runFor(tidora::BaseADViewController::kSlideDuration);
}

void renderBanner(const std::filesystem::path& dir, const std::string& version,
                  const std::string& fileName) {
  const platform::DeviceProfile saved = platform::DeviceProfile::current();
  platform::DeviceProfile profile = saved;
  profile.systemVersion = version;
  platform::DeviceProfile::setCurrent(profile);
  {
    auto window = tidora::app::galleryWindow(568);
    const auto screen = tidora::app::AdSampleScreen::showIn(*window);
    slideIn(*screen, tidora::kAdKindBanner);
    tidora::app::writeGalleryPng(*window, dir, fileName);
  }
  platform::DeviceProfile::setCurrent(saved);
}

void renderOwnPage(const std::filesystem::path& dir) {
  constexpr const char* kFile = "adStrip-ownPage.png";
  tidora::app::GalleryScratchHome home;
  platform::MakerServicePeer peer;
  if (!home.ready() || !peer.isRunning()) {
    platform::print(stderr, "tidora: no scratch home or local peer for the gallery page {}\n",
                    kFile);
    return;
  }
  platform::HostRoles& roles = platform::HostRoles::shared();
  roles.setOverride("service", peer.baseUrl());
  {
    auto window = tidora::app::galleryWindow(568);
    const auto screen = tidora::app::AdSampleScreen::showIn(*window);
    slideIn(*screen, tidora::kAdKindOwnPage);
    tidora::app::writeGalleryPng(*window, dir, kFile);
  }
  roles.clearOverride("service");
  tidora::KAdMgrHelper::resetInstance();
}

void renderBanners(const std::filesystem::path& dir) {
  tidora::app::GalleryScratchHome home;
  platform::AdServerPeer peer;
  if (!home.ready() || !peer.isRunning()) {
    platform::print(stderr,
                    "tidora: no scratch home or local ad server for the gallery's banners\n");
    return;
  }
  platform::HostRoles& roles = platform::HostRoles::shared();
  for (const auto& [role, url] : peer.hostRoles()) roles.setOverride(role, url);
  renderBanner(dir, "7.1.2", "adStrip-banner.png");
  renderBanner(dir, "6.1.3", "adStrip-banner-version6.png");
  // The script's page belongs to the peer that is going.
  tidora::VZAJavaScriptController::clear();
  platform::RunLoop::main().runFor(0.01);
  for (const auto& [role, url] : peer.hostRoles()) roles.clearOverride(role);
}

void render(const std::filesystem::path& dir) {
  renderBanners(dir);
  renderOwnPage(dir);
}

TIDORA_GALLERY_ENTRY(adStrip, render);

}  // namespace
