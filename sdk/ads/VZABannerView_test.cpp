#include "sdk/ads/VZABannerView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Label.h"
#include "sdk/ads/VZAAdSize.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::Rect;

class RecordingDelegate : public VZABannerViewDelegate {
 public:
  void adViewDidReceiveAd(VZABannerView&) override { events.push_back("received"); }
  void adView(VZABannerView&, const std::string& error) override {
    events.push_back("failed: " + error);
  }
  std::vector<std::string> events;
};

class VZABannerViewTest : public ::testing::Test {
 protected:
  ~VZABannerViewTest() override { VZABannerView::setAdSource({}); }

  std::shared_ptr<VZABannerView> banner() {
    auto view =
        std::make_shared<VZABannerView>(Rect{{0, -10}, CGSizeFromVZAAdSize(kVZAAdSizeBanner)});
    view->setDelegate(delegate);
    return view;
  }
  void settle() { platform::RunLoop::main().runFor(0.01); }

  platform::testing::ScopedVirtualClock clock{1000};
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(VZABannerViewTest, BannerSizeIsThePhoneBanner) {
  EXPECT_EQ(CGSizeFromVZAAdSize(kVZAAdSizeBanner).width, 320);
  EXPECT_EQ(CGSizeFromVZAAdSize(kVZAAdSizeBanner).height, 50);
}

// Without an ad server the request is kept and fails on a later turn, never inside loadRequest:
// the caller is still setting the banner up when loadRequest returns.
TEST_F(VZABannerViewTest, WithoutAdServerTheRequestFailsOnTheNextTurn) {
  auto view = banner();
  auto request = VZARequest::request();
  view->loadRequest(request);
  EXPECT_EQ(view->request(), request);
  EXPECT_TRUE(delegate->events.empty());
  settle();
  ASSERT_EQ(delegate->events.size(), 1u);
  EXPECT_EQ(delegate->events[0].rfind("failed: ", 0), 0u);
  EXPECT_FALSE(view->ad());
}

TEST_F(VZABannerViewTest, StandInAdIsDrawnInTheExtrasColours) {
  VZABannerView::setAdSource(VZABannerView::standInAnswer);
  auto view = banner();
  auto extras = std::make_shared<VZAVuDozExtras>();
  extras->setAdditionalParameters(platform::Value::Dictionary{{"color_bg", "AAAAFF"},
                                   {"color_text", "808080"},
                                   {"color_url", "008000"},
                                   {"color_border", "bad"}});
  auto request = VZARequest::request();
  request->registerAdNetworkExtras(extras);
  view->loadRequest(request);
  settle();
  ASSERT_EQ(delegate->events, std::vector<std::string>{"received"});
  ASSERT_TRUE(view->ad());
  EXPECT_EQ(view->backgroundColor(), Color::hex(0xAAAAFF));
  // A malformed colour falls back instead of drawing black.
  EXPECT_EQ(view->layer().borderColor(), Color::lightGray());
  std::vector<Color> textColours;
  for (const auto& subview : view->subviews()) {
    if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(subview)) {
      textColours.push_back(label->textColor());
    }
  }
  EXPECT_EQ(textColours, (std::vector<Color>{Color::hex(0x808080), Color::hex(0x008000)}));
}

TEST_F(VZABannerViewTest, OnlyTheLastRequestIsAnswered) {
  VZABannerView::setAdSource(VZABannerView::standInAnswer);
  auto view = banner();
  view->loadRequest(VZARequest::request());
  view->loadRequest(VZARequest::request());
  settle();
  EXPECT_EQ(delegate->events, std::vector<std::string>{"received"});
}

// The delegate is not retained, and a banner released before its answer hears nothing.
TEST_F(VZABannerViewTest, GoneDelegateOrBannerHearsNothing) {
  VZABannerView::setAdSource(VZABannerView::standInAnswer);
  auto view = banner();
  view->loadRequest(VZARequest::request());
  std::weak_ptr<RecordingDelegate> weak = delegate;
  delegate.reset();
  EXPECT_TRUE(weak.expired());
  settle();
  EXPECT_TRUE(view->ad());  // still shown, nobody to tell

  delegate = std::make_shared<RecordingDelegate>();
  auto released = banner();
  released->loadRequest(VZARequest::request());
  released.reset();
  settle();
  EXPECT_TRUE(delegate->events.empty());
}

}  // namespace
}  // namespace tidora
