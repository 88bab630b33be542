/*
 * Drives the guide through a 320 by 568 window on a clock that the tests move forward with runTo.
 * The fixture sets the language, network state and service host for the whole process and puts
 * them back afterwards. Animated views take their final frame at once while the drawn position
 * follows, so tests read frame for the target and wait a little beyond 0.5 s for completions. Weak
 * pointers show who still holds a guide or a page.
 */
#include "src/clean/BoostNowGuideView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/HostRoles.h"
#include "platform/net/Reachability.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Window.h"
#include "publish/ZNCommon/common.h"
#include "src/clean/MainWidgetTestSupport.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora {
namespace {

using platform::ui::Label;
using platform::ui::Point;
using platform::ui::Rect;
using testing::isImage;

// Gives each test a key window, English texts, a reachable network and a running peer as the
// service host. A test that needs other conditions overrides them after SetUp.
class BoostNowGuideViewTest : public testing::MainWidgetTest {
 protected:
  void SetUp() override {
    MainWidgetTest::SetUp();
    platform::Bundle::setLanguage("en");
    platform::Reachability::setOverride(platform::NetworkStatus::ReachableViaWiFi);
    // The peer has to be running before its base URL is used as the service host's.
    ASSERT_TRUE(peer_.isRunning());
    platform::HostRoles::shared().setOverride(std::string(platform::HostRoles::kService),
                                              peer_.baseUrl());
    window_ = std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, 568));
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    // Goes first, so guides held only by the window are released while the overrides still stand.
    window_.reset();
    platform::HostRoles::shared().clearOverride(platform::HostRoles::kService);
    platform::Reachability::setOverride(std::nullopt);
    platform::Bundle::setLanguage("");
    MainWidgetTest::TearDown();
    // The profile and the screen cache are reset together; otherwise a later test could lay out
    // its pages for the height set here.
    platform::DeviceProfile::setCurrent(saved_);
    common::resetScreenCacheForTesting();
  }

  void useScreen(double height) {
    platform::DeviceProfile profile = saved_;
    profile.screenHeight = height;
    platform::DeviceProfile::setCurrent(profile);
    // The screen check keeps a cached answer, so without this reset a new height would not reach
    // common::isIphone5orTouch5.
    common::resetScreenCacheForTesting();
  }

  // A guide slid in over the window, as the screens show it.
  std::shared_ptr<BoostNowGuideView> shownGuide() {
    auto guide = BoostNowGuideView::showGuide(*window_);
    // Just past the 0.5 s slide, so its completion has run and released the guide.
    runTo(elapsed() + 0.51);
    return guide;
  }

  // Looks at direct subviews only, in the order they were added. Titles inside buttons are left
  // out, which is why page two yields four texts.
  static std::vector<std::string> texts(const platform::ui::View& page) {
    std::vector<std::string> found;
    for (const auto& view : page.subviews()) {
      if (auto label = std::dynamic_pointer_cast<Label>(view)) found.push_back(label->text());
    }
    return found;
  }

  static Point centreOf(const platform::ui::View& view) {
    // Converts to window coordinates, which tap expects. With page two scrolled into view the
    // action button's centre is (160, 488): 75 + 85 across and 458 + 30 down.
    const Rect frame = view.convertRect(view.bounds(), nullptr);
    return {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
  }

  platform::MakerServicePeer peer_;
  std::shared_ptr<platform::ui::Window> window_;
  // Read when the fixture is constructed, before useScreen can change the current profile.
  const platform::DeviceProfile saved_ = platform::DeviceProfile::current();
};

TEST_F(BoostNowGuideViewTest, TheGuideSlidesInAndTheViewItCoversHoldsIt) {
  auto guide = BoostNowGuideView::showGuide(*window_);
  // No time has passed yet, but the frame is already the final one; only presentationFrame below
  // shows the guide on its way.
  EXPECT_EQ(guide->frame(), Rect::make(0, 0, 320, 568));
  runTo(0.25);
  const double x = platform::ui::presentationFrame(*guide).origin.x;
  EXPECT_GT(x, 0);
  EXPECT_LT(x, 320);
  std::weak_ptr<BoostNowGuideView> weak = guide;
  // From here the slide's completion holds the guide, and the window too; after the second run
  // only the window is left.
  guide.reset();
  runTo(1);
  ASSERT_FALSE(weak.expired());
  EXPECT_EQ(weak.lock()->superview(), window_);
  EXPECT_EQ(weak.lock()->scrollView()->contentSize(), (platform::ui::Size{640, 568}));
  EXPECT_TRUE(weak.lock()->scrollView()->isPagingEnabled());
}

TEST_F(BoostNowGuideViewTest, OnlyAPullOfMoreThanFiftyPointsBeyondEitherEndDismisses) {
  const struct {
    int page;
    double finger;  // the scroll view halves a pull beyond its ends
    double offset;
    // A pull of 102 on page one counts half beyond the end and gives -51, enough to leave; 100
    // gives exactly -50 and stays. On page two -102 gives 320 + 51 = 371. The last two cases drag
    // towards the other page, so the offset moves by the full 100.
    double outTo;  // 0: springs back
  } cases[] = {{1, 100, -50, 0},     {1, 102, -51, 320}, {2, -100, 370, 0},
               {2, -102, 371, -320}, {1, -100, 100, 0},  {2, 100, 220, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "page " << c.page << " by " << c.finger);
    auto guide = shownGuide();
    // A reference to the guide's own member, so it is read only before the clock runs on and the
    // guide may be destroyed.
    const auto& scroll = guide->scrollView();
    if (c.page == 2) scroll->setContentOffset({320, 0});
    std::weak_ptr<BoostNowGuideView> weak = guide;
    // Without the test's own pointer, removal from the window is enough to destroy the guide,
    // which the expired checks rely on.
    guide.reset();
    ASSERT_TRUE(scroll->dragBy({c.finger, 0}));
    EXPECT_EQ(scroll->contentOffset().x, c.offset);
    // Half of the slide's time: a dismissed guide has its outer frame already but is still in the
    // window until the completion.
    runTo(elapsed() + 0.25);
    ASSERT_FALSE(weak.expired());
    if (c.outTo == 0) {
      EXPECT_EQ(weak.lock()->frame().origin.x, 0);
      runTo(elapsed() + 1);
      EXPECT_FALSE(weak.expired()) << "still over the window";
      // A guide that sprang back is taken out by hand, so the next case starts with an empty
      // window.
      weak.lock()->removeFromSuperview();
    } else {
      EXPECT_EQ(weak.lock()->frame().origin.x, c.outTo);
      runTo(elapsed() + 0.3);
      EXPECT_TRUE(weak.expired()) << "removed once slid out";
    }
  }
}

TEST_F(BoostNowGuideViewTest, TheActionButtonOpensTheLanguagesProfileAndTheGuideLeaves) {
  // French has no profile of its own and stands for languages that fall back to English.
  const struct {
    const char* language;
    const char* path;
  } cases[] = {{"zh-Hans", "/zudovaz/boost/now_unsigned_zhhans.mobileconfig"},
               {"zh-Hant", "/zudovaz/boost/now_unsigned_zhhant.mobileconfig"},
               {"ja", "/zudovaz/boost/now_unsigned_ja.mobileconfig"},
               {"en", "/zudovaz/boost/now_unsigned_en.mobileconfig"},
               {"fr", "/zudovaz/boost/now_unsigned_en.mobileconfig"}};
  auto& application = platform::ui::Application::shared();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Set before the guide is built and still in force at the tap, when the path is chosen.
    platform::Bundle::setLanguage(c.language);
    auto guide = shownGuide();
    std::weak_ptr<BoostNowGuideView> weak = guide;
    guide->scrollView()->setContentOffset({320, 0});
    // The list of opened URLs grows from one case to the next, so the check is for one more entry,
    // not for a total.
    const size_t opened = application.openedURLs().size();
    ASSERT_TRUE(window_->tap(centreOf(*guide->rightView()->actionButton())));
    ASSERT_EQ(application.openedURLs().size(), opened + 1);
    const std::string url = application.openedURLs().back();
    EXPECT_EQ(url, peer_.url(c.path));
    guide.reset();
    // The two runs bracket the 0.5 s delay: the guide is still there at 0.49 s and gone at 0.51 s.
    runTo(elapsed() + 0.49);
    EXPECT_FALSE(weak.expired());
    runTo(elapsed() + 0.02);
    EXPECT_TRUE(weak.expired()) << "removed 0.5 s after the tap";

    // What the peer serves there installs a shortcut that opens the quick boost.
    EXPECT_EQ(platform::MakerServicePeer::boostProfile(c.path)["PayloadContent"][0]["URL"],
              platform::Value("vantrel-ktidora://boostnow"));
  }
}

TEST_F(BoostNowGuideViewTest, WithoutANetworkTheActionButtonDoesNothing) {
  platform::Reachability::setOverride(platform::NetworkStatus::NotReachable);
  auto guide = shownGuide();
  guide->scrollView()->setContentOffset({320, 0});
  window_->tap(centreOf(*guide->rightView()->actionButton()));
  // Well beyond the 0.5 s after which a successful tap would have removed the guide.
  runTo(elapsed() + 2);
  EXPECT_TRUE(platform::ui::Application::shared().openedURLs().empty());
  EXPECT_EQ(guide->superview(), window_);
}

TEST_F(BoostNowGuideViewTest, TheQuestionLinkBringsOnePageAndItsBackButtonOrASwipeTakesItAway) {
  auto guide = shownGuide();
  guide->scrollView()->setContentOffset({320, 0});
  const Point link = centreOf(*guide->rightView()->questionButton());
  ASSERT_TRUE(window_->tap(link));
  // The first tap has already called beginIgnoringInteractionEvents, so this one is not delivered
  // and cannot ask for a second page.
  EXPECT_FALSE(window_->tap(link)) << "touches are ignored while the page comes in";
  auto page = guide->questionView();
  ASSERT_NE(page, nullptr);
  // Counted by type, since the guide's scroll view is among the same subviews.
  int pages = 0;
  for (const auto& view : guide->subviews()) {
    if (std::dynamic_pointer_cast<BoostNowGuideTroubleshooterView>(view)) ++pages;
  }
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(page->frame(), Rect::make(0, 0, 320, 568));
  // Lets the delayed call give touches back; the tap on the back button below depends on it.
  runTo(elapsed() + 0.51);
  EXPECT_FALSE(platform::ui::Application::shared().isIgnoringInteractionEvents());

  ASSERT_TRUE(window_->tap(centreOf(*page->backButton())));
  // The frame jumps to its target at once; the page leaves its superview only when the slide
  // completes.
  EXPECT_EQ(page->frame().origin.x, 320);
  runTo(elapsed() + 0.51);
  EXPECT_EQ(page->superview(), nullptr);

  // Posted directly, without the link, so no touches are blocked this time.
  platform::NotificationCenter::defaultCenter().post(
      BoostNowGuideTwoView::kShowQuestionNotification);
  runTo(elapsed() + 0.51);
  // The guide makes a new page for each request; this replaces the test's hold on the first one.
  page = guide->questionView();
  ASSERT_NE(page, nullptr);
  // Moves 100 points right and only 4 down, starting over the answer text, so it also shows that
  // the text lets the swipe through.
  ASSERT_TRUE(window_->touchDown({60, 300}));
  window_->touchMove({100, 302});
  window_->touchMove({160, 304});
  window_->touchUp({160, 304});
  runTo(elapsed() + 0.51);
  EXPECT_EQ(page->superview(), nullptr) << "a swipe to the right goes back too";
}

TEST_F(BoostNowGuideViewTest, EveryGuideThatExistsShowsTheQuestionPage) {
  auto first = shownGuide();
  // Never added to a view: existing is enough to hear the notification. Its height of 480 shows
  // that the question page takes its size from the guide and not from the window.
  auto second = BoostNowGuideView::create(Rect::make(0, 0, 320, 480));
  platform::NotificationCenter::defaultCenter().post(
      BoostNowGuideTwoView::kShowQuestionNotification);
  EXPECT_NE(first->questionView(), nullptr);
  ASSERT_NE(second->questionView(), nullptr);
  EXPECT_EQ(second->questionView()->frame(), Rect::make(0, 0, 320, 480));
}

TEST_F(BoostNowGuideViewTest, TheBroomBlinksUntilTheGuideGoes) {
  // Made without a parent, so this pointer is the only owner and resetting it destroys the guide.
  auto guide = BoostNowGuideView::create(Rect::make(0, 0, 320, 568));
  const auto& broom = guide->leftView()->broomView();
  const char* looks[] = {"boostNowGuideBroom1.png", "boostNowGuideBroom2.png"};
  EXPECT_TRUE(isImage(broom->image(), looks[0])) << "fired at once";
  // The fire inside startFlashingTimer has used count 0 and left 1.
  EXPECT_EQ(guide->leftView()->flashingCount(), 1);
  for (int tick = 1; tick <= 4; ++tick) {
    // 0.01 s after each tick. Tick 1 reads count 1 and shows the second broom, tick 2 reads 2 and
    // shows the first, matching looks[tick % 2].
    runTo(tick * 0.4 + 0.01);
    EXPECT_TRUE(isImage(broom->image(), looks[tick % 2])) << tick;
  }
  // A copy of the pointer keeps the timer object beyond the page, so it can still be asked whether
  // it is valid.
  const auto timer = guide->leftView()->flashingTimer();
  std::weak_ptr<BoostNowGuideOneView> page = guide->leftView();
  guide.reset();
  EXPECT_TRUE(page.expired()) << "the timer must not keep the page alive";
  EXPECT_FALSE(timer->isValid());
}

TEST_F(BoostNowGuideViewTest, PicturesTextsAndPlacesByLanguageAndScreen) {
  // The height of 568 goes with lines at 320 and a 16-point answer, 480 with 280 and 14. The
  // Chinese rows expect one subtitle label with both phrases joined, the others two. Japanese has
  // its own install picture but shares the English magnifier.
  const struct {
    const char* language;
    double screen;
    const char* magnifier;
    const char* install;
    size_t subtitleLabels;
    double linesY;
    double answerSize;
    // Page one's first line and page two's title: phrases joined as the language writes them.
    const char* subtitle;
    const char* title;
  } cases[] = {
      {"zh-Hans", 568, "boostNowGuideMagZhhans.png", "boostGuideInstallZhhans.png", 1, 320, 16,
       "在主屏幕上直接加速内存，轻点一键加速图标即可。", "添加一键加速图标，只需片刻"},
      {"zh-Hant", 480, "boostNowGuideMagZhhant.png", "boostGuideInstallZhhant.png", 1, 280, 14,
       "在主畫面上直接加速記憶體，輕點一鍵加速圖示即可。", "加入一鍵加速圖示，只需片刻"},
      {"ja", 568, "boostNowGuideMagEn.png", "boostGuideInstallJa.png", 2, 320, 16,
       "ホーム画面からすぐにメモリを解放：", "アイコンを追加、すぐに終わります"},
      {"en", 480, "boostNowGuideMagEn.png", "boostGuideInstallEn.png", 2, 280, 14,
       "Free memory from your home screen:", "Add the icon, it takes a moment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    platform::Bundle::setLanguage(c.language);
    // Must come before the guide is built, because setup reads the screen check once and does not
    // lay the page out again.
    useScreen(c.screen);
    auto guide = BoostNowGuideView::create(Rect::make(0, 0, 320, c.screen));
    const auto& one = *guide->leftView();
    ASSERT_EQ(texts(one).size(), c.subtitleLabels);
    EXPECT_EQ(texts(one)[0], c.subtitle);
    bool magnifier = false;
    for (const auto& view : one.subviews()) {
      auto image = std::dynamic_pointer_cast<platform::ui::ImageView>(view);
      if (image && isImage(image->image(), c.magnifier)) {
        magnifier = true;
        // x is (320 - 237) / 2 = 41.5; y follows the page's height, 411 at 568 and 323 at 480.
        EXPECT_EQ(image->frame(), Rect::make(41.5, c.screen - 157, 237, 107));
      }
    }
    EXPECT_TRUE(magnifier);
    EXPECT_EQ(BoostNowGuideTwoView::getInstallImageName(), c.install);

    const auto lines = texts(*guide->rightView());
    // In the order setup adds them: the title, the two lines under the picture and the network
    // hint.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], c.title);
    EXPECT_EQ(lines[1],
              platform::Bundle::main().localizedString("boost_guide_two_view_bottom_line1"));
    for (const auto& view : guide->rightView()->subviews()) {
      auto label = std::dynamic_pointer_cast<Label>(view);
      if (!label) continue;
      // Labels are found by their text, because the subviews hold pictures and buttons as well.
      if (label->text() == lines[1]) {
        EXPECT_EQ(label->frame().origin.y, c.linesY);
      } else if (label->text() == lines[2]) {
        EXPECT_EQ(label->frame().origin.y, c.linesY + 30);
      }
    }
    // Called directly, so the answer's font is checked without a tap or a notification.
    guide->showQuestionView();
    EXPECT_EQ(guide->questionView()->answerView()->font().pointSize(), c.answerSize);
  }
}

}  // namespace
}  // namespace tidora
