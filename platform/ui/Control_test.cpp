/*
 * Checks how controls answer touches, how their action registry behaves and what some of them
 * draw. Most touch tests go through window_ rather than calling a control's handlers, so hit
 * testing and tap counting take part, and a clock moved by hand decides whether two taps belong
 * together. ControlTest logs each recorded event by name and compares the whole log, so a missing,
 * extra or misplaced event fails. The registry tests need no window and send events directly,
 * while the drawing tests sample pixels of a snapshot.
 */
#include "platform/ui/Control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Image.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/ViewTestSupport.h"

namespace platform::ui {
namespace {

using testing::ViewTest;

// Pairs one event flag with the short name it leaves in the log.
struct NamedEvent {
  ControlEvents event;
  const char* name;
};
// The order matters to the expected logs: the drag events stand before enter and exit, so a move
// that crosses the edge logs "drag-in" before "enter", although both flags travel in one send.
constexpr NamedEvent kTouchEvents[] = {
    {kControlEventTouchDown, "down"},          {kControlEventTouchDownRepeat, "repeat"},
    {kControlEventTouchDragInside, "drag-in"}, {kControlEventTouchDragOutside, "drag-out"},
    {kControlEventTouchDragEnter, "enter"},    {kControlEventTouchDragExit, "exit"},
    {kControlEventTouchUpInside, "up-in"},     {kControlEventTouchUpOutside, "up-out"},
    {kControlEventTouchCancel, "cancel"},      {kControlEventValueChanged, "changed"},
};

// Logs the name of every event the control sends, in the order of kTouchEvents within one send.
void recordEvents(Control& control, std::vector<std::string>& log) {
  for (const auto& e : kTouchEvents) {
    // One entry per flag, so a send that combines two flags logs two names. The log is captured by
    // reference and has to outlive the control's sends; its address doubles as the target
    // identity.
    control.addTarget(
        &log, [&log, name = e.name](Control&) { log.push_back(name); }, e.event);
  }
}

// Puts one recorded control, 100 x 50 points at (100, 100), on the window for each test.
class ControlTest : public ViewTest {
 protected:
  void SetUp() override {
    // Has to come first, since window_ is used right after it.
    ViewTest::SetUp();
    control_ = std::make_shared<Control>(Rect::make(100, 100, 100, 50));
    window_->addSubview(control_);
    recordEvents(*control_, log_);
  }

  std::shared_ptr<Control> control_;
  std::vector<std::string> log_;
};

// One step of a touch sequence on the window.
struct Step {
  enum Kind { Down, Move, Up, Cancel } kind;
  // Not read for Cancel, which is why that step can leave it empty.
  Point at;
};

// A touch sequence and the complete log it must produce.
struct RoutingCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> events;
};

// Runs each sequence on the same control, so every case also depends on the one before having
// ended its tracking. At x = 269 the finger is at 169 in the control, under the limit of 100 + 70;
// at x = 270 it is at 170, which is already outside. The touch that starts at x = 90 is within the
// tolerance and still sends nothing, because the tolerance applies to a touch already tracked and
// not to the hit test that picks the control.
TEST_F(ControlTest, TouchesBecomeControlEvents) {
  // The control covers x 100..200, y 100..150; with the 70-point tolerance a tracked touch counts
  // as inside for x 30..270 (half open) and y 30..220.
  const RoutingCase cases[] = {
      {"tap", {{Step::Down, {150, 125}}, {Step::Up, {150, 125}}}, {"down", "up-in"}},
      {"slip off within the tolerance",
       {{Step::Down, {150, 125}}, {Step::Move, {269, 125}}, {Step::Up, {269, 125}}},
       {"down", "drag-in", "up-in"}},
      {"drag out past the tolerance",
       {{Step::Down, {150, 125}}, {Step::Move, {270, 125}}, {Step::Up, {270, 125}}},
       {"down", "drag-out", "exit", "up-out"}},
      {"drag out and back",
       {{Step::Down, {150, 125}},
        {Step::Move, {150, 300}},
        {Step::Move, {150, 310}},
        {Step::Move, {150, 140}},
        {Step::Up, {150, 140}}},
       {"down", "drag-out", "exit", "drag-out", "drag-in", "enter", "up-in"}},
      {"lift outside without moving first",
       {{Step::Down, {150, 125}}, {Step::Up, {400, 400}}},
       {"down", "up-out"}},
      {"cancelled", {{Step::Down, {150, 125}}, {Step::Cancel, {}}}, {"down", "cancel"}},
      {"touch beside the control", {{Step::Down, {90, 125}}, {Step::Up, {150, 125}}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case Step::Down:
          window_->touchDown(s.at);
          break;
        case Step::Move:
          window_->touchMove(s.at);
          break;
        case Step::Up:
          window_->touchUp(s.at);
          break;
        case Step::Cancel:
          window_->touchCancel();
          break;
      }
    }
    EXPECT_EQ(log_, c.events);
    // Whatever way the touch ended, stopTracking must have cleared both flags.
    EXPECT_FALSE(control_->isTracking());
    EXPECT_FALSE(control_->isHighlighted());
    // Keep the next case from counting as a second tap.
    clock_->advance(1);
  }
}

// Follows one finger out of the control and back, checking the flags between the steps, where the
// event log could not show them.
TEST_F(ControlTest, HighlightFollowsTheTrackedTouch) {
  window_->touchDown({150, 125});
  EXPECT_TRUE(control_->isTracking());
  EXPECT_TRUE(control_->isHighlighted());
  EXPECT_EQ(control_->state(), kControlStateHighlighted);
  // In the control's coordinates y is 300, far past the limit of 50 + 70, so the highlight goes
  // although the touch is still tracked.
  window_->touchMove({150, 400});
  EXPECT_FALSE(control_->isHighlighted());
  EXPECT_FALSE(control_->isTouchInside());
  window_->touchMove({150, 130});
  EXPECT_TRUE(control_->isHighlighted());
  window_->touchUp({150, 130});
  EXPECT_FALSE(control_->isHighlighted());
}

TEST_F(ControlTest, SecondTapOfADoubleTapAlsoSendsTouchDownRepeat) {
  window_->tap({150, 125});
  // Short enough, with the second tap only a couple of points away, for tapCount() to exceed 1.
  clock_->advance(0.2);
  window_->tap({152, 126});
  EXPECT_EQ(log_, (std::vector<std::string>{"down", "up-in", "down", "repeat", "up-in"}));
  log_.clear();
  clock_->advance(1);  // too late to count as a repeat
  window_->tap({150, 125});
  EXPECT_EQ(log_, (std::vector<std::string>{"down", "up-in"}));
}

// A disabled control returns null from hitTest, so the window's own answer is itself and the
// control's log stays empty. The second half shows that enabling it again restores the events and
// that being selected does not block them.
TEST_F(ControlTest, DisabledControlLetsTouchesThroughToTheViewBelow) {
  control_->setEnabled(false);
  EXPECT_EQ(control_->state(), kControlStateDisabled);
  EXPECT_EQ(window_->hitTest({150, 125}), window_);
  window_->tap({150, 125});
  EXPECT_TRUE(log_.empty());
  control_->setEnabled(true);
  control_->setSelected(true);
  EXPECT_EQ(control_->state(), kControlStateSelected);
  // Keeps the next tap from being counted as the second of a double tap, which would add "repeat"
  // to the log.
  clock_->advance(1);
  window_->tap({150, 125});
  EXPECT_EQ(log_, (std::vector<std::string>{"down", "up-in"}));
}

// Covers both moments at which ignoring can begin: before a finger lands, when nothing reaches the
// control, and while one is down, when the control must still be released.
TEST_F(ControlTest, NoTouchesWhileTheApplicationIgnoresThem) {
  Application::shared().beginIgnoringInteractionEvents();
  EXPECT_FALSE(window_->tap({150, 125}));
  EXPECT_TRUE(log_.empty());
  Application::shared().endIgnoringInteractionEvents();
  EXPECT_TRUE(window_->tap({150, 125}));
  EXPECT_EQ(log_, (std::vector<std::string>{"down", "up-in"}));

  // A finger already down when ignoring begins is cancelled when it lifts, not pressed.
  log_.clear();
  // Without this pause the touch below could follow the last tap as a repeat.
  clock_->advance(1);
  window_->touchDown({150, 125});
  Application::shared().beginIgnoringInteractionEvents();
  EXPECT_FALSE(window_->touchUp({150, 125}));
  Application::shared().endIgnoringInteractionEvents();
  EXPECT_EQ(log_, (std::vector<std::string>{"down", "cancel"}));
  EXPECT_TRUE(window_->activeTouches().empty());
}

// Follows three entries, two of them for the same target, through sends and partial removals.
TEST(ControlActions, RegistrationAndRemoval) {
  auto control = std::make_shared<Control>(Rect::make(0, 0, 10, 10));
  std::vector<std::string> log;
  int a = 0, b = 0;
  control->addTarget(
      &a, [&](Control&) { log.push_back("a-up"); }, kControlEventTouchUpInside);
  control->addTarget(
      &b, [&](Control&) { log.push_back("b-any"); },
      kControlEventTouchUpInside | kControlEventValueChanged);
  control->addTarget(
      &a, [&](Control&) { log.push_back("a-changed"); }, kControlEventValueChanged);
  // The union of the three entries; ValueChanged is registered twice and appears once.
  EXPECT_EQ(control->allControlEvents(), kControlEventTouchUpInside | kControlEventValueChanged);

  control->sendActionsForControlEvents(kControlEventValueChanged);
  EXPECT_EQ(log, (std::vector<std::string>{"b-any", "a-changed"}));

  log.clear();
  // The entry goes from two flags to one and keeps its second place, so "b-any" still comes
  // between the two actions of a.
  control->removeTarget(&b, kControlEventTouchUpInside);  // b keeps ValueChanged
  control->sendActionsForControlEvents(kControlEventTouchUpInside | kControlEventValueChanged);
  EXPECT_EQ(log, (std::vector<std::string>{"a-up", "b-any", "a-changed"}));

  log.clear();
  // The null target takes ValueChanged from every entry. That leaves b's entry and a's second one
  // with no events, so both are dropped and only "a-up" can run.
  control->removeTarget(nullptr, kControlEventValueChanged);
  EXPECT_EQ(control->allControlEvents(), kControlEventTouchUpInside);
  control->sendActionsForControlEvents(kControlEventAllEvents);
  EXPECT_EQ(log, std::vector<std::string>{"a-up"});
}

// The first action empties the registry and adds a new action while the send is running. The
// second action still runs, from the copy taken at the start, and the new one waits: runs goes to
// 1, then 2. The next send finds only the new action and adds 100, which gives 102.
TEST(ControlActions, ActionsOfOneSendAreFixedWhenItBegins) {
  auto control = std::make_shared<Control>();
  int runs = 0;
  int target = 0;
  control->addTarget(
      &target,
      [&](Control& sender) {
        ++runs;
        sender.removeTarget(nullptr);
        sender.addTarget(
            &target, [&](Control&) { runs += 100; }, kControlEventValueChanged);
      },
      kControlEventValueChanged);
  control->addTarget(
      &target, [&](Control&) { ++runs; }, kControlEventValueChanged);
  control->sendActionsForControlEvents(kControlEventValueChanged);
  EXPECT_EQ(runs, 2);
  control->sendActionsForControlEvents(kControlEventValueChanged);
  EXPECT_EQ(runs, 102);
}

// ---- Switch, page control, activity indicator ----

TEST_F(ViewTest, SwitchFlipsOnTapsAndDragsAndReportsOnlyRealChanges) {
  // The frame asks for 200 x 200 and the switch keeps its own fixed size.
  auto toggle = std::make_shared<Switch>(Rect::make(10, 10, 200, 200));
  EXPECT_EQ(toggle->frame(), Rect::make(10, 10, Switch::kWidth, Switch::kHeight));
  window_->addSubview(toggle);
  int changes = 0;
  toggle->addTarget(
      nullptr, [&](Control&) { ++changes; }, kControlEventValueChanged);

  toggle->setOn(true, true);  // from code: no event
  EXPECT_EQ(changes, 0);
  clock_->advance(1);
  window_->tap({30, 25});
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(changes, 1);

  // on and changes are the values expected after the drag. The rows share one switch, so each
  // starts from the value the row above left, and changes carries on from the 1 counted for the
  // tap.
  struct Drag {
    const char* name;
    double toX;
    bool on;
    int changes;
  };
  // The switch is off and spans x 10..61; drags start at x 20.
  const Drag drags[] = {
      {"drag left while off", -20, false, 1},
      {"drag right", 60, true, 2},
      {"drag right while on", 80, true, 2},
      {"drag left", -10, false, 3},
  };
  for (const auto& d : drags) {
    SCOPED_TRACE(d.name);
    clock_->advance(1);
    window_->touchDown({20, 25});
    // The end may lie beyond the switch on either side; dragging towards the value it already has
    // must not flip it as a tap would.
    window_->touchMove({d.toX, 25});
    window_->touchUp({d.toX, 25});
    EXPECT_EQ(toggle->isOn(), d.on);
    EXPECT_EQ(changes, d.changes);
  }
}

TEST_F(ViewTest, PageControlStepsByHalvesAndClampsPages) {
  auto pages = std::make_shared<PageControl>(Rect::make(0, 0, 200, 36));
  window_->addSubview(pages);
  int changes = 0;
  pages->addTarget(
      nullptr, [&](Control&) { ++changes; }, kControlEventValueChanged);
  pages->setNumberOfPages(3);
  // Pages count from 0, so with three of them 7 is clamped to 2.
  pages->setCurrentPage(7);
  EXPECT_EQ(pages->currentPage(), 2);
  window_->tap({150, 18});  // right half on the last page: nothing
  EXPECT_EQ(changes, 0);
  clock_->advance(1);
  // The left half of the 200-point width steps back, from page 2 to page 1.
  window_->tap({50, 18});
  EXPECT_EQ(pages->currentPage(), 1);
  EXPECT_EQ(changes, 1);

  // From here a tap moves currentPage at once, while displayedPage stays behind until
  // updateCurrentPageDisplay.
  pages->setDefersCurrentPageDisplay(true);
  clock_->advance(1);
  window_->tap({50, 18});
  EXPECT_EQ(pages->currentPage(), 0);
  EXPECT_EQ(pages->displayedPage(), 1);
  pages->updateCurrentPageDisplay();
  EXPECT_EQ(pages->displayedPage(), 0);

  pages->setNumberOfPages(1);
  EXPECT_TRUE(pages->showsIndicators());
  pages->setHidesForSinglePage(true);
  EXPECT_FALSE(pages->showsIndicators());
  // A negative count is taken as 0, and the current page stays at 0 rather than going below it.
  pages->setNumberOfPages(-3);
  EXPECT_EQ(pages->numberOfPages(), 0);
  EXPECT_EQ(pages->currentPage(), 0);
  EXPECT_TRUE(pages->indicatorRects().empty());
}

// Renders at scale 1, so a point and a pixel have the same coordinates.
TEST(ControlDrawing, SwitchAndPageControlShowTheirValues) {
  auto toggle = std::make_shared<Switch>();
  auto trackAt = [&](int x) {
    auto image = Renderer::snapshot(*toggle, 1);
    // A failed snapshot yields a default pixel, so the comparison fails instead of dereferencing
    // null.
    return image ? image->pixelAt(x, 15) : Rgba8{};
  };
  // The thumb covers the side of the value; the other side shows the track.
  toggle->setOn(true);
  EXPECT_EQ(trackAt(8), (Rgba8{76, 217, 100, 255}));
  EXPECT_EQ(trackAt(42), (Rgba8{255, 255, 255, 255}));
  toggle->setOnTintColor(Color::blueColor());
  EXPECT_EQ(trackAt(8), (Rgba8{0, 0, 255, 255}));
  toggle->setOn(false);
  // Once the switch is off, the blue tint must be gone from both sampled places.
  EXPECT_EQ(trackAt(42), (Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(trackAt(8), (Rgba8{255, 255, 255, 255}));

  auto pages = std::make_shared<PageControl>(Rect::make(0, 0, 100, 20));
  pages->setNumberOfPages(3);
  pages->setCurrentPage(2);
  pages->setPageIndicatorTintColor(Color::redColor());
  pages->setCurrentPageIndicatorTintColor(Color::blueColor());
  const auto dots = pages->indicatorRects();
  // Stops the test here on a wrong count, because dots[2] is read below.
  ASSERT_EQ(dots.size(), 3u);
  auto image = Renderer::snapshot(*pages, 1);
  ASSERT_TRUE(image);
  auto dotColour = [&](size_t i) {
    // The centre of a dot is sampled to stay clear of its blended edge.
    return image->pixelAt(static_cast<int>(dots[i].midX()), static_cast<int>(dots[i].midY()));
  };
  EXPECT_EQ(dotColour(0), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(dotColour(2), (Rgba8{0, 0, 255, 255}));
}

// A new indicator starts out stopped and therefore hidden. Starting shows it and stopping hides it
// again, until setHidesWhenStopped(false), which reveals a stopped indicator at once and keeps it
// visible through the next stop.
TEST(ActivityIndicator, HiddenWhileStoppedUnlessToldOtherwise) {
  auto view = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
  ActivityIndicatorView& spinner = *view;
  EXPECT_EQ(spinner.bounds().size, (Size{37, 37}));
  EXPECT_TRUE(spinner.isHidden());
  spinner.startAnimating();
  EXPECT_TRUE(spinner.isAnimating());
  EXPECT_FALSE(spinner.isHidden());
  spinner.stopAnimating();
  EXPECT_TRUE(spinner.isHidden());
  spinner.setHidesWhenStopped(false);
  EXPECT_FALSE(spinner.isHidden());
  spinner.startAnimating();
  spinner.stopAnimating();
  EXPECT_FALSE(spinner.isHidden());
}

}  // namespace
}  // namespace platform::ui
