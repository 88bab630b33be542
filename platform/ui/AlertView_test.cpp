/*
 * Exercises alerts through their public calls and compares the delegate's recorded callbacks as
 * whole sequences. The fixture owns one recording delegate, and alerts hold it weakly, so a test
 * can end its life by resetting the fixture's pointer. Tests of the overlay first make a key
 * window, then find buttons in the view tree and tap at their centres. The list of visible alerts
 * is shared by the whole process, so the fixture empties it after each test.
 */
#include "platform/ui/AlertView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// Writes every callback down as text, so a test compares whole sequences.
class RecordingDelegate : public AlertViewDelegate {
 public:
  void alertViewClickedButtonAtIndex(AlertView&, int index) override {
    log.push_back("clicked " + std::to_string(index));
    // Runs after the click is logged, so whatever the callback causes appears later in the log.
    if (onClicked) onClicked();
  }
  void willPresentAlertView(AlertView&) override { log.push_back("willPresent"); }
  void didPresentAlertView(AlertView&) override { log.push_back("didPresent"); }
  void alertViewWillDismissWithButtonIndex(AlertView&, int index) override {
    log.push_back("willDismiss " + std::to_string(index));
  }
  void alertViewDidDismissWithButtonIndex(AlertView&, int index) override {
    log.push_back("didDismiss " + std::to_string(index));
  }
  bool respondsToAlertViewCancel() const override { return handlesCancel; }
  void alertViewCancel(AlertView&) override { log.push_back("cancel"); }
  bool alertViewShouldEnableFirstOtherButton(AlertView& alert) override {
    // A missing field reads as empty text, so with requireText set an alert without text fields
    // also has its first other button disabled.
    return !requireText || !alert.textAtIndex(0).value_or("").empty();
  }

  std::vector<std::string> log;
  bool handlesCancel = false;
  bool requireText = false;
  // Lets a test act from inside the click callback; empty means do nothing.
  std::function<void()> onClicked;
};

class AlertViewTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Each test leaves the process-wide list empty for the next one in this executable.
    for (auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(-1, false);
  }

  std::shared_ptr<AlertView> makeAlert(std::optional<std::string> cancel,
                                       std::vector<std::string> others) {
    // The alert takes the delegate as a weak pointer, so the fixture stays its owner.
    return std::make_shared<AlertView>("Title", "Message", delegate, std::move(cancel),
                                       std::move(others));
  }

  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// Covers titles given to the constructor and titles added afterwards, since both share one
// numbering.
TEST_F(AlertViewTest, ButtonIndexesFollowTheOrderButtonsWereMade) {
  struct Case {
    std::optional<std::string> cancel;
    std::vector<std::string> others;
    std::vector<std::string> added;
    // For both expected indexes, -1 means there is no such button.
    int expectedCancel;
    int expectedFirstOther;
    std::vector<std::string> expectedTitles;
  };
  // In the fourth case "C" is added after construction and takes index 2, while "A" at 1 remains
  // the first other button.
  const Case cases[] = {
      {"Cancel", {"A", "B"}, {}, 0, 1, {"Cancel", "A", "B"}},
      {std::nullopt, {"A", "B"}, {}, -1, 0, {"A", "B"}},
      {"Cancel", {}, {}, 0, -1, {"Cancel"}},
      {"Cancel", {"A"}, {"C"}, 0, 1, {"Cancel", "A", "C"}},
      {std::nullopt, {}, {}, -1, -1, {}},
  };
  for (const Case& c : cases) {
    auto alert = makeAlert(c.cancel, c.others);
    for (const auto& title : c.added) alert->addButtonWithTitle(title);
    // Names the failing row by its titles, as the loop runs several cases in one test.
    SCOPED_TRACE(testing::PrintToString(c.expectedTitles));
    EXPECT_EQ(alert->cancelButtonIndex(), c.expectedCancel);
    EXPECT_EQ(alert->firstOtherButtonIndex(), c.expectedFirstOther);
    // Asserted rather than expected, because the loop below indexes expectedTitles by the alert's
    // own count.
    ASSERT_EQ(alert->numberOfButtons(), static_cast<int>(c.expectedTitles.size()));
    for (int i = 0; i < alert->numberOfButtons(); ++i) {
      EXPECT_EQ(alert->buttonTitleAtIndex(i), c.expectedTitles[i]);
    }
    // One past the last button and -1 are both outside the range and must give no title rather
    // than fail.
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->numberOfButtons()), std::nullopt);
    EXPECT_EQ(alert->buttonTitleAtIndex(-1), std::nullopt);
  }
}

TEST_F(AlertViewTest, CancelButtonAddedLastLeavesTheOthersFromZero) {
  // The block-based dialogs add their items first and the cancel text last.
  auto alert = std::make_shared<AlertView>();
  EXPECT_EQ(alert->addButtonWithTitle("one"), 0);
  EXPECT_EQ(alert->addButtonWithTitle("two"), 1);
  // The index returned by adding the button is passed straight on, so the test doesn't rely on
  // counting.
  alert->setCancelButtonIndex(alert->addButtonWithTitle("Cancel"));
  EXPECT_EQ(alert->cancelButtonIndex(), 2);
  // The first other button is the lowest index that isn't the cancel button: with cancel at 2,
  // that is 0.
  EXPECT_EQ(alert->firstOtherButtonIndex(), 0);
}

TEST_F(AlertViewTest, ShowAndAnswerCallTheDelegateInOrder) {
  struct Case {
    int answered;
    std::vector<std::string> expected;
  };
  // Button 0 is the cancel button and 2 is the last other button; both must yield the same
  // sequence apart from the index.
  const Case cases[] = {
      {0, {"willPresent", "didPresent", "clicked 0", "willDismiss 0", "didDismiss 0"}},
      {2, {"willPresent", "didPresent", "clicked 2", "willDismiss 2", "didDismiss 2"}},
  };
  for (const Case& c : cases) {
    // The fixture's delegate serves both cases, so the first case's entries have to go.
    delegate->log.clear();
    auto alert = makeAlert("Cancel", {"A", "B"});
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_TRUE(alert->answer(c.answered));
    // Checked straight after answer, because dismissal completes before that call returns.
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(delegate->log, c.expected);
  }
}

TEST_F(AlertViewTest, VisibleListKeepsShownAlertsAliveUntilAnswered) {
  // Weak pointers watch the alerts without keeping them alive, which would hide a list that failed
  // to own them.
  std::weak_ptr<AlertView> first;
  std::weak_ptr<AlertView> second;
  {
    // The inner scope drops the test's own strong references, leaving the visible list as the
    // owner.
    auto a = makeAlert("Cancel", {});
    auto b = makeAlert("No", {"Yes"});
    a->show();
    b->show();
    first = a;
    second = b;
  }
  auto visible = AlertView::visibleAlerts();
  ASSERT_EQ(visible.size(), 2u);
  // The order is that of showing, so the alert shown last is at the end.
  EXPECT_EQ(visible[0], first.lock());
  EXPECT_EQ(visible[1], second.lock());
  // This copy of the list holds strong references too; without clearing it, second could not
  // expire below.
  visible.clear();

  // The locked temporary lives until the end of this statement, so the alert can be released only
  // after answer has returned.
  EXPECT_TRUE(second.lock()->answer(1));
  EXPECT_TRUE(second.expired());
  ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
  EXPECT_EQ(AlertView::visibleAlerts()[0], first.lock());
}

TEST_F(AlertViewTest, AnswersThatCannotBeTappedAreRefused) {
  auto hidden = makeAlert("Cancel", {"A"});
  // An alert that was never shown has nothing to tap, even though button 0 exists.
  EXPECT_FALSE(hidden->answer(0));

  auto alert = makeAlert("Cancel", {"A"});
  alert->show();
  // Drops the two presentation entries, so an empty log proves that refused answers call nothing.
  delegate->log.clear();
  // The buttons are 0 and 1, so 2 is the first index past the end.
  EXPECT_FALSE(alert->answer(2));
  EXPECT_FALSE(alert->answer(-1));
  EXPECT_TRUE(delegate->log.empty());
  EXPECT_TRUE(alert->isVisible());

  EXPECT_TRUE(alert->answer(1));
  EXPECT_FALSE(alert->answer(1));  // already gone
}

TEST_F(AlertViewTest, ShowingTwiceOrWithoutSharedOwnerDoesNothing) {
  auto alert = makeAlert("Cancel", {});
  alert->show();
  alert->show();
  // Both the list and the log are checked: a second show must neither add a second entry nor
  // repeat the callbacks.
  EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"willPresent", "didPresent"}));

  // An alert on the stack has no shared owner, so the visible list could not keep it alive, and
  // show must leave it out.
  AlertView unowned("t", "m", delegate, "Cancel");
  unowned.show();
  EXPECT_FALSE(unowned.isVisible());
  EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
}

// A delegate that handles cancellation hears cancel in place of the click; the dismissal callbacks
// follow either way.
TEST_F(AlertViewTest, SystemCancelDependsOnWhetherTheDelegateHandlesIt) {
  struct Case {
    bool handlesCancel;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {true, {"cancel", "willDismiss 1", "didDismiss 1"}},
      {false, {"clicked 1", "willDismiss 1", "didDismiss 1"}},
  };
  for (const Case& c : cases) {
    delegate->handlesCancel = c.handlesCancel;
    auto alert = makeAlert(std::nullopt, {"A"});
    // "A" is already button 0, so the cancel button lands at 1, the index in the expected logs.
    alert->setCancelButtonIndex(alert->addButtonWithTitle("Cancel"));
    alert->show();
    delegate->log.clear();
    EXPECT_TRUE(alert->cancel());
    EXPECT_EQ(delegate->log, c.expected);
    // The first cancel dismissed the alert, so a second one has nothing to act on.
    EXPECT_FALSE(alert->cancel());
  }
}

TEST_F(AlertViewTest, ProgrammaticDismissSkipsTheClick) {
  auto alert = makeAlert("Cancel", {"A"});
  alert->show();
  delegate->log.clear();
  // Index 7 belongs to no button. It is passed to the callbacks unchanged, since a dismissal by
  // code isn't checked like a tap.
  alert->dismissWithClickedButtonIndex(7, true);
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"willDismiss 7", "didDismiss 7"}));
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(AlertViewTest, ClickCallbackThatDismissesItselfIsNotDismissedTwice) {
  auto alert = makeAlert("Cancel", {"A"});
  alert->show();
  // The callback dismisses with 0 while the tap was on 1, so the log shows which dismissal took
  // effect.
  delegate->onClicked = [&] { alert->dismissWithClickedButtonIndex(0, false); };
  delegate->log.clear();
  // The answer still counts as accepted, although its own dismissal with index 1 is skipped
  // because the alert is already gone.
  EXPECT_TRUE(alert->answer(1));
  EXPECT_EQ(delegate->log,
            (std::vector<std::string>{"clicked 1", "willDismiss 0", "didDismiss 0"}));
}

// A forwarding delegate hands the alert back to the owner for one callback at a time, the way
// the app's queued alerts route their answers.
TEST_F(AlertViewTest, DelegateIsReadAfreshForEachCallback) {
  class Switcher : public AlertViewDelegate {
   public:
    explicit Switcher(std::shared_ptr<AlertViewDelegate> next) : next_(std::move(next)) {}
    // Swaps the delegate in the middle of an answer: the click goes to the Switcher and the two
    // dismissal callbacks go to the next delegate.
    void alertViewClickedButtonAtIndex(AlertView& alert, int) override { alert.setDelegate(next_); }

   private:
    std::shared_ptr<AlertViewDelegate> next_;
  };
  // The local variable has to hold the Switcher, as the alert's weak pointer would not.
  auto switcher = std::make_shared<Switcher>(delegate);
  auto alert = std::make_shared<AlertView>("t", "m", switcher, "Cancel");
  alert->show();
  EXPECT_TRUE(alert->answer(0));
  // The click and the presentation callbacks are absent because the Switcher received them and
  // logs nothing.
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"willDismiss 0", "didDismiss 0"}));
  EXPECT_EQ(alert->delegate(), delegate);
}

TEST_F(AlertViewTest, GoneDelegateIsNotCalledAndTheAlertStillWorks) {
  auto alert = makeAlert("Cancel", {"A"});
  // Releases the last strong reference before show, so the alert's weak pointer can no longer be
  // locked.
  delegate.reset();
  alert->show();
  EXPECT_EQ(alert->delegate(), nullptr);
  EXPECT_TRUE(alert->answer(1));
  EXPECT_FALSE(alert->isVisible());
}

TEST_F(AlertViewTest, TextFieldsFollowTheStyle) {
  struct Case {
    AlertViewStyle style;
    int fields;
  };
  const Case cases[] = {{AlertViewStyle::Default, 0},
                        {AlertViewStyle::SecureTextInput, 1},
                        {AlertViewStyle::PlainTextInput, 1},
                        {AlertViewStyle::LoginAndPasswordInput, 2}};
  for (const Case& c : cases) {
    // An alert on the stack is enough here, since it is never shown.
    AlertView alert;
    alert.setAlertViewStyle(c.style);
    EXPECT_EQ(alert.numberOfTextFields(), c.fields);
    for (int i = 0; i < c.fields; ++i) {
      // Each field gets its own text, "x0" and "x1", so a write to the wrong field would be
      // noticed.
      EXPECT_TRUE(alert.setTextAtIndex(i, "x" + std::to_string(i)));
      EXPECT_EQ(alert.textAtIndex(i), "x" + std::to_string(i));
    }
    // Fields count from 0, so the field count itself is the first invalid index; for the default
    // style that is 0.
    EXPECT_FALSE(alert.setTextAtIndex(c.fields, "no"));
    EXPECT_EQ(alert.textAtIndex(c.fields), std::nullopt);
    EXPECT_EQ(alert.textAtIndex(-1), std::nullopt);
  }
}

TEST_F(AlertViewTest, DisabledFirstOtherButtonCannotBeTapped) {
  // Makes the delegate disable the first other button while field 0 is empty.
  delegate->requireText = true;
  auto alert = makeAlert("Cancel", {"OK", "Later"});
  alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
  alert->show();
  EXPECT_FALSE(alert->isFirstOtherButtonEnabled());
  // "OK" is button 1, after "Cancel" at 0, so it is the first other button and is refused.
  EXPECT_FALSE(alert->answer(1));
  EXPECT_TRUE(alert->isVisible());

  // The delegate is asked again on each query, so typing text enables the button with no further
  // call.
  alert->setTextAtIndex(0, "name");
  EXPECT_TRUE(alert->isFirstOtherButtonEnabled());
  EXPECT_TRUE(alert->answer(1));
  EXPECT_EQ(delegate->log.back(), "didDismiss 1");
}

// These alerts have no text field, so the delegate disables "OK" throughout; buttons 0 and 2 must
// be accepted regardless.
TEST_F(AlertViewTest, OtherButtonsAndCancelStayTappableWhileFirstOtherIsDisabled) {
  delegate->requireText = true;
  auto cancelled = makeAlert("Cancel", {"OK", "Later"});
  cancelled->show();
  EXPECT_TRUE(cancelled->answer(0));
  auto later = makeAlert("Cancel", {"OK", "Later"});
  later->show();
  EXPECT_TRUE(later->answer(2));
}

// Finds the overlay's button for `index` (buttons carry their index as their tag).
std::shared_ptr<View> overlayButton(const AlertView& alert, int index) {
  for (const auto& v : alert.overlayView()->subviews().front()->subviews()) {
    if (dynamic_cast<Button*>(v.get()) && v->tag() == index) return v;
  }
  return nullptr;
}

TEST_F(AlertViewTest, OverlayOnTheKeyWindowIsAnsweredByATap) {
  auto window = std::make_shared<Window>(Rect::make(0, 0, 320, 568));
  window->makeKeyAndVisible();
  auto alert = makeAlert("Cancel", {"OK"});
  alert->show();
  // Asserted because the lines below dereference the overlay.
  ASSERT_NE(alert->overlayView(), nullptr);
  EXPECT_EQ(alert->overlayView()->superview(), window);
  EXPECT_EQ(alert->overlayView()->frame(), window->bounds());

  // A tap outside the box is swallowed by the dimming layer.
  EXPECT_TRUE(window->tap(Point{5, 5}));
  EXPECT_TRUE(alert->isVisible());

  auto ok = overlayButton(*alert, 1);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(dynamic_cast<Button&>(*ok).titleForState(kControlStateNormal), "OK");
  // Converts the button's bounds to window coordinates and taps their centre, so the tap passes
  // through the window's real hit testing instead of calling answer directly.
  ASSERT_TRUE(window->tap(ok->convertRect(ok->bounds(), nullptr).center()));
  EXPECT_FALSE(alert->isVisible());
  EXPECT_EQ(delegate->log.back(), "didDismiss 1");
  EXPECT_EQ(alert->overlayView(), nullptr);
  // Dismissal must take the overlay out of the window as well as clear the alert's pointer to it.
  EXPECT_TRUE(window->subviews().empty());
}

TEST_F(AlertViewTest, OverlayFollowsButtonsAddedWhileShown) {
  auto window = std::make_shared<Window>(Rect::make(0, 0, 320, 480));
  window->makeKeyAndVisible();
  auto alert = makeAlert("Cancel", {});
  alert->show();
  alert->addButtonWithTitle("Later");
  alert->addButtonWithTitle("Now");
  // A changed button list must still leave a single overlay in the window rather than stack
  // another on top.
  EXPECT_EQ(window->subviews().size(), 1u);
  // "Cancel", "Later" and "Now" are 0, 1 and 2, so finding 2 shows that the last addition reached
  // the overlay.
  ASSERT_NE(overlayButton(*alert, 2), nullptr);
}

// Every view the overlay shows, with its frame in the window's coordinates.
void collectShown(const View& view, const View& window,
                  std::vector<std::pair<std::shared_ptr<View>, Rect>>& into) {
  for (const auto& sub : view.subviews()) {
    into.emplace_back(sub, sub->convertRect(sub->bounds(), &window));
    collectShown(*sub, window, into);
  }
}

bool contains(const Rect& outer, const Rect& inner) {
  // The small tolerance keeps rounding in the coordinate conversions from failing edges that
  // coincide.
  return inner.minX() >= outer.minX() - 1e-9 && inner.maxX() <= outer.maxX() + 1e-9 &&
         inner.minY() >= outer.minY() - 1e-9 && inner.maxY() <= outer.maxY() + 1e-9;
}

// An alert of a long text keeps its box within the window, as the phone's does: the title and the
// buttons inside it and answerable, and a message that needs more room scrolling inside its frame
// from its start; a title as long cut to its lines that fit.
TEST_F(AlertViewTest, ALongAlertKeepsItsBoxTitleAndButtonsInsideTheWindow) {
  std::string longText;
  // The piece is 10 characters long, so 500 rounds make 5000 characters.
  for (int i = 0; i < 5000 / 10; ++i) longText += "long text ";
  const struct {
    const char* name;
    double height;
    std::string title;
    std::string message;
    // Whether the message is expected to need a scroll view.
    bool scrolls;
  } cases[] = {
      {"a long message on a 3.5-inch screen", 480, "Title", longText, true},
      {"a long message on a 4-inch screen", 568, "Title", longText, true},
      {"a long title and message", 480, longText, longText, true},
      {"a short message", 480, "Title", "Message", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = std::make_shared<Window>(Rect::make(0, 0, 320, c.height));
    window->makeKeyAndVisible();
    auto alert = std::make_shared<AlertView>(c.title, c.message, delegate, "Cancel",
                                             std::vector<std::string>{"OK"});
    alert->show();
    ASSERT_NE(alert->overlayView(), nullptr);
    const auto box = alert->overlayView()->subviews().front();
    const Rect boxFrame = box->convertRect(box->bounds(), window.get());
    EXPECT_TRUE(contains(window->bounds(), boxFrame)) << boxFrame.minY() << " " << boxFrame.maxY();
    // Half the window's width of 320, so the box is centred across.
    EXPECT_NEAR(boxFrame.midX(), 160, 1e-9);

    std::vector<std::pair<std::shared_ptr<View>, Rect>> shown;
    collectShown(*box, *window, shown);
    int scrolling = 0;
    for (const auto& [view, frame] : shown) {
      if (auto* scroll = dynamic_cast<ScrollView*>(view.get())) {
        ++scrolling;
        EXPECT_TRUE(contains(boxFrame, frame));
        // Content taller than its frame shows that the scroll view is needed and hasn't simply
        // been added to every alert.
        EXPECT_GT(scroll->contentSize().height, frame.height());
        EXPECT_EQ(scroll->contentOffset().y, 0);
      } else if (!dynamic_cast<ScrollView*>(view->superview().get()) &&
                 (dynamic_cast<Label*>(view.get()) || dynamic_cast<Button*>(view.get()))) {
        // The title, a message that fits, and the buttons: whole inside the box.
        EXPECT_TRUE(contains(boxFrame, frame)) << frame.minY() << " " << frame.maxY();
      }
    }
    EXPECT_EQ(scrolling, c.scrolls ? 1 : 0);

    auto ok = overlayButton(*alert, 1);
    ASSERT_NE(ok, nullptr);
    // Being drawn inside the box isn't enough: the button must also receive a tap where it is
    // drawn.
    ASSERT_TRUE(window->tap(ok->convertRect(ok->bounds(), nullptr).center()));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(delegate->log.back(), "didDismiss 1");
  }
}

// Needs no window to be key when it runs. The alert still counts as visible, since being in the
// list doesn't depend on having an overlay.
TEST_F(AlertViewTest, NoKeyWindowMeansNoOverlay) {
  auto alert = makeAlert("Cancel", {});
  alert->show();
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->overlayView(), nullptr);
}

}  // namespace
}  // namespace platform::ui
