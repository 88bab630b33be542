// The feature introduction on both switch settings and both screen heights: which pages it
// builds, where the close button and the page dots stand, page tracking while the user swipes,
// and closing.
#include "src/common/IntroductionViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Window.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/common.h"
#include "src/common/RemoteSwitchConfig.h"

namespace tidora {
namespace {

using platform::Value;
using platform::ui::Rect;

// Each test changes state that the whole process shares: the device profile, the cached screen
// measurements and the remote switches. The constructor copies the profile before any test can
// change it, and the destructor puts it back.
class IntroductionTest : public ::testing::Test {
 protected:
  IntroductionTest() : savedProfile_(platform::DeviceProfile::current()) {}
  ~IntroductionTest() override {
    // Takes the screens down and lets the main loop finish its work while the window, clock and
    // sandbox members still exist; they are destroyed only after this body.
    window_->setRootViewController(nullptr);
    platform::RunLoop::main().runFor(1);
    // The profile goes back before the cache is cleared, so the next measurement is taken from the
    // restored profile.
    platform::DeviceProfile::setCurrent(savedProfile_);
    common::resetScreenCacheForTesting();
    RemoteSwitchConfigManager::sharedSingleton().loadCurrentConfig();
  }

  // Not gtest's own SetUp: each test calls it with its case's values, more than once where it
  // loops. It must run before create(), which builds the pages at once from the switch and the
  // screen height. A failed ASSERT here returns from this function only.
  static void setUp(bool clearModule, double screenHeight) {
    platform::DeviceProfile profile = platform::DeviceProfile::current();
    profile.screenHeight = screenHeight;
    platform::DeviceProfile::setCurrent(profile);
    common::resetScreenCacheForTesting();
    auto& switches = RemoteSwitchConfigManager::sharedSingleton();
    ASSERT_TRUE(switches.saveToCurrentConfig(Value::Dictionary{{"i.s.c", clearModule}}));
    switches.loadCurrentConfig();
  }

  // The texts of a page's labels, top to bottom.
  static std::vector<std::string> texts(const platform::ui::View& page) {
    // Collects direct subviews in the order they were added, skipping the picture because it is no
    // Label. The language test checks that this order also runs downwards.
    std::vector<std::string> found;
    for (const auto& view : page.subviews()) {
      if (auto* label = dynamic_cast<platform::ui::Label*>(view.get())) {
        found.push_back(label->text());
      }
    }
    return found;
  }

  // Looked up when called, so the expected texts follow the bundle's current language.
  static std::string localized(std::string_view key) {
    return platform::Bundle::main().localizedString(key);
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1800000000.0};
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, 568));

 private:
  // Holds the whole profile, although setUp changes only the height.
  platform::DeviceProfile savedProfile_;
};

TEST_F(IntroductionTest, PagesFollowTheSwitchAndTheScreenHeight) {
  // One row is a switch setting and a screen height with everything the introduction must then
  // show.
  struct Case {
    bool clearModule;
    double height;
    std::vector<std::string> images;
    std::vector<std::vector<std::string>> texts;
    Rect closeButton;
    bool pageDots;
  };
  // Title before description, the order in which texts() finds them.
  const std::vector<std::string> storage = {
      localized("setting_introduce_storage_clean_title"),
      localized("setting_introduce_storage_clean_description")};
  const std::vector<std::string> memory = {localized("setting_introduce_memory_clean_title"),
                                           localized("setting_introduce_memory_clean_description")};
  // Differs from the memory page above in its title only.
  const std::vector<std::string> memoryOnly = {
      localized("setting_introduce_memory_clean_title_eula"),
      localized("setting_introduce_memory_clean_description")};
  // The button is centred on the last page: (320 - 160) / 2 = 80, and on the second of two pages
  // 320 + 80 = 400. Its y depends on the height alone: 453 leaves 65 points below it on the 568
  // screen, 385 leaves 45 on the 480 one.
  const Case cases[] = {
      {true,
       568,
       {"introduce_storage_clean", "introduce_memory_clean"},
       {storage, memory},
       Rect::make(400, 453, 160, 50),
       true},
      {true,
       480,
       {"introduce_storage_clean", "introduce_memory_clean"},
       {storage, memory},
       Rect::make(400, 385, 160, 50),
       true},
      // Without the module: the one page carries the close button and there are no dots.
      {false, 568, {"introduce_memory_clean"}, {memoryOnly}, Rect::make(80, 453, 160, 50), false},
      {false, 480, {"introduce_memory_clean"}, {memoryOnly}, Rect::make(80, 385, 160, 50), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "module " << c.clearModule << ", height " << c.height);
    setUp(c.clearModule, c.height);
    auto intro = IntroductionViewController::create();
    EXPECT_EQ(intro->view()->frame(), Rect::make(0, 0, 320, c.height));
    EXPECT_EQ(IntroductionViewController::initImageNameArray(), c.images);
    // Must stop the test on a mismatch, because the loop below indexes pages() by the expected
    // count.
    ASSERT_EQ(intro->pages().size(), c.texts.size());
    for (size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(texts(*intro->pages()[i]), c.texts[i]) << "page " << i;
      EXPECT_EQ(intro->pages()[i]->frame().origin.x, 320.0 * static_cast<double>(i));
    }
    // 640 for two pages; 320 for one, which leaves nothing to scroll to.
    EXPECT_EQ(intro->scrollView()->contentSize().width, 320.0 * c.texts.size());
    EXPECT_EQ(intro->closeButton()->frame(), c.closeButton);
    // The button lies inside the scroll view, so its frame is in content coordinates and it slides
    // with the last page. The dots, checked below, belong to the controller's view and stay put
    // while the pages move.
    EXPECT_EQ(intro->closeButton()->superview().get(), intro->scrollView().get());
    EXPECT_EQ(intro->pageControl() != nullptr, c.pageDots);
    if (c.pageDots) {
      EXPECT_EQ(intro->pageControl()->superview().get(), intro->view().get());
      EXPECT_EQ(intro->pageControl()->numberOfPages(), 2);
      // 568 - 60 = 508 on the tall screen, 480 - 40 = 440 on the short one.
      EXPECT_EQ(intro->pageControl()->frame().origin.y, c.height - (c.height == 568 ? 60 : 40));
    }
    // The first index past the last page. Without the module this is 1, so index 1 must be refused
    // there although it is the memory page when the module is shown.
    const auto count = static_cast<int>(c.texts.size());
    EXPECT_FALSE(IntroductionViewController::getBigLabelTitleWithType(count));
    EXPECT_FALSE(IntroductionViewController::getSmallLabelWithType(-1));
  }
}

// Each page's picture, title and description stack without overlapping, above the close
// button, and the one-line title is not cut, in every language the app ships.
TEST_F(IntroductionTest, PageContentStandsAboveTheCloseButtonInEveryLanguage) {
  for (const char* language : {"en", "zh-Hans", "zh-Hant", "ja"}) {
    for (double height : {480.0, 568.0}) {
      SCOPED_TRACE(testing::Message() << language << " " << height);
      // Set before create(), which puts the localized texts into the labels.
      platform::Bundle::setLanguage(language);
      setUp(true, height);
      auto intro = IntroductionViewController::create();
      const double closeTop = intro->closeButton()->frame().minY();
      for (const auto& page : intro->pages()) {
        // The lower edge of the view before. Starting at 0, it also keeps the first view from
        // beginning above the page. Views may touch each other, but the last one must end strictly
        // above the button.
        double bottom = 0;
        for (const auto& view : page->subviews()) {
          EXPECT_GE(view->frame().minY(), bottom);
          EXPECT_GE(view->frame().minX(), 0);
          EXPECT_LE(view->frame().maxX(), 320);
          bottom = view->frame().maxY();
          // Only one-line labels are measured, since a description may wrap and its unwrapped
          // width says nothing about a cut.
          if (auto* label = dynamic_cast<platform::ui::Label*>(view.get());
              label && label->numberOfLines() == 1) {
            EXPECT_LE(platform::ui::sizeWithFont(label->text(), label->font()).width,
                      label->bounds().width())
                << label->text();
          }
        }
        EXPECT_LT(bottom, closeTop);
      }
    }
  }
  // The fixture's destructor does not restore the language, so the test does it itself.
  platform::Bundle::setLanguage("");
}

TEST_F(IntroductionTest, SwipingMovesTheLitDotWhenTheScrollComesToRest) {
  setUp(true, 568);
  auto intro = IntroductionViewController::create();
  auto& scroll = *intro->scrollView();

  // The drag covers 200 of the page's 320 points; the scroll view travels the rest by itself once
  // the main loop runs.
  ASSERT_TRUE(scroll.dragBy({-200, 0}));
  // While the content still settles onto the next page, the dots stay on the page left.
  EXPECT_EQ(intro->pageControl()->currentPage(), 0);
  // Lets the scroll come to rest, which is when the controller stores the page: offset 320 over a
  // page width of 320 gives page 1.
  platform::RunLoop::main().runFor(1);
  EXPECT_EQ(scroll.contentOffset().x, 320);
  EXPECT_EQ(intro->touchedPosition(), 1);
  EXPECT_EQ(intro->pageControl()->currentPage(), 1);

  // The last page cannot be pulled past: no bouncing leaves it where it is.
  scroll.dragBy({-200, 0});
  platform::RunLoop::main().runFor(1);
  EXPECT_EQ(scroll.contentOffset().x, 320);
  EXPECT_EQ(intro->touchedPosition(), 1);

  // Dragging back 250 from offset 320 leaves 70, from where the scroll settles on page 0.
  scroll.dragBy({250, 0});
  platform::RunLoop::main().runFor(1);
  EXPECT_EQ(intro->touchedPosition(), 0);
  EXPECT_EQ(intro->pageControl()->currentPage(), 0);
}

TEST_F(IntroductionTest, TheCloseButtonDismissesThePresentedIntroduction) {
  // With a single page the close button is on screen at once, and a height of 568 matches the
  // window.
  setUp(false, 568);
  // The statistics must exist before the introduction is presented, because the page view is
  // recorded as the screen appears.
  auto stat = QVStat::initSharedInstanceWithArgs(QVStatInitArgs{});
  auto root = std::make_shared<platform::ui::ViewController>();
  window_->setRootViewController(root);
  window_->makeKeyAndVisible();
  auto intro = IntroductionViewController::create();
  ASSERT_TRUE(root->presentViewController(intro, true));
  platform::RunLoop::main().runFor(1);
  ASSERT_EQ(root->presentedViewController(), intro);

  // A frame in scroll content serves as a window position here only because the offset is 0 and
  // the view fills the window. The tap lands at (160, 478).
  const Rect button = intro->closeButton()->frame();
  ASSERT_TRUE(window_->tap({button.midX(), button.midY()}));
  // The dismissal is animated, so the presented controller is gone only after the loop has run.
  platform::RunLoop::main().runFor(1);
  EXPECT_EQ(root->presentedViewController(), nullptr);

  // Copies the values, so the comparison can follow the release of the statistics. Exactly one
  // entry is expected: neither the root controller nor the dismissal adds a page view.
  std::vector<Value> pages;
  for (const QVStatRecord& record : stat->records()) {
    if (record.values.count("page")) pages.push_back(record.values.at("page"));
  }
  QVStat::releaseSharedInstance();
  EXPECT_EQ(pages, std::vector<Value>{Value(IntroductionViewController::kPageName)});
}

}  // namespace
}  // namespace tidora
