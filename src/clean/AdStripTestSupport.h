// What the main screens' tests share about the ad strip: a banner configuration whose banners an
// ad server peer in the process serves, and the result pages' suggestion buttons, which the strip
// must leave free. Included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/View.h"
#include "publish/ZNCommon/common.h"
#include "sdk/ads/VZABannerView.h"
#include "src/clean/BigButtonView.h"
#include "src/clean/CleanFinishedButton.h"
#include "src/common/BaseADViewController.h"
#include "src/common/KAdMgrHelper.h"
#include "src/common/RemoteSwitchConfig.h"
#include "src/common/ServedBannerTestSupport.h"
#include "src/common/kADView.h"

namespace tidora::testing {

// Banner ads on, with the storage-clean switch that lets a screen have them, for the scope's
// life: a screen shown from now on gets its strip, and the banner the peer serves slides it in.
class ScopedBannerAd {
 public:
  ScopedBannerAd() {
    setCleanModule(true);
    EXPECT_TRUE(KAdMgrHelper::Instance().GetSrvADConfig(R"({"e": true, "t": 2})"));
  }
  ~ScopedBannerAd() {
    KAdMgrHelper::resetInstance();
    setCleanModule(false);
  }
  platform::AdServerPeer& peer() { return served_.peer(); }
  ScopedBannerAd(const ScopedBannerAd&) = delete;
  ScopedBannerAd& operator=(const ScopedBannerAd&) = delete;

 private:
  ScopedServedBanners served_;
  static void setCleanModule(bool on) {
    auto& switches = RemoteSwitchConfigManager::sharedSingleton();
    switches.saveToCurrentConfig(platform::Value::Dictionary{{"i.s.c", on}});
    switches.loadCurrentConfig();
  }
};

// The window frames of the shown suggestion buttons under `root`, both the half-width and the
// wide kind; the wide kind's no-need message is no button and is left out.
inline std::vector<platform::ui::Rect> suggestionButtonFrames(
    const std::shared_ptr<platform::ui::View>& root) {
  std::vector<platform::ui::Rect> frames;
  std::vector<std::shared_ptr<platform::ui::View>> pending{root};
  while (!pending.empty()) {
    const std::shared_ptr<platform::ui::View> view = pending.back();
    pending.pop_back();
    if (view->isHidden()) continue;
    const auto wide = std::dynamic_pointer_cast<BigButtonView>(view);
    if (std::dynamic_pointer_cast<CleanFinishedButton>(view) ||
        (wide && wide->type() != BigButtonView::kTypeNoNeed)) {
      frames.push_back(view->convertRect(view->bounds(), nullptr));
      continue;
    }
    for (const auto& subview : view->subviews()) pending.push_back(subview);
  }
  return frames;
}

// The device's screen this many points tall (480 or 568) for the scope's life.
class ScopedScreenHeight {
 public:
  explicit ScopedScreenHeight(double height) {
    platform::DeviceProfile profile = saved_;
    profile.screenHeight = height;
    platform::DeviceProfile::setCurrent(profile);
    common::resetScreenCacheForTesting();
  }
  ~ScopedScreenHeight() {
    platform::DeviceProfile::setCurrent(saved_);
    common::resetScreenCacheForTesting();
  }
  ScopedScreenHeight(const ScopedScreenHeight&) = delete;
  ScopedScreenHeight& operator=(const ScopedScreenHeight&) = delete;

 private:
  const platform::DeviceProfile saved_ = platform::DeviceProfile::current();
};

// The ad kinds a main screen's strip shows: the maker's own page fills the strip's 40 points,
// a banner stands 10 points above the strip with its 50.
enum class AdKind { kOwn, kBanner };

// The window frame of what `control` shows: its bounds and its shown parts (the round button's
// ring stands out of its frame).
inline platform::ui::Rect shownWindowFrame(const platform::ui::View& control) {
  platform::ui::Rect shown = control.bounds();
  for (const auto& part : control.subviews()) {
    if (!part->isHidden() && part->alpha() > 0) shown = shown.unionWith(part->frame());
  }
  return control.convertRect(shown, nullptr);
}

// The ad of `kind` shown on a main screen stands clear of every suggestion button and of the
// round button rising out of the tabs (ring included), which is drawn over the strip, and ends
// at or above the tabs, which lie over it. `adFrame` is the ad's window frame.
inline void expectAdClear(const platform::ui::Rect& adFrame,
                          const std::vector<platform::ui::Rect>& buttons,
                          const platform::ui::View& tabs, const platform::ui::View& roundButton) {
  for (const platform::ui::Rect& button : buttons) {
    EXPECT_FALSE(adFrame.intersects(button))
        << "the ad from y " << adFrame.minY() << " to " << adFrame.maxY()
        << " covers a button from y " << button.minY() << " to " << button.maxY();
  }
  const platform::ui::Rect tabsFrame = tabs.convertRect(tabs.bounds(), nullptr);
  EXPECT_LE(adFrame.maxY(), tabsFrame.minY()) << "the ad runs under the tabs";
  const platform::ui::Rect round = shownWindowFrame(roundButton);
  EXPECT_FALSE(adFrame.intersects(round))
      << "the round button from y " << round.minY() << " covers the ad from y " << adFrame.minY()
      << " to " << adFrame.maxY();
}

// The banner strip of a main screen, once its ad has come: shown, with the strip and its banner
// leaving the page as expectAdClear says, when the page has `room` for it between the suggestion
// buttons and the round button's ring; hidden when it has not.
inline void expectStripClearOfSuggestionsAndTabs(const kADView& strip,
                                                 const std::vector<platform::ui::Rect>& buttons,
                                                 const platform::ui::View& tabs,
                                                 const platform::ui::View& roundButton,
                                                 bool room = true) {
  // The banner comes from the peer through the web engine, on its own time.
  platform::RunLoop::main().runUntil([&strip] { return strip.isSettled(); }, 60);
  ASSERT_TRUE(strip.isSettled()) << "no banner came";
  EXPECT_EQ(strip.failure(), "");
  platform::RunLoop::main().runFor(BaseADViewController::kSlideDuration + 0.1);
  if (!room) {
    EXPECT_TRUE(strip.isHidden()) << "no room for the ad, but it shows";
    return;
  }
  ASSERT_FALSE(strip.isHidden()) << "no ad shown";
  ASSERT_NE(strip.bannerView(), nullptr);
  const platform::ui::Rect frame = strip.convertRect(strip.bounds(), nullptr);
  for (const platform::ui::Rect& button : buttons) {
    EXPECT_FALSE(frame.intersects(button))
        << "strip from y " << frame.minY() << " covers a button from y " << button.minY() << " to "
        << button.maxY();
  }
  const auto& banner = *strip.bannerView();
  expectAdClear(banner.convertRect(banner.bounds(), nullptr), buttons, tabs, roundButton);
}

// Where `screen` shows an own ad: a strip of that kind slid in on it, its 40 points measured,
// and taken away again. Nothing when the strip stayed hidden.
template <typename MainScreen>
std::optional<platform::ui::Rect> ownAdWindowFrame(MainScreen& screen) {
  const auto strip = kADView::create(platform::ui::Rect::make(0, 110, 320, 0));
  strip->setHidden(true);
  screen.view()->addSubview(strip);
  const auto banner = screen.adView();
  screen.setAdView(strip);
  screen.adViewWillShow(*strip);
  platform::RunLoop::main().runFor(BaseADViewController::kSlideDuration + 0.1);
  const platform::ui::Rect frame = strip->convertRect(strip->bounds(), nullptr);
  const bool shown = !strip->isHidden();
  strip->removeFromSuperview();
  screen.setAdView(banner);
  if (!shown) return std::nullopt;
  return platform::ui::Rect::make(frame.minX(), frame.minY(), frame.width(), 40);
}

}  // namespace tidora::testing
