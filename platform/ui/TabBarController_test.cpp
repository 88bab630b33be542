/*
 * Drives a tab container the way a user would and checks which tab ends up selected, which view is
 * shown and what the delegate heard. The recording delegate appends its calls to one list of
 * strings, so a single comparison covers both their arguments and their order.
 */
#include "platform/ui/TabBarController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {
namespace {

class RecordingDelegate : public TabBarControllerDelegate {
 public:
  bool tabBarControllerShouldSelectViewController(TabBarController&,
                                                  ViewController& controller) override {
    calls.push_back("should " + controller.title());
    // The refusal goes by the title, and the question is logged first, so a refused tap still
    // leaves a "should" entry without a "did".
    return controller.title() != "locked";
  }
  void tabBarControllerDidSelectViewController(TabBarController&,
                                               ViewController& controller) override {
    calls.push_back("did " + controller.title());
  }
  void tabBarControllerWillEndCustomizingViewControllers(
      TabBarController&, const std::vector<std::shared_ptr<ViewController>>& controllers,
      bool changed) override {
    // std::to_string turns the bool into 0 or 1, so three tabs with a changed order read "will end
    // 3 1".
    calls.push_back("will end " + std::to_string(controllers.size()) + " " +
                    std::to_string(changed));
  }
  std::vector<std::string> calls;
};

std::shared_ptr<ViewController> titled(std::string title) {
  auto controller = std::make_shared<ViewController>();
  controller->setTitle(std::move(title));
  return controller;
}

TEST(TabBarControllerTest, TheUsersTapAsksTheDelegateAndShowsTheTabItLetsThrough) {
  auto tabs = std::make_shared<TabBarController>();
  auto home = titled("home");
  auto locked = titled("locked");
  auto more = titled("more");
  ASSERT_TRUE(tabs->setViewControllers({home, locked, more}));
  EXPECT_EQ(tabs->selectedViewController(), home);
  EXPECT_EQ(home->parentViewController(), tabs);

  // Without a delegate every tab is allowed.
  EXPECT_TRUE(tabs->userSelect(1));
  EXPECT_EQ(tabs->selectedIndex(), 1u);

  // Kept in a local because the container holds its delegate weakly; a temporary would be gone
  // before the first tap.
  auto delegate = std::make_shared<RecordingDelegate>();
  tabs->setDelegate(delegate);
  EXPECT_TRUE(tabs->userSelect(2));
  EXPECT_FALSE(tabs->userSelect(1));
  EXPECT_EQ(tabs->selectedViewController(), more);
  EXPECT_EQ(tabs->view()->subviews().size(), 1u);
  EXPECT_EQ(tabs->view()->subviews()[0], more->view());
  tabs->endCustomizing(true);
  EXPECT_EQ(delegate->calls,
            (std::vector<std::string>{"should more", "did more", "should locked", "will end 3 1"}));

  // Three tabs end at index 2, so 3 is the first index out of range.
  EXPECT_FALSE(tabs->userSelect(3));
  EXPECT_FALSE(tabs->setViewControllers({home, home}));
  EXPECT_FALSE(tabs->setViewControllers({nullptr}));
}

}  // namespace
}  // namespace platform::ui
