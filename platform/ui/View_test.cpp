/*
 * Checks a View through its public calls in five areas: geometry, hit testing, tree order and tree
 * hooks, the property change hook, and layout. Where many inputs share one check, a table of cases
 * drives a loop that builds new views for each row, so no row sees what another left behind. Plain
 * tests work on views with no window. The tests on the ViewTest fixture add views to its window
 * when they need window hooks or layout on the run loop, and read the order of calls from a
 * RecordingView's log. The property hook is shared by the whole process, so its test puts back the
 * hook it found.
 */
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/ui/ViewTestSupport.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

using testing::RecordingView;
using testing::ViewTest;

// Turns by pi / 2 and pi carry rounding, since the cosine of the nearest double to pi / 2 is about
// 6e-17 and not 0. This margin is far above such errors at coordinates in the hundreds, yet far
// below a wrong result.
constexpr double kEps = 1e-9;

// Checks all four numbers even when one fails. A NaN is not near anything, so it fails here too. A
// failure is reported at these lines, which is why the table loops name their row with
// SCOPED_TRACE.
void expectRect(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.origin.x, expected.origin.x, kEps);
  EXPECT_NEAR(actual.origin.y, expected.origin.y, kEps);
  EXPECT_NEAR(actual.size.width, expected.size.width, kEps);
  EXPECT_NEAR(actual.size.height, expected.size.height, kEps);
}

void expectPoint(Point actual, Point expected) {
  EXPECT_NEAR(actual.x, expected.x, kEps);
  EXPECT_NEAR(actual.y, expected.y, kEps);
}

// ---- Geometry ----

struct TransformCase {
  const char* name;
  AffineTransform transform;
  Rect expectedFrame;  // of a view made with frame (10, 20, 100, 50), after the transform
};

// The frame is the box around the transformed bounds, placed about the center (60, 45). Scale 2
// gives 200 x 100, so the origin is (60 - 100, 45 - 50) = (-40, -5). A quarter turn swaps the
// sides to 50 x 100 and gives (60 - 25, 45 - 50) = (35, -5). A translation shifts the frame but,
// like the others, is not folded into center().
TEST(ViewGeometry, FrameFollowsTransformAboutTheCenter) {
  const double halfPi = std::numbers::pi / 2;
  const TransformCase cases[] = {
      {"identity", AffineTransform::identity(), Rect::make(10, 20, 100, 50)},
      {"scale 2", AffineTransform::scale(2, 2), Rect::make(-40, -5, 200, 100)},
      {"scale 0.5 x", AffineTransform::scale(0.5, 1), Rect::make(35, 20, 50, 50)},
      {"quarter turn", AffineTransform::rotation(halfPi), Rect::make(35, -5, 50, 100)},
      {"translation", AffineTransform::translation(5, -7), Rect::make(15, 13, 100, 50)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = std::make_shared<View>(Rect::make(10, 20, 100, 50));
    view->setTransform(c.transform);
    expectRect(view->frame(), c.expectedFrame);
    // Turning and scaling leave the center and the bounds alone.
    expectPoint(view->center(), {60, 45});
    expectRect(view->bounds(), Rect::make(0, 0, 100, 50));
  }
}

// The reverse of the test above: the frame is given and the bounds are worked out from it. To
// cover 80 x 40, a view at scale 2 needs bounds of 40 x 20, and one turned a quarter needs 40 x
// 80.
TEST(ViewGeometry, SettingTheFrameOfATransformedViewSizesTheBoundsToCoverIt) {
  const double halfPi = std::numbers::pi / 2;
  // In this table expectedFrame holds the expected bounds, not a frame.
  const TransformCase cases[] = {
      {"identity", AffineTransform::identity(), Rect::make(0, 0, 80, 40)},
      {"scale 2", AffineTransform::scale(2, 2), Rect::make(0, 0, 40, 20)},
      {"quarter turn", AffineTransform::rotation(halfPi), Rect::make(0, 0, 40, 80)},
      {"translation", AffineTransform::translation(5, -7), Rect::make(0, 0, 80, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = std::make_shared<View>(Rect::make(0, 0, 10, 10));
    view->setTransform(c.transform);
    // The transform must already be set, or the later transform would change the frame given here.
    // With the translation (5, -7) the frame's middle is (140, 220), so the center has to become
    // (135, 227) for the frame to read back unchanged.
    view->setFrame(Rect::make(100, 200, 80, 40));
    expectRect(view->bounds(), c.expectedFrame);
    expectRect(view->frame(), Rect::make(100, 200, 80, 40));
  }
}

TEST(ViewGeometry, BoundsAndCenterMoveTheFrameConsistently) {
  auto view = std::make_shared<View>(Rect::make(10, 20, 100, 50));
  view->setBounds(Rect::make(5, 5, 60, 30));
  // The center stays, so the frame shrinks about it; the bounds origin does not move the frame.
  expectPoint(view->center(), {60, 45});
  // Half of 60 x 30 back from (60, 45) is (30, 30). The bounds origin (5, 5) plays no part.
  expectRect(view->frame(), Rect::make(30, 30, 60, 30));
  view->setCenter({0, 0});
  expectRect(view->frame(), Rect::make(-30, -15, 60, 30));
  expectRect(view->bounds(), Rect::make(5, 5, 60, 30));
}

// A value with one bad number must be dropped whole. Taking the good parts of the first call, for
// instance, would leave a 10 x 10 view. The frame depends on center, bounds and transform, so
// reading it once at the end covers the first four setters.
TEST(ViewGeometry, NonFiniteGeometryIsIgnored) {
  auto view = std::make_shared<View>(Rect::make(10, 20, 100, 50));
  view->setFrame(Rect::make(NAN, 0, 10, 10));
  view->setCenter({INFINITY, 0});
  view->setBounds(Rect::make(0, 0, NAN, 1));
  view->setTransform(AffineTransform{NAN, 0, 0, 1, 0, 0});
  view->setAlpha(NAN);
  expectRect(view->frame(), Rect::make(10, 20, 100, 50));
  EXPECT_EQ(view->alpha(), 1.0);
  EXPECT_TRUE(view->transform().isIdentity());
}

TEST(ViewGeometry, ConvertsPointsThroughFramesBoundsOriginsAndTransforms) {
  auto root = std::make_shared<View>(Rect::make(0, 0, 320, 480));
  auto a = std::make_shared<View>(Rect::make(100, 100, 100, 100));
  auto b = std::make_shared<View>(Rect::make(10, 20, 40, 40));
  root->addSubview(a);
  a->addSubview(b);
  // b's origin (10, 20) lies in a, whose origin is (100, 100), which gives (110, 120). The null
  // view below gives the same numbers as root, which has no superview and sits at (0, 0).
  expectPoint(b->convertPoint({0, 0}, root.get()), {110, 120});
  expectPoint(root->convertPoint({110, 120}, b.get()), {0, 0});
  expectPoint(b->convertPoint({0, 0}, nullptr), {110, 120});
  expectPoint(b->convertPointFromView({110, 120}, nullptr), {0, 0});

  // Scrolling a's content moves b on screen the other way.
  a->setBounds(Rect::make(0, 50, 100, 100));
  // The bounds origin is subtracted on the way up: 100 + 20 - 50 = 70.
  expectPoint(b->convertPoint({0, 0}, root.get()), {110, 70});

  // A half turn of a about its center (150, 150) puts b's origin at the mirrored point.
  a->setBounds(Rect::make(0, 0, 100, 100));
  a->setTransform(AffineTransform::rotation(std::numbers::pi));
  // Mirroring (110, 120) about (150, 150) gives (300 - 110, 300 - 120) = (190, 180). The bounds
  // origin had to go back to 0 first, or the scroll offset would be mixed in. All of b spans 110
  // to 150 by 120 to 160, which mirrors to 150 to 190 by 140 to 180, the box expected below.
  expectPoint(b->convertPoint({0, 0}, root.get()), {190, 180});
  expectPoint(b->convertPointFromView({190, 180}, root.get()), {0, 0});
  // A rectangle converts to the box its corners cover.
  expectRect(b->convertRect(b->bounds(), root.get()), Rect::make(150, 140, 40, 40));
}

// ---- Hit testing ----

struct HitCase {
  const char* name;
  // Runs once the child, with frame (50, 50, 100, 100), is already in the root. It is a plain
  // function pointer, so the lambdas in the table cannot capture anything.
  void (*setUp)(View& child);
  Point point;     // in the root's coordinates
  bool hitsChild;  // else the root
};

// A child that is skipped lets the touch fall through to the root, not to null. Edges are half
// open: the child takes x from 50 up to but not including 150. At scale 2 it covers 0 to 200 about
// its center (100, 100), so (20, 20) lands inside.
TEST(ViewHitTest, SkipsViewsThatCannotTakeTouches) {
  const HitCase cases[] = {
      {"plain", [](View&) {}, {60, 60}, true},
      {"hidden", [](View& v) { v.setHidden(true); }, {60, 60}, false},
      {"alpha 0", [](View& v) { v.setAlpha(0); }, {60, 60}, false},
      {"alpha just below 0.01", [](View& v) { v.setAlpha(0.0099); }, {60, 60}, false},
      {"alpha 0.01", [](View& v) { v.setAlpha(0.01); }, {60, 60}, true},
      {"interaction off", [](View& v) { v.setUserInteractionEnabled(false); }, {60, 60}, false},
      {"clipping does not matter", [](View& v) { v.setClipsToBounds(true); }, {60, 60}, true},
      {"outside", [](View&) {}, {10, 10}, false},
      {"right edge is outside", [](View&) {}, {150, 60}, false},
      {"left edge is inside", [](View&) {}, {50, 60}, true},
      {"scaled up reaches further",
       [](View& v) { v.setTransform(AffineTransform::scale(2, 2)); },
       {20, 20},
       true},
      {"turned a quarter",
       [](View& v) {
         // The frame goes in before the turn, since a frame set afterwards would be the turned box
         // itself. The center is (100, 60), so the 100 x 20 strip turns to cover x 90 to 110 and y
         // 10 to 110, which contains (100, 90).
         v.setFrame(Rect::make(50, 50, 100, 20));
         v.setTransform(AffineTransform::rotation(std::numbers::pi / 2));
       },
       {100, 90},
       true},
      {"turned a quarter, old extent",
       [](View& v) {
         // The same strip as above. (60, 60) was inside it before the turn, but is now left of x =
         // 90, so a test against the untransformed extent would wrongly hit.
         v.setFrame(Rect::make(50, 50, 100, 20));
         v.setTransform(AffineTransform::rotation(std::numbers::pi / 2));
       },
       {60, 60},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = std::make_shared<View>(Rect::make(0, 0, 320, 480));
    auto child = std::make_shared<View>(Rect::make(50, 50, 100, 100));
    root->addSubview(child);
    c.setUp(*child);
    EXPECT_EQ(root->hitTest(c.point), c.hitsChild ? child : root);
  }
}

TEST(ViewHitTest, TopSubviewWinsAndSubviewsOutsideTheParentAreNotHit) {
  auto root = std::make_shared<View>(Rect::make(0, 0, 320, 480));
  auto parent = std::make_shared<View>(Rect::make(0, 0, 100, 100));
  auto below = std::make_shared<View>(Rect::make(0, 0, 100, 100));
  auto above = std::make_shared<View>(Rect::make(50, 0, 100, 100));  // half outside parent
  root->addSubview(parent);
  parent->addSubview(below);
  parent->addSubview(above);
  // Both subviews contain (75, 50), and the one added later is in front. At (25, 50) only the
  // lower one is present, as the upper starts at x = 50.
  EXPECT_EQ(root->hitTest({75, 50}), above);
  EXPECT_EQ(root->hitTest({25, 50}), below);
  // Drawn outside its parent (nothing clips), but the parent does not contain the point.
  EXPECT_EQ(root->hitTest({120, 50}), root);
  parent->bringSubviewToFront(below);
  EXPECT_EQ(root->hitTest({75, 50}), below);
  // A hidden parent hides its whole subtree from touches.
  parent->setHidden(true);
  // The two subviews are not hidden themselves; the search must stop at the hidden parent.
  EXPECT_EQ(root->hitTest({75, 50}), root);
}

// ---- The tree ----

std::vector<int> tagsOf(const View& view) {
  // Comparing tags instead of pointers lets a row state the whole order as a short list, back to
  // front.
  std::vector<int> tags;
  for (const auto& v : view.subviews()) tags.push_back(v->tag());
  return tags;
}

struct OrderCase {
  const char* name;
  // Runs on a parent whose subviews are tagged 1, 2, 3 (back to front); `extra` has tag 9.
  bool (*op)(View& parent, const std::shared_ptr<View>& extra);
  // When this is false the operation was refused, and the order must still be 1, 2, 3.
  bool result;
  std::vector<int> order;
};

// The search looks at the parent itself first. The parent keeps the default tag 0, so tags 1 to 3
// reach its subviews. The returned pointer also keeps the view alive while it is being removed.
std::shared_ptr<View> sub(View& parent, int tag) {
  return parent.viewWithTag(tag);
}

// For a view that is already a subview, the index counts after it has been taken out: moving 1 to
// index 2 leaves 2, 3 and then puts 1 at the end. Indexes for an insert are clamped to the list,
// while an exchange with a bad index is refused and changes nothing.
TEST(ViewTree, SubviewOrderingOperations) {
  const OrderCase cases[] = {
      {"add on top", [](View& p, const auto& x) { return p.addSubview(x); }, true, {1, 2, 3, 9}},
      {"add again moves to top",
       [](View& p, const auto&) { return p.addSubview(sub(p, 1)); },
       true,
       {2, 3, 1}},
      {"insert at 0",
       [](View& p, const auto& x) { return p.insertSubview(x, 0); },
       true,
       {9, 1, 2, 3}},
      {"insert at 1",
       [](View& p, const auto& x) { return p.insertSubview(x, 1); },
       true,
       {1, 9, 2, 3}},
      {"insert past the end",
       [](View& p, const auto& x) { return p.insertSubview(x, 99); },
       true,
       {1, 2, 3, 9}},
      {"insert below 0 clamps",
       [](View& p, const auto& x) { return p.insertSubview(x, -4); },
       true,
       {9, 1, 2, 3}},
      {"move existing to index 2",
       [](View& p, const auto&) { return p.insertSubview(sub(p, 1), 2); },
       true,
       {2, 3, 1}},
      {"insert below sibling",
       [](View& p, const auto& x) { return p.insertSubviewBelowSubview(x, sub(p, 2)); },
       true,
       {1, 9, 2, 3}},
      {"insert above sibling",
       [](View& p, const auto& x) { return p.insertSubviewAboveSubview(x, sub(p, 2)); },
       true,
       {1, 2, 9, 3}},
      {"move below a later sibling",
       [](View& p, const auto&) { return p.insertSubviewBelowSubview(sub(p, 1), sub(p, 3)); },
       true,
       {2, 1, 3}},
      {"move above a later sibling",
       [](View& p, const auto&) { return p.insertSubviewAboveSubview(sub(p, 1), sub(p, 2)); },
       true,
       {2, 1, 3}},
      {"move above an earlier sibling",
       [](View& p, const auto&) { return p.insertSubviewAboveSubview(sub(p, 3), sub(p, 1)); },
       true,
       {1, 3, 2}},
      {"below a stranger is refused",
       [](View& p, const auto& x) {
         // The sibling named here has no superview, so there is no position to insert at. The new
         // view must not be added anywhere in its place.
         return p.insertSubviewBelowSubview(x, std::make_shared<View>());
       },
       false,
       {1, 2, 3}},
      {"bring to front",
       [](View& p, const auto&) { return p.bringSubviewToFront(sub(p, 1)); },
       true,
       {2, 3, 1}},
      {"send to back",
       [](View& p, const auto&) { return p.sendSubviewToBack(sub(p, 3)); },
       true,
       {3, 1, 2}},
      {"bring a stranger",
       [](View& p, const auto& x) { return p.bringSubviewToFront(x); },
       false,
       {1, 2, 3}},
      {"exchange",
       [](View& p, const auto&) { return p.exchangeSubviewAtIndex(0, 2); },
       true,
       {3, 2, 1}},
      {"exchange out of range",
       [](View& p, const auto&) { return p.exchangeSubviewAtIndex(0, 3); },
       false,
       {1, 2, 3}},
      {"remove",
       [](View& p, const auto&) {
         sub(p, 2)->removeFromSuperview();
         return true;
       },
       true,
       {1, 3}},
      {"add null", [](View& p, const auto&) { return p.addSubview(nullptr); }, false, {1, 2, 3}},
      {"add itself",
       [](View& p, const auto&) { return p.addSubview(p.shared_from_this()); },
       false,
       {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to be owned by a shared_ptr, because the "add itself" row calls shared_from_this() on
    // it.
    auto parent = std::make_shared<View>();
    for (int tag : {1, 2, 3}) {
      auto v = std::make_shared<View>();
      v->setTag(tag);
      parent->addSubview(v);
    }
    auto extra = std::make_shared<View>();
    extra->setTag(9);
    EXPECT_EQ(c.op(*parent, extra), c.result);
    EXPECT_EQ(tagsOf(*parent), c.order);
    // The list and each view's link to its superview must agree after every operation, including
    // refused ones.
    for (const auto& v : parent->subviews()) EXPECT_EQ(v->superview(), parent);
  }
}

TEST(ViewTree, RefusesCyclesAndMovesBetweenParents) {
  auto a = std::make_shared<View>();
  auto b = std::make_shared<View>();
  auto c = std::make_shared<View>();
  a->addSubview(b);
  b->addSubview(c);
  // a holds b and b holds c, so putting a under c, or directly under b, would close a loop. The
  // null superview checked below shows that a refusal leaves a untouched.
  EXPECT_FALSE(c->addSubview(a));
  EXPECT_FALSE(b->insertSubview(a, 0));
  EXPECT_EQ(a->superview(), nullptr);

  // Adding c to a takes it out of b.
  EXPECT_TRUE(a->addSubview(c));
  EXPECT_TRUE(b->subviews().empty());
  EXPECT_EQ(c->superview(), a);
  EXPECT_TRUE(c->isDescendantOfView(a.get()));
  EXPECT_TRUE(c->isDescendantOfView(c.get()));
  EXPECT_FALSE(c->isDescendantOfView(b.get()));
  EXPECT_FALSE(c->isDescendantOfView(nullptr));

  // Moving a view whose only owner is the old parent's list keeps it alive.
  auto d = std::make_shared<View>();
  // Watches the view without owning it, so the test can tell whether it was destroyed.
  std::weak_ptr<View> weakD = d;
  b->addSubview(std::move(d));
  // b's list was checked to be empty before the view went in, so entry 0 is that view. If b let go
  // of it before a or the call held it, it would be destroyed halfway through the move.
  EXPECT_TRUE(a->addSubview(b->subviews()[0]));
  EXPECT_FALSE(weakD.expired());
  EXPECT_EQ(weakD.lock()->superview(), a);
}

TEST(ViewTree, ViewWithTagSearchesDepthFirstSelfFirst) {
  auto root = std::make_shared<View>();
  auto first = std::make_shared<View>();
  auto child = std::make_shared<View>();
  auto grandchild = std::make_shared<View>();
  auto second = std::make_shared<View>();
  root->addSubview(first);
  root->addSubview(second);
  first->addSubview(child);
  child->addSubview(grandchild);
  grandchild->setTag(7);
  second->setTag(7);
  // Tag 7 sits on grandchild, three levels down in the first branch, and on second, directly under
  // root. Finishing the first branch before the next finds grandchild; a search level by level
  // would find second.
  EXPECT_EQ(root->viewWithTag(7), grandchild);
  root->setTag(7);
  EXPECT_EQ(root->viewWithTag(7), root);
  EXPECT_EQ(root->viewWithTag(8), nullptr);
  // Every view starts with tag 0, so tag 0 finds the receiver.
  EXPECT_EQ(first->viewWithTag(0), first);
}

TEST_F(ViewTest, TreeHooksRunInOrderAndTheWholeSubtreeHearsTheWindow) {
  auto parent = std::make_shared<RecordingView>();
  auto child = std::make_shared<RecordingView>();
  parent->addSubview(child);
  parent->log.clear();
  // Neither view is in a window yet, so only the superview hooks run.
  EXPECT_EQ(child->log, (std::vector<std::string>{"willMoveToSuperview", "didMoveToSuperview"}));
  child->log.clear();

  window_->addSubview(parent);
  // The window hooks run inside the superview pair. No layoutSubviews shows up, because layout
  // waits for a turn of the run loop and this test does not run it.
  const std::vector<std::string> joined = {"willMoveToSuperview", "willMoveToWindow",
                                           "didMoveToWindow", "didMoveToSuperview"};
  EXPECT_EQ(parent->log, joined);
  // The child's superview stays the same, so it hears only the window pair.
  EXPECT_EQ(child->log, (std::vector<std::string>{"willMoveToWindow", "didMoveToWindow"}));
  EXPECT_EQ(child->window(), window_);

  parent->log.clear();
  child->log.clear();
  parent->removeFromSuperview();
  EXPECT_EQ(parent->log,
            (std::vector<std::string>{"willMoveToSuperview(null)", "willMoveToWindow(null)",
                                      "didMoveToWindow", "didMoveToSuperview"}));
  EXPECT_EQ(child->log, (std::vector<std::string>{"willMoveToWindow(null)", "didMoveToWindow"}));
  EXPECT_EQ(child->window(), nullptr);

  // Reordering within the same parent is not a move.
  auto other = std::make_shared<View>();
  window_->addSubview(parent);
  window_->addSubview(other);
  parent->log.clear();
  window_->bringSubviewToFront(parent);
  EXPECT_TRUE(parent->log.empty());
}

// ---- The property hook ----

struct HookRecord {
  ViewProperty property;
  // Read inside the hook, so it shows whether the setter had already stored the new value.
  Rect frameBefore;
  double alphaBefore;
};
// The hook receives only a view and a property, so it finds the test's local list through this
// pointer. It must be set for as long as recordHook is installed.
std::vector<HookRecord>* gHookRecords = nullptr;

void recordHook(View& view, ViewProperty property) {
  gHookRecords->push_back({property, view.frame(), view.alpha()});
}

TEST(ViewPropertyHook, HearsEachAnimatableSetterBeforeTheChange) {
  std::vector<HookRecord> records;
  gHookRecords = &records;
  // The animation engine may have installed its own hook; it gets it back at the end.
  const PropertyChangeHook previous = propertyChangeHook();
  setPropertyChangeHook(&recordHook);
  // Building a view with a frame is not reported: the first record is the setFrame below.
  auto view = std::make_shared<View>(Rect::make(0, 0, 10, 10));
  view->setFrame(Rect::make(5, 5, 20, 20));
  view->setBounds(Rect::make(0, 0, 30, 30));
  view->setCenter({50, 50});
  view->setTransform(AffineTransform::scale(2, 2));
  view->setAlpha(0.5);
  view->setBackgroundColor(Color::white());
  view->setAlpha(0.5);    // unchanged values are reported too
  view->setHidden(true);  // not animatable: no call
  setPropertyChangeHook(nullptr);
  view->setAlpha(0.2);  // hook removed
  setPropertyChangeHook(previous);
  // The list is a local of this test, so the pointer is cleared once the hook that uses it is
  // gone.
  gHookRecords = nullptr;

  // Eight setters ran with the hook installed, and setHidden is not reported, which leaves seven.
  // This is an ASSERT because the lines below index up to 6.
  ASSERT_EQ(records.size(), 7u);
  const ViewProperty expected[] = {ViewProperty::Frame,  ViewProperty::Bounds,
                                   ViewProperty::Center, ViewProperty::Transform,
                                   ViewProperty::Alpha,  ViewProperty::BackgroundColor,
                                   ViewProperty::Alpha};
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].property, expected[i]);
  expectRect(records[0].frameBefore, Rect::make(0, 0, 10, 10));
  // Record 4 is the first setAlpha and sees the initial 1. Record 6 is the repeated one and sees
  // the 0.5 already stored.
  EXPECT_EQ(records[4].alphaBefore, 1.0);
  EXPECT_EQ(records[6].alphaBefore, 0.5);
}

// ---- Layout ----

TEST(ViewLayout, AutoresizingFollowsTheSuperviewsSize) {
  struct Case {
    const char* name;
    AutoresizingMask mask;
    Rect expected;  // child at (10, 10, 80, 30) in a 100 x 50 parent that grows to 200 x 100
  };
  // The parent grows by 100 across and 50 down. Flexible width takes all 100, so 80 becomes 180,
  // and a flexible left margin goes from 10 to 110. For height and bottom margin, 30 of the 40
  // flexible points are height, so it gains 50 * 30 / 40 = 37.5 and becomes 67.5. Two equal side
  // margins of 10 take 50 each, which puts x at 60.
  const Case cases[] = {
      {"none", kAutoresizingNone, Rect::make(10, 10, 80, 30)},
      {"flexible width", kAutoresizingFlexibleWidth, Rect::make(10, 10, 180, 30)},
      {"flexible left margin", kAutoresizingFlexibleLeftMargin, Rect::make(110, 10, 80, 30)},
      {"flexible height and bottom",
       kAutoresizingFlexibleHeight | kAutoresizingFlexibleBottomMargin,
       // 30 and 10 share the 50 points of growth in proportion.
       Rect::make(10, 10, 80, 67.5)},
      {"flexible margins both sides",
       kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleRightMargin,
       Rect::make(60, 10, 80, 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parent = std::make_shared<View>(Rect::make(0, 0, 100, 50));
    auto child = std::make_shared<View>(Rect::make(10, 10, 80, 30));
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    // Resizing is what applies the masks, so the child must have its mask and its place in the
    // parent by now.
    parent->setFrame(Rect::make(0, 0, 200, 100));
    expectRect(child->frame(), c.expected);
  }
}

TEST_F(ViewTest, LayoutRunsOncePerRequestOnTheNextTurnOrOnDemand) {
  auto view = std::make_shared<RecordingView>(Rect::make(0, 0, 100, 100));
  view->setNeedsLayout();
  view->setNeedsLayout();
  // Two requests are settled by one layout. The first call does the work and clears the request,
  // so the second finds nothing to do. No window is needed for this.
  view->layoutIfNeeded();
  view->layoutIfNeeded();
  EXPECT_EQ(view->log, std::vector<std::string>{"layoutSubviews"});

  // In a window a size change lays the view out on the next turn of the run loop.
  window_->addSubview(view);
  view->log.clear();
  view->setFrame(Rect::make(0, 0, 50, 50));
  view->setFrame(Rect::make(0, 0, 60, 60));
  // Changing the size only asks for layout; running it inside setFrame would do the work twice
  // here.
  EXPECT_TRUE(view->log.empty());
  RunLoop::main().runUntil([&] { return !view->log.empty(); }, 1);
  EXPECT_EQ(view->log, std::vector<std::string>{"layoutSubviews"});

  // A subview that changes size, or arrives, makes its superview lay out again; a move does not.
  auto child = std::make_shared<RecordingView>(Rect::make(0, 0, 10, 10));
  view->addSubview(child);
  view->layoutIfNeeded();
  // Laying out the parent reaches the subview too. Only the last entry is compared, because the
  // child's log also holds its tree hooks.
  EXPECT_EQ(child->log.back(), "layoutSubviews");
  view->log.clear();
  child->setCenter({30, 30});
  view->layoutIfNeeded();
  EXPECT_TRUE(view->log.empty());
  // The size goes from 10 x 10 to 20 x 20, unlike the move above, which left it alone.
  child->setBounds(Rect::make(0, 0, 20, 20));
  view->layoutIfNeeded();
  EXPECT_EQ(view->log, std::vector<std::string>{"layoutSubviews"});
}

// Rebuilds its content on every layout: a new badge subview, and a bar sized to the bounds.
class RebuildingView : public View {
 public:
  using View::View;
  void layoutSubviews() override {
    ++layouts;
    // There is no badge on the first pass.
    if (badge) badge->removeFromSuperview();
    badge = std::make_shared<View>(Rect::make(0, 0, 5, 5));
    addSubview(badge);
    // The count has already gone up, so the bar is 11 high after the first pass and 12 after the
    // second. Its size therefore changes on every pass, which would ask this view for layout again
    // if requests from within its own layout counted.
    bar->setFrame(Rect::make(0, 0, bounds().width(), 10 + layouts));
  }
  // Only created here; the test has to add it as a subview. The badge, in contrast, is added by
  // the layout.
  std::shared_ptr<View> bar = std::make_shared<View>();
  std::shared_ptr<View> badge;
  int layouts = 0;
};

TEST_F(ViewTest, ALayoutThatRebuildsItsSubviewsDoesNotAskForItselfAgain) {
  auto view = std::make_shared<RebuildingView>(Rect::make(0, 0, 100, 100));
  view->addSubview(view->bar);
  window_->addSubview(view);
  runFor(1);
  // A layout that asked for itself again would have run more than once by now.
  EXPECT_EQ(view->layouts, 1);
  EXPECT_FALSE(view->needsLayout());
  // A size change from outside still lays it out once more.
  view->setFrame(Rect::make(0, 0, 120, 100));
  runFor(1);
  EXPECT_EQ(view->layouts, 2);
  // The bar and the newest badge; the badge from the first pass was removed.
  EXPECT_EQ(view->subviews().size(), 2u);
}

// Ignores the size it is offered, so a result of 42 x 17 shows that sizeToFit asks sizeThatFits.
class FixedSizeView : public View {
 public:
  using View::View;
  Size sizeThatFits(Size) const override { return {42, 17}; }
};

TEST(ViewLayout, SizeToFitKeepsTheOrigin) {
  auto view = std::make_shared<FixedSizeView>(Rect::make(10, 20, 100, 100));
  view->sizeToFit();
  // Keeping the origin means the center moves, from (60, 70) to (31, 28.5). Shrinking about the
  // old center would put the origin at (39, 61.5) instead.
  expectRect(view->frame(), Rect::make(10, 20, 42, 17));
  // A plain view fits its current size.
  auto plain = std::make_shared<View>(Rect::make(1, 2, 3, 4));
  plain->sizeToFit();
  expectRect(plain->frame(), Rect::make(1, 2, 3, 4));
}

}  // namespace
}  // namespace platform::ui
