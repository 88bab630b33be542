/*
 * Tests when the review prompt appears, that it appears once, what its answers do and which
 * address it opens. The prompt tests inject launch facts with facts(), call pop() and then look at
 * the visible alerts, the stored default and the opened addresses. The default and the alerts
 * carry over from step to step within a test, so the order of the steps matters.
 */
#include "src/clean/UserRating.h"

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "publish/ZNCommon/UIAlertView2.h"
#include "src/clean/MainWidgetTestSupport.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

using platform::ui::AlertView;

constexpr double kDay = 86400;

class UserRatingTest : public testing::MainWidgetTest {
 protected:
  // Asking for the view loads it; unloaded_ is never asked for its view, so it stands for a screen
  // not yet loaded.
  void SetUp() override {
    MainWidgetTest::SetUp();
    loaded_->view();
  }
  // Alerts and the facts source outlive a fixture, so both are cleared here; index 0 is the answer
  // that opens nothing.
  void TearDown() override {
    for (auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    UserRating::setLaunchFactsSource({});
    MainWidgetTest::TearDown();
  }
  // Counts back from kStart: 5 days puts the first launch at kStart - 432000 seconds, and nullopt
  // leaves it unknown.
  void facts(uint32_t launches, std::optional<double> daysSinceFirst) {
    UserRating::LaunchFacts f{launches, std::nullopt, 42};
    if (daysSinceFirst) f.firstLaunchTime = platform::Date{kStart - *daysSinceFirst * kDay};
    UserRating::setLaunchFactsSource([f] { return f; });
  }
  // True when any alert is visible, so an earlier one must be gone for the result to speak of this
  // call.
  bool pop(const platform::ui::ViewController& controller) {
    UserRating::popRatingAlertTitle("Title", "Message", "Later", "Review", controller);
    return !AlertView::visibleAlerts().empty();
  }

  std::shared_ptr<platform::ui::ViewController> loaded_ =
      std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<platform::ui::ViewController> unloaded_ =
      std::make_shared<platform::ui::ViewController>();
};

TEST_F(UserRatingTest, ThePromptComesOnceFromTheThirdLaunchFiveDaysAfterTheFirst) {
  struct Case {
    const char* name;
    uint32_t launches;
    std::optional<double> days;
    bool viewLoaded;
    bool shown;
  };
  // Each refused row fails just one condition. "Just under five days" is 431999 seconds, one short
  // of the limit. The shown row must stay last, because it sets the default that would refuse
  // every row after it.
  const Case cases[] = {
      {"second launch, ten days", 2, 10, true, false},
      {"third launch, just under five days", 3, 5 - 1.0 / kDay, true, false},
      {"no first launch known", 9, std::nullopt, true, false},
      {"view not loaded", 3, 6, false, false},
      {"third launch, exactly five days", 3, 5, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    facts(c.launches, c.days);
    EXPECT_EQ(pop(c.viewLoaded ? *loaded_ : *unloaded_), c.shown);
    EXPECT_EQ(UserRating::shouldRemindWriteAReview(), !c.shown) << "switched off only when shown";
  }
  auto alert = std::dynamic_pointer_cast<UIAlertView2>(AlertView::visibleAlerts().front());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->selectorPrefix(), "alertRemindWriteAReview");
  EXPECT_EQ(alert->buttonTitleAtIndex(1), "Review");
  // Taken down so that the last pop() does not count this alert as its own.
  alert->dismissWithClickedButtonIndex(0, false);
  EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("shouldRemindWriteAReview"));
  // Launches and days are far past their limits, so only the stored default can refuse.
  facts(30, 60);
  EXPECT_FALSE(pop(*loaded_)) << "never again, whatever the answer";
}

TEST_F(UserRatingTest, OnlyTheAgreeingAnswerOpensTheStore) {
  facts(3, 6);
  const auto& opened = platform::ui::Application::shared().openedURLs();
  ASSERT_TRUE(pop(*loaded_));
  AlertView::visibleAlerts().front()->answer(0);
  EXPECT_TRUE(opened.empty());
  // The first pop() switched the prompt off; clearing the default lets a second one appear for the
  // other answer.
  platform::UserDefaults::standard().setBool("shouldRemindWriteAReview", false);
  ASSERT_TRUE(pop(*loaded_));
  AlertView::visibleAlerts().front()->answer(1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], UserRating::reviewAddress(ZNApp::systemVersion(), 42));
}

TEST_F(UserRatingTest, TheStorePageDependsOnTheSystemVersion) {
  const std::string host = ZNApp::appStoreHost();
  const std::string product = "itms-apps://" + host + "/app/id42?mt=8";
  const std::string review = "itms-apps://" + host +
                             "/WebObjects/MZStore.woa/wa/"
                             "viewContentsUserReviews?type=Purple+Software&id=42";
  // "6.1.3" reads as 6.1 and "beta" as 0, both below 7; "10.3" would fail if versions were
  // compared as text.
  for (const auto& [version, address] : {std::pair{"6.1.3", review},
                                         {"7.0", product},
                                         {"7.1.2", product},
                                         {"10.3", product},
                                         {"", review},
                                         {"beta", review}}) {
    EXPECT_EQ(UserRating::reviewAddress(version, 42), address) << version;
  }
}

}  // namespace
}  // namespace tidora
