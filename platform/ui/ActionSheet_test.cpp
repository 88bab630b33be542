/*
 * Shows action sheets with a recording delegate and checks button indices, the order of the
 * callbacks, where the overlay goes and who keeps a sheet alive. Most tests follow one path: build
 * a sheet, show it, answer it by index, by cancel() or by a tap, then compare the log. Visible
 * sheets sit in a process-wide list, so the fixture dismisses leftovers after each test. Sheets
 * that are shown come from make_shared, as showing needs a shared owner.
 */
#include "platform/ui/ActionSheet.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// Logs each callback as text. A suffix about visibility appears only when it is not as expected,
// so comparing the log also checks that the sheet is still hidden at willPresent, visible at
// didPresent and willDismiss, and hidden again at didDismiss.
class RecordingSheetDelegate : public ActionSheetDelegate {
 public:
  void actionSheetClickedButtonAtIndex(ActionSheet&, int index) override {
    log.push_back("clicked " + std::to_string(index));
  }
  void willPresentActionSheet(ActionSheet& sheet) override {
    log.push_back(sheet.isVisible() ? "willPresent visible" : "willPresent");
  }
  void didPresentActionSheet(ActionSheet& sheet) override {
    log.push_back(sheet.isVisible() ? "didPresent" : "didPresent hidden");
  }
  void actionSheetWillDismissWithButtonIndex(ActionSheet& sheet, int index) override {
    log.push_back("willDismiss " + std::to_string(index) + (sheet.isVisible() ? "" : " hidden"));
  }
  void actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, int index) override {
    log.push_back("didDismiss " + std::to_string(index) + (sheet.isVisible() ? " visible" : ""));
  }
  bool respondsToActionSheetCancel() const override { return handlesCancel; }
  void actionSheetCancel(ActionSheet&) override { log.push_back("cancel"); }

  std::vector<std::string> log;
  // Answers respondsToActionSheetCancel, so that one class covers both ways a cancellation can go.
  bool handlesCancel = false;
};

class ActionSheetTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // visibleSheets() returns a vector of its own, so sheets that leave the list do not disturb
    // the loop. The index -1 names no button.
    for (auto& sheet : ActionSheet::visibleSheets())
      sheet->dismissWithClickedButtonIndex(-1, false);
  }

  // The fixture owns the delegate because a sheet holds it only weakly; one passed as a temporary
  // would be gone before the first callback.
  std::shared_ptr<RecordingSheetDelegate> delegate = std::make_shared<RecordingSheetDelegate>();
};

TEST_F(ActionSheetTest, DestructiveFirstOthersThenCancelLast) {
  struct Case {
    std::optional<std::string> cancel;
    std::optional<std::string> destructive;
    std::vector<std::string> others;
    int expectedCancel;
    int expectedDestructive;
    int expectedFirstOther;
    std::vector<std::string> expectedTitles;
  };
  // In the first row Delete takes 0, A and B take 1 and 2, and Cancel takes 3. Without Delete, as
  // in the second, the first other button moves up to 0. An expected -1 means the sheet has no
  // such button.
  const Case cases[] = {
      {"Cancel", "Delete", {"A", "B"}, 3, 0, 1, {"Delete", "A", "B", "Cancel"}},
      {"Cancel", std::nullopt, {"A"}, 1, -1, 0, {"A", "Cancel"}},
      {std::nullopt, "Delete", {}, -1, 0, -1, {"Delete"}},
      {"Cancel", "Delete", {}, 1, 0, -1, {"Delete", "Cancel"}},
  };
  for (const Case& c : cases) {
    // This sheet is never shown, so it can live on the stack.
    ActionSheet sheet("", delegate, c.cancel, c.destructive, c.others);
    SCOPED_TRACE(testing::PrintToString(c.expectedTitles));
    EXPECT_EQ(sheet.cancelButtonIndex(), c.expectedCancel);
    EXPECT_EQ(sheet.destructiveButtonIndex(), c.expectedDestructive);
    EXPECT_EQ(sheet.firstOtherButtonIndex(), c.expectedFirstOther);
    // A wrong count ends the test here, because the loop below uses the sheet's count to index
    // expectedTitles.
    ASSERT_EQ(sheet.numberOfButtons(), static_cast<int>(c.expectedTitles.size()));
    for (int i = 0; i < sheet.numberOfButtons(); ++i) {
      EXPECT_EQ(sheet.buttonTitleAtIndex(i), c.expectedTitles[i]);
    }
  }
}

TEST_F(ActionSheetTest, ShowAndAnswerCallTheDelegateInOrder) {
  auto host = std::make_shared<View>(Rect::make(0, 0, 320, 480));
  auto sheet = std::make_shared<ActionSheet>("Share", delegate, "Cancel", std::nullopt,
                                             std::vector<std::string>{"Mail", "Chat"});
  sheet->showInView(host);
  EXPECT_EQ(sheet->hostView(), host);
  EXPECT_EQ(ActionSheet::visibleSheets(), std::vector<std::shared_ptr<ActionSheet>>{sheet});
  // Mail is 0, Chat 1 and Cancel 2, so this picks Chat.
  EXPECT_TRUE(sheet->answer(1));
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"willPresent", "didPresent", "clicked 1",
                                                     "willDismiss 1", "didDismiss 1"}));
  EXPECT_TRUE(ActionSheet::visibleSheets().empty());
}

TEST_F(ActionSheetTest, AnsweringThroughTheListReachesASheetItsOwnerReleased) {
  {
    auto sheet = std::make_shared<ActionSheet>("", delegate, "Cancel", std::nullopt,
                                               std::vector<std::string>{"A"});
    // After this block only the list of visible sheets owns the sheet; the tag shows that the one
    // found there is the same.
    sheet->setTag(42);
    sheet->showInView(nullptr);
  }
  auto visible = ActionSheet::visibleSheets();
  ASSERT_EQ(visible.size(), 1u);
  EXPECT_EQ(visible[0]->tag(), 42);
  // A is 0 and Cancel 1, so 2 names no button: the answer is refused and the sheet stays up for
  // the next one.
  EXPECT_FALSE(visible[0]->answer(2));
  EXPECT_TRUE(visible[0]->answer(visible[0]->cancelButtonIndex()));
  EXPECT_EQ(delegate->log.back(), "didDismiss 1");
}

TEST_F(ActionSheetTest, SystemCancelDependsOnWhetherTheDelegateHandlesIt) {
  struct Case {
    bool handlesCancel;
    std::vector<std::string> expected;
  };
  // Delete takes 0, so Cancel is 1. Both rows dismiss with 1 and differ only in what comes first,
  // the cancel callback or a click.
  const Case cases[] = {
      {true, {"cancel", "willDismiss 1", "didDismiss 1"}},
      {false, {"clicked 1", "willDismiss 1", "didDismiss 1"}},
  };
  for (const Case& c : cases) {
    delegate->handlesCancel = c.handlesCancel;
    delegate->log.clear();
    auto sheet = std::make_shared<ActionSheet>("", delegate, "Cancel", "Delete");
    sheet->showInView(nullptr);
    // Drops the entries made by showing, which leaves only what cancel() causes.
    delegate->log.clear();
    EXPECT_TRUE(sheet->cancel());
    EXPECT_EQ(delegate->log, c.expected);
    EXPECT_FALSE(sheet->isVisible());
  }
}

TEST_F(ActionSheetTest, HostViewIsNotRetained) {
  auto sheet = std::make_shared<ActionSheet>("", delegate, "Cancel", std::nullopt);
  auto host = std::make_shared<View>();
  sheet->showInView(host);
  host.reset();
  EXPECT_EQ(sheet->hostView(), nullptr);
  // Losing the host does not take the sheet down: it still accepts Cancel, its only button.
  EXPECT_TRUE(sheet->answer(0));
}

TEST_F(ActionSheetTest, OverlayPanelSitsAtTheBottomWithCancelLast) {
  auto window = std::make_shared<Window>(Rect::make(0, 0, 320, 568));
  window->makeKeyAndVisible();
  auto sheet = std::make_shared<ActionSheet>("Share", delegate, "Cancel", "Delete",
                                             std::vector<std::string>{"Mail"});
  sheet->showInView(window);
  ASSERT_NE(sheet->overlayView(), nullptr);
  const auto& panel = sheet->overlayView()->subviews().front();
  // The panel's lower edge meets the window's, whose height is 568.
  EXPECT_DOUBLE_EQ(panel->frame().maxY(), 568);

  // Every button of the panel, by index, in window coordinates.
  std::map<int, Rect> buttons;
  std::vector<std::shared_ptr<View>> pending{panel};
  while (!pending.empty()) {
    auto v = pending.back();
    pending.pop_back();
    // The map relies on each button's tag being its index; a null target converts the bounds to
    // window coordinates.
    if (dynamic_cast<Button*>(v.get())) buttons[v->tag()] = v->convertRect(v->bounds(), nullptr);
    for (const auto& sub : v->subviews()) pending.push_back(sub);
  }
  ASSERT_EQ(buttons.size(), 3u);
  // Delete and Mail may touch, but the strict comparison after it demands a gap above Cancel.
  EXPECT_LE(buttons[0].maxY(), buttons[1].minY());  // destructive, then the other
  EXPECT_LT(buttons[1].maxY(), buttons[2].minY());  // and the cancel button apart at the bottom

  // Tapping the window instead of calling answer() also checks that a touch on the overlay reaches
  // the right button index.
  ASSERT_TRUE(window->tap(buttons[2].center()));
  EXPECT_EQ(delegate->log.back(), "didDismiss 2");
  // The window had no other subviews, so an empty list means the overlay was taken out.
  EXPECT_TRUE(window->subviews().empty());
}

TEST_F(ActionSheetTest, OverlayGoesOverTheHostViewsWindowElseTheKeyWindow) {
  auto key = std::make_shared<Window>(Rect::make(0, 0, 320, 568));
  key->makeKeyAndVisible();
  // Never made key, so an overlay found here can only have come from the host view's window.
  auto other = std::make_shared<Window>(Rect::make(0, 0, 320, 568));
  auto host = std::make_shared<View>(Rect::make(0, 0, 320, 100));
  other->addSubview(host);

  auto inHost = std::make_shared<ActionSheet>("", delegate, "Cancel", std::nullopt);
  inHost->showInView(host);
  ASSERT_NE(inHost->overlayView(), nullptr);
  EXPECT_EQ(inHost->overlayView()->superview(), other);

  auto detached = std::make_shared<ActionSheet>("", delegate, "Cancel", std::nullopt);
  // This view is in no window, and as a temporary it is gone after the call, which leaves the key
  // window as the fallback.
  detached->showInView(std::make_shared<View>());
  ASSERT_NE(detached->overlayView(), nullptr);
  EXPECT_EQ(detached->overlayView()->superview(), key);
}

}  // namespace
}  // namespace platform::ui
