// What the main screens' tests share about the ad strip: a banner configuration whose banners an
// ad server peer in the process serves, and the result pages' suggestion buttons, which the strip
// must leave free. Included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/View.h"
#include "sdk/ads/VZABannerView.h"
#include "src/clean/BigButtonView.h"
#include "src/clean/CleanFinishedButton.h"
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

// The shown strip of a main screen leaves every suggestion button free, the banner's part above
// the strip included, and the banner ends at or above the bottom tabs, which lie over it.
inline void expectStripClearOfSuggestionsAndTabs(const kADView& strip,
                                                 const std::vector<platform::ui::Rect>& buttons,
                                                 const platform::ui::View& tabs,
                                                 const platform::ui::View& roundButton) {
  // The banner comes from the peer through the web engine, on its own time.
  platform::RunLoop::main().runUntil([&strip] { return !strip.isHidden(); }, 60);
  ASSERT_FALSE(strip.isHidden()) << "no ad shown";
  ASSERT_NE(strip.bannerView(), nullptr);
  const platform::ui::Rect frame = strip.convertRect(strip.bounds(), nullptr);
  const auto& banner = *strip.bannerView();
  const platform::ui::Rect bannerFrame = banner.convertRect(banner.bounds(), nullptr);
  for (const platform::ui::Rect& button : buttons) {
    EXPECT_FALSE(frame.intersects(button))
        << "strip from y " << frame.minY() << " covers a button from y " << button.minY()
        << " to " << button.maxY();
    EXPECT_FALSE(bannerFrame.intersects(button))
        << "banner from y " << bannerFrame.minY() << " covers a button from y " << button.minY()
        << " to " << button.maxY();
  }
  const platform::ui::Rect tabsFrame = tabs.convertRect(tabs.bounds(), nullptr);
  EXPECT_LE(bannerFrame.maxY(), tabsFrame.minY()) << "the banner runs under the tabs";
  // The round button rising out of the tabs is drawn over the strip, its ring included: the
  // banner ends above it, or, where the room under the suggestions is too short for it, starts
  // right under them.
  platform::ui::Rect round = roundButton.bounds();
  for (const auto& part : roundButton.subviews()) {
    if (!part->isHidden() && part->alpha() > 0) round = round.unionWith(part->frame());
  }
  const platform::ui::Rect roundFrame = roundButton.convertRect(round, nullptr);
  double suggestionsBottom = 0;
  for (const platform::ui::Rect& button : buttons) {
    suggestionsBottom = std::max(suggestionsBottom, button.maxY());
  }
  EXPECT_TRUE(bannerFrame.maxY() <= roundFrame.minY() + 1e-6 ||
              std::abs(bannerFrame.minY() - suggestionsBottom) < 1e-6)
      << "the round button from y " << roundFrame.minY() << " covers the banner from y "
      << bannerFrame.minY() << " to " << bannerFrame.maxY();
}

}  // namespace tidora::testing
