/*
 * Drives a ScrollView with simulated drags, programmatic moves, zooms and status bar taps, then
 * compares its offset and the delegate calls it made. The fixture owns the view, a recording
 * delegate and a virtual clock, so timed work happens when a test runs the main run loop. A
 * typical test sets the content size, moves the view, checks the immediate state, settles the loop
 * and checks the resting state. The view is 320 by 480, and most expected offsets follow from
 * that: without insets, the furthest offset is the content size minus the view size.
 */
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"

namespace platform::ui {
namespace {

// Writes down every delegate call with the offset at that moment.
class RecordingScrollDelegate : public ScrollViewDelegate {
 public:
  void scrollViewDidScroll(ScrollView& s) override { add("didScroll", s); }
  void scrollViewWillBeginDragging(ScrollView& s) override { add("willBeginDragging", s); }
  void scrollViewDidEndDragging(ScrollView& s, bool willDecelerate) override {
    add(willDecelerate ? "didEndDragging(decelerate)" : "didEndDragging", s);
  }
  void scrollViewWillBeginDecelerating(ScrollView& s) override { add("willBeginDecelerating", s); }
  void scrollViewDidEndDecelerating(ScrollView& s) override { add("didEndDecelerating", s); }
  void scrollViewDidEndScrollingAnimation(ScrollView& s) override {
    add("didEndScrollingAnimation", s);
  }
  bool scrollViewShouldScrollToTop(ScrollView& s) override {
    add("shouldScrollToTop", s);
    return allowScrollToTop;
  }
  void scrollViewDidScrollToTop(ScrollView& s) override { add("didScrollToTop", s); }

  // The answer to the scroll-to-top question. The question is recorded whichever answer is given,
  // so a refusal still shows in the calls.
  bool allowScrollToTop = true;

  std::vector<std::string> calls;

 private:
  // Each coordinate is cut to a whole number, so an offset of (0, -20) reads "didScroll@0,-20" and
  // a fraction would not show.
  void add(const std::string& name, ScrollView& s) {
    calls.push_back(name + "@" + std::to_string(static_cast<int>(s.contentOffset().x)) + "," +
                    std::to_string(static_cast<int>(s.contentOffset().y)));
  }
};

class ScrollViewTest : public ::testing::Test {
 protected:
  void SetUp() override { scroll_->setDelegate(delegate_); }
  // The view is released before the loop is checked, so work that its destruction should have
  // cancelled fails the test. A parent view local to a test is already gone by now, because
  // TearDown runs after the test body.
  void TearDown() override {
    scroll_.reset();
    EXPECT_EQ(RunLoop::main().pendingCount(), 0u) << "a scroll view left work in the loop";
  }
  // One second outlasts both a deceleration and an animated move, so the view is at rest
  // afterwards.
  void settle() { RunLoop::main().runFor(1.0); }
  std::vector<std::string>& calls() { return delegate_->calls; }

  // Declared first because members are built in order and destroyed in reverse: the virtual clock
  // is in place before the view exists and outlives it.
  platform::testing::ScopedVirtualClock clock_{VirtualClock().seconds()};
  std::shared_ptr<ScrollView> scroll_ = std::make_shared<ScrollView>(Rect::make(0, 0, 320, 480));
  // Held by the fixture as well, so the recorded calls can still be read once the view is
  // destroyed.
  std::shared_ptr<RecordingScrollDelegate> delegate_ = std::make_shared<RecordingScrollDelegate>();
};

struct PagingCase {
  const char* name;
  double startX;
  double dragX;  // the finger's movement; negative reveals later pages
  double restX;
};

// The pages start at 0, 320 and 640. A drag of -200 leaves the offset at 200, which is 0.625 of a
// page, so it rests at 320; a drag of -100 reaches 0.31 of a page and falls back to 0. A drag of
// -700 covers 640 at full speed and the last 60 at half speed, reaching 670, then returns to 640.
TEST_F(ScrollViewTest, APagingDragComesToRestOnTheNearestPageInsideTheContent) {
  scroll_->setContentSize(Size{320 * 3, 480});
  scroll_->setPagingEnabled(true);
  const std::vector<PagingCase> cases = {
      {"less than half a page falls back", 0, -100, 0},
      {"more than half a page turns it", 0, -200, 320},
      {"a long drag lands on the page it is nearest to", 0, -700, 640},
      {"pulled before the first page springs back", 0, 80, 0},
      {"pulled past the last page springs back to it", 640, -300, 640},
      {"a drag back from the last page", 640, 170, 320},
  };
  for (const PagingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the start directly, so a case does not depend on where the one before it came to rest.
    scroll_->setContentOffset(Point{c.startX, 0});
    ASSERT_TRUE(scroll_->dragBy(Point{c.dragX, 0}));
    settle();
    EXPECT_EQ(scroll_->contentOffset(), (Point{c.restX, 0}));
    EXPECT_FALSE(scroll_->isDecelerating());
  }
}

TEST_F(ScrollViewTest, ADragThatEndsOffItsRestingPlaceDeceleratesOnTheRunLoop) {
  scroll_->setContentSize(Size{320 * 3, 480});
  scroll_->setPagingEnabled(true);
  scroll_->dragBy(Point{-200, 0});
  EXPECT_EQ(calls(), (std::vector<std::string>{"willBeginDragging@0,0", "didScroll@200,0",
                                               "didEndDragging(decelerate)@200,0",
                                               "willBeginDecelerating@200,0"}));
  EXPECT_TRUE(scroll_->isDecelerating());
  calls().clear();
  // The offset does not glide during the deceleration. Nothing is reported until the time is up,
  // then one didScroll takes the content from 200 straight to 320.
  RunLoop::main().runFor(ScrollView::kDecelerationDuration / 2);
  EXPECT_TRUE(calls().empty()) << "the content settles only after the deceleration";
  settle();
  EXPECT_EQ(calls(), (std::vector<std::string>{"didScroll@320,0", "didEndDecelerating@320,0"}));
}

// Paging is off and 300 lies within 0..1520, so the content is already at a valid resting place.
// The drag therefore ends without the decelerate flag, and settling adds no further calls.
TEST_F(ScrollViewTest, ADragInsideTheEdgesStopsWhereTheFingerLifts) {
  scroll_->setContentSize(Size{320, 2000});
  scroll_->dragBy(Point{0, -300});
  settle();
  EXPECT_EQ(calls(), (std::vector<std::string>{"willBeginDragging@0,0", "didScroll@0,300",
                                               "didEndDragging@0,300"}));
}

struct EdgeCase {
  const char* name;
  bool bounces;
  double dragY;
  double duringDragY;  // the offset while the finger is down
};

// The part of a drag beyond an edge counts half. A drag of -620 from 0 uses 520 to reach the
// bottom, and the remaining 100 adds 50, giving 570. Without bounce the same drag stops at 520.
TEST_F(ScrollViewTest, PastAnEdgeTheContentFollowsAtHalfSpeedOrStopsWithoutBounce) {
  scroll_->setContentSize(Size{320, 1000});  // offsets 0..520
  const std::vector<EdgeCase> cases = {
      {"bouncing above the top", true, 100, -50},
      {"bouncing below the bottom", true, -620, 570},
      {"no bounce stops at the top", false, 100, 0},
      {"no bounce stops at the bottom", false, -620, 520},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    scroll_->setBounces(c.bounces);
    scroll_->setContentOffset(Point{0, 0});
    calls().clear();
    scroll_->dragBy(Point{0, c.dragY});
    EXPECT_EQ(scroll_->contentOffset().y, c.duringDragY);
    settle();
    // The resting place is the dragged offset brought back into the range: -50 returns to 0 and
    // 570 to 520, while the cases without bounce are there already.
    EXPECT_EQ(scroll_->contentOffset().y, std::clamp(c.duringDragY, 0.0, 520.0));
  }
}

TEST_F(ScrollViewTest, ContentThatFitsDoesNotMoveUnlessTheAxisAlwaysBounces) {
  scroll_->setContentSize(Size{320, 300});
  scroll_->dragBy(Point{-40, -40});
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, 0}));
  scroll_->setAlwaysBounceVertical(true);
  // Both axes are dragged, but just the vertical one may bounce. With no range to scroll, the
  // whole 40 lies past the edge and is halved to 20, while x stays at 0.
  scroll_->dragBy(Point{-40, -40});
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, 20}));
  settle();
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, 0}));
}

TEST_F(ScrollViewTest, ADisabledScrollViewIgnoresDragsButNotPrograms) {
  scroll_->setContentSize(Size{320, 2000});
  scroll_->setScrollEnabled(false);
  EXPECT_FALSE(scroll_->dragBy(Point{0, -100}));
  EXPECT_TRUE(calls().empty());
  // Disabling scrolling blocks the finger alone; a move made by code still lands and is reported.
  scroll_->setContentOffset(Point{0, 100});
  EXPECT_EQ(calls(), (std::vector<std::string>{"didScroll@0,100"}));
}

TEST_F(ScrollViewTest, AnAnimatedMoveLandsAfterItsDurationAndAnInterruptedOneNeverEnds) {
  scroll_->setContentSize(Size{320, 2000});
  // An animated move leaves the offset at 0 until its duration has passed, then jumps to 400. The
  // didScroll comes before the end-of-animation call, so the delegate sees the final offset in
  // both.
  scroll_->setContentOffset(Point{0, 400}, true);
  EXPECT_TRUE(scroll_->isScrollAnimating());
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, 0}));
  settle();
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"didScroll@0,400", "didEndScrollingAnimation@0,400"}));

  calls().clear();
  scroll_->setContentOffset(Point{0, 800}, true);
  // A plain move cancels the pending animation. The content never reaches 800, and no end call is
  // made for the abandoned move.
  scroll_->setContentOffset(Point{0, 100});
  settle();
  EXPECT_EQ(calls(), (std::vector<std::string>{"didScroll@0,100"}));

  calls().clear();
  scroll_->setContentOffset(Point{0, 100}, true);
  settle();
  EXPECT_TRUE(calls().empty()) << "a move to where the content already is does nothing";
}

struct RevealCase {
  const char* name;
  Rect rect;
  double expectedY;
};

// From offset 200 the view shows 200..680. A rect ending at 1000 needs 1000 - 480 = 520 to bring
// its bottom into view. One ending at 2090 would need 1610, which is held to the limit of 1520.
TEST_F(ScrollViewTest, ScrollRectToVisibleMovesJustEnoughAndStaysInsideTheEdges) {
  scroll_->setContentSize(Size{320, 2000});  // offsets 0..1520
  const std::vector<RevealCase> cases = {
      {"already visible", Rect::make(0, 300, 320, 100), 200},
      {"below: its bottom meets the bottom edge", Rect::make(0, 900, 320, 100), 520},
      {"above: its top meets the top edge", Rect::make(0, 50, 320, 44), 50},
      {"taller than the view: its top shows", Rect::make(0, 1000, 320, 900), 1000},
      {"past the content: the last screenful", Rect::make(0, 1990, 320, 100), 1520},
  };
  for (const RevealCase& c : cases) {
    SCOPED_TRACE(c.name);
    scroll_->setContentOffset(Point{0, 200});
    scroll_->scrollRectToVisible(c.rect, false);
    EXPECT_EQ(scroll_->contentOffset().y, c.expectedY);
  }
}

TEST_F(ScrollViewTest, SubviewsSitInContentCoordinatesAndTheInsetWidensTheRange) {
  auto screen = std::make_shared<View>(Rect::make(0, 0, 320, 480));
  screen->addSubview(scroll_);
  auto row = std::make_shared<View>(Rect::make(0, 500, 320, 44));
  scroll_->addSubview(row);
  scroll_->setContentSize(Size{320, 1000});
  scroll_->setContentOffset(Point{0, 450});
  // The row sits at 500 in the content, so with the content scrolled by 450 it appears 50 below
  // the top of the screen.
  EXPECT_EQ(row->convertPoint(Point{0, 0}, screen.get()), (Point{0, 50}));

  // The top inset lowers the minimum to -64, and the bottom inset raises the maximum from 520 to
  // 520 + 44 = 564.
  scroll_->setContentInset(EdgeInsets{64, 0, 44, 0});
  EXPECT_EQ(scroll_->minimumContentOffset(), (Point{0, -64}));
  EXPECT_EQ(scroll_->maximumContentOffset(), (Point{0, 564}));
}

TEST_F(ScrollViewTest, AStatusBarTapScrollsTheOnlyScrollViewThatTakesItToTheTop) {
  auto screen = std::make_shared<View>(Rect::make(0, 0, 320, 480));
  auto other = std::make_shared<ScrollView>(Rect::make(0, 0, 320, 100));
  screen->addSubview(scroll_);
  screen->addSubview(other);
  scroll_->setContentSize(Size{320, 2000});
  scroll_->setContentInset(EdgeInsets{20, 0, 0, 0});
  scroll_->setContentOffset(Point{0, 700});
  calls().clear();
  EXPECT_FALSE(ScrollView::scrollToTopForStatusBarTap(*screen)) << "two candidates: neither";

  other->setScrollsToTop(false);
  delegate_->allowScrollToTop = false;
  EXPECT_FALSE(ScrollView::scrollToTopForStatusBarTap(*screen));
  delegate_->allowScrollToTop = true;
  EXPECT_TRUE(ScrollView::scrollToTopForStatusBarTap(*screen));
  settle();
  // The two questions come from the refused tap and the accepted one; the tap with two candidates
  // asked nothing. The top is -20 rather than 0 because the top inset extends the range.
  EXPECT_EQ(calls(), (std::vector<std::string>{"shouldScrollToTop@0,700", "shouldScrollToTop@0,700",
                                               "didScroll@0,-20", "didScrollToTop@0,-20"}));

  other->setScrollsToTop(true);
  other->setHidden(true);
  scroll_->setContentOffset(Point{0, 300});
  EXPECT_TRUE(ScrollView::scrollToTopForStatusBarTap(*screen)) << "a hidden view takes no tap";
  settle();
}

TEST_F(ScrollViewTest, ZoomingScalesTheDelegatesViewWithinTheLimits) {
  struct Zoomer : RecordingScrollDelegate {
    std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return image; }
    void scrollViewDidEndZooming(ScrollView&, View*, double scale) override {
      calls.push_back("didEndZooming " + std::to_string(scale));
    }
    std::shared_ptr<View> image = std::make_shared<View>(Rect::make(0, 0, 320, 480));
  };
  auto zoomer = std::make_shared<Zoomer>();
  scroll_->setDelegate(zoomer);
  scroll_->addSubview(zoomer->image);
  // The default maximum scale holds the request at 1, so raising the limit has to come before
  // zooming in.
  scroll_->setZoomScale(2);
  EXPECT_EQ(scroll_->zoomScale(), 1) << "no zooming until the limits allow it";

  scroll_->setMaximumZoomScale(3);
  scroll_->setZoomScale(2);
  EXPECT_EQ(scroll_->zoomScale(), 2);
  // Zooming resizes the delegate's view and makes the content size follow it, which also widens
  // the range of offsets.
  EXPECT_EQ(zoomer->image->frame(), Rect::make(0, 0, 640, 960));
  EXPECT_EQ(scroll_->contentSize(), (Size{640, 960}));
  scroll_->setZoomScale(10);
  EXPECT_EQ(scroll_->zoomScale(), 3);

  // Cleared so that the first entry checked below belongs to zoomToRect and not to the earlier
  // scale changes.
  zoomer->calls.clear();
  // The rect is in the image's unscaled coordinates, although the scale is 3 at this point.
  // Filling 320 by 480 with 160 by 240 takes a scale of 2, and the rect's origin (160, 240) times
  // 2 gives the offset (320, 480).
  scroll_->zoomToRect(Rect::make(160, 240, 160, 240), false);
  EXPECT_EQ(scroll_->zoomScale(), 2);
  EXPECT_EQ(scroll_->contentOffset(), (Point{320, 480}));
  EXPECT_EQ(zoomer->calls.front(), "didEndZooming 2.000000");
}

// The pending move must not fire after its view is gone, so running the loop past the animation's
// duration has to leave the delegate without calls.
TEST_F(ScrollViewTest, AScrollViewDestroyedMidAnimationLeavesNothingBehind) {
  scroll_->setContentSize(Size{320, 2000});
  scroll_->setContentOffset(Point{0, 400}, true);
  scroll_.reset();
  settle();
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace platform::ui
